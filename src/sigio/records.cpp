/*
 * Renders entries without content as readable text and makes directory records whose lists are
 * present but empty.
 */
#include "sigio/records.h"

namespace quillet::sigio {

std::string Describe(const NoContent& entry) {
  if (entry.Kind == kLinkKind) return "link to " + entry.Target;
  if (entry.Target.empty()) return entry.Kind;
  return entry.Kind + " " + entry.Target;
}

SignDir NewSignDir() {
  SignDir dir;
  // Present lists are written as [], absent ones as null.
  dir.Files.emplace();
  dir.Dirs.emplace();
  return dir;
}

}  // namespace quillet::sigio
