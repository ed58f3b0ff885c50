#include "app/driver.h"

#include <algorithm>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/approval.h"
#include "app/family_choice.h"
#include "app/guard.h"
#include "app/own_files.h"
#include "app/run_locks.h"
#include "app/run_outputs.h"
#include "app/side_report.h"
#include "app/sign_notes.h"
#include "app/sums_digest.h"
#include "app/validate_notes.h"
#include "base/wipe.h"
#include "cli/cli.h"
#include "cli/version.h"
#include "crypto/gcrypt_ready.h"
#include "fileCrawler/crawler.h"
#include "output/checksum_list.h"
#include "output/report.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/folder_cache.h"
#include "platform/fs.h"
#include "platform/interrupt.h"
#include "platform/real_path.h"
#include "platform/replace_file.h"
#include "platform/std_streams.h"
#include "progress/meter.h"
#include "progress/metered_output.h"
#include "progress/ticker.h"
#include "runenv/environment.h"
#include "sigio/manifest.h"
#include "sigio/vocabulary.h"
#include "sums/list_reader.h"
#include "treesign/crawl_and_sign.h"
#include "treesign/tree_signer.h"
#include "util/paths.h"
#include "util/printable.h"
#include "util/timefmt.h"
#include "validate/sums_check.h"
#include "validate/validation.h"
#include "validate/verdict_json.h"

namespace quillet::app {
namespace {

// The name validate --sums=- reads the list from.
constexpr std::string_view kStandardInput = "/dev/stdin";

// The files a run writes, and what a signing run leaves out of its tree.
struct OwnFiles {
  std::vector<RunOutput> outputs;
  LeftOut signLeftOut;
};

// The exit status of a signing run that wrote its files but recorded a
// regular file without its signature or a folder it could not list.
constexpr int kPartialSigning = 3;

// The fatal log: local date and time, a blank, the message (its control
// characters escaped, since it may name a file); exit status 1.
int FatalStop(Console& console, std::string_view message) {
  std::string line = timefmt::LogStamp(platform::ToLocal(platform::Now().seconds));
  line += ' ';
  line += printable::EscapeControls(message);
  line += '\n';
  console.Err(line);
  return 1;
}

Verbosity VerbosityOf(const cli::Cli& cli) {
  return cli.Verbose ? Verbosity::Verbose : Verbosity::Quiet;
}

// Passes explanations on and keeps their texts, for the JSON verdict.
class KeptNotes final : public diagnostics::Notes {
 public:
  explicit KeptNotes(diagnostics::Notes* next) : next_(next) {}
  void Note(std::string_view text) override {
    texts_.emplace_back(text);
    if (next_ != nullptr) next_->Note(text);
  }
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  diagnostics::Notes* next_;
  std::vector<std::string> texts_;
};

// Explanations as lines "<program>: note: <text>" on standard error (the
// text's control characters escaped, as on every console line), kept
// until Flush so that they come after the line they explain (the verdict,
// the error), in the order they were given.
class ConsoleNotes final : public diagnostics::Notes {
 public:
  ConsoleNotes(Console& console, std::string_view programName)
      : console_(console), prefix_(std::string(programName) + ": note: ") {}
  void Note(std::string_view text) override {
    lines_ += prefix_ + printable::EscapeControls(text) + "\n";
  }
  // Writes the notes kept so far.
  void Flush() {
    if (!lines_.empty()) console_.Err(lines_);
    lines_.clear();
  }

