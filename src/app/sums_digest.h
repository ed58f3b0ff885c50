#pragma once

// Choosing the digest of a checksum list's untagged lines when --hash does
// not name it: from the list's name, from the length of its digests, or by
// trying the candidates on the first listed file there is.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "runenv/environment.h"

namespace quillet::app {

// The digest a list's file name says it holds: "SHA256SUMS", "MD5SUMS",
// "x.sha256", "x.sha3-256", "x.md5" (letter case ignored); none when the
// name says nothing, or names no digest quillet knows.
std::optional<std::string> DigestOfListName(std::string_view listPath);

// For a list `text` in the folder `folder` ("" for the current one), whose
// untagged lines may carry more than one digest and whose name says none:
// the digest whose value for the first listed file that exists matches its
// line, with a note naming the choice; the error that asks for --hash when
// none matches or no listed file exists. Nothing to choose (every line is
// tagged or of a length only one digest has) gives an empty text.
Result<std::string> ChooseListDigest(std::string_view text, const std::string& folder,
                                     const runenv::Environment& env);

}  // namespace quillet::app
