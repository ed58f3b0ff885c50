#pragma once

// The run driver: echo, parse, and the sign or validate flow. Only the
// driver decides the exit status.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/output.h"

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

// Runs the program on `argv` (invocation path first) and returns the exit
// status. A sign or validate run without --verbose whose standard error is a
// terminal shows a progress line there while it signs, erased before every
// other line and at the end; otherwise the output is left as it is.
int Run(const std::vector<std::string>& argv, diagnostics::Output& out, Console& console);

}  // namespace quillet::app
