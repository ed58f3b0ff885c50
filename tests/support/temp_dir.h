#pragma once

#include <string>
#include <string_view>

namespace quillet::testing {

// A fresh scratch directory under the system's temporary folder, removed
// with everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory's absolute path.
  const std::string& path() const { return path_; }
  // path() joined with `relative`.
  std::string operator/(std::string_view relative) const;

  // Writes `content` to `relative`, creating parent directories.
  std::string WriteFile(std::string_view relative, std::string_view content) const;
  // Creates the directory `relative` with its parents.
  std::string MakeDir(std::string_view relative) const;

 private:
  std::string path_;
};

// Reads a whole file; fails the test if it cannot.
std::string ReadFile(const std::string& path);

// True when tests run with root's privileges (permission bits do not stop reading).
bool RunningAsRoot();

}  // namespace quillet::testing
