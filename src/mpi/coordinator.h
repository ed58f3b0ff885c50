#pragma once

// Rank 0's side of the job: requests sent to the other ranks without
// waiting, the answers they owe counted, and every answer handed to whoever
// waits for answers of its kind. Used from rank 0's main thread only.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "mpi/messages.h"
#include "mpi/transport.h"

namespace quillet::mpi {

class Coordinator {
 public:
  // Takes an answer of one kind from the rank `rank`.
  using Handler = std::function<void(int rank, std::string_view bytes)>;

  // For a job of `ranks` ranks (rank 0 and the workers 1 … ranks-1).
  explicit Coordinator(int ranks);

  // How many ranks work for rank 0.
  int Workers() const { return static_cast<int>(owed_.size()) - 1; }

  // Sends `bytes` to the worker `rank` without waiting; `answered`: it owes
  // an answer to it. A message too large to send is a failure of the run.
  void Post(int rank, Tag tag, std::string bytes, bool answered);
  // The same message to every worker.
  void PostToAll(Tag tag, const std::string& bytes, bool answered);
  // How many answers the worker `rank` still owes.
  int Owed(int rank) const { return owed_[static_cast<std::size_t>(rank)]; }
  // How many answers the workers owe in all.
  int OwedInAll() const;

  // Answers of `tag` from now on go to `handler`; none: they are dropped.
  void Handle(Tag tag, Handler handler);
  // Waits for the next answer and hands it on; a Failed answer (or one that
  // cannot be read) becomes the failure. Nothing to wait for when no answer
  // is owed.
  void Pump();

  // The first fault of the run: a fatal error naming the rank and the cause.
  const MaybeError& failure() const { return failure_; }
  // Records a fault of the worker `rank` (the first one stays).
  void Fail(int rank, const std::string& cause);

  // Waits for every answer owed (handing them on), then tells every worker
  // that the run ended with `status`.
  void End(int status);

 private:
  std::vector<int> owed_;
  std::map<Tag, Handler> handlers_;
  MaybeError failure_;
  Outbox outbox_;
};

}  // namespace quillet::mpi
