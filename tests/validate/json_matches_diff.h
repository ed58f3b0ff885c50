#pragma once

// Checks a JSON verdict against the diff file of the same validation, entry
// by entry: the diff file is read back on its own terms (path line, then
// Expected and Obtained, or one folder word line), never through the code
// that wrote it.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "util/printable.h"
#include "validate/verdict_json.h"

namespace quillet::validate::fixture {

// One entry read back from diff-file bytes.
struct ReadEntry {
  std::string location;
  std::string folderWord;  // "missing folder", … for a folder entry; empty otherwise
  std::string expected;    // the value columns as written (a lone blank for none)
  std::string obtained;
};

// The entries of a diff file; a malformed file fails the test.
inline std::vector<ReadEntry> ReadDiffEntries(const std::string& bytes) {
  std::vector<ReadEntry> entries;
  std::size_t pos = 0;
  const auto take = [&](std::string_view end) {
    const std::size_t at = bytes.find(end, pos);
    EXPECT_NE(at, std::string::npos) << "diff file cut short at " << pos;
    if (at == std::string::npos) {
      pos = bytes.size();
      return std::string();
    }
    std::string piece = bytes.substr(pos, at - pos);
    pos = at + end.size();
    return piece;
  };
  // The value after the label column ("Expected  " is ten columns wide).
  const auto value = [](const std::string& line) {
    return line.size() > 10 ? line.substr(10) : std::string();
  };
  while (pos < bytes.size()) {
    ReadEntry entry;
    entry.location = take("\r\n");
    if (bytes.compare(pos, 8, "Expected") == 0) {
      entry.expected = value(take("\n"));
      entry.obtained = value(take("\n"));
    } else {
      entry.folderWord = take("\r\n");
    }
    EXPECT_EQ(take("\r\n"), "") << "an entry must end with a blank line";
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The folder word of the diff file for a JSON kind, or "" for a value kind.
inline std::string FolderWordOf(const std::string& kind) {
  if (kind == "missing folder") return "missing folder";
  if (kind == "extra folder") return "unexpected folder";
  if (kind == "unreadable folder") return "unreadable folder";
  return "";
}

// How the diff file shows a JSON value: null as a lone blank.
inline std::string Shown(const nlohmann::json& value, bool escape) {
  if (value.is_null()) return " ";
  const std::string text = value.get<std::string>();
  return escape ? printable::EscapeControls(text) : text;
}

// The JSON verdict of `verdict` names the same differences as `diffBytes`,
// in the same order, and counts them by kind.
inline void ExpectJsonMatchesDiff(const Verdict& verdict, const std::string& diffBytes) {
  const nlohmann::json doc = nlohmann::json::parse(VerdictJson(verdict, VerdictContext{}));
  EXPECT_EQ(doc["verdict"], verdict.passed ? "SUCCESS" : "FAIL");
  const std::vector<ReadEntry> entries = ReadDiffEntries(diffBytes);
  const nlohmann::json& differences = doc["differences"];
  ASSERT_EQ(differences.size(), entries.size()) << doc.dump(2) << "\n" << diffBytes;
  std::map<std::string, int> counted;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    const nlohmann::json& d = differences[i];
    const std::string kind = d["kind"];
    ++counted[kind];
    EXPECT_EQ(printable::EscapeControls(d["location"].get<std::string>()), entries[i].location);
    EXPECT_EQ(FolderWordOf(kind), entries[i].folderWord);
    if (entries[i].folderWord.empty()) {
      const bool paths = kind == "file name";
      EXPECT_EQ(Shown(d["expected"], paths), entries[i].expected);
      // An empty obtained value is written as the padding alone.
      EXPECT_EQ(Shown(d["obtained"], paths), entries[i].obtained);
    } else {
      EXPECT_TRUE(d["expected"].is_null());
      EXPECT_TRUE(d["obtained"].is_null());
    }
  }
  for (const auto& [kind, n] : doc["counts"].items()) {
    EXPECT_EQ(n.get<int>(), counted[kind]) << kind;
  }
}

}  // namespace quillet::validate::fixture
