// Writes a completion script generated from the parser's declarations:
//   quillet-completions bash|zsh OUTPUT
// Run at build time; the scripts are installed with the program.

#include <cstdio>
#include <fstream>
#include <string_view>

#include "cli/completion.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: quillet-completions bash|zsh OUTPUT\n", stderr);
    return 2;
  }
  const std::string_view shell = argv[1];
  if (shell != "bash" && shell != "zsh") {
    std::fputs("quillet-completions: the shell is bash or zsh\n", stderr);
    return 2;
  }
  const std::string script = quillet::cli::CompletionScript(
      shell == "bash" ? quillet::cli::Shell::Bash : quillet::cli::Shell::Zsh);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << script;
  out.close();
  if (!out) {
    std::fprintf(stderr, "quillet-completions: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
