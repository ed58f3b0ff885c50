#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quillet::testing {

// What a finished program printed and returned.
struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when it did not exit normally
};

// Runs `program` with `args` (argv[0] is `program` itself) in `cwd`, with no
// standard input, and waits for it. `inChild`, when given, runs in the child
// just before the program starts (to set a limit, say).
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, const std::function<void()>& inChild = {});

}  // namespace quillet::testing
