/*
 * Lists the files a sign or validate run will write, each paired with an absolute path in its
 * resolved folder, and locks them before the run reads anything. OutputsOf builds the list.
 * LockRunOutputs hands it to platform::LockOutputs, prints the waiting note through the console,
 * and turns a lock failure into the fatal stop's message.
 */
#include "app/run_locks.h"

#include <string>
#include <utility>

#include "platform/fs.h"
#include "platform/real_path.h"
#include "util/paths.h"
#include "validate/diff_file.h"

namespace quillet::app {
namespace {

// `name` with the absolute path it is locked by: in the folder the system
// finds, so that two spellings of one folder (through a link) give every
// run the same order.
platform::LockedOutput Output(const std::string& name) {
  const Result<std::string> cwd = platform::CurrentDirectory();
  // Without a current directory the name is only cleaned, so a relative name stays relative.
  std::string path = cwd.ok() ? paths::Abs(name, cwd.value()) : paths::Clean(name);
  // Only the parent folder is resolved, and the file's own name is kept as written; when
  // resolution fails, the unresolved path is kept.
  const Result<std::string> folder = platform::ResolvedPath(paths::Join(path, ".."));
  if (folder.ok()) path = paths::Join(folder.value(), paths::Base(path));
  return {std::move(path), name};
}

}  // namespace

std::vector<platform::LockedOutput> OutputsOf(const cli::Cli& cli, const cli::Context& context) {
  std::vector<platform::LockedOutput> outputs;
  if (context.Sign) {
    const cli::SignCmd& sign = cli.Sign;
    // The manifest and report are always locked, under their default names when unset; the --sums
    // list is locked only when given.
    outputs.push_back(Output(sign.Manifest.empty() ? cli::kDefaultManifest : sign.Manifest));
    outputs.push_back(Output(sign.Output.empty() ? cli::kDefaultReport : sign.Output));
    if (!sign.Sums.empty()) outputs.push_back(Output(sign.Sums));
  }
  if (context.Validate) {
    const cli::ValidateCmd& validate = cli.Validate;
    outputs.push_back(Output(validate::DiffFileName(validate.Diff)));
    if (!validate.Json.empty()) outputs.push_back(Output(validate.Json));
  }
  return outputs;
}

Result<std::unique_ptr<platform::OutputLocks>> LockRunOutputs(const cli::Cli& cli,
                                                              const cli::Context& context,
                                                              Console& console,
                                                              std::string_view programName) {
  const std::string prefix = std::string(programName) + ": note: ";
  Result<std::unique_ptr<platform::OutputLocks>> locks =
      platform::LockOutputs(OutputsOf(cli, context), kLockWaitBound, [&](const std::string& shown) {
        // The note names the output as the user wrote it, not the resolved path used for locking.
        console.Err(prefix + "waiting for another quillet run that writes " + shown + "…\n");
      });
  if (!locks.ok()) {
    return Error::Failure("Not started: " + locks.error().message +
                          "; nothing was read or written.");
  }
  return locks;
}

}  // namespace quillet::app
