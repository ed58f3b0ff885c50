#pragma once

// The command line: the two commands with their options, the parser, help
// texts, parser error lines and the echoed argument list.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace quillet::cli {

// Which flow the chosen command asks for; exactly one becomes true.
struct Context {
  bool Sign = false;
  bool Validate = false;
};

// The files a run reads and writes where no option names them.
inline constexpr const char* kDefaultManifest = "manifest.txt";
inline constexpr const char* kDefaultReport = "output.txt";
inline constexpr const char* kDefaultDiff = "diff.txt";

// The sign command's arguments and options, defaults applied.
struct SignCmd {
  std::string Path;
  std::string Include;
  std::string Exclude;
  std::string Manifest;
  std::string HashSecret;
  std::string SasSeed;
  std::string HASH = "none";
  std::string Output = kDefaultReport;
  std::string SortType = "Quillet";
  std::string CRC = "none";
  // --hashSecretFile: where the key is read from once parsing is done
  // (see LoadSecretFile); empty when not given.
  std::string HashSecretFile;
  // --sums: where the checksum list of the signed files goes; empty when
  // none is written.
  std::string Sums;
  // --sumsFormat: "gnu" or "bsd" lines in that list.
  std::string SumsFormat = "gnu";
  // --signingKey: a minisign secret key file that approves the manifest (and
  // the checksum list) with a signature file beside it; empty when none.
  std::string SigningKey;
  // --signingKeyPasswordFile: the file holding that key's password; empty
  // when none.
  std::string SigningKeyPasswordFile;

  // Marks the sign flow in `context`.
  MaybeError Run(Context& context) const;
};

// The validate command's arguments and options, defaults applied.
struct ValidateCmd {
  std::string Path;
  std::string Manifest;
  std::string HashSecret;
  bool IgnoreFirstFolderName = false;
  std::string Diff = kDefaultDiff;
  // --hashSecretFile, as for SignCmd.
  std::string HashSecretFile;
  // --sums: the checksum list to check instead of a manifest; empty when none.
  std::string Sums;
  // --hash: the digest of a checksum list's untagged lines where their
  // length fits more than one; "none" when not given.
  std::string HASH = "none";
  // --json: where the verdict goes as JSON; empty when it is not written.
  std::string Json;
  // --publicKey: a minisign public key file; the manifest (or the checksum
  // list) must carry its signature. Empty when none.
  std::string PublicKey;
  // --acceptUnauthenticated: a key given, accept once a keyed manifest that
  // carries no authentication of the whole manifest.
  bool AcceptUnauthenticated = false;

  // Marks the validate flow in `context`.
  MaybeError Run(Context& context) const;
};

// The whole command line.
struct Cli {
  SignCmd Sign;
  ValidateCmd Validate;
  bool Verbose = false;
  bool ContinueOnError = true;
  // How many files are signed at once (--jobs); 0 means one per hardware thread.
  unsigned Jobs = 0;
};

enum class Command { Sign, Validate };

// What positional paths are resolved against.
struct PathEnvironment {
  std::optional<std::string> currentDir;
  std::optional<std::string> homeDir;
};

// A parsed command line.
struct Parsed {
  Cli cli;
  Command command = Command::Sign;
};

// Help was asked for; `text` is every help line with its line feed. `note`,
// for people on standard error, says where the full help is (empty when the
// full help was asked for with --help=full).
struct HelpRequested {
  std::string text;
  std::string note;
};

// The command line is wrong; `message` goes after "<program>: error: ".
struct ParseFailure {
  std::string message;
};

using ParseResult = std::variant<Parsed, HelpRequested, ParseFailure>;

// Parses the arguments after the program's path. `programName` is the last
// element of the invocation path (used in help).
ParseResult Parse(const std::vector<std::string>& args, std::string_view programName,
                  const PathEnvironment& env);

// "[" + every argument, invocation path first, joined by blanks + "]", with
// the --hashSecret value masked however it was given. No line feed.
std::string EchoLine(const std::vector<std::string>& argv);

// Where a --hashSecret value sits in an argument vector (invocation path
// first): the word's index and the offset of the value within the word.
struct SecretSpan {
  std::size_t index = 0;
  std::size_t offset = 0;
};

// Every --hashSecret value in `argv`, attached with "=" or given as the next
// word, in order. Errs towards masking: also values the parser will refuse
// (an option before its command word, a next word that begins with "-" but is
// no option). The echo line masks exactly these, and the program overwrites
// them in its own argument vector.
std::vector<SecretSpan> SecretArguments(const std::vector<std::string>& argv);

// Overwrites every --hashSecret value in the process's own argument strings
// (`argc` and `argv` as main gets them; `args` a copy of them), so that the
// process list (on Linux /proc/<pid>/cmdline) no longer shows it. The
// program itself works on its copy. The value's length stays visible; other
// ways of seeing it (shell history, a look at the process list before this
// runs) remain: --hashSecretFile avoids them.
void HideSecretArguments(int argc, char** argv, const std::vector<std::string>& args);

// Whether an argument may carry a key or name a key file, a secret key file
// or its password file (written in any form the parser accepts or refuses).
bool MayHoldAKey(const std::vector<std::string>& args);

// Once parsing is done: when the chosen command has a --hashSecretFile, reads
// that file into its HashSecret (one trailing "\n" or "\r\n" removed; an empty
// file means no secret). Returns the parser-style message when the file
// cannot be read; the message never holds the file's content.
std::optional<std::string> LoadSecretFile(Parsed& parsed);

// Before anything is read or written: a command-line error when two of the
// files a run reads or writes name the same file (sign: --manifest,
// --output, --hashSecretFile, --sums, --signingKey, --signingKeyPasswordFile
// and the signature files beside the manifest and the list; validate:
// --manifest (unless --sums takes its place), --sums, --hashSecretFile,
// --publicKey, --diff, --json; with their defaults), so that no output can destroy another one
// or an input. The same file is the same file on disk, links followed, or
// the same path once made absolute and cleaned. The message names the two
// options and the first one's path.
std::optional<std::string> SameFileNamedTwice(const Parsed& parsed, const PathEnvironment& env);

// After the command-line error `failure`: when it is an unknown
// single-letter option (such as -v or -q), what exists instead: the long
// options that begin with that letter where it was written, or that there
// is no quiet mode; none otherwise.
std::optional<std::string> ShortOptionHint(const std::vector<std::string>& args,
                                           std::string_view failure);

// After a command-line error: a hint for a --hash, --crc or --sorttype
// value that differs from an allowed name only in letter case or
// punctuation ("sha256", "crc32"), naming the allowed one; none otherwise.
std::optional<std::string> AlgorithmNameHint(const std::vector<std::string>& args);

// The last element of the invocation path, extension included.
std::string ProgramName(std::string_view invocationPath);

// The parser error line with its line feed: "<program>: error: <message>",
// later lines of a multi-line message indented by the prefix's width.
std::string ErrorLine(std::string_view programName, std::string_view message);

}  // namespace quillet::cli
