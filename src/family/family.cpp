/*
 * Gives Family a default signing announcement that writes nothing.
 */
#include "family/family.h"

namespace quillet::family {

void Family::AnnounceSigning(Verbosity, diagnostics::Output&) const {}

}  // namespace quillet::family
