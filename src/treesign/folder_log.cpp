/*
 * FolderLog appends the crawl's events under a mutex, then wakes blocked waiters and an optional
 * callback. Readers fetch events by index, and once the last event is Complete or Stopped, every
 * later index answers with that last event. ListedPaths reads the log by index without blocking
 * and yields each listed folder's files with content, joined to the folder's clean location.
 */
#include "treesign/folder_log.h"

#include "treesign/walk_paths.h"
#include "util/paths.h"

namespace quillet::treesign {

void FolderLog::OnAdded(std::function<void()> wake) {
  std::lock_guard lock(wakeMu_);
  wake_ = std::move(wake);
}

void FolderLog::Add(Event event) {
  {
    std::lock_guard lock(mu_);
    events_.push_back(event);
  }
  added_.notify_all();
  // Called without `mu_`: the woken take it to read the events.
  std::lock_guard lock(wakeMu_);
  if (wake_) wake_();
}

bool FolderLog::Has(std::size_t at) const {
  // An index past the end is answered only after the crawl has ended. WaitForEnd asks for the
  // largest index, so it returns on the final event.
  if (at < events_.size()) return true;
  if (events_.empty()) return false;
  const Event::Kind last = events_.back().kind;
  return last == Event::Kind::Complete || last == Event::Kind::Stopped;
}

FolderLog::Event FolderLog::Wait(std::size_t at) {
  std::unique_lock lock(mu_);
  added_.wait(lock, [&] { return Has(at); });
  return at < events_.size() ? events_[at] : events_.back();
}

std::optional<FolderLog::Event> FolderLog::Peek(std::size_t at) {
  std::lock_guard lock(mu_);
  if (!Has(at)) return std::nullopt;
  return at < events_.size() ? events_[at] : events_.back();
}

NextPath ListedPaths::Take() {
  while (true) {
    if (dir_ != nullptr) {
      const auto& files = sigio::ListOf(dir_->Files);
      while (file_ < files.size() && files[file_].NoContent) ++file_;
      if (file_ < files.size()) {
        return {NextPath::State::Path, paths::JoinName(location_, files[file_++].Path)};
      }
      dir_ = nullptr;
    }
    const std::optional<FolderLog::Event> event = log_.Peek(event_);
    if (!event) return {NextPath::State::NotYet, {}};
    switch (event->kind) {
      case FolderLog::Event::Kind::Listed:
        dir_ = event->dir;
        location_ = CleanLocation(*dir_, rootDirectory_);
        file_ = 0;
        break;
      // A Finished event adds no paths but still moves event_ on.
      case FolderLog::Event::Kind::Finished:
        break;
      case FolderLog::Event::Kind::Complete:
      case FolderLog::Event::Kind::Stopped:
        // event_ is not advanced here, so every later call returns End again.
        return {NextPath::State::End, {}};
    }
    ++event_;
  }
}

}  // namespace quillet::treesign
