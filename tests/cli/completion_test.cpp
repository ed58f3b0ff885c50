// The generated completion scripts: their lists are the parser's own
// declarations, and bash completes with them as a user would see it.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quillet::cli {
namespace {

const std::string kDir = QUILLET_COMPLETIONS_DIR;

std::set<std::string> Words(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

std::set<std::string> Declared(std::optional<Command> command) {
  const std::vector<std::string> spellings = Spellings(VisibleOptions(command));
  return {spellings.begin(), spellings.end()};
}

// Every choice option's allowed values (the empty one left out), by option name.
std::map<std::string, std::set<std::string>> DeclaredValues() {
  std::map<std::string, std::set<std::string>> out;
  for (const OptionSpec& option : AllOptions()) {
    if (option.kind != OptionKind::Choice) continue;
    for (const std::string& value : AllowedValues(option)) {
      if (!value.empty()) out["--" + std::string(option.name)].insert(value);
    }
  }
  return out;
}

// What one script lists: the options after each command word ("" before
// any), the values of each option, the command words.
struct Listed {
  std::map<std::string, std::set<std::string>> options;
  std::map<std::string, std::set<std::string>> values;
  std::set<std::string> commands;
};

Listed ReadScript(const std::string& text, const std::regex& optionArm, const std::regex& valueArm,
                  const std::regex& commandLine) {
  Listed listed;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, optionArm)) {
      listed.options[m[1] == "*" ? "" : m[1].str()] = Words(m[2]);
    } else if (std::regex_match(line, m, valueArm)) {
      listed.values[m[1]] = Words(m[2]);
    } else if (std::regex_match(line, m, commandLine)) {
      listed.commands = Words(m[1]);
    }
  }
  return listed;
}

void ExpectDeclarations(const Listed& listed) {
  EXPECT_EQ(listed.commands, (std::set<std::string>{CommandNames().begin(), CommandNames().end()}));
  ASSERT_EQ(listed.options.size(), 3u);
  EXPECT_EQ(listed.options.at(""), Declared(std::nullopt));
  EXPECT_EQ(listed.options.at("sign"), Declared(Command::Sign));
  EXPECT_EQ(listed.options.at("validate"), Declared(Command::Validate));
  EXPECT_EQ(listed.values, DeclaredValues());
  // The lists were read at all: the catalogue's names are there.
  EXPECT_EQ(listed.values.at("--crc").size(), 48u);  // 47 names and "none"
  EXPECT_TRUE(listed.values.at("--hash").contains("SHA3-512"));
}

TEST(Completion, TheBashListsAreTheParsersDeclarations) {
  const std::string script = testing::ReadFile(kDir + "/quillet");
  ExpectDeclarations(ReadScript(
      script, std::regex(R"re( +(sign|validate|\*)\) COMPREPLY=\(\$\(compgen -W "([^"$]*)".*)re"),
      std::regex(R"re( +(--[A-Za-z]+)\) QUILLET_VALUES="([^"]*)" ;;)re"),
      std::regex(R"re( +COMPREPLY=\(\$\(compgen -W "([^"]*)" -- "\$cur"\)\))re")));
}

TEST(Completion, TheZshListsAreTheParsersDeclarations) {
  const std::string path = kDir + "/_quillet";
  const std::string script = testing::ReadFile(path);
  EXPECT_EQ(script.rfind("#compdef quillet\n", 0), 0u);
  ExpectDeclarations(ReadScript(script,
                                std::regex(R"re( +\((sign|validate|\*)\) compadd -- (.*) ;;)re"),
                                std::regex(R"re( +\((--[A-Za-z]+)\) compadd -- (.*) ;;)re"),
                                std::regex(R"re( +compadd -- ([a-z ]+))re")));
  const testing::ProcessResult syntax = testing::RunProcess(
      "/bin/sh", {"-c", "command -v zsh >/dev/null || exit 0; zsh -n '" + path + "'"}, "/");
  EXPECT_EQ(syntax.status, 0) << syntax.err;
}

TEST(Completion, BashCompletesAsAUserTypes) {
  struct Row {
    std::string line;   // the words typed so far; completion of the last one
    std::string words;  // what bash offers, in declaration order, one per line
  };
  testing::TempDir scratch;
  scratch.WriteFile("manifest.txt", "");
  scratch.WriteFile("mine.sums", "");
  const std::vector<Row> rows = {
      {"quillet ''", "sign\nvalidate\n"},
      {"quillet va", "validate\n"},
      {"quillet --j", "--jobs\n"},
      // The version only as the first word, where it is accepted.
      {"quillet --ver", "--verbose\n--version\n"},
      {"quillet --verbose --ver", "--verbose\n"},
      {"quillet sign --ver", "--verbose\n"},
      {"quillet sign --cr", "--crc\n"},
      {"quillet sign --crc = CRC-32/",
       "CRC-32/BZIP2\nCRC-32/MPEG-2\nCRC-32/POSIX\nCRC-32/JAMCRC\nCRC-32/XFER\n"},
      {"quillet sign --crc CRC64_X", "CRC64_XZ\n"},
      // Where "=" does not break words the option stays in front.
      {"quillet sign --sumsFormat=", "--sumsFormat=gnu\n--sumsFormat=bsd\n"},
      {"quillet sign --sumsFormat = ", "gnu\nbsd\n"},
      {"quillet sign --sorttype Z", "ZIR\n"},
      {"quillet validate --hash = SHA3-5", "SHA3-512\n"},
      {"quillet validate --js", "--json\n"},
      {"quillet validate --sumsF", ""},  // a sign option
      {"quillet validate --sums mi", "mine.sums\n"},
      {"quillet sign --manifest=man", "--manifest=manifest.txt\n"},
      {"quillet --verbose sign --hashS", "--hashSecret\n--hashSecretFile\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const std::string script = "source '" + kDir + "/quillet'; COMP_WORDS=(" + row.line +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _quillet; "
                               "printf '%s\\n' \"${COMPREPLY[@]}\" | grep -v '^$' || true";
    const testing::ProcessResult r =
        testing::RunProcess("/bin/bash", {"-c", script}, scratch.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, row.words);
  }
}

}  // namespace
}  // namespace quillet::cli
