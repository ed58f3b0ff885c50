#include "diagnostics/output.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <string>

namespace quillet::diagnostics {
namespace {

TEST(JoinPieces, PutsABlankBeforeEveryPieceThatFollowsText) {
  EXPECT_EQ(JoinPieces({"Included", "/a/b", " for signing"}), "Included /a/b  for signing");
  EXPECT_EQ(JoinPieces({"Will not include", "/a/b", "because of include/exclude list."}),
            "Will not include /a/b because of include/exclude list.");
  EXPECT_EQ(JoinPieces({"Signature - ", "CBF43926"}), "Signature -  CBF43926");
  EXPECT_EQ(JoinPieces({"", "alone"}), "alone");
  EXPECT_EQ(JoinPieces({"", "", "alone"}), "alone");
  EXPECT_EQ(JoinPieces({"text", ""}), "text ");
  EXPECT_EQ(JoinPieces({"text", "", ""}), "text  ");
  EXPECT_EQ(JoinPieces({}), "");
  // Byte-wise: nothing is trimmed, escaped or re-encoded.
  EXPECT_EQ(JoinPieces({"\t\xff", "\r\n"}), "\t\xff \r\n");
}

#ifdef _WIN32
// StandardOutput writes each line, line feed included, straight to the
// standard output handle: redirect it to a pipe and read back what arrived.
TEST(StandardOutput, WritesEachLineWithALineFeedAtOnce) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, nullptr, 1 << 16));
  std::fflush(stdout);
  const HANDLE saved = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, writeEnd);
  StandardOutput out;
  out.Write({"Signature - ", "X"});
  out.Write({});
  out.Write({"a", "", "b"});
  ::SetStdHandle(STD_OUTPUT_HANDLE, saved);
  ::CloseHandle(writeEnd);
  std::string got;
  char buf[256];
  for (DWORD n = 0; ::ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0;) got.append(buf, n);
  ::CloseHandle(readEnd);
  EXPECT_EQ(got, "Signature -  X\n\na  b\n");
}
#else
// StandardOutput writes each line, line feed included, straight to file
// descriptor 1: redirect it to a pipe and read back what arrived.
TEST(StandardOutput, WritesEachLineWithALineFeedAtOnce) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::fflush(stdout);
  const int saved = ::dup(1);
  ::dup2(fds[1], 1);
  StandardOutput out;
  out.Write({"Signature - ", "X"});
  out.Write({});
  out.Write({"a", "", "b"});
  // A name cannot end the line early, forge another or reach the terminal
  // as a command.
  out.Write({"Extra: ", "x\nSUCCESS - Validation Successful\n\x1b[2J\xc2\x9b"});
  ::dup2(saved, 1);
  ::close(saved);
  ::close(fds[1]);
  std::string got;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  EXPECT_EQ(got, "Signature -  X\n\na  b\n"
                 "Extra:  x\\x0ASUCCESS - Validation Successful\\x0A\\x1B[2J\\xC2\\x9B\n");
}
#endif

}  // namespace
}  // namespace quillet::diagnostics
