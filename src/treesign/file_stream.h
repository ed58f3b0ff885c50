#pragma once

// Reading a file to sign it: one loop for every family.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/fs.h"
#include "util/error.h"

namespace quillet::treesign {

// The size of each read request.
inline constexpr std::size_t kReadChunk = 1 << 20;

// What a read failure that arrives together with data means: the fatal stop
// (the data already went into the signature, so no signature can be right),
// or an ordinary error result.
enum class FailureWithData { Fatal, Failure };

// Opens `path` and feeds its bytes, in order and in pieces of at most
// kReadChunk, to `consume`. Returns the number of bytes fed, or: the open
// error; a read failure that delivered no data as an ordinary error; a read
// failure that delivered data as `failureWithData` says.
Result<std::int64_t> StreamFile(const platform::FileSystem& fs, const std::string& path,
                                const std::function<void(std::span<const std::uint8_t>)>& consume,
                                FailureWithData failureWithData);

}  // namespace quillet::treesign
