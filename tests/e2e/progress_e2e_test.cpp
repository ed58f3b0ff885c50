// The progress line of the built program: drawn on standard error when that
// is a terminal, wiped out before every other line and at the end, and never
// written when standard error is a pipe or when --verbose is given.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>

#include "e2e/e2e_support.h"

namespace quillet::testing {
namespace {

using Args = std::vector<std::string>;

constexpr int kColumns = 60;

// What a program wrote to its terminal, and how it ended.
struct TerminalRun {
  std::string bytes;
  int status = -1;
  int signal = 0;  // the signal that ended it, if one did
};

// Runs quillet in `cwd` with standard input, output and error on a fresh
// pseudo-terminal `kColumns` wide, and collects everything written to it.
// With `interrupt`, sends it SIGINT (as Ctrl-C does) once it has drawn a
// progress line.
TerminalRun RunOnTerminal(const std::string& cwd, const Args& args, bool interrupt = false) {
  std::vector<std::string> storage = {QUILLET_BINARY};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  winsize size{};
  size.ws_row = 24;
  size.ws_col = kColumns;
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  TerminalRun run;
  if (pid < 0) {
    ADD_FAILURE() << "forkpty failed";
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program did not finish within 3 minutes";
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd readable{terminal, POLLIN, 0};
    if (::poll(&readable, 1, 500) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program and its terminal are gone
    run.bytes.append(buffer, static_cast<std::size_t>(n));
    if (interrupt && run.bytes.find(" files ") != std::string::npos) {
      ::kill(pid, SIGINT);
      interrupt = false;
    }
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  ::close(terminal);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  run.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  return run;
}

// The rows a terminal shows after `bytes`, blanks at their ends dropped
// (rows are not wrapped: the program's own lines are compared whole). Any
// control byte other than a carriage return or a line feed fails the test.
std::vector<std::string> Screen(const std::string& bytes) {
  std::vector<std::string> rows(1);
  std::size_t row = 0;
  std::size_t column = 0;
  for (char c : bytes) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      if (++row == rows.size()) rows.emplace_back();
    } else {
      EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
          << "control byte " << static_cast<int>(c) << " written";
      std::string& text = rows[row];
      if (column >= text.size()) text.resize(column + 1, ' ');
      text[column++] = c;
    }
  }
  for (std::string& text : rows) text.erase(text.find_last_not_of(' ') + 1);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// The rows that `text` shows on a terminal, blanks at their ends dropped.
std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    rows.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) rows.push_back(text.substr(start));
  for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  return rows;
}

// The progress drawings among the bytes: the stretches between carriage
// returns and line feeds that show a file count.
std::vector<std::string> Drawings(const std::string& bytes) {
  std::vector<std::string> drawings;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    const std::size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
    const std::string piece = bytes.substr(start, end - start);
    if (std::regex_search(piece, std::regex("^[0-9,]+/[0-9,]+ files"))) drawings.push_back(piece);
    start = end + 1;
  }
  return drawings;
}

// Whether this machine can hand out a pseudo-terminal at all.
bool PseudoTerminalsAvailable() {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
  ::close(master);
  ::close(slave);
  return true;
}

// A tree that takes a few seconds to sign: two 256 MiB files with nothing
// on disk, and between them a file that cannot be read (the program's own
// memory at offset zero, through a link), so that an error line comes while
// the progress line is up.
class ProgressOnTerminal : public EndToEnd {
 protected:
  void SetUp() override {
    tree = scratch.MakeDir("tree");
    for (const char* name : {"/a.bin", "/c.bin"}) {
      ASSERT_EQ(::truncate(scratch.WriteFile(std::string("tree") + name, "").c_str(),
                           256LL * 1024 * 1024),
                0);
    }
    ASSERT_EQ(::symlink("/proc/self/mem", (tree + "/b.mem").c_str()), 0);
  }
  std::string tree;
};

