/*
 * Creates a uniquely named scratch directory under the system temporary folder, gives helpers that
 * write files and make folders inside it, and deletes the whole tree when the object is destroyed.
 * Paths are held as UTF-8 strings. `Native` and `Utf8` convert them to and from `std::filesystem`
 * paths: through UTF-16 on Windows, and unchanged elsewhere. `ReadFile` and `RunningAsRoot` are
 * free helpers for tests built on the same directory.
 */
#include "support/temp_dir.h"

#ifdef _WIN32
#include <random>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillet::testing {

namespace fs = std::filesystem;

#ifdef _WIN32
namespace {
// Paths are UTF-8 text everywhere in the tool; std::filesystem on Windows
// holds UTF-16, so convert explicitly rather than through the code page.
fs::path Native(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string Utf8(const fs::path& p) {
  const std::u8string text = p.u8string();
  return std::string(text.begin(), text.end());
}
}  // namespace

TempDir::TempDir() {
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  // Up to 100 random names are tried. `create_directory` returns false when the name already
  // exists, so a clash moves on to the next attempt, and only 100 failures in a row throw.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("quillet-test-" + std::to_string(random()));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      path_ = Utf8(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch directory");
}
#else
namespace {
fs::path Native(std::string_view path) { return fs::path(path); }
std::string Utf8(const fs::path& p) { return p.string(); }
}  // namespace

TempDir::TempDir() {
  // `mkdtemp` overwrites the six trailing X's in place. Because `data()` hands it the string's own
  // writable buffer, `pattern` holds the created directory's name afterwards.
  std::string pattern = (fs::temp_directory_path() / "quillet-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}
#endif

TempDir::~TempDir() {
  // Errors go into `ec` rather than throwing, since a destructor must not throw. The loop also
  // stops at the first iteration error.
  std::error_code ec;
  // Restore access to anything a test locked, then remove it all.
  for (auto it = fs::recursive_directory_iterator(
           Native(path_), fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
#ifdef _WIN32
    // A read-only file cannot be deleted.
    fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
#else
    // Only real directories get `owner_all`, so that a folder a test locked can again be listed
    // and its entries unlinked. Symlinks are skipped because changing permissions through one
    // would alter its target, which may lie outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
#endif
  }
  // The iterator never visits the top directory itself, so it is unlocked separately before
  // `remove_all`.
  fs::permissions(Native(path_), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(Native(path_), ec);
}

std::string TempDir::operator/(std::string_view relative) const {
  return Utf8(Native(path_) / Native(relative));
}

std::string TempDir::WriteFile(std::string_view relative, std::string_view content) const {
  fs::path p = Native(path_) / Native(relative);
  // With no error-code overload, a failure to create the parents throws.
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // The stream state is checked after the write, so a file that could not be opened fails here
  // too.
  if (!out) throw std::runtime_error("cannot write " + Utf8(p));
  return Utf8(p);
}

std::string TempDir::MakeDir(std::string_view relative) const {
  fs::path p = Native(path_) / Native(relative);
  fs::create_directories(p);
  return Utf8(p);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(Native(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  // `rdbuf` copies the whole file in one step, and binary mode keeps line endings as they are on
  // disk.
  ss << in.rdbuf();
  return ss.str();
}

#ifdef _WIN32
// Windows has no user whom access checks let through regardless.
bool RunningAsRoot() { return false; }
#else
bool RunningAsRoot() { return ::geteuid() == 0; }
#endif

}  // namespace quillet::testing
