/*
 * Returns the output as a WalkProgress, or null when it is not one.
 */
#include "treesign/walk_progress.h"

namespace quillet::treesign {

WalkProgress* ProgressOf(diagnostics::Output& out) { return dynamic_cast<WalkProgress*>(&out); }

}  // namespace quillet::treesign
