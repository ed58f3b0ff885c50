#include <string>
#include <vector>

#include "app/driver.h"
#include "diagnostics/output.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  quillet::diagnostics::StandardOutput out;
  quillet::app::StandardConsole console;
  return quillet::app::Run(args, out, console);
}
