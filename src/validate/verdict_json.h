#pragma once

// The verdict of a validation as one JSON document, for scripts.

#include <string>
#include <vector>

#include "validate/validation.h"

namespace quillet::validate {

// What the document says besides the verdict's own differences.
struct VerdictContext {
  std::string manifest;            // the manifest validated against; empty with a checksum list
  std::string sums;                // the checksum list validated against; empty with a manifest
  std::string root;                // the path validated (empty with a checksum list)
  std::string recordedRoot;        // the path the manifest was made for (empty with a list)
  std::string algorithm;           // the algorithm's name, or the list's digests joined by ", "
  std::string algorithmType;       // "CRC" or "HASH"
  bool keyed = false;              // whether a key was used
  std::string authentication = "none";  // how the manifest or list was authenticated:
                                        // "key", "publicKey", "both" or "none"
  std::string keyId;                    // the approving public key's id; empty when none
  std::string diffFile;            // where the diff file went
  std::vector<std::string> notes;  // the explanations given for people, in order
  std::string stopped;             // the fatal stop that ended the run before a verdict
};

// The document: "verdict" ("SUCCESS" or "FAIL", or "STOPPED" when the
// context says the run stopped before a verdict), "passed", "stopped" (the
// stop's line, null when there was none), "cause" (why a FAIL failed, as
// its note says; null otherwise), "manifest",
// "sums", "root", "recordedRoot", "algorithm" (name, type, keyed),
// "authentication" ("by": key, publicKey, both or none; "keyId", null
// without a public key),
// "diffFile", "diffWritten", "counts" (one member per kind of difference,
// named as KindText names it), "differences" (objects with "kind",
// "location", "expected" and "obtained", null where a side has no value;
// the diff file's entries in its order) and "notes". Every text that is not
// valid UTF-8 has each bad byte replaced by U+FFFD. Ends with a line feed.
std::string VerdictJson(const Verdict& verdict, const VerdictContext& context);

}  // namespace quillet::validate
