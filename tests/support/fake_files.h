#pragma once

// Short ways to describe the files of an in-memory file system: one that
// reads back its content, one whose reads fail, one that cannot be opened.

#include <cstddef>
#include <string>
#include <utility>

#include "support/fake_fs.h"

namespace quillet::testing {

// A file that reads back `content`.
inline FakeFileSystem::File Content(std::string content) {
  FakeFileSystem::File file;
  file.content = std::move(content);
  return file;
}

// Whether the failing read request still delivers the bytes before the
// failure, as a read that is cut short by an error can.
enum class ReadFailure { WithData, WithoutData };

// A file whose read request reaching offset `at` fails with `error`,
// delivering the bytes before `at` in that same request as `failure` says.
inline FakeFileSystem::File FailingRead(std::string content, std::size_t at, ReadFailure failure,
                                        std::string error = "read: input/output error") {
  FakeFileSystem::File file = Content(std::move(content));
  file.failAt = at;
  file.failWithData = failure == ReadFailure::WithData;
  file.readError = std::move(error);
  return file;
}

// A file that cannot be opened: every open fails with `error`.
inline FakeFileSystem::File FailingOpen(std::string error) {
  FakeFileSystem::File file;
  file.openError = std::move(error);
  return file;
}

}  // namespace quillet::testing
