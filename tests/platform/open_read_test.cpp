// Opening files for reading: only regular files are opened, nothing blocks,
// and a regular file reads as before.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "support/temp_dir.h"
#include "support/unix_socket.h"

namespace quillet::platform {
namespace {

using testing::MakeSocket;
using testing::TempDir;

// Reads everything from `file`.
std::string Drain(InputFile& file) {
  std::string content;
  std::vector<std::byte> buffer(4096);
  while (true) {
    const ReadResult r = file.Read(buffer);
    content.append(reinterpret_cast<const char*>(buffer.data()), r.count);
    EXPECT_NE(r.status, ReadResult::Status::Failed) << r.error;
    if (r.status != ReadResult::Status::Ok) return content;
  }
}

// The "flags:" field of /proc/self/fdinfo for the descriptor open on
// `path`, or -1 when no descriptor of this process points there.
long OpenFlagsOf(const std::string& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec).string() != path) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key;
    std::string value;
    while (info >> key >> value) {
      if (key == "flags:") return std::stol(value, nullptr, 8);
    }
  }
  return -1;
}

class OpenRead : public ::testing::Test {
 protected:
  TempDir scratch;
  const FileSystem& fs = RealFileSystem();
};

TEST_F(OpenRead, RefusesEveryEntryThatIsNotARegularFileWithoutBlocking) {
  const std::string fifo = scratch / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO that has a writer holding it open would deliver data: still refused.
  const std::string fedFifo = scratch / "fed-fifo";
  ASSERT_EQ(::mkfifo(fedFifo.c_str(), 0600), 0);
  const int writer = ::open(fedFifo.c_str(), O_RDWR);  // O_RDWR never waits for a reader
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "data", 4), 4);
  const std::string socket = scratch / "socket";
  MakeSocket(socket);
  const std::string zero = scratch / "zero";
  std::filesystem::create_symlink("/dev/zero", zero);
  const std::string dir = scratch.MakeDir("dir");

  // The FIFO with a writer comes first: opening it never blocked, so a
  // regression fails here instead of hanging on the FIFO without one.
  for (const std::string& path : {fedFifo, socket, zero, std::string("/dev/null"), dir, fifo}) {
    SCOPED_TRACE(path);
    auto opened = fs.OpenRead(path);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().message, "open " + path + ": not a regular file");
    EXPECT_FALSE(opened.error().IsFatal());
    // The whole-file reader goes through the same door.
    auto whole = ReadWholeFile(path);
    ASSERT_FALSE(whole.ok());
    EXPECT_EQ(whole.error().message, "open " + path + ": not a regular file");
  }
  ::close(writer);
}

TEST_F(OpenRead, OpensRegularFilesAndLinksToThemAndReadsThemWhole) {
  std::string content(200000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 256);
  const std::string file = scratch.WriteFile("file.bin", content);
  const std::string link = scratch / "link";
  std::filesystem::create_symlink(file, link);
  const std::string empty = scratch.WriteFile("empty", "");

  for (const std::string& path : {file, link}) {
    SCOPED_TRACE(path);
    auto opened = fs.OpenRead(path);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    // The descriptor was opened without waiting; for a regular file that
    // changes nothing: every byte is read, in full-sized pieces.
    const long flags = OpenFlagsOf(file);
    ASSERT_NE(flags, -1);
    EXPECT_NE(flags & O_NONBLOCK, 0);
    EXPECT_EQ(Drain(*opened.value()), content);
  }
  auto opened = fs.OpenRead(empty);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(Drain(*opened.value()), "");
  ASSERT_TRUE(ReadWholeFile(file).ok());
  EXPECT_EQ(ReadWholeFile(file).value(), content);
}

TEST_F(OpenRead, MissingEntriesKeepTheSystemsReason) {
  const std::string missing = scratch / "missing";
  const std::string dangling = scratch / "dangling";
  std::filesystem::create_symlink(scratch / "nowhere", dangling);
  const std::string underFile = scratch.WriteFile("plain", "x") + "/below";
  struct Case {
    std::string path;
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{{missing, "No such file or directory"},
                                         {dangling, "No such file or directory"},
                                         {underFile, "Not a directory"}}) {
    SCOPED_TRACE(c.path);
    auto opened = fs.OpenRead(c.path);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().message, "open " + c.path + ": " + c.reason);
  }
}

}  // namespace
}  // namespace quillet::platform
