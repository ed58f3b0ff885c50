#include "app/side_report.h"

#include <exception>
#include <system_error>
#include <utility>

#include "output/report.h"

namespace quillet::app {

SideReport::SideReport(std::string path, const sigio::SignInfo& info)
    : path_(std::move(path)), info_(info) {
  if (platform::OutputStreamOf(path_) != platform::OutputStream::File) return;
  try {
    writer_ = std::thread([this] {
      try {
        prepared_.emplace(output::PrepareOutput(path_, info_));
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
  if (!writer_.joinable()) return output::CreateOutput(path_, info_);
  writer_.join();
  if (threw_) std::rethrow_exception(threw_);
  if (!prepared_->ok()) return prepared_->error();
  return prepared_->value()->Commit();
}

}  // namespace quillet::app
