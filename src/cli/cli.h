#pragma once

// The command line: the two commands with their options, the parser, help
// texts, parser error lines and the echoed argument list.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runcontext/context.h"
#include "util/error.h"

namespace quillet::cli {

// The sign command's arguments and options, defaults applied.
struct SignCmd {
  std::string Path;
  std::string Include;
  std::string Exclude;
  std::string Manifest;
  std::string HashSecret;
  std::string SasSeed;
  std::string HASH = "none";
  std::string Output = "output.txt";
  std::string SortType = "Quillet";
  std::string CRC = "none";

  // Marks the sign flow in `context`.
  MaybeError Run(runcontext::Context& context) const;
};

// The validate command's arguments and options, defaults applied.
struct ValidateCmd {
  std::string Path;
  std::string Manifest;
  std::string HashSecret;
  bool IgnoreFirstFolderName = false;
  std::string Diff = "diff.txt";

  // Marks the validate flow in `context`.
  MaybeError Run(runcontext::Context& context) const;
};

// The whole command line.
struct Cli {
  SignCmd Sign;
  ValidateCmd Validate;
  bool Verbose = false;
  bool ContinueOnError = true;

  // Does nothing.
  MaybeError Run(runcontext::Context& context) const;
};

enum class Command { Sign, Validate };

// What positional paths are resolved against.
struct PathEnvironment {
  std::optional<std::string> currentDir;
  std::optional<std::string> homeDir;
};

// A parsed command line.
struct Parsed {
  Cli cli;
  Command command = Command::Sign;
};

// Help was asked for; `text` is every help line with its line feed.
struct HelpRequested {
  std::string text;
};

// The command line is wrong; `message` goes after "<program>: error: ".
struct ParseFailure {
  std::string message;
};

using ParseResult = std::variant<Parsed, HelpRequested, ParseFailure>;

// Parses the arguments after the program's path. `programName` is the last
// element of the invocation path (used in help).
ParseResult Parse(const std::vector<std::string>& args, std::string_view programName,
                  const PathEnvironment& env);

// "[" + every argument, invocation path first, joined by blanks + "]", with
// the --hashSecret value masked however it was given. No line feed.
std::string EchoLine(const std::vector<std::string>& argv);

// The last element of the invocation path, extension included.
std::string ProgramName(std::string_view invocationPath);

// The parser error line with its line feed: "<program>: error: <message>",
// later lines of a multi-line message indented by the prefix's width.
std::string ErrorLine(std::string_view programName, std::string_view message);

}  // namespace quillet::cli
