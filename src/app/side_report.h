#pragma once

// The report of a signing, written while the manifest is written and put in
// place after it.

#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "base/error.h"
#include "platform/replace_file.h"
#include "sigio/records.h"

namespace quillet::app {

// Writes the report of `info` (which must stay unchanged until Finish) to
// `path` on a thread of its own when it goes to a file; a report for a
// standard stream or the null device is written whole by Finish.
class SideReport {
 public:
  SideReport(std::string path, const sigio::SignInfo& info);
  // Without Finish the earlier report stays as it was.
  ~SideReport();
  SideReport(const SideReport&) = delete;
  SideReport& operator=(const SideReport&) = delete;

  // Puts the report in place, as output::CreateOutput does; its error.
  MaybeError Finish();

 private:
  std::string path_;
  const sigio::SignInfo& info_;
  std::unique_ptr<platform::ReplacementFile> file_;  // none for a stream
  MaybeError failed_;                                // from starting or writing it
  std::exception_ptr threw_;
  std::thread writer_;
};

}  // namespace quillet::app
