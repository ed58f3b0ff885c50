#pragma once

// Telling whether a file is an earlier output of this program, from its
// first bytes: what may be replaced, or left out of a tree, at an output's
// name inside the tree a run reads.

#include <optional>
#include <string>

#include "app/run_outputs.h"

namespace quillet::app {

// Whether the regular file at `path` is an output of the kind `kind` as
// this program writes one (a manifest, a report, a checksum list, a diff
// file, a JSON verdict); false for anything else, also when it cannot be
// read. Without a kind, whether it is an output of any kind.
bool IsEarlierOutput(const std::string& path, std::optional<OutputKind> kind);

}  // namespace quillet::app
