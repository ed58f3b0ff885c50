#pragma once

// What a source of paths to sign gives when asked.

#include <string>

namespace quillet::treesign {

// The next path, none yet (more may come later), or the end of the list.
struct NextPath {
  enum class State { Path, NotYet, End };
  State state = State::End;
  std::string path;  // for Path
};

}  // namespace quillet::treesign