 private:
  Console& console_;
  std::string prefix_;
  std::string lines_;
};

// The run's environment from the global options: lines to `out`,
// explanations to `notes`, files read through `fs`, the walk followed by
// `progress` (when not null).
runenv::Environment EnvironmentOf(const cli::Cli& cli, diagnostics::Output& out,
                                  diagnostics::Notes& notes, const platform::FileSystem& fs,
                                  runenv::WalkProgress* progress) {
  return runenv::Environment{
      .verbosity = VerbosityOf(cli),
      .onListError = cli.ContinueOnError ? OnListError::Continue : OnListError::Stop,
      // --jobs, or one job per hardware thread when it was not given.
      .jobs = cli.Jobs > 0 ? cli.Jobs : runenv::HardwareJobs(),
      .out = out,
      .fs = fs,
      .progress = progress,
      .notes = &notes,
  };
}

// `name` made absolute against the current folder, for comparing paths.
std::string Absolute(const std::string& name) {
  const Result<std::string> cwd = platform::CurrentDirectory();
  return cwd.ok() ? paths::Abs(name, cwd.value()) : paths::Clean(name);
}

std::string ManifestName(const std::string& given, Verbosity verbose, diagnostics::Output& out) {
  if (!given.empty()) {
    if (IsVerbose(verbose)) out.Write({"Using ", given, " for manifest."});
    return given;
  }
  if (IsVerbose(verbose)) out.Write({"No manifest file provided, using manifest.txt."});
  return cli::kDefaultManifest;
}

// Replaces the file `name` with the manifest of `info`, written in pieces
// so that the whole document is never held in memory; authenticated as a
// whole when `hmacKey` is not empty. With `signingKey`, then replaces
// `<name>.minisig` with its signature: stopped between the two, the old
// signature does not match the new manifest.
MaybeError WriteManifestFile(const std::string& name, const sigio::SignInfo& info,
                             std::string_view hmacKey, const SigningKey* signingKey) {
  Result<std::unique_ptr<platform::ReplacementFile>> file = platform::StartReplacement(name, 0666);
  if (!file.ok()) return file.error();
  platform::ReplacementFile& out = *file.value();
  ManifestOutput manifest(
      hmacKey, [&out](std::string_view piece) { return out.Write(piece); },
      signingKey != nullptr ? ManifestDigest::Kept : ManifestDigest::Skipped);
  if (MaybeError err = sigio::WriteManifest(
          info, [&manifest](std::string_view piece) { return manifest.Put(piece); })) {
    return err;
  }
  if (MaybeError err = manifest.Finish()) return err;
  if (MaybeError err = out.Commit()) return err;
  if (signingKey != nullptr) return signingKey->SignFile(name, manifest.Digest());
  return std::nullopt;
}

std::string_view TopSignature(const sigio::SignInfo& info) {
  return sigio::TargetOf(info.SignType) == sigio::Target::File ? info.File.Signature.Signature
                                                               : info.Dir.Signature.Signature;
}

// The folder a checksum list lies in: "" for the current folder, also for a
// list read from standard input or written to a stream. Where a link makes
// the system resolve it elsewhere than its name says (a link to a folder,
// followed by ".." in a relative path), the folder the system finds,
// absolute, so that paths relative to it hold for every reader.
std::string ListFolder(const std::string& list) {
  if (list == kStandardInput || platform::OutputStreamOf(list) != platform::OutputStream::File) {
    return std::string();
  }
  const std::string folder = paths::Clean(paths::Join(list, ".."));
  const std::string lexical = folder == "." ? std::string() : folder;
  const Result<std::string> resolved = platform::ResolvedPath(folder);
  if (!resolved.ok() || resolved.value() == Absolute(folder)) return lexical;
  return resolved.value();
}

// The folder whose paths a written checksum list is relative to: its own, or
// the current folder for a list written to a stream.
std::string SumsFolder(const std::string& list) {
  const std::string folder = ListFolder(Absolute(list));
  return folder.empty() ? Absolute(".") : folder;
}

// sign --sums: every signed file's digest as a checksum list beside the
// report, paths relative to the list's folder.
int WriteChecksumList(const cli::SignCmd& sign, const sigio::SignInfo& info,
                      const runenv::Environment& env, Console& console,
                      const SigningKey* signingKey) {
  const sums::Format format = sign.SumsFormat == "bsd" ? sums::Format::Bsd : sums::Format::Gnu;
  const output::WrittenList list = output::ChecksumList(info, SumsFolder(sign.Sums), format);
  if (MaybeError err = platform::ReplaceWholeFile(sign.Sums, list.text, 0666)) {
    return FatalStop(console, "Could not write the checksum list: " + err->message);
  }
  if (signingKey != nullptr) {
    if (MaybeError err = signingKey->SignFile(sign.Sums, DigestOf(list.text))) {
      return FatalStop(console, err->message);
    }
  }
  if (list.leftOut > 0) {
    env.Note(std::to_string(list.leftOut) +
             (list.leftOut == 1 ? " signed file has" : " signed files have") +
             " no digest (an entry without content or a file that could not be read) and " +
             (list.leftOut == 1 ? "is" : "are") + " not in the checksum list " + sign.Sums);
  }
  return 0;
}

int SignFlow(const cli::Cli& cli, LeftOut leftOut, const runenv::Environment& env,
             Console& console) {
  const cli::SignCmd& sign = cli.Sign;
  const Verbosity verbose = env.verbosity;
  diagnostics::Output& out = env.out;
  if (IsVerbose(verbose)) out.Write({"Starting signing process."});

  sigio::SignInfo info;
  const sigio::SortOrder order = sigio::SortOrderOf(sign.SortType);
  info.Sort = sigio::SortOrderText(order);
  NoteSignOptions(sign, env);
  // The secret key is opened before the long work: a wrong password stops
  // the run at once.
  std::unique_ptr<SigningKey> signingKey;
  if (!sign.SigningKey.empty()) {
    Result<std::unique_ptr<SigningKey>> loaded =
        SigningKey::Load(sign.SigningKey, sign.SigningKeyPasswordFile);
    if (!loaded.ok()) return FatalStop(console, loaded.error().message);
    signingKey = std::move(loaded).value();
    if (IsVerbose(verbose)) {
      out.Write({"Approving with the secret key with key id", signingKey->KeyId()});
    }
  }

  std::set<std::string> unreadableFolders;
  std::vector<std::string> earlierVerdicts;
  fileCrawler::CrawlExtras extras;
  extras.unreadableFolders = &unreadableFolders;
  extras.leaveOut = &leftOut.crawled;
  extras.leaveOutFile = IsEarlierVerdict;
  extras.leftOut = &earlierVerdicts;
  const std::unique_ptr<family::Family> family = FamilyForSigning(sign, order, env.fs, env.jobs);
  const treesign::CrawledAndSigned done =
      treesign::CrawlAndSign(info, sign.Path, sign.Include, sign.Exclude, *family, env,
                             std::move(extras), [&] { NoteNothingIncluded(sign, info, env); });
  if (const MaybeError& err = done.crawl) {
    if (err->IsFatal()) return FatalStop(console, err->message);
    out.Write({"There was an error creating new list ", err->message});
    return 1;
  }
  // The run's own files inside the tree, so that a validation leaves out
  // exactly these again.
  AddEarlierVerdicts(std::move(earlierVerdicts), leftOut);
  if (sigio::TargetOf(info.SignType) == sigio::Target::Directory) info.LeftOut = leftOut.relative;

  if (const MaybeError& signError = done.sign) {
    if (signError->IsFatal()) return FatalStop(console, signError->message);
    out.Write({"There was an error signing. ", signError->message});
    NoteNoAlgorithm(sign, env);
    return 1;
  }

  SideReport report(sign.Output.empty() ? std::string(cli::kDefaultReport) : sign.Output, info);
  const std::string manifest = ManifestName(sign.Manifest, verbose, out);
  if (MaybeError err = WriteManifestFile(manifest, info, sign.HashSecret, signingKey.get())) {
    return FatalStop(console, err->message);
  }
  if (signingKey) NoteWeakApproval(info.Algorithm, info.Algorithm.UsedSecret, env);
  out.Write({"Signature - ", TopSignature(info)});
  out.Write({"SUCCESS - Signing"});

  NoteEntriesWithoutContent(info, env);
  const bool partial = NotePartialSigning(info, unreadableFolders, env);

  if (MaybeError err = report.Finish()) {
    return FatalStop(console, "Could not write the report: " + err->message);
  }
  if (!sign.Sums.empty()) {
    if (const int status = WriteChecksumList(sign, info, env, console, signingKey.get());
        status != 0) {
      return status;
    }
  }
  return partial ? kPartialSigning : 0;
}

// The end of a validation that compared: the verdict lines, the JSON
// verdict when one was asked for, and the exit status. `signature` is the
// recorded top signature, printed before a success when there is one.
int Conclude(const validate::Verdict& verdict, std::optional<std::string_view> signature,
             const cli::ValidateCmd& validate, validate::VerdictContext context,
             const KeptNotes& notes, const runenv::Environment& env, Console& console,
             bool& jsonTried) {
  diagnostics::Output& out = env.out;
  if (verdict.passed) {
    if (signature) out.Write({"Signature - ", *signature});
    out.Write({"SUCCESS - Validation Successful"});
  } else {
    out.Write({"FAIL - Validation Not Successful"});
  }
  MaybeError jsonError;
  if (!validate.Json.empty()) {
    context.diffFile = validate::DiffFileName(validate.Diff);
    context.notes = notes.texts();
    jsonTried = true;
    jsonError =
        platform::ReplaceWholeFile(validate.Json, validate::VerdictJson(verdict, context), 0600);
  }
  // A diff file that could not be written fails the run whatever the verdict.
  if (verdict.diffError) {
    return FatalStop(console, "Could not write the diff file: " + verdict.diffError->message);
  }
  if (jsonError)
    return FatalStop(console, "Could not write the JSON verdict: " + jsonError->message);
  return verdict.passed ? 0 : 1;
}

validate::KeepDifferences KeepFor(const cli::ValidateCmd& validate) {
  return validate.Json.empty() ? validate::KeepDifferences::No : validate::KeepDifferences::Yes;
}

// After a failed check of a list: when none of the files it names is there,
// a note on where they were looked for.
void NoteEveryListedFileMissing(const std::vector<sums::ListedFile>& listed,
                                const std::string& folder, const runenv::Environment& env) {
  for (const sums::ListedFile& file : listed) {
    if (env.fs.Stat(folder.empty() ? file.path : paths::Join(folder, file.path)).ok()) return;
  }
  env.Note(
      "none of the listed files is there: their paths were taken relative to the list's "
      "folder, " +
      (folder.empty() ? Absolute(".") : Absolute(folder)) +
      "; run the check with the list in the folder its paths start from");
}

// validate --sums: every file a checksum list names, checked with the digest
// its line names.
int SumsFlow(const cli::ValidateCmd& validate, const runenv::Environment& env,
             const KeptNotes& notes, Console& console, bool& jsonTried) {
  if (env.verbose()) env.out.Write({"Using ", validate.Sums, " as the checksum list."});
  Result<std::string> bytes = validate.Sums == kStandardInput
                                  ? platform::ReadStandardInput()
                                  : platform::ReadWholeFile(validate.Sums);
  if (!bytes.ok()) return FatalStop(console, bytes.error().message);
  std::optional<std::string> keyId;
  if (!validate.PublicKey.empty()) {
    Result<std::string> approved =
        CheckApproval(validate.Sums, "checksum list", bytes.value(), validate.PublicKey, env);
    if (!approved.ok()) return FatalStop(console, approved.error().message);
    keyId = approved.value();
  }
  // The digest of untagged lines whose length fits more than one: --hash,
  // else what the list's name says, else the one that matches a listed file.
  std::string digestName = validate.HASH == "none" ? std::string() : validate.HASH;
  if (digestName.empty() && validate.Sums != kStandardInput) {
    digestName = DigestOfListName(validate.Sums).value_or(std::string());
  }
  if (digestName.empty()) {
    Result<std::string> chosen = ChooseListDigest(bytes.value(), ListFolder(validate.Sums), env);
    if (!chosen.ok()) return FatalStop(console, validate.Sums + ": " + chosen.error().message);
    digestName = std::move(chosen).value();
  }
  Result<std::vector<sums::ListedFile>> listed = sums::ReadList(bytes.value(), digestName);
  if (!listed.ok()) return FatalStop(console, validate.Sums + ": " + listed.error().message);

  const platform::FileSystem& fs = env.fs;
  const validate::Verdict verdict = validate::ValidateSums(
      listed.value(), ListFolder(validate.Sums),
      [&fs](const std::string& digest) { return FamilyForDigest(digest, fs); }, env, validate.Diff,
      KeepFor(validate));
  if (verdict.fatal) return FatalStop(console, verdict.fatal->message);
  if (!verdict.passed) NoteEveryListedFileMissing(listed.value(), ListFolder(validate.Sums), env);

  validate::VerdictContext context;
  context.sums = validate.Sums;
  context.authentication = keyId ? "publicKey" : "none";
  context.keyId = keyId.value_or("");
  std::vector<std::string> digests;
  for (const sums::ListedFile& file : listed.value()) {
    if (std::find(digests.begin(), digests.end(), file.digest) == digests.end()) {
      digests.push_back(file.digest);
    }
  }
  for (const std::string& digest : digests) {
    if (!context.algorithm.empty()) context.algorithm += ", ";
    context.algorithm += digest;
    if (keyId) {
      sigio::Algorithm algorithm;
      algorithm.Algorithm = digest;
      algorithm.Type = sigio::FamilyKindText(sigio::FamilyKind::Hash);
      NoteWeakApproval(algorithm, false, env);
    }
  }
  context.algorithmType = sigio::FamilyKindText(sigio::FamilyKind::Hash);
  return Conclude(verdict, std::nullopt, validate, std::move(context), notes, env, console,
                  jsonTried);
}

// validate against a manifest.
int ManifestFlow(const cli::ValidateCmd& validate, const std::vector<RunOutput>& outputs,
                 const runenv::Environment& env, const KeptNotes& notes, Console& console,
                 bool& jsonTried) {
  const Verbosity verbose = env.verbosity;
  diagnostics::Output& out = env.out;
  if (IsVerbose(verbose)) out.Write({"Starting validation process."});

  const platform::PathStatus target = platform::StatPath(validate.Path);
  if (!target.status) {
    if (target.notExist) {
      return FatalStop(console, "File or directory does not exist." + validate.Path);
    }
    return FatalStop(console, "Cannot tell whether " + validate.Path +
                                  " is a file or a directory: " + target.error);
  }
  const bool isDirectory = target.status->type == platform::FileType::Directory;

  const std::string manifestName = ManifestName(validate.Manifest, verbose, out);
  // Read once; its signature and its authentication are checked before
  // anything decoded from it is used.
  AuthOutcome auth;
  Result<sigio::SignInfo> decoded = ReadCheckedManifest(
      manifestName, {validate.HashSecret, validate.PublicKey, validate.AcceptUnauthenticated}, env,
      auth);
  if (!decoded.ok()) {
    NoteMissingManifest(manifestName, validate.Path, isDirectory, env);
    return FatalStop(console, decoded.error().message);
  }
  sigio::SignInfo& manifest = decoded.value();
  manifest.Sort = sigio::SortOrderText(sigio::SortOrderOf(manifest.Sort));

  // A key is checked against a manifest only if the manifest says it needs
  // one: without these two stops a manifest made without the key, or edited
  // to say so, would pass with any key or none.
  const bool keyGiven = !validate.HashSecret.empty();
  const bool keyedManifest =
      auth.byKey || (manifest.Algorithm.UsedSecret &&
                     sigio::FamilyKindOf(manifest.Algorithm.Type) == sigio::FamilyKind::Hash);
  if (keyGiven && !keyedManifest) {
    return FatalStop(console,
                     "This manifest was not made with a key: validate it without --hashSecret "
                     "and --hashSecretFile.");
  }
  if (!keyGiven && (manifest.Algorithm.UsedSecret || auth.sealPresent)) {
    return FatalStop(console,
                     "This manifest was made with a key: give the key with --hashSecretFile or "
                     "--hashSecret.");
  }

  if (auth.keyId || auth.byKey) {
    NoteWeakApproval(manifest.Algorithm, manifest.Algorithm.UsedSecret, env);
  }
  // What the signing left out of the tree, and this run's own outputs in it;
  // an output that would overwrite what is validated stops the run here.
  Result<LeftOut> leftOut = LeaveOutForValidation(validate.Path, manifest, outputs);
  if (!leftOut.ok()) {
    // A JSON verdict refused for what it would overwrite is not written, not
    // even to say the run stopped.
    if (leftOut.error().message.starts_with("--json ")) jsonTried = true;
    return FatalStop(console, leftOut.error().message);
  }

  // A family the manifest does not name (neither "CRC" nor "HASH") fails.
  const std::unique_ptr<family::Family> family =
      FamilyForManifest(manifest, validate.HashSecret, env.fs, env.jobs);
  validate::Verdict verdict;
  if (sigio::TargetOf(manifest.SignType) == sigio::Target::File) {
    if (isDirectory) {
      return FatalStop(
          console, "You cannot use a manifest file created on a file  to validate a directory.");
    }
    if (family) {
      verdict = validate::ValidateFile(manifest, validate.Path, *family, env, validate.Diff,
                                       KeepFor(validate));
    }
  } else {
    if (!isDirectory) {
      return FatalStop(console,
                       "You cannot use a manifest file created on a directory to validate a file.");
    }
    const auto rootCheck =
        validate.IgnoreFirstFolderName ? validate::RootCheck::Ignore : validate::RootCheck::Compare;
    // This run's own files, should they lie inside the tree.
    const std::vector<validate::RunFile> runFiles = {
        {Absolute(manifestName), "this run's manifest"},
        {Absolute(validate::DiffFileName(validate.Diff)), "this run's diff file"},
        {Absolute(cli::kDefaultReport), "a signing run's report"},
        {validate.Json.empty() ? std::string() : Absolute(validate.Json),
         "this run's JSON verdict"},
    };
    if (family) {
      verdict =
          validate::ValidateDir(manifest, validate.Path, *family, rootCheck, env, validate.Diff,
                                runFiles, KeepFor(validate), leftOut.value().crawled);
    }
  }
  if (!family) {
    verdict = validate::NothingCompared(env, validate.Diff,
                                        "the manifest names the algorithm type \"" +
                                            manifest.Algorithm.Type +
                                            "\", which is neither CRC nor HASH");
  }
  if (verdict.fatal) return FatalStop(console, verdict.fatal->message);

  validate::VerdictContext context;
  context.manifest = manifestName;
  context.root = validate.Path;
  context.recordedRoot = sigio::TargetOf(manifest.SignType) == sigio::Target::File
                             ? manifest.File.Path
                             : manifest.Dir.Path;
  context.algorithm = manifest.Algorithm.Algorithm;
  context.algorithmType = manifest.Algorithm.Type;
  context.keyed = manifest.Algorithm.UsedSecret;
  context.authentication = auth.How();
  context.keyId = auth.keyId.value_or("");
  return Conclude(verdict, TopSignature(manifest), validate, std::move(context), notes, env,
                  console, jsonTried);
}

// A console that passes everything on and keeps the last text written to
// standard error: the fatal stop, when a validation ends in one.
class StopRecorder final : public Console {
 public:
  explicit StopRecorder(Console& console) : console_(console) {}
  void Out(std::string_view text) override { console_.Out(text); }
  void Err(std::string_view text) override {
    last_.assign(text);
    console_.Err(text);
  }
  std::optional<int> ErrTerminalWidth() override { return console_.ErrTerminalWidth(); }
  // The last text written to standard error, without its line feed.
  std::string LastErr() const {
    return !last_.empty() && last_.back() == '\n' ? last_.substr(0, last_.size() - 1) : last_;
  }

