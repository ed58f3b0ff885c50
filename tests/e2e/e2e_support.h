#pragma once

// Running the built program in a scratch folder, and reading what it wrote.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <regex>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"
#include "support/unix_socket.h"

namespace quillet::testing {

class EndToEnd : public ::testing::Test {
 protected:
  // Runs quillet with `args` in the scratch folder (or in `cwd`).
  ProcessResult Quillet(const std::vector<std::string>& args) { return QuilletIn(scratch.path(), args); }
  ProcessResult QuilletIn(const std::string& cwd, const std::vector<std::string>& args) {
    return RunProcess(QUILLET_BINARY, args, cwd);
  }

  // The echo line the program prints first for `args`.
  static std::string Echo(const std::vector<std::string>& args) {
    std::string line = std::string("[") + QUILLET_BINARY;
    for (const auto& a : args) line += " " + a;
    return line + "]\n";
  }

  std::string Read(std::string_view relative) const { return ReadFile(scratch / relative); }
  bool Exists(std::string_view relative) const {
    return std::filesystem::exists(std::filesystem::symlink_status(scratch / relative));
  }

  TempDir scratch;
};

// Whether this test program (and so the program it runs) was built with
// AddressSanitizer, which reserves far more address space than a limit allows.
constexpr bool kUnderAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// Runs a shell command line in `cwd`.
inline ProcessResult Shell(const std::string& cwd, const std::string& command) {
  return RunProcess("/bin/sh", {"-c", command}, cwd);
}

// Replaces the content of `path` (creating its folders).
inline void WriteOver(const std::string& path, std::string_view content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Replaces run-dependent values (UUIDs, file dates and times, log stamps,
// the manifest's authentication) by
// fixed placeholders, after checking their form.
inline std::string Normalized(std::string text) {
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  static const std::regex date("\"Date\": \"[1-9][0-9]?/[1-9][0-9]?/[0-9]{4}\"");
  static const std::regex time("\"Time\": \"[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\"");
  static const std::regex stamp("^[0-9]{4}/[0-1][0-9]/[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] ",
                                std::regex::multiline);
  text = std::regex_replace(text, uuid, "<UUID>");
  text = std::regex_replace(text, date, "\"Date\": \"<DATE>\"");
  text = std::regex_replace(text, time, "\"Time\": \"<TIME>\"");
  text = std::regex_replace(text, stamp, "<STAMP> ");
  // The manifest's authentication covers the UUIDs and dates, so it changes with them.
  static const std::regex authentication("\"Authentication\": \"HMAC-SHA256:[0-9a-f]{64}\"");
  text = std::regex_replace(text, authentication, "\"Authentication\": \"<AUTHENTICATION>\"");
  return text;
}

}  // namespace quillet::testing
