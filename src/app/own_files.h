#pragma once

// A run's own outputs that lie inside the tree it reads: left out of its
// crawl, so that signing and validating in place see the same tree, and
// never written over what the run signs or validates.

#include <set>
#include <string>
#include <vector>

#include "app/run_outputs.h"
#include "base/error.h"
#include "sigio/records.h"

namespace quillet::app {

// What a run leaves out of the tree it reads.
struct LeftOut {
  // Paths relative to the top folder, as a manifest records them.
  std::vector<std::string> relative;
  // The paths the crawler leaves out, as it makes them (the top folder's
  // path joined with a relative path): those above, and the lock file of
  // each output inside the tree.
  std::set<std::string> crawled;
};

// For a signing run of `target` (a folder or a file): every output inside
// the tree is left out when nothing stands at its name or an earlier output
// of its kind does; any other file there, and an output that names the
// signed file itself, is the command-line error returned.
Result<LeftOut> LeaveOutForSigning(const std::string& target,
                                   const std::vector<RunOutput>& outputs);

// Whether the file at `path`, found with content in a tree a signing run
// crawls, is a JSON verdict of an earlier validation (named *.json and read
// as one): such a file is left out, so that validating with --json inside
// the tree, then signing again, keeps working.
bool IsEarlierVerdict(const std::string& path);

// Adds the paths of the earlier verdicts a crawl left out (relative to the
// top folder) to what the run leaves out, in order.
void AddEarlierVerdicts(std::vector<std::string> verdicts, LeftOut& leftOut);

// For a validation of `root` against `manifest`: the paths its signing left
// out (each only while nothing or an earlier output of this program stands
// there: other content is read as part of the tree), and this run's own
// outputs inside the tree, as for a signing; an output that names a file
// the manifest signs, or the validated file itself, is the error returned.
Result<LeftOut> LeaveOutForValidation(const std::string& root, const sigio::SignInfo& manifest,
                                      const std::vector<RunOutput>& outputs);

}  // namespace quillet::app
