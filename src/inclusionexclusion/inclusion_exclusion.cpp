#include "inclusionexclusion/inclusion_exclusion.h"

#include <optional>

#include "util/unicode.h"

namespace quillet::inclusionexclusion {
std::vector<std::string> SplitAtCommas(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

namespace {

// The three sets one list's entries are sorted into.
struct Targets {
  std::set<std::string>& extensions;
  std::set<std::string>& directories;
  std::set<std::string>& files;
};

// Sorts each entry, trimmed and upper-cased, into extensions ("*.x", ".x"),
// directories ("name/") or files (anything else). Entries of fewer than two
// characters say nothing usable and are skipped.
void Classify(const std::vector<std::string>& entries, Targets targets) {
  for (const std::string& raw : entries) {
    const std::string_view trimmed = unicode::TrimSpace(raw);
    if (unicode::CodePointCount(trimmed) < 2) continue;
    const std::string entry = unicode::ToUpper(trimmed);
    const std::string_view view = entry;
    if (view.starts_with("*.")) {
      targets.extensions.emplace(view.substr(2));
    } else if (view.ends_with('/')) {
      targets.directories.emplace(view.substr(0, view.size() - 1));
    } else if (view.starts_with('.')) {
      targets.extensions.emplace(view.substr(1));
    } else {
      targets.files.insert(entry);
    }
  }
}

// The last element of a path: the text after its last slash or backslash,
// closing separators left aside (so "/x/tree/" ends in "tree").
std::string_view LastElement(std::string_view path) {
  const std::size_t end = path.find_last_not_of("/\\");
  if (end == std::string_view::npos) return {};
  path = path.substr(0, end + 1);
  const std::size_t sep = path.find_last_of("/\\");
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

// The text after the last dot of an (upper-cased) name; absent when the name
// has no dot, empty when it ends with one.
std::optional<std::string_view> Extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return name.substr(dot + 1);
}

bool Contains(const std::set<std::string>& set, std::string_view key) {
  return set.find(std::string(key)) != set.end();
}

}  // namespace

InclusionExclusion NewInclusionExclusion(std::string_view inclusions, std::string_view exclusions,
                                         bool /*verbose*/) {
  InclusionExclusion filter;
  filter.inclusion = std::string(inclusions);
  filter.exclusion = std::string(exclusions);
  filter.inclusionMode = !inclusions.empty();
  if (!inclusions.empty()) filter.inclusionList = SplitAtCommas(inclusions);
  if (!exclusions.empty()) filter.exclusionList = SplitAtCommas(exclusions);
  Classify(filter.inclusionList,
           Targets{filter.includeExtensions, filter.includeDirectories, filter.includeFiles});
  Classify(filter.exclusionList,
           Targets{filter.excludeExtensions, filter.excludeDirectories, filter.excludeFiles});
  return filter;
}

bool InclusionExclusion::IncludeFile(std::string_view fileName) const {
  if (includeFiles.empty() && includeExtensions.empty() && excludeFiles.empty() &&
      excludeExtensions.empty()) {
    return true;
  }
  const std::string full = unicode::ToUpper(fileName);
  if (Contains(includeFiles, full)) return true;
  if (Contains(excludeFiles, full)) return false;

  const std::string base = unicode::ToUpper(LastElement(fileName));
  const std::optional<std::string_view> extension = Extension(base);
  if (inclusionMode) {
    // Extension exclusions do not apply here: an include list names what it wants.
    const bool selected = Contains(includeFiles, base) ||
                          (extension.has_value() && Contains(includeExtensions, *extension));
    if (Contains(excludeFiles, base)) return false;
    return selected;
  }
  if (Contains(excludeFiles, base)) return false;
  if (!extension.has_value()) return true;
  return !Contains(excludeExtensions, *extension);
}

bool InclusionExclusion::IncludeDir(std::string_view dirName) const {
  if (includeDirectories.empty() && excludeDirectories.empty()) return true;
  const std::string full = unicode::ToUpper(dirName);
  if (Contains(includeDirectories, full)) return true;
  if (Contains(excludeDirectories, full)) return false;

  const std::string base = unicode::ToUpper(LastElement(dirName));
  if (!includeDirectories.empty() && inclusionMode) return Contains(includeDirectories, base);
  if (!excludeDirectories.empty()) return !Contains(excludeDirectories, base);
  return true;
}

}  // namespace quillet::inclusionexclusion
