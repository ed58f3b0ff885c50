#include "app/side_report.h"

#include <exception>
#include <system_error>
#include <utility>

#include "output/report.h"

namespace quillet::app {

SideReport::SideReport(std::string path, const sigio::SignInfo& info)
    : path_(std::move(path)), info_(info) {
  if (platform::OutputStreamOf(path_) != platform::OutputStream::File) return;
  // The temporary is made here, on the run's thread, where a signal that
  // ends the run finds it registered; only the writing goes to the thread.
  Result<std::unique_ptr<platform::ReplacementFile>> started = output::StartOutput(path_);
  if (!started.ok()) {
    failed_ = started.error();
    return;
  }
  file_ = std::move(started).value();
  try {
    writer_ = std::thread([this] {
      try {
        failed_ = output::WriteOutput(*file_, info_);
      } catch (...) {
        threw_ = std::current_exception();  // thrown again by Finish
      }
    });
  } catch (const std::system_error&) {
    // No thread to spare: Finish writes it.
  }
}

SideReport::~SideReport() {
  if (writer_.joinable()) writer_.join();
}

MaybeError SideReport::Finish() {
  if (failed_) return failed_;
  if (!file_) return output::CreateOutput(path_, info_);
  if (writer_.joinable()) {
    writer_.join();
  } else {
    failed_ = output::WriteOutput(*file_, info_);
  }
  if (threw_) std::rethrow_exception(threw_);
  if (failed_) return failed_;
  return file_->Commit();
}

}  // namespace quillet::app