 private:
  Console& console_;
  std::string last_;
};

// A validation against a manifest or a checksum list. With --json, a run
// that stops before it reaches a verdict still replaces the JSON verdict,
// with one that says it stopped and why: a script never reads the verdict
// of an earlier run as this one's.
int ValidateFlow(const cli::Cli& cli, const std::vector<RunOutput>& outputs,
                 const runenv::Environment& outer, Console& console) {
  const cli::ValidateCmd& validate = cli.Validate;
  KeptNotes notes(outer.notes);
  runenv::Environment env = outer;
  env.notes = &notes;
  StopRecorder recorder(console);
  bool jsonTried = false;
  int status = 1;
  if (validate.Json.empty()) {
    status = validate.Sums.empty()
                 ? ManifestFlow(validate, outputs, env, notes, recorder, jsonTried)
                 : SumsFlow(validate, env, notes, recorder, jsonTried);
  } else {
    try {
      // Set aside before the work and given back as the shortage unwinds
      // it: a run that runs out of memory still writes the document that
      // says it stopped.
      const MemoryReserve reserve(kStopDocumentReserve);
      status = validate.Sums.empty()
                   ? ManifestFlow(validate, outputs, env, notes, recorder, jsonTried)
                   : SumsFlow(validate, env, notes, recorder, jsonTried);
    } catch (const std::bad_alloc&) {
      WriteOutOfMemoryStop(recorder);
      status = 1;
      jsonTried = false;  // whatever was written of it, the run stopped
    }
  }
  if (validate.Json.empty() || jsonTried || status == 0) return status;

  validate::VerdictContext context;
  if (validate.Sums.empty()) {
    context.manifest = validate.Manifest.empty() ? cli::kDefaultManifest : validate.Manifest;
    context.root = validate.Path;
  } else {
    context.sums = validate.Sums;
  }
  context.notes = notes.texts();
  context.stopped = recorder.LastErr();
  if (MaybeError err = platform::ReplaceWholeFile(
          validate.Json, validate::VerdictJson(validate::Verdict{}, context), 0600)) {
    FatalStop(console, "Could not write the JSON verdict: " + err->message);
  }
  return status;
}

// Runs the flow the context asks for, printing through `out` and noting as
// `programName`; `progress`, when not null, follows the signing walk.
int RunFlow(const cli::Cli& cli, const cli::Context& context, const OwnFiles& own,
            diagnostics::Output& out, runenv::WalkProgress* progress, Console& console,
            std::string_view programName, const Spread* spread) {
  ConsoleNotes notes(console, programName);
  // The machine's file system, with the folders of a tree held open as the
  // run works in them: entries are looked up by name, not by whole path.
  std::unique_ptr<platform::FileSystem> fs = platform::CachingFolders(platform::RealFileSystem());
  if (spread != nullptr && spread->fileSystem) fs = spread->fileSystem(std::move(fs));
  const runenv::Environment env = EnvironmentOf(cli, out, notes, *fs, progress);
  // The crypto library takes what it needs of the system (descriptors
  // among them) before the run holds any of its own.
  crypto::EnsureGcryptReady();
  // Runs that write the same files take turns; the files are one run's.
  const Result<std::unique_ptr<platform::OutputLocks>> locks =
      LockRunOutputs(cli, context, console, programName);
  if (!locks.ok()) return FatalStop(console, locks.error().message);
  int status = 0;
  if (context.Sign) status = SignFlow(cli, own.signLeftOut, env, console);
  if (context.Validate) status = ValidateFlow(cli, own.outputs, env, console);
  notes.Flush();
  return status;
}

// A console whose every line erases the progress line first.
class MeteredConsole final : public Console {
 public:
  MeteredConsole(Console& console, progress::Meter& meter) : console_(console), meter_(meter) {}
  void Out(std::string_view text) override {
    meter_.Print([&] { console_.Out(text); });
  }
  void Err(std::string_view text) override {
    meter_.Print([&] { console_.Err(text); });
  }
  std::optional<int> ErrTerminalWidth() override { return console_.ErrTerminalWidth(); }

