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

// A program started in the background.
struct StartedProcess {
  int pid = -1;
  int out = -1;  // the reading end of its standard output, or -1 when it goes nowhere
};

// Starts `program` with `argv` (argv[0] included) in `cwd`, standard input
// and error on /dev/null, standard output on a pipe when `pipeOut` says so
// (else /dev/null). `inChild` runs in the child just before the program
// starts. The child is ended by SIGALRM after `seconds` at the latest, so
// that it never outlives a failed test.
StartedProcess StartProcess(const std::string& program, const std::vector<std::string>& argv,
                            const std::string& cwd, bool pipeOut,
                            const std::function<void()>& inChild = {}, unsigned seconds = 60);

}  // namespace quillet::testing
