#pragma once

// The run driver: echo, parse, and the sign or validate flow. Only the
// driver decides the exit status.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/output.h"
#include "platform/fs.h"

namespace quillet::app {

// Raw console text: help lines and the echo line on standard output, parser
// errors and the fatal log on standard error.
class Console {
 public:
  virtual ~Console() = default;
  virtual void Out(std::string_view text) = 0;
  virtual void Err(std::string_view text) = 0;
  // Whether standard error is an interactive terminal: none when it is not,
  // else its width in columns (0 when unknown). A run shows its progress
  // line there only when it is one. None unless a console says otherwise.
  virtual std::optional<int> ErrTerminalWidth() { return std::nullopt; }
  // Why standard output could not be written, once a write to it failed
  // (the lines from then on are lost); nothing while every write went
  // through. Nothing unless a console says otherwise.
  virtual std::optional<std::string> OutFailure() { return std::nullopt; }
};

// The process's standard output and standard error, unbuffered.
class StandardConsole final : public Console {
 public:
  void Out(std::string_view text) override;
  void Err(std::string_view text) override;
  std::optional<int> ErrTerminalWidth() override;
  std::optional<std::string> OutFailure() override;
};

// What a run that spreads its reading over other processes changes in it.
struct Spread {
  // The file system the run reads through, made from the one it would read
  // through otherwise (handed over); that one when empty.
  std::function<std::unique_ptr<platform::FileSystem>(std::unique_ptr<platform::FileSystem>)>
      fileSystem;
  // Whether a key is taken only from a file: --hashSecret on the command
  // line, visible in the process list of every machine the run starts on, is
  // then a command-line error.
  bool keysFromFilesOnly = false;
};

// Runs the program on `argv` (invocation path first) and returns the exit
// status. A sign or validate run without --verbose whose standard error is a
// terminal shows a progress line there while it signs, erased before every
// other line and at the end; otherwise the output is left as it is. With
// `spread`, the run is changed as it says.
int Run(const std::vector<std::string>& argv, diagnostics::Output& out, Console& console,
        const Spread* spread = nullptr);

}  // namespace quillet::app
