/*
 * Checks how the --sums options combine with the others, per command, returning the message of the
 * first rule broken or none. `given` reports whether a text or choice option was written, by its
 * name, so a default value never triggers a rule; Bool fields are read directly. The rules are
 * tried in a fixed order, so only the first broken one is reported.
 */
#include "cli/sums_options.h"

#include "sums/algorithms.h"

namespace quillet::cli {
namespace {

std::optional<std::string> SignRules(const SignCmd& sign,
                                     const std::function<bool(std::string_view)>& given) {
  // Without --sums, sign only rejects --sumsFormat, which has nothing to format.
  if (!given("sums")) {
    if (given("sumsFormat")) return std::string("--sumsFormat needs --sums");
    return std::nullopt;
  }
  // Reads the hash value in effect, whether written or not.
  if (sign.HASH == "none") {
    return std::string(
        "--sums writes digests that other tools check: it needs --hash (a CRC cannot be "
        "written to a checksum list)");
  }
  if (given("hashSecret") || given("hashSecretFile")) {
    return std::string(
        "--sums cannot be used with a key (--hashSecret, --hashSecretFile): other tools check "
        "plain digests");
  }
  // Any format but "bsd" writes GNU lines, which only some algorithms allow; the message ends with
  // the chosen algorithm's name.
  if (sign.SumsFormat != "bsd" && !sums::GnuLinesCarry(sign.HASH)) {
    return "--sums writes GNU lines only for MD5, SHA1 and SHA-2 digests: add "
           "--sumsFormat=bsd for " +
           sign.HASH;
  }
  return std::nullopt;
}

std::optional<std::string> ValidateRules(const ValidateCmd& validate,
                                         const std::function<bool(std::string_view)>& given,
                                         bool pathGiven) {
  if (!given("sums")) {
    // Only a written --hash is rejected; the default one is not.
    if (given("hash")) {
      return std::string(
          "--hash names the digest of a checksum list's lines: it needs --sums (a manifest "
          "names its own algorithm)");
    }
    return std::nullopt;
  }
  if (given("manifest")) return std::string("--sums and --manifest cannot be used together");
  if (given("hashSecret") || given("hashSecretFile")) {
    return std::string(
        "--sums cannot be used with a key (--hashSecret, --hashSecretFile): a checksum list "
        "holds plain digests");
  }
  // A Bool option is not tracked by `given`, so its value is checked.
  if (validate.IgnoreFirstFolderName) {
    return std::string("--ignoreFirst compares a manifest's top folder: a checksum list has none");
  }
  // `pathGiven` means a PATH word was written, before the parser put "." in its place.
  if (pathGiven) {
    return std::string(
        "validate --sums takes no PATH: the files are found where the list names them, "
        "relative to the list's folder");
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckSumsOptions(const Cli& cli, Command command,
                                            const std::function<bool(std::string_view)>& given,
                                            bool pathGiven) {
  // Each command has its own rules; sign never looks at `pathGiven`.
  return command == Command::Sign ? SignRules(cli.Sign, given)
                                  : ValidateRules(cli.Validate, given, pathGiven);
}

}  // namespace quillet::cli
