/*
 * Each command's Run only marks its command as chosen in the shared Context, and never fails.
 */
#include "cli/cli.h"

namespace quillet::cli {

MaybeError SignCmd::Run(Context& context) const {
  context.Sign = true;
  return std::nullopt;
}

MaybeError ValidateCmd::Run(Context& context) const {
  context.Validate = true;
  return std::nullopt;
}

}  // namespace quillet::cli