TEST_F(ProgressOnTerminal, IsNeverWrittenWhenStandardErrorIsNotATerminal) {
  const Args args = {"sign", "--hash=SHA3-512", "--jobs=1", tree};
  const ProcessResult run = Quillet(args);
  EXPECT_EQ(run.status, 3);  // a file could not be read
  // Only the note that says so, after the run's last line.
  EXPECT_EQ(run.err.rfind("quillet: note: the signing is not complete: ", 0), 0u) << run.err;
  const std::string error = "ERROR - Could not sign file " + tree + "/b.mem read " + tree +
                            "/b.mem: Input/output error\n";
  const std::string head = Echo(args) + error;
  ASSERT_EQ(run.out.substr(0, head.size()), head);
  EXPECT_TRUE(std::regex_match(run.out.substr(head.size()),
                               std::regex("Signature -  [0-9A-F]{128}\nSUCCESS - Signing\n")))
      << run.out;
}

TEST_F(ProgressOnTerminal, IsDrawnOnATerminalAndLeavesTheOtherLinesAsTheyAre) {
  if (!PseudoTerminalsAvailable()) GTEST_SKIP() << "this machine hands out no pseudo-terminal";
  struct Case {
    const char* name;
    Args args;
    bool drawn;
  };
  const std::vector<Case> cases = {
      {"sign", {"sign", "--hash=SHA3-512", "--jobs=1", tree}, true},
      {"validate, two jobs", {"validate", "--jobs=2", tree}, true},
      {"verbose: its lines only",
       {"--verbose", "sign", "--hash=SHA3-512", "--jobs=1", tree},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult piped = Quillet(c.args);
    const TerminalRun shown = RunOnTerminal(scratch.path(), c.args);
    EXPECT_EQ(shown.status, piped.status);

    // Whatever was drawn is gone: the screen holds exactly the piped lines
    // (standard error's notes come after the run's last line).
    EXPECT_EQ(Screen(shown.bytes), Rows(piped.out + piped.err));

    const std::vector<std::string> drawings = Drawings(shown.bytes);
    if (c.drawn) {
      ASSERT_FALSE(drawings.empty()) << shown.bytes;
      EXPECT_NE(drawings.back().find("/512 MiB"), std::string::npos) << drawings.back();
      for (const std::string& drawing : drawings) {
        EXPECT_LT(drawing.size(), static_cast<std::size_t>(kColumns)) << drawing;
        EXPECT_NE(drawing.find(" elapsed"), std::string::npos) << drawing;
      }
      // The screen's last row is the final line, written on a clean row.
      EXPECT_EQ(shown.bytes.substr(shown.bytes.size() - 2), "\r\n");
    } else {
      // Byte for byte what a pipe gets, once the terminal's own carriage
      // return before each line feed is taken out.
      EXPECT_EQ(std::regex_replace(shown.bytes, std::regex("\r\n"), "\n"), piped.out + piped.err);
    }
  }
}

TEST_F(ProgressOnTerminal, IsBlankedOutWhenCtrlCEndsTheRun) {
  if (!PseudoTerminalsAvailable()) GTEST_SKIP() << "this machine hands out no pseudo-terminal";
  for (const Args& args : {Args{"sign", "--hash=SHA3-512", "--jobs=1", tree},
                           Args{"--jobs=2", "sign", "--hash=SHA3-512", tree}}) {
    SCOPED_TRACE(args.front());
    const TerminalRun shown = RunOnTerminal(scratch.path(), args, true);
    ASSERT_FALSE(Drawings(shown.bytes).empty()) << shown.bytes;
    EXPECT_EQ(shown.signal, SIGINT) << "the run ends as Ctrl-C ends it";
    // Only the echo line is left on the screen: the progress line is gone.
    EXPECT_EQ(Screen(shown.bytes), Rows(Echo(args))) << shown.bytes;
    EXPECT_FALSE(Exists("manifest.txt"));
  }
}

}  // namespace
}  // namespace quillet::testing
