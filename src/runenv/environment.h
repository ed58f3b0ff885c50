#pragma once

// What every stage of a run is handed, instead of a long list of loose
// parameters: how much to say, what to do with a folder that cannot be
// listed, how many files to sign at once, where console lines and
// explanations go, which file system to read, and who follows the signing
// walk.

#include "base/flags.h"
#include "diagnostics/notes.h"
#include "diagnostics/output.h"
#include "platform/fs.h"
#include "runenv/walk_progress.h"

namespace quillet::runenv {

// How many files may be signed at the same time. 1 signs them strictly one
// after another on the calling thread; more signs them on worker threads
// ahead of the walk, which still prints every line, error and stop in the
// same order and form as one job does.
using Jobs = unsigned;

// One job per hardware thread (at least one).
Jobs HardwareJobs();

// The run's settings and services, passed down by reference.
struct Environment {
  // Whether the verbose lines are printed.
  Verbosity verbosity = Verbosity::Quiet;
  // Whether the crawler keeps a folder it cannot list (as an empty or partly
  // listed folder) or stops.
  OnListError onListError = OnListError::Continue;
  // How many files are signed at once.
  Jobs jobs = 1;
  // Where every console line goes.
  diagnostics::Output& out;
  // What every path is read through.
  const platform::FileSystem& fs = platform::RealFileSystem();
  // Who hears how far a signing walk has come; nobody when null.
  WalkProgress* progress = nullptr;
  // Where explanations for people go; nowhere when null.
  diagnostics::Notes* notes = nullptr;

  bool verbose() const { return IsVerbose(verbosity); }
  // Passes an explanation on, when someone takes them.
  void Note(std::string_view text) const {
    if (notes != nullptr) notes->Note(text);
  }
};

}  // namespace quillet::runenv
