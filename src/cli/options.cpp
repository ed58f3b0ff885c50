/*
 * Declares every command-line option once, in a table built on first use, and answers queries over
 * it. Each entry carries a scope, a kind, an accessor returning the Cli field that receives its
 * value, help text and, for choice options, a comma-separated list of allowed values.
 * VisibleOptions filters the table by command, Spellings turns entries into their written forms,
 * and AllowedValues splits a choice list into separate values. The same name may be declared in
 * several scopes (manifest, hash, sums, hashSecret), each bound to a different field, so callers
 * that need each name once must skip repeats themselves.
 */
#include "cli/options.h"

#include "util/unicode.h"

namespace quillet::cli {
namespace {

// The catalogue's CRC names; the leading comma makes "" an allowed value.
constexpr std::string_view kCrcChoices =
    ",CRC-8, CRC-8/CDMA2000, CRC-8/DARC, CRC-8/DVB-S2, CRC-8/EBU, CRC-8/I-CODE, CRC-8/ITU,"
    " CRC-8/MAXIM, CRC-8/ROHC, CRC-8/WCDMA,"
    " CRC-16/SAS, CRC-16/CCITT-FALSE, CRC-16/ARC, CRC-16/AUG-CCITT, CRC-16/BUYPASS,"
    " CRC-16/CDMA2000, CRC-16/DDS-110, CRC-16/DECT-R, CRC-16/DECT-X, CRC-16/DNP,"
    " CRC-16/EN-13757, CRC-16/GENIBUS, CRC-16/MAXIM, CRC-16/MCRF4XX, CRC-16/RIELLO,"
    " CRC-16/T10-DIF, CRC-16/TELEDISK, CRC-16/TMS37157, CRC-16/USB, CRC-A, CRC-16/KERMIT,"
    " CRC-16/MODBUS, CRC-16/X-25, CRC-16/XMODEM,"
    " CRC-32, CRC-32/BZIP2, CRC-32C, CRC-32D, CRC-32/MPEG-2, CRC-32/POSIX, CRC-32Q,"
    " CRC-32/JAMCRC, CRC-32/XFER,"
    " CRC64_ECMA_182, CRC64_GO_ISO, CRC64_WE, CRC64_XZ, none";

// Both the sign and validate declarations of --hash use this list, so the two scopes allow the
// same names.
constexpr std::string_view kHashChoices =
    "MD5, SHA1, SHA224, SHA256, SHA512, SHA512-224, SHA512-256, SHA384, SHA3-224, SHA3-256,"
    " SHA3-384, SHA3-512, none";

// The values keep their letter case; AllowedValues only trims blanks.
constexpr std::string_view kSortChoices = "Quillet, ZIR";

constexpr std::string_view kSumsFormatChoices = "gnu, bsd";

// The only entry in the table with a short name and the only one of kind Help; it sets no scope,
// so it keeps OptionSpec's default.
OptionSpec Help() {
  OptionSpec o;
  o.name = "help";
  o.shortName = 'h';
  o.kind = OptionKind::Help;
  o.help = {.value = "",
            .summary = "print the short help; --help=full prints this list and examples",
            .fallback = ""};
  return o;
}

// The accessor is a plain function pointer, so only lambdas without captures can be passed, as the
// declarations do; it maps a Cli to the bool that receives the option.
OptionSpec Flag(std::string_view name, Scope scope, bool* (*flag)(Cli&), OptionHelp help) {
  OptionSpec o;
  o.name = name;
  o.scope = scope;
  o.kind = OptionKind::Bool;
  o.flag = flag;
  o.help = help;
  return o;
}

// Same shape as Flag, with the accessor returning the string that receives the option's text.
OptionSpec Text(std::string_view name, Scope scope, std::string* (*text)(Cli&), OptionHelp help) {
  OptionSpec o;
  o.name = name;
  o.scope = scope;
  o.kind = OptionKind::Text;
  o.text = text;
  o.help = help;
  return o;
}

// Takes no scope, so the entry keeps OptionSpec's default scope; its accessor returns the unsigned
// that receives the number.
OptionSpec Count(std::string_view name, unsigned* (*count)(Cli&), OptionHelp help) {
  OptionSpec o;
  o.name = name;
  o.kind = OptionKind::Count;
  o.count = count;
  o.help = help;
  return o;
}

// Built as a text option and then given the Choice kind, so the chosen value is stored as a string
// through the same accessor. `allowed` is kept only as a view and must outlive the table, as the
// constexpr lists here do.
OptionSpec Choice(std::string_view name, Scope scope, std::string_view allowed,
                  std::string* (*text)(Cli&), OptionHelp help) {
  OptionSpec o = Text(name, scope, text, help);
  o.kind = OptionKind::Choice;
  o.allowed = allowed;
  return o;
}

// Order matters: the help blocks, Distinct in the completion scripts and the option lines all
// follow this order. The first declaration of a repeated name is the one Distinct keeps.
std::vector<OptionSpec> Declare() {
  return {
      Help(),
      Flag("verbose", Scope::Global, [](Cli& c) { return &c.Verbose; },
           {.value = "", .summary = "print progress lines", .fallback = "off"}),
      Flag("continueOnError", Scope::Global, [](Cli& c) { return &c.ContinueOnError; },
           {.value = "",
            .summary = "keep a folder that cannot be listed as an empty folder instead of "
                       "stopping (=false to stop)",
            .fallback = "true"}),
      Count("jobs", [](Cli& c) { return &c.Jobs; },
            {.value = "N",
             .summary = "sign up to N files at once (1 to 1024); output stays the same",
             .fallback = "one per hardware thread"}),

      Text("include", Scope::Sign, [](Cli& c) { return &c.Sign.Include; },
           {.value = "LIST",
            .summary = "comma-separated entries to sign: *.ext or .ext, name/ (folders), "
                       "names or paths of files",
            .fallback = "everything"}),
      Text("exclude", Scope::Sign, [](Cli& c) { return &c.Sign.Exclude; },
           {.value = "LIST",
            .summary = "the same kinds of entries, left out",
            .fallback = "nothing"}),
      Text(
          "manifest", Scope::Sign, [](Cli& c) { return &c.Sign.Manifest; },
          {.value = "FILE", .summary = "where the JSON manifest goes", .fallback = "manifest.txt"}),
      Text("hashSecret", Scope::Sign, [](Cli& c) { return &c.Sign.HashSecret; },
           {.value = "S",
            .summary = "key the hash as an HMAC with S (seen by other users: prefer "
                       "--hashSecretFile)",
            .fallback = "not keyed"}),
      Text("hashSecretFile", Scope::Sign, [](Cli& c) { return &c.Sign.HashSecretFile; },
           {.value = "FILE",
            .summary = "the key, read from FILE less one trailing line end",
            .fallback = "not keyed"}),
      Text("sasSeed", Scope::Sign, [](Cli& c) { return &c.Sign.SasSeed; },
           {.value = "HEX",
            .summary = "the seed of CRC-16/SAS, 1 to 4 hexadecimal digits",
            .fallback = "0000"}),
      Choice("hash", Scope::Sign, kHashChoices, [](Cli& c) { return &c.Sign.HASH; },
             {.value = "NAME",
              .summary = "sign with this digest; wins over --crc",
              .fallback = "none"}),
      Text("output", Scope::Sign, [](Cli& c) { return &c.Sign.Output; },
           {.value = "FILE", .summary = "where the report goes", .fallback = "output.txt"}),
      Choice("sorttype", Scope::Sign, kSortChoices, [](Cli& c) { return &c.Sign.SortType; },
             {.value = "ORDER",
              .summary = "ZIR: folder signatures over sorted child signatures, level by level",
              .fallback = "Quillet"}),
      Choice("crc", Scope::Sign, kCrcChoices, [](Cli& c) { return &c.Sign.CRC; },
             {.value = "NAME", .summary = "sign with this CRC", .fallback = "none"}),
      Text("sums", Scope::Sign, [](Cli& c) { return &c.Sign.Sums; },
           {.value = "FILE",
            .summary = "also write a checksum list of the signed files (needs --hash, no key)",
            .fallback = "none"}),
      Choice(
          "sumsFormat", Scope::Sign, kSumsFormatChoices, [](Cli& c) { return &c.Sign.SumsFormat; },
          {.value = "FORMAT",
           .summary = "the checksum list's lines: gnu (as sha256sum writes them) or bsd (tagged)",
           .fallback = "gnu"}),
      Text("signingKey", Scope::Sign, [](Cli& c) { return &c.Sign.SigningKey; },
           {.value = "FILE",
            .summary = "approve the manifest (and list) with this minisign secret key: "
                       "<manifest>.minisig",
            .fallback = "none"}),
      Text("signingKeyPasswordFile", Scope::Sign,
           [](Cli& c) { return &c.Sign.SigningKeyPasswordFile; },
           {.value = "FILE",
            .summary = "the password of a password-protected secret key, read from FILE",
            .fallback = "none"}),

      Text("manifest", Scope::Validate, [](Cli& c) { return &c.Validate.Manifest; },
           {.value = "FILE",
            .summary = "the manifest to check against",
            .fallback = "manifest.txt"}),
      Text(
          "hashSecret", Scope::Validate, [](Cli& c) { return &c.Validate.HashSecret; },
          {.value = "S", .summary = "the HMAC key the manifest was made with", .fallback = "none"}),
      Text("hashSecretFile", Scope::Validate, [](Cli& c) { return &c.Validate.HashSecretFile; },
           {.value = "FILE", .summary = "the same key, read from FILE", .fallback = "none"}),
      Flag("ignoreFirst", Scope::Validate, [](Cli& c) { return &c.Validate.IgnoreFirstFolderName; },
           {.value = "",
            .summary = "do not compare the top folder's path (a copied or moved tree)",
            .fallback = "off"}),
      Text("diff", Scope::Validate, [](Cli& c) { return &c.Validate.Diff; },
           {.value = "FILE", .summary = "where the diff report goes", .fallback = "diff.txt"}),
      Text("sums", Scope::Validate, [](Cli& c) { return &c.Validate.Sums; },
           {.value = "FILE",
            .summary = "check the files a checksum list names instead of a manifest",
            .fallback = "none"}),
      Choice("hash", Scope::Validate, kHashChoices, [](Cli& c) { return &c.Validate.HASH; },
             {.value = "NAME",
              .summary = "with --sums: the digest of untagged lines whose length fits several",
              .fallback = "from the length"}),
      Text("json", Scope::Validate, [](Cli& c) { return &c.Validate.Json; },
           {.value = "FILE",
            .summary = "also write the verdict as one JSON document",
            .fallback = "none"}),
      Text("publicKey", Scope::Validate, [](Cli& c) { return &c.Validate.PublicKey; },
           {.value = "FILE",
            .summary = "check <manifest>.minisig (or <list>.minisig) with this minisign public key",
            .fallback = "none"}),
      Flag("acceptUnauthenticated", Scope::Validate,
           [](Cli& c) { return &c.Validate.AcceptUnauthenticated; },
           {.value = "",
            .summary = "with a key: accept once a keyed manifest made before manifests were "
                       "authenticated",
            .fallback = "off"}),
  };
}

// Global options are visible with or without a command; a command's own scope only with that
// command. Comparing an empty optional with a Command is false, so with no command only the global
// scope is visible.
bool Visible(Scope scope, std::optional<Command> command) {
  switch (scope) {
    case Scope::Global:
      return true;
    case Scope::Sign:
      return command == Command::Sign;
    case Scope::Validate:
      return command == Command::Validate;
  }
  // Reached only for a scope value outside the enum, which is then hidden.
  return false;
}

}  // namespace

const std::vector<OptionSpec>& AllOptions() {
  // Built once, on the first call, under the thread-safe initialization of function-local statics.
  // The reference and pointers into the vector stay valid for the rest of the program, which
  // VisibleOptions and the completion's Distinct rely on.
  static const std::vector<OptionSpec> options = Declare();
  return options;
}

std::vector<const OptionSpec*> VisibleOptions(std::optional<Command> command) {
  std::vector<const OptionSpec*> out;
  for (const OptionSpec& option : AllOptions()) {
    // Keeps declaration order and returns pointers into the static table, not copies.
    if (Visible(option.scope, command)) out.push_back(&option);
  }
  return out;
}

std::vector<std::string> Spellings(const std::vector<const OptionSpec*>& options) {
  std::vector<std::string> out;
  for (const OptionSpec* option : options) {
    out.push_back("--" + std::string(option->name));
    // The long spelling comes first, then any short one: help yields "--help" then "-h", every
    // other entry just "--name".
    if (option->shortName != '\0') out.push_back(std::string("-") + option->shortName);
  }
  return out;
}

// Splits at each comma and trims blanks, keeping empty pieces. "Quillet, ZIR" gives "Quillet",
// then the remainder " ZIR" trimmed to "ZIR". The leading comma of the CRC list yields "" as the
// first value, and a list without commas gives one entry.
std::vector<std::string> AllowedValues(const OptionSpec& option) {
  std::vector<std::string> out;
  std::string_view rest = option.allowed;
  while (true) {
    const std::size_t comma = rest.find(',');
    // When no comma is left, substr with npos takes the whole rest, which becomes the last value.
    out.emplace_back(unicode::TrimSpace(rest.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

const std::vector<std::string>& CommandNames() {
  // The order must match Command's: the completion scripts pair entry 0 with Sign and entry 1 with
  // Validate.
  static const std::vector<std::string> names = {"sign", "validate"};
  return names;
}

}  // namespace quillet::cli
