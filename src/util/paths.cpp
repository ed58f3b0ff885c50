#include "util/paths.h"

#include <algorithm>
#include <vector>

#include "platform/fs.h"
#ifdef _WIN32
#include "util/unicode.h"
#endif

namespace quillet::paths {
namespace {

constexpr char kSep = platform::kSeparator;

bool IsSep(char c) {
  return platform::IsSeparator(c);
}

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

// The kept elements of `path` with "." dropped and ".." resolved where an
// element before it can take it (".." above the root of a rooted path goes).
std::vector<std::string_view> Resolve(std::string_view path, bool rooted) {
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
  return kept;
}

// The kept elements joined by the separator, led by one when rooted; "."
// when nothing is left.
std::string JoinElements(const std::vector<std::string_view>& kept, bool rooted) {
  std::string out;
  if (rooted) out.push_back(kSep);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back(kSep);
    out.append(kept[i]);
  }
  if (out.empty()) out = ".";
  return out;
}

}  // namespace

#ifdef _WIN32
// Windows rules: a path may begin with a volume name, a drive ("C:") or a
// UNC share ("\\host\share", also written with '/'); both separators are
// accepted and '\' is written. Names compare without regard to letter case.
namespace {

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool HasPrefixFold(std::string_view path, std::string_view prefix) {
  if (path.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = path[i];
    char b = prefix[i];
    if (IsSep(a) && IsSep(b)) continue;
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

// Length of "\\host\share" from `start` (just past the leading
// separators): up to the separator after the share, or the whole path.
std::size_t UncLength(std::string_view path, std::size_t start) {
  int count = 0;
  for (std::size_t i = start; i < path.size(); ++i) {
    if (IsSep(path[i]) && ++count == 2) return i;
  }
  return path.size();
}

// Length of the volume name at the start of `path` (0 when there is none):
// "C:", "\\host\share", or a device path "\\.\NAME", "\\?\NAME"
// ("\\?\UNC\host\share" for a share).
std::size_t VolumeLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && IsLetter(path[0])) return 2;
  if (path.size() < 2 || !IsSep(path[0]) || !IsSep(path[1])) return 0;
  if (HasPrefixFold(path, "\\\\.\\UNC\\") || HasPrefixFold(path, "\\\\?\\UNC\\")) {
    return UncLength(path, 8);
  }
  if (path.size() >= 3 && (path[2] == '.' || path[2] == '?') &&
      (path.size() == 3 || IsSep(path[3]))) {
    if (path.size() <= 4) return path.size();
    std::size_t i = 4;
    while (i < path.size() && !IsSep(path[i])) ++i;
    return i;
  }
  if (path.size() >= 3 && IsSep(path[2])) return 0;  // three separators: no host name
  return UncLength(path, 2);
}

// The volume name with every separator written as '\\'.
std::string VolumeOf(std::string_view path) {
  std::string volume(path.substr(0, VolumeLength(path)));
  for (char& c : volume) {
    if (IsSep(c)) c = kSep;
  }
  return volume;
}

bool SameName(std::string_view a, std::string_view b) {
  return a == b || unicode::ToUpper(a) == unicode::ToUpper(b);
}

}  // namespace

bool IsAbs(std::string_view path) {
  const std::size_t volume = VolumeLength(path);
  if (volume == 0) return false;
  if (IsSep(path[0]) && IsSep(path[1])) return true;  // a share or a device
  return path.size() > volume && IsSep(path[volume]);
}

std::string Clean(std::string_view path) {
  const std::size_t volumeLength = VolumeLength(path);
  const std::string volume = VolumeOf(path);
  const std::string_view rest = path.substr(volumeLength);
  if (rest.empty()) {
    if (volumeLength > 1 && IsSep(path[0]) && IsSep(path[1])) return volume;  // a share
    return volume + ".";                                                      // "" or "C:"
  }
  const bool rooted = IsSep(rest.front());
  const std::vector<std::string_view> kept = Resolve(rest, rooted);
  std::string out = JoinElements(kept, rooted);
  // "a/../c:b" must not turn into the drive-relative "c:b".
  if (volume.empty() && !rooted && !kept.empty() && kept.front().data() != rest.data() &&
      kept.front().find(':') != std::string_view::npos) {
    out.insert(0, ".\\");
  }
  return volume + out;
}

