#pragma once

// Short ways to describe the in-memory files of the CRC tests.

#include <cstddef>
#include <string>

#include "support/fake_fs.h"

namespace quillet::crc::testing {

using quillet::testing::FakeFileSystem;

// A file that reads back `content`.
inline FakeFileSystem::File Content(std::string content) {
  FakeFileSystem::File file;
  file.content = std::move(content);
  return file;
}

// A file whose read request reaching offset `at` fails with `error`,
// delivering the bytes before `at` in that same request when `withData`.
inline FakeFileSystem::File FailingRead(std::string content, std::size_t at, bool withData,
                                        std::string error = "read: input/output error") {
  FakeFileSystem::File file = Content(std::move(content));
  file.failAt = at;
  file.failWithData = withData;
  file.readError = std::move(error);
  return file;
}

// A file that cannot be opened.
inline FakeFileSystem::File FailingOpen(std::string error) {
  FakeFileSystem::File file;
  file.openError = std::move(error);
  return file;
}

}  // namespace quillet::crc::testing
