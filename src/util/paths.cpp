#include "util/paths.h"

#include <vector>

#include "platform/fs.h"

namespace quillet::paths {
namespace {

constexpr char kSep = platform::kSeparator;

bool IsSep(char c) { return platform::IsSeparator(c); }

// Splits into elements, dropping empty ones.
std::vector<std::string_view> Elements(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSep(path[i])) ++i;
    std::size_t start = i;
    while (i < path.size() && !IsSep(path[i])) ++i;
    if (i > start) out.push_back(path.substr(start, i - start));
  }
  return out;
}

}  // namespace

bool IsAbs(std::string_view path) { return !path.empty() && IsSep(path.front()); }

std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = IsSep(path.front());
  std::vector<std::string_view> kept;
  for (std::string_view element : Elements(path)) {
    if (element == ".") continue;
    if (element == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(element);
      }
      continue;
    }
    kept.push_back(element);
  }
  std::string out;
  if (rooted) out.push_back(kSep);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back(kSep);
    out.append(kept[i]);
  }
  if (out.empty()) return ".";
  return out;
}

std::string Join(std::string_view first, std::string_view second) {
  if (first.empty() && second.empty()) return "";
  if (first.empty()) return Clean(second);
  if (second.empty()) return Clean(first);
  std::string joined(first);
  joined.push_back(kSep);
  joined.append(second);
  return Clean(joined);
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && IsSep(path.back())) path.remove_suffix(1);
  if (path.size() == 1 && IsSep(path.front())) return std::string(1, kSep);
  std::size_t i = path.size();
  while (i > 0 && !IsSep(path[i - 1])) --i;
  return std::string(path.substr(i));
}

Result<std::string> Rel(std::string_view base, std::string_view target) {
  const std::string cleanBase = Clean(base);
  const std::string cleanTarget = Clean(target);
  if (cleanBase == cleanTarget) return std::string(".");
  if (IsAbs(cleanBase) != IsAbs(cleanTarget)) {
    return Error::Failure("Rel: can't make " + std::string(target) + " relative to " +
                          std::string(base));
  }
  std::vector<std::string_view> b = Elements(cleanBase == "." ? std::string_view() : cleanBase);
  std::vector<std::string_view> t =
      Elements(cleanTarget == "." ? std::string_view() : std::string_view(cleanTarget));
  std::size_t common = 0;
  while (common < b.size() && common < t.size() && b[common] == t[common]) ++common;
  for (std::size_t i = common; i < b.size(); ++i) {
    if (b[i] == "..") {
      return Error::Failure("Rel: can't make " + std::string(target) + " relative to " +
                            std::string(base));
    }
  }
  std::string out;
  for (std::size_t i = common; i < b.size(); ++i) {
    if (!out.empty()) out.push_back(kSep);
    out.append("..");
  }
  for (std::size_t i = common; i < t.size(); ++i) {
    if (!out.empty()) out.push_back(kSep);
    out.append(t[i]);
  }
  return out;
}

std::string Abs(std::string_view path, std::string_view currentDir) {
  if (IsAbs(path)) return Clean(path);
  return Join(currentDir, path);
}

}  // namespace quillet::paths
