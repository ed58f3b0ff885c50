#pragma once

// Named two-way options, used instead of bare booleans in signatures.

namespace quillet {

// Whether progress lines are printed.
enum class Verbosity { Quiet, Verbose };

// Whether the crawler keeps going past a directory it cannot list.
enum class OnListError { Stop, Continue };

inline bool IsVerbose(Verbosity v) { return v == Verbosity::Verbose; }

}  // namespace quillet
