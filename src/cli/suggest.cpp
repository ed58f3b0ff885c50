#include "cli/suggest.h"

#include <algorithm>

namespace quillet::cli {

// Computes the Levenshtein distance with one row reused: `diagonal` carries the previous row's
// value at j-1. For "sing" and "sign", the swapped pair costs two substitutions, giving 2.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the classic table, reused.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t substitute = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitute});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string WithSuggestions(std::string message, std::string_view written,
                            const std::vector<std::string>& candidates) {
  std::vector<std::string_view> close;
  for (const std::string& candidate : candidates) {
    // A candidate that begins with what was written is kept at any distance: "--ha" keeps "--hash"
    // and "--hashSecret".
    const bool extends = std::string_view(candidate).substr(0, written.size()) == written;
    if (extends || EditDistance(written, candidate) <= 2) close.push_back(candidate);
  }
  // With no close candidate the message is returned unchanged, without any hint.
  if (close.empty()) return message;
  message += close.size() == 1 ? ", did you mean " : ", did you mean one of ";
  for (std::size_t i = 0; i < close.size(); ++i) {
    if (i > 0) message += ", ";
    message += '"';
    message += close[i];
    message += '"';
  }
  message += '?';
  return message;
}

}  // namespace quillet::cli
