/*
 * Works out and checks the files a sign or validate run writes, before the run reads anything.
 * WritesADocumentOnStandardOutput scans the raw arguments, so where console lines go can be
 * settled before parsing. NameStandardStreams rewrites "-" values in the parsed options into
 * device paths. OutputsOf lists each output with its default filled in. UnwritableOutput checks
 * that list, and UnsignableStream checks the parsed run directly.
 */
#include "app/run_outputs.h"

#include "platform/replace_file.h"

#include <utility>

namespace quillet::app {
namespace {

constexpr std::string_view kStandardOutput = "/dev/stdout";

// The value of an option in raw arguments, attached with "=" or as the next word.
std::optional<std::string_view> ValueAt(const std::vector<std::string>& args, std::size_t i,
                                        std::string_view option) {
  // The character right after the option name must be "=", so "--json=a.json" gives "a.json" while
  // "--jsonx=a" matches nothing.
  const std::string_view arg = args[i];
  if (arg.size() > option.size() && arg.substr(0, option.size()) == option &&
      arg[option.size()] == '=') {
    return arg.substr(option.size() + 1);
  }
  // The separate form takes the next word whatever it looks like, "-" included; as the last word,
  // the option yields nothing.
  if (arg == option && i + 1 < args.size()) return std::string_view(args[i + 1]);
  return std::nullopt;
}

}  // namespace

void NameStandardStreams(cli::Parsed& run) {
  if (run.cli.Validate.Json == "-") run.cli.Validate.Json = kStandardOutput;
  if (run.cli.Sign.Sums == "-") run.cli.Sign.Sums = kStandardOutput;
  // Validate's --sums names a list that is read, not written, so its "-" means standard input.
  if (run.cli.Validate.Sums == "-") run.cli.Validate.Sums = "/dev/stdin";
}

bool WritesADocumentOnStandardOutput(const std::vector<std::string>& args) {
  bool validate = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Words after "--" are paths, not options, and are not scanned.
    if (args[i] == "--") break;
    // The flag is set only once the command word has been passed, so a "--sums -" written before
    // "validate" still counts as sign's.
    if (args[i] == "validate") validate = true;
    for (std::string_view option : {"--json", "--sums", "--manifest", "--output", "--diff"}) {
      const std::optional<std::string_view> value = ValueAt(args, i, option);
      if (!value) continue;
      // A "-" value goes to standard output only for --json and for sign's --sums; for example,
      // "validate --sums -" gives false here because that list is read from standard input.
      const bool dash = *value == "-" && (option == "--json" || (option == "--sums" && !validate));
      if (dash ||
          platform::OutputStreamOf(std::string(*value)) == platform::OutputStream::StandardOutput) {
        return true;
      }
    }
  }
  return false;
}

std::optional<std::string> UnsignableStream(const cli::Parsed& run) {
  // Only a signing run with a key writes signature files, so every other run passes.
  if (run.command != cli::Command::Sign || run.cli.Sign.SigningKey.empty()) return std::nullopt;
  const cli::SignCmd& sign = run.cli.Sign;
  for (const auto& [option, path] : {std::pair<std::string_view, const std::string&>{"--manifest", sign.Manifest},
                                     {"--sums", sign.Sums}}) {
    // An empty path means the option was not given; its default is a regular file name.
    if (!path.empty() && platform::OutputStreamOf(path) != platform::OutputStream::File) {
      return std::string(option) + " " + path +
             " is no file, so --signingKey has no place for its signature file";
    }
  }
  return std::nullopt;
}

std::vector<RunOutput> OutputsOf(const cli::Parsed& run) {
  std::vector<RunOutput> outputs;
  const auto add = [&outputs](std::string_view option, const std::string& given,
                              std::string_view fallback, OutputKind kind) {
    // Only the options that have a default pass a fallback; --sums and --json are added only when
    // given, so their empty fallback is never used.
    outputs.push_back({option, given.empty() ? std::string(fallback) : given, kind});
  };
  if (run.command == cli::Command::Sign) {
    const cli::SignCmd& sign = run.cli.Sign;
    add("--manifest", sign.Manifest, cli::kDefaultManifest, OutputKind::Manifest);
    add("--output", sign.Output, cli::kDefaultReport, OutputKind::Report);
    if (!sign.Sums.empty()) add("--sums", sign.Sums, "", OutputKind::ChecksumList);
    if (!sign.SigningKey.empty()) {
      const std::string manifest = sign.Manifest.empty() ? cli::kDefaultManifest : sign.Manifest;
      // The signature goes beside the manifest: with no --manifest, "manifest.txt.minisig".
      add("--signingKey", manifest + ".minisig", "", OutputKind::Signature);
      // A checksum list that goes to a stream gets no signature entry here; UnsignableStream
      // reports that case as an error.
      if (!sign.Sums.empty() &&
          platform::OutputStreamOf(sign.Sums) == platform::OutputStream::File) {
        add("--signingKey", sign.Sums + ".minisig", "", OutputKind::Signature);
      }
    }
  } else {
    const cli::ValidateCmd& validate = run.cli.Validate;
    add("--diff", validate.Diff, cli::kDefaultDiff, OutputKind::Diff);
    if (!validate.Json.empty()) add("--json", validate.Json, "", OutputKind::JsonVerdict);
  }
  return outputs;
}

std::optional<std::string> UnwritableOutput(const std::vector<RunOutput>& outputs) {
  for (const RunOutput& output : outputs) {
    // Stops at the first failing output, in OutputsOf's order, so a bad --manifest is reported
    // before a bad --output.
    if (MaybeError err = platform::CheckReplaceablePlace(output.path)) {
      return std::string(output.option) + ": " + err->message;
    }
  }
  return std::nullopt;
}

}  // namespace quillet::app
