#pragma once

// The declared options of both commands and the global options, in
// declaration order, with where each one stores its value.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"

namespace quillet::cli {

// Where an option may be written: anywhere, or only after its command word.
enum class Scope { Global, Sign, Validate };

// How an option's value is read.
enum class OptionKind { Help, Bool, Text, Choice, Count };

// What the full help (--help=full) says of an option, on its one line.
struct OptionHelp {
  std::string_view value;     // the value's placeholder ("NAME", "FILE"); empty for a flag
  std::string_view summary;   // what the option does
  std::string_view fallback;  // what holds when the option is not given
};

// One declared option.
struct OptionSpec {
  std::string_view name;  // long name, written "--" + name
  char shortName = '\0';  // '\0' when there is no short spelling
  Scope scope = Scope::Global;
  OptionKind kind = OptionKind::Text;
  std::string_view allowed;              // Choice only: the comma-separated allowed values
  bool* (*flag)(Cli&) = nullptr;         // Bool only
  std::string* (*text)(Cli&) = nullptr;  // Text and Choice only
  unsigned* (*count)(Cli&) = nullptr;    // Count only: a whole number from 1 to kMaxCount
  OptionHelp help;
};

// The largest value a Count option takes.
inline constexpr unsigned kMaxCount = 1024;

// Every declared option: the globals first, then sign's, then validate's,
// each group in declaration order.
const std::vector<OptionSpec>& AllOptions();

// The options that may be written once `command` (if any) has been seen, in
// declaration order.
std::vector<const OptionSpec*> VisibleOptions(std::optional<Command> command);

// Every way the options in `options` can be written ("--name", "-h"), in
// declaration order, a short spelling right after its long one.
std::vector<std::string> Spellings(const std::vector<const OptionSpec*>& options);

// The allowed values of a choice option: its list split at commas, each
// piece trimmed of white space, in declared order.
std::vector<std::string> AllowedValues(const OptionSpec& option);

// The command words in declaration order.
const std::vector<std::string>& CommandNames();

}  // namespace quillet::cli
