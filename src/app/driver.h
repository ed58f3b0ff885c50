#pragma once

// The run driver: echo, parse, and the sign or validate flow. Only the
// driver decides the exit status.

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
};

// The process's standard output and standard error, unbuffered.
class StandardConsole final : public Console {
 public:
  void Out(std::string_view text) override;
  void Err(std::string_view text) override;
};

// Runs the program on `argv` (invocation path first) and returns the exit status.
int Run(const std::vector<std::string>& argv, diagnostics::Output& out, Console& console);

}  // namespace quillet::app
