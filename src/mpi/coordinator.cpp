/*
 * Tracks rank 0's outstanding requests to each worker. Post counts an owed answer per rank. Pump
 * waits for one message, charges it against its sender's count and passes it to the handler
 * registered for its tag. End drains every owed answer before telling the workers the exit status.
 * The first fault from any source is kept in failure_.
 */
#include "mpi/coordinator.h"

#include <numeric>
#include <utility>

namespace quillet::mpi {

Coordinator::Coordinator(int ranks) : owed_(static_cast<std::size_t>(ranks), 0) {}

void Coordinator::Post(int rank, Tag tag, std::string bytes, bool answered) {
  // When posting fails no answer is counted, so Pump and End never wait for a reply that was not
  // sent.
  if (MaybeError err = outbox_.Post(rank, tag, std::move(bytes))) {
    if (!failure_) failure_ = Error::Fatal(err->message);
    return;
  }
  if (answered) ++owed_[static_cast<std::size_t>(rank)];
}

void Coordinator::PostToAll(Tag tag, const std::string& bytes, bool answered) {
  for (int rank = 1; rank <= Workers(); ++rank) Post(rank, tag, bytes, answered);
}

int Coordinator::OwedInAll() const {
  return std::accumulate(owed_.begin(), owed_.end(), 0);
}

void Coordinator::Handle(Tag tag, Handler handler) {
  if (handler) {
    handlers_[tag] = std::move(handler);
  } else {
    handlers_.erase(tag);
  }
}

void Coordinator::Fail(int rank, const std::string& cause) {
  if (!failure_) failure_ = Error::Fatal("rank " + std::to_string(rank) + ": " + cause);
}

void Coordinator::Pump() {
  if (OwedInAll() == 0) return;
  Message message = Receive(std::nullopt);
  outbox_.Collect();
  const std::size_t rank = static_cast<std::size_t>(message.rank);
  // An answer from rank 0, from an unknown rank or from a rank owing nothing is recorded as a
  // fault and not handed on.
  if (rank == 0 || rank >= owed_.size() || owed_[rank] == 0) {
    Fail(message.rank, "an answer nobody asked for");
    return;
  }
  --owed_[rank];
  if (message.tag == Tag::kFailed) {
    const std::optional<Failed> failed = DecodeFailed(message.bytes);
    Fail(message.rank, failed ? failed->cause : "a message that could not be read");
    return;
  }
  // The owed count is already reduced, so an answer with no handler is consumed and dropped.
  const auto handler = handlers_.find(message.tag);
  if (handler != handlers_.end()) handler->second(message.rank, message.bytes);
}

void Coordinator::End(int status) {
  while (OwedInAll() > 0) Pump();
  outbox_.Flush();
  const std::string bytes = Encode(mpi::End{status});
  for (int rank = 1; rank <= Workers(); ++rank) SendNow(rank, Tag::kEnd, bytes);
}

}  // namespace quillet::mpi
