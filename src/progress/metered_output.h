#pragma once

// The console output of a run that shows a progress line.

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "diagnostics/output.h"
#include "progress/meter.h"
#include "runenv/walk_progress.h"

namespace quillet::progress {

// Writes each line through `lines` with the progress line erased first, and
// shows on `meter` how far the signing walks that print through it have come.
class MeteredOutput final : public diagnostics::Output, public runenv::WalkProgress {
 public:
  MeteredOutput(diagnostics::Output& lines, Meter& meter) : lines_(lines), meter_(meter) {}

  void Write(std::initializer_list<std::string_view> pieces) override;

  void WalkStarts(std::int64_t files, std::int64_t bytes) override { meter_.Start(files, bytes); }
  void FileDone(std::int64_t bytes) override { meter_.Advance(bytes); }
  void WalkEnds() override { meter_.End(); }
  std::atomic<std::int64_t>* BytesReadCounter() override { return meter_.BytesReadCounter(); }
  std::atomic<std::int64_t>* FilesFinishedCounter() override {
    return meter_.FilesFinishedCounter();
  }

 private:
  diagnostics::Output& lines_;
  Meter& meter_;
};

}  // namespace quillet::progress
