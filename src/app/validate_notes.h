#pragma once

// Explanations for a validation that cannot start.

#include <string>

#include "runenv/environment.h"

namespace quillet::app {

// After the manifest `manifestName` could not be opened: when nothing is
// there, where it was looked for, that a tree is signed first and how to
// name a manifest, and any file of the same name that lies inside the
// validated `target` or beside it (`targetIsDirectory` tells which it is).
// Nothing when something is there (it could not be read for another reason,
// which the stop itself says).
void NoteMissingManifest(const std::string& manifestName, const std::string& target,
                         bool targetIsDirectory, const runenv::Environment& env);

}  // namespace quillet::app
