#pragma once

// The include and exclude filters: which files and directories take part in
// signing. Entries and names are compared in upper case.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::inclusionexclusion {

class InclusionExclusion {
 public:
  // True when the file at `fileName` (the path as the crawler has it) takes part.
  bool IncludeFile(std::string_view fileName) const;
  // True when the directory at `dirName` takes part (and is entered).
  bool IncludeDir(std::string_view dirName) const;

  std::string inclusion;
  std::string exclusion;
  std::vector<std::string> inclusionList;
  std::vector<std::string> exclusionList;
  std::set<std::string> includeExtensions;
  std::set<std::string> excludeExtensions;
  std::set<std::string> includeDirectories;
  std::set<std::string> excludeDirectories;
  std::set<std::string> includeFiles;
  std::set<std::string> excludeFiles;
  bool inclusionMode = false;
};

// The entries of an include or exclude text: the text split at every
// comma, untrimmed; empty pieces stay.
std::vector<std::string> SplitAtCommas(std::string_view text);

// Builds the filter from the include and exclude texts (comma-separated
// entries). `verbose` is accepted for symmetry with the other builders and
// not used. Entries shorter than two characters after trimming are skipped.
InclusionExclusion NewInclusionExclusion(std::string_view inclusions, std::string_view exclusions,
                                         bool verbose);

}  // namespace quillet::inclusionexclusion
