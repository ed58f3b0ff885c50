#include "cli/cli.h"

namespace quillet::cli {

MaybeError SignCmd::Run(runcontext::Context& context) const {
  context.Sign = true;
  return std::nullopt;
}

MaybeError ValidateCmd::Run(runcontext::Context& context) const {
  context.Validate = true;
  return std::nullopt;
}

MaybeError Cli::Run(runcontext::Context&) const { return std::nullopt; }

}  // namespace quillet::cli
