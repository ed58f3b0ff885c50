#include "mpi/transport.h"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

namespace quillet::mpi {
namespace {

Error TooLarge(std::size_t size) {
  return Error::Fatal("a message of " + std::to_string(size) +
                      " bytes is too large to send between the ranks");
}

}  // namespace

Job::Job(int& argc, char**& argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &size_);
}

Job::~Job() {
  MPI_Finalize();
}

MaybeError SendNow(int rank, Tag tag, const std::string& bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return TooLarge(bytes.size());
  MPI_Send(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, rank, static_cast<int>(tag),
           MPI_COMM_WORLD);
  return std::nullopt;
}

Message Receive(std::optional<int> rank) {
  // Open MPI's blocking calls poll without pause and keep a core busy while
  // they wait; a rank waits here often and sometimes long (rank 0 for a
  // batch of large files, the others while rank 0 writes its files), so it
  // asks a few times and then sleeps between asking, a little longer each
  // time, up to a millisecond.
  MPI_Status status;
  int arrived = 0;
  std::chrono::microseconds pause{0};
  for (int asked = 0;; ++asked) {
    MPI_Iprobe(rank.value_or(MPI_ANY_SOURCE), MPI_ANY_TAG, MPI_COMM_WORLD, &arrived, &status);
    if (arrived != 0) break;
    if (asked < 64) continue;
    pause = std::min(std::max(pause * 2, std::chrono::microseconds{10}),
                     std::chrono::microseconds{1000});
    std::this_thread::sleep_for(pause);
  }
  int count = 0;
  MPI_Get_count(&status, MPI_BYTE, &count);
  Message message;
  message.rank = status.MPI_SOURCE;
  message.tag = static_cast<Tag>(status.MPI_TAG);
  message.bytes.resize(static_cast<std::size_t>(count));
  MPI_Recv(message.bytes.data(), count, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, MPI_COMM_WORLD,
           MPI_STATUS_IGNORE);
  return message;
}

struct Outbox::Sending {
  std::string bytes;
  MPI_Request request = MPI_REQUEST_NULL;
};

Outbox::Outbox() = default;

Outbox::~Outbox() {
  Flush();
}

MaybeError Outbox::Post(int rank, Tag tag, std::string bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return TooLarge(bytes.size());
  auto sending = std::make_unique<Sending>();
  sending->bytes = std::move(bytes);
  MPI_Isend(sending->bytes.data(), static_cast<int>(sending->bytes.size()), MPI_BYTE, rank,
            static_cast<int>(tag), MPI_COMM_WORLD, &sending->request);
  sending_.push_back(std::move(sending));
  Collect();
  return std::nullopt;
}

void Outbox::Collect() {
  for (auto it = sending_.begin(); it != sending_.end();) {
    int done = 0;
    MPI_Test(&(*it)->request, &done, MPI_STATUS_IGNORE);
    if (done == 0) {
      ++it;
      continue;
    }
    it = sending_.erase(it);
  }
}

void Outbox::Flush() {
  for (const std::unique_ptr<Sending>& sending : sending_) {
    MPI_Wait(&sending->request, MPI_STATUS_IGNORE);
  }
  sending_.clear();
}

void AbortJob(int status) {
  MPI_Abort(MPI_COMM_WORLD, status);
  std::exit(status);
}

}  // namespace quillet::mpi
