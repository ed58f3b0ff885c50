/*
 * Builds the JSON report that scripts read from a verdict and its context. ordered_json keeps
 * members in the order they are set here. Empty texts become null, and a fatal stop named in the
 * context overrides the pass or fail outcome.
 */
#include "validate/verdict_json.h"

#include <nlohmann/json.hpp>

namespace quillet::validate {
namespace {

using Json = nlohmann::ordered_json;

Json TextOrNull(const std::string& text) {
  return text.empty() ? Json(nullptr) : Json(text);
}

Json ValueOrNull(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

std::string VerdictJson(const Verdict& verdict, const VerdictContext& context) {
  Json doc;
  const bool stopped = !context.stopped.empty();
  // A non-empty stop text wins over the verdict: the run reads STOPPED even when verdict.passed is
  // true, and the next line forces passed to false.
  doc["verdict"] = stopped ? "STOPPED" : verdict.passed ? "SUCCESS" : "FAIL";
  doc["passed"] = verdict.passed && !stopped;
  doc["stopped"] = TextOrNull(context.stopped);
  // Why a FAIL failed: the note that says so.
  doc["cause"] = stopped ? Json(nullptr) : TextOrNull(verdict.cause);
  doc["manifest"] = TextOrNull(context.manifest);
  doc["sums"] = TextOrNull(context.sums);
  doc["root"] = TextOrNull(context.root);
  doc["recordedRoot"] = TextOrNull(context.recordedRoot);
  doc["algorithm"] =
      Json{{"name", context.algorithm}, {"type", context.algorithmType}, {"keyed", context.keyed}};
  doc["authentication"] =
      Json{{"by", context.authentication}, {"keyId", TextOrNull(context.keyId)}};
  doc["diffFile"] = context.diffFile;
  // Written only when the comparison reached its end and no diff error was kept.
  doc["diffWritten"] = verdict.compared && !verdict.diffError;
  Json counts = Json::object();
  // Seeds every kind at zero, so counts lists each kind even when no differences were kept.
  for (DifferenceKind kind : kDifferenceKinds) counts[std::string(KindText(kind))] = 0;
  Json differences = Json::array();
  for (const Difference& d : verdict.differences) {
    counts[std::string(KindText(d.kind))] = counts[std::string(KindText(d.kind))].get<int>() + 1;
    differences.push_back(Json{{"kind", KindText(d.kind)},
                               {"location", d.location},
                               {"expected", ValueOrNull(d.expected)},
                               {"obtained", ValueOrNull(d.obtained)}});
  }
  doc["counts"] = std::move(counts);
  doc["differences"] = std::move(differences);
  doc["notes"] = context.notes;
  // With the replace handler, dump swaps each invalid UTF-8 byte for U+FFFD instead of throwing.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace quillet::validate