std::string Join(std::string_view first, std::string_view second) {
  if (first.empty() && second.empty()) return "";
  if (first.empty()) return Clean(second);
  if (second.empty()) return Clean(first);
  std::string joined(first);
  if (IsSep(joined.back())) {
    // Never make a share name ("\\x") out of two paths that are not one.
    while (!second.empty() && IsSep(second.front())) second.remove_prefix(1);
  } else if (joined.back() != ':') {
    joined.push_back(kSep);  // "C:" + "f" stays "C:f", relative to that drive
  }
  joined.append(second);
  return Clean(joined);
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && IsSep(path.back())) path.remove_suffix(1);
  path.remove_prefix(VolumeLength(path));
  std::size_t i = path.size();
  while (i > 0 && !IsSep(path[i - 1])) --i;
  path.remove_prefix(i);
  if (path.empty()) return std::string(1, kSep);
  return std::string(path);
}

Result<std::string> Rel(std::string_view base, std::string_view target) {
  const auto failure = [&] {
    return Error::Failure("Rel: can't make " + std::string(target) + " relative to " +
                          std::string(base));
  };
  const std::string baseVolume = VolumeOf(base);
  const std::string targetVolume = VolumeOf(target);
  const std::string cleanBase = Clean(base);
  const std::string cleanTarget = Clean(target);
  if (SameName(cleanBase, cleanTarget)) return std::string(".");
  std::string_view b = std::string_view(cleanBase).substr(baseVolume.size());
  std::string_view t = std::string_view(cleanTarget).substr(targetVolume.size());
  if (b == ".") {
    b = std::string_view();
  } else if (b.empty() && baseVolume.size() > 2) {
    b = "\\";  // the top of a share
  }
  if (t == ".") t = std::string_view();
  const bool baseRooted = !b.empty() && IsSep(b.front());
  const bool targetRooted = !t.empty() && IsSep(t.front());
  if (baseRooted != targetRooted || !SameName(baseVolume, targetVolume)) return failure();
  const std::vector<std::string_view> be = Elements(b);
  const std::vector<std::string_view> te = Elements(t);
  std::size_t common = 0;
  while (common < be.size() && common < te.size() && SameName(be[common], te[common])) ++common;
  if (common < be.size() && be[common] == "..") return failure();
  std::string out;
  for (std::size_t i = common; i < be.size(); ++i) {
    if (!out.empty()) out.push_back(kSep);
    out.append("..");
  }
  for (std::size_t i = common; i < te.size(); ++i) {
    if (!out.empty()) out.push_back(kSep);
    out.append(te[i]);
  }
  return out;
}

std::string Abs(std::string_view path, std::string_view currentDir) {
  if (IsAbs(path)) return Clean(path);
  const std::size_t volume = VolumeLength(path);
  const std::string currentVolume = VolumeOf(currentDir);
  if (volume == 0) {
    // "\\x" is rooted on the current directory's volume.
    if (!path.empty() && IsSep(path.front())) return Clean(currentVolume + std::string(path));
    return Join(currentDir, path);
  }
  // "D:x" is relative to the current directory of drive D: known only for
  // the current directory's own drive; elsewhere the drive's root stands in.
  const std::string drive = VolumeOf(path);
  if (SameName(drive, currentVolume)) return Join(currentDir, path.substr(volume));
  return Clean(drive + std::string(1, kSep) + std::string(path.substr(volume)));
}
#else
bool IsAbs(std::string_view path) {
  return !path.empty() && IsSep(path.front());
}

std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = IsSep(path.front());
  return JoinElements(Resolve(path, rooted), rooted);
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
#endif

std::string JoinName(std::string_view folder, std::string_view name) {
#ifdef _WIN32
  return Join(folder, name);
#else
  const bool plainName =
      !name.empty() && name != "." && name != ".." && std::none_of(name.begin(), name.end(), IsSep);
  if (!plainName || folder.empty() || folder == "." || IsSep(folder.back())) {
    return Join(folder, name);
  }
  std::string joined;
  joined.reserve(folder.size() + 1 + name.size());
  joined.append(folder);
  joined.push_back(kSep);
  joined.append(name);
  return joined;
#endif
}

}  // namespace quillet::paths
