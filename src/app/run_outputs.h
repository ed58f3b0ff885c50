#pragma once

// The files a run writes, named once for every check made on them before the
// run reads anything: places that cannot be written, outputs that would
// overwrite what the run signs or validates, outputs on standard output.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"

namespace quillet::app {

// What an output holds.
enum class OutputKind { Manifest, Report, ChecksumList, Diff, JsonVerdict, Signature };

// One file a run writes: the option that names it (or its default) and its path.
struct RunOutput {
  std::string_view option;
  std::string path;
  OutputKind kind;
};

// Turns "-" for --json and for sign's --sums into the name of standard
// output, and validate's --sums "-" into the name of standard input.
void NameStandardStreams(cli::Parsed& run);

// Whether the run writes a document on standard output (its console lines
// then go to standard error), read from the raw arguments before they are
// parsed, so that the first line of the run already goes there.
bool WritesADocumentOnStandardOutput(const std::vector<std::string>& args);

// A command-line error when a document goes to standard output that a
// signing key would sign: there is no place for its signature file.
std::optional<std::string> UnsignableStream(const cli::Parsed& run);

// The files the run writes, defaults applied (with a signing key, the
// signature files beside the manifest and the checksum list).
std::vector<RunOutput> OutputsOf(const cli::Parsed& run);

// A command-line error for the first output that cannot be written where it
// is named (a folder, a FIFO, a device, a link to one, a missing or
// read-only folder); none when every one can.
std::optional<std::string> UnwritableOutput(const std::vector<RunOutput>& outputs);

}  // namespace quillet::app
