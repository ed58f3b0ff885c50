#pragma once

// The manifest: a SignInfo as one JSON document with a fixed layout.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/fs.h"
#include "sigio/records.h"
#include "base/error.h"

namespace quillet::sigio {

// The manifest bytes: members in record order, two-blank indentation, []
// for present empty lists and null for absent ones, "Validated" then
// "Err": null last, no final line feed. Strings escape '"', '\\', the
// control characters (\b \f \n \r \t, others as \u00xx), '<' '>' '&' as
// \u003c \u003e \u0026, U+2028/U+2029, and invalid UTF-8 as \ufffd.
std::string EncodeManifest(const SignInfo& info);

// Takes the manifest's bytes piece by piece, in order; an error stops the
// writing.
using ManifestSink = std::function<MaybeError(std::string_view piece)>;

// The same bytes as EncodeManifest, handed to `sink` in pieces of about
// `chunk` bytes, so that no more than one piece is held in memory. Returns
// the first error `sink` gave; nothing is handed on after it.
MaybeError WriteManifest(const SignInfo& info, const ManifestSink& sink,
                         std::size_t chunk = std::size_t{1} << 20);

// Appends `text` as a JSON string literal with the escaping above.
void AppendJsonString(std::string& out, std::string_view text);

// Decodes a manifest. Keys match a field exactly or, failing that, without
// regard to letter case; unknown members are ignored; null leaves a field as
// it is (and makes a list absent). Wrong JSON types, numbers that are not
// whole or do not fit in 64 bits, an "Err" other than null, and malformed
// JSON are errors with a message that says what and where.
Result<SignInfo> DecodeManifest(std::string_view json);

// Decodes the manifest that `file` holds, reading it in pieces of `piece`
// bytes so that the document is never held whole. The same record or error
// as DecodeManifest of the file's bytes; a read that fails is its own error
// (the read error's text).
Result<SignInfo> ReadManifest(platform::InputFile& file, std::size_t piece = std::size_t{1} << 20);

}  // namespace quillet::sigio
