#pragma once

// Lexical path helpers with the platform's separator: one separator between
// elements, no "." elements, ".." resolved where it can be, no trailing
// separator. They never touch the disk.

#include <string>
#include <string_view>

#include "base/error.h"

namespace quillet::paths {

// The shortest equivalent path by purely lexical processing; "" becomes ".".
std::string Clean(std::string_view path);

// Joins the non-empty elements with one separator and cleans the result;
// "" when both are empty.
std::string Join(std::string_view first, std::string_view second);

// Join(folder, name) for a `folder` that Clean leaves as it is and a `name`
// of one element, made without cleaning the whole path again (any other
// arguments go through Join).
std::string JoinName(std::string_view folder, std::string_view name);

// The last element, trailing separators removed; "." for "", the separator
// for a path made only of separators.
std::string Base(std::string_view path);

// True when `path` is absolute on this platform.
bool IsAbs(std::string_view path);

// A relative path that joined to `base` gives `target`, lexically; an error
// when there is none (one absolute and one relative, or `base` needs "..").
Result<std::string> Rel(std::string_view base, std::string_view target);

// `path` made absolute against `currentDir` and cleaned.
std::string Abs(std::string_view path, std::string_view currentDir);

}  // namespace quillet::paths
