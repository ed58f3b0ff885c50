#pragma once

// The few MPI calls the ranks need: messages of bytes with a tag, sent and
// received on the world communicator. The only file that includes MPI's
// header; everything above it speaks of ranks, tags and bytes.

#include <list>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "mpi/messages.h"

namespace quillet::mpi {

// The job this process is part of: MPI started on construction (with only
// the main thread calling MPI) and finished on destruction.
class Job {
 public:
  Job(int& argc, char**& argv);
  ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  int rank() const { return rank_; }
  int size() const { return size_; }

 private:
  int rank_ = 0;
  int size_ = 1;
};

// One message received.
struct Message {
  int rank = 0;
  Tag tag = Tag::kEnd;
  std::string bytes;
};

// Sends `bytes` to `rank`, waiting until the buffer may be reused. An error
// when the message is too large for one MPI message.
MaybeError SendNow(int rank, Tag tag, const std::string& bytes);

// Waits for the next message from `rank`, or from any rank when none,
// sleeping between looks once it has waited a little.
Message Receive(std::optional<int> rank);

// Messages sent without waiting, kept until MPI is done with them.
class Outbox {
 public:
  Outbox();
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Starts sending `bytes` to `rank`. An error when the message is too
  // large for one MPI message.
  MaybeError Post(int rank, Tag tag, std::string bytes);
  // Lets go of the messages whose sending is complete.
  void Collect();
  // Waits until every message is sent.
  void Flush();

 private:
  struct Sending;
  std::list<std::unique_ptr<Sending>> sending_;
};

// Ends the whole job at once with `status` (every rank), after a fault
// that leaves no orderly way to end it.
[[noreturn]] void AbortJob(int status);

}  // namespace quillet::mpi
