#pragma once

// A rank other than 0: it does the share of the work rank 0 hands it (lists
// folders, signs files) and prints nothing.

#include <string>
#include <string_view>
#include <vector>

#include "family/family.h"
#include "inclusionexclusion/inclusion_exclusion.h"
#include "mpi/messages.h"
#include "platform/fs.h"
#include "runenv/environment.h"

namespace quillet::mpi {

// Serves rank 0 until it says the run ended, in a run started with `argv`
// (invocation path first: the same command line as rank 0's, whose --jobs
// and key file this rank reads itself). Returns the run's exit status.
int ServeAsWorker(const std::vector<std::string>& argv);

// The text every rank signs with its family when it is given one: rank 0
// compares the answers with its own, so that all ranks sign alike (the same
// algorithm, seed and key).
std::string_view FamilyCheckText();

// A folder's listing with the status reads the crawl asks for its entries
// (through `fs`, kept or left out by `filter`), its entries in the crawl's
// order.
Listed ListForCrawl(const platform::FileSystem& fs,
                    const inclusionexclusion::InclusionExclusion& filter,
                    const std::string& folder);

// Signs `paths` in order with `family` on up to `jobs` threads, as files the
// crawl found regular (opened without a status read first), with the lines
// each file's signing wrote and its status when opened.
std::vector<SignedEntry> SignFiles(family::Family& family, const std::vector<std::string>& paths,
                                   runenv::Jobs jobs);

}  // namespace quillet::mpi
