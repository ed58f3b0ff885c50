/*
 * Each console line is printed only after the progress line is erased.
 */
#include "progress/metered_output.h"

namespace quillet::progress {

void MeteredOutput::Write(std::initializer_list<std::string_view> pieces) {
  meter_.Print([&] { lines_.Write(pieces); });
}

}  // namespace quillet::progress