 private:
  Console& console_;
  progress::Meter& meter_;
};

// The standard error of a console, as the terminal the progress line is drawn on.
class ErrTerminal final : public progress::Terminal {
 public:
  explicit ErrTerminal(Console& console) : console_(console) {}
  void Write(std::string_view bytes) override { console_.Err(bytes); }
  int Columns() override { return console_.ErrTerminalWidth().value_or(0); }
  // A signal that ends the run blanks out the line first.
  void Showing(std::size_t columns) override { platform::EraseOnSignal(columns); }

 private:
  Console& console_;
};

// Runs the flow with a progress line on standard error; every line of `out`
// and `console` erases it first, and nothing of it is left at the end.
int RunFlowWithProgress(const cli::Cli& cli, const cli::Context& context, const OwnFiles& own,
                        diagnostics::Output& out, Console& console, std::string_view programName,
                        const Spread* spread) {
  progress::SteadyClock clock;
  ErrTerminal terminal(console);
  progress::Meter meter(clock, terminal);
  progress::MeteredOutput meteredOut(out, meter);
  MeteredConsole meteredConsole(console, meter);
  int status = 0;
  {
    const progress::Ticker ticker(progress::kRedrawInterval / 2, [&meter] { meter.Tick(); });
    status =
        RunFlow(cli, context, own, meteredOut, &meteredOut, meteredConsole, programName, spread);
  }
  meter.End();
  return status;
}

// Wipes the run's copies of the key when the run ends, however it ends.
class WipeOnExit {
 public:
  WipeOnExit(std::string& signKey, std::string& validateKey, std::vector<std::string>& args)
      : signKey_(signKey), validateKey_(validateKey), args_(args) {}
  ~WipeOnExit() {
    Wipe(signKey_);
    Wipe(validateKey_);
    for (std::string& arg : args_) Wipe(arg);
  }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  std::string& signKey_;
  std::string& validateKey_;
  std::vector<std::string>& args_;
};

}  // namespace

void StandardConsole::Out(std::string_view text) {
  platform::WriteStdout(text);
}
void StandardConsole::Err(std::string_view text) {
  platform::WriteStderr(text);
}
std::optional<int> StandardConsole::ErrTerminalWidth() {
  return platform::StderrTerminalWidth();
}
std::optional<std::string> StandardConsole::OutFailure() {
  return platform::StdoutFailure();
}

int Run(const std::vector<std::string>& argv, diagnostics::Output& out, Console& console,
        const Spread* spread) {
  // `quillet --version` alone prints only the version line, for scripts.
  if (cli::IsVersionRequest(argv)) {
    console.Out(cli::VersionLine());
    return 0;
  }
  // A document on standard output leaves it to that document alone.
  if (WritesADocumentOnStandardOutput(argv)) platform::MoveConsoleToStderr();
  console.Out(printable::EscapeControls(cli::EchoLine(argv)) + "\n");
  const std::string programName = cli::ProgramName(argv.empty() ? "quillet" : argv.front());

  cli::PathEnvironment env;
  if (Result<std::string> cwd = platform::CurrentDirectory(); cwd.ok())
    env.currentDir = cwd.value();
  env.homeDir = platform::HomeDirectory();

  std::vector<std::string> args(argv.empty() ? argv.begin() : argv.begin() + 1, argv.end());
  cli::ParseResult parsed = cli::Parse(args, programName, env);
  if (const auto* help = std::get_if<cli::HelpRequested>(&parsed)) {
    console.Out(help->text);
    ConsoleNotes notes(console, programName);
    if (!help->note.empty()) notes.Note(help->note);
    notes.Flush();
    return 0;
  }
  if (const auto* failure = std::get_if<cli::ParseFailure>(&parsed)) {
    console.Err(cli::ErrorLine(programName, failure->message));
    ConsoleNotes notes(console, programName);
    for (const auto& hint :
         {cli::AlgorithmNameHint(args), cli::ShortOptionHint(args, failure->message)}) {
      if (hint) notes.Note(*hint);
    }
    notes.Flush();
    return 1;
  }
  cli::Parsed& run = std::get<cli::Parsed>(parsed);
  if (spread != nullptr && spread->keysFromFilesOnly && !cli::SecretArguments(argv).empty()) {
    console.Err(cli::ErrorLine(
        programName,
        "--hashSecret: " + programName +
            " takes a key only from a file (--hashSecretFile): a key on the command line "
            "shows in the process list of every machine the run starts on"));
    return 1;
  }
  // The key lives in the parsed command line (and in `args`) until the run ends.
  const WipeOnExit wipe{run.cli.Sign.HashSecret, run.cli.Validate.HashSecret, args};
  NameStandardStreams(run);
  if (std::optional<std::string> clash = cli::SameFileNamedTwice(run, env)) {
    console.Err(cli::ErrorLine(programName, *clash));
    return 1;
  }
  // Every output checked before anything is read.
  OwnFiles own;
  own.outputs = OutputsOf(run);
  if (std::optional<std::string> unsignable = UnsignableStream(run)) {
    console.Err(cli::ErrorLine(programName, *unsignable));
    return 1;
  }
  if (std::optional<std::string> unwritable = UnwritableOutput(own.outputs)) {
    console.Err(cli::ErrorLine(programName, *unwritable));
    return 1;
  }
  if (run.command == cli::Command::Sign) {
    Result<LeftOut> leftOut = LeaveOutForSigning(run.cli.Sign.Path, own.outputs);
    if (!leftOut.ok()) {
      console.Err(cli::ErrorLine(programName, leftOut.error().message));
      return 1;
    }
    own.signLeftOut = std::move(leftOut).value();
  }
  if (std::optional<std::string> unreadable = cli::LoadSecretFile(run)) {
    console.Err(cli::ErrorLine(programName, *unreadable));
    return 1;
  }

  cli::Context context;
  const MaybeError commandError =
      run.command == cli::Command::Sign ? run.cli.Sign.Run(context) : run.cli.Validate.Run(context);
  if (commandError) {
    console.Err(cli::ErrorLine(programName, commandError->message));
    return 1;
  }

  // The progress line only where a person watches standard error, and never
  // beside the verbose lines.
  if ((context.Sign || context.Validate) && !IsVerbose(VerbosityOf(run.cli)) &&
      console.ErrTerminalWidth()) {
    return RunFlowWithProgress(run.cli, context, own, out, console, programName, spread);
  }
  return RunFlow(run.cli, context, own, out, nullptr, console, programName, spread);
}

}  // namespace quillet::app
