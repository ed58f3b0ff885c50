#pragma once

namespace quillet::runcontext {

// Which flow the chosen command asks for; exactly one becomes true.
struct Context {
  bool Sign = false;
  bool Validate = false;
};

}  // namespace quillet::runcontext
