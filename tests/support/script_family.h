#pragma once

// A family for tests of the signing walk: files and concatenations are
// signed by a script the test writes, under the rules and in the order the
// test names.

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/flags.h"
#include "diagnostics/output.h"
#include "family/family.h"
#include "platform/fs.h"
#include "runenv/environment.h"
#include "sigio/records.h"
#include "sigio/vocabulary.h"
#include "support/environment.h"
#include "treesign/tree_signer.h"

namespace quillet::testing {

// How a test signs a file and a concatenation.
class Script {
 public:
  virtual ~Script() = default;
  // May be called on several threads at once when more than one job signs.
  virtual family::FileSignature SignFile(const std::string& path,
                                         diagnostics::Output& fileLines) = 0;
  virtual Result<std::string> SignConcat(std::string_view concat) = 0;
};

// A family that signs with a script. It can always sign; its algorithm
// record names "ALG" of type "CRC" with the run's reference.
class ScriptFamily final : public family::Family {
 public:
  ScriptFamily(Script& script, const family::Rules& rules, sigio::SortOrder order)
      : Family(rules, order), script_(script) {}

  MaybeError CanSign() const override { return std::nullopt; }
  sigio::Algorithm AlgorithmRecord(std::string sigRef) const override {
    return sigio::Algorithm{std::move(sigRef), "ALG", "CRC", false, ""};
  }
  family::FileSignature SignFile(const std::string& path, diagnostics::Output& lines) override {
    return script_.SignFile(path, lines);
  }
  Result<std::string> SignConcat(std::string_view concat) override {
    return script_.SignConcat(concat);
  }
  family::Recomputation RecomputeFile(const std::string& path, Verbosity,
                                      diagnostics::Output& out) override {
    family::FileSignature sig = script_.SignFile(path, out);
    if (sig.error) return {std::nullopt, std::move(sig.error)};
    return {std::move(sig.text), std::nullopt};
  }

 private:
  Script& script_;
};

// Signs `info` with `script` under `rules`, in the order the text `sort`
// names, with lines to `out`, `jobs` files at once, `progress` following the
// walk and sizes read through `fs`.
inline MaybeError SignWithScript(sigio::SignInfo& info, Verbosity verbosity, std::string_view sort,
                                 diagnostics::Output& out, Script& script,
                                 const family::Rules& rules, runenv::Jobs jobs = 1,
                                 runenv::WalkProgress* progress = nullptr,
                                 const platform::FileSystem& fs = platform::RealFileSystem()) {
  ScriptFamily family(script, rules, sigio::SortOrderOf(sort));
  return treesign::SignRecord(info, family,
                              TestEnv(out, verbosity, OnListError::Continue, fs, jobs, progress));
}

}  // namespace quillet::testing
