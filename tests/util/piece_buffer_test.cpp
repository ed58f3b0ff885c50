// A text handed on in pieces: every byte reaches the sink once and in
// order, a piece is handed on only when it is whole (or at the end), and
// after the sink refuses one nothing more is handed on and that first error
// is the one reported.

#include "util/piece_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

TEST(PieceBuffer, HandsOnWholePiecesInOrderAndTheRestAtTheEnd) {
  struct Row {
    std::size_t piece;
    std::vector<std::string> appended;
    std::vector<std::string> handedOn;  // before Finish, then at Finish
    std::vector<std::string> afterFinish;
  };
  const std::vector<Row> rows = {
      {4, {"ab", "cd", "e"}, {"abcd"}, {"abcd", "e"}},
      {4, {"abcdef", "g"}, {"abcdef"}, {"abcdef", "g"}},
      {1, {"a", "b"}, {"a", "b"}, {"a", "b"}},
      {0, {"a", "bc"}, {"a", "bc"}, {"a", "bc"}},  // 0 counts as 1
      {8, {"abc"}, {}, {"abc"}},
      {8, {}, {}, {}},  // nothing at all: the sink is never called
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.piece);
    std::vector<std::string> got;
    PieceBuffer pieces(row.piece, [&got](std::string_view piece) -> MaybeError {
      got.emplace_back(piece);
      return std::nullopt;
    });
    for (const std::string& bytes : row.appended) pieces.Append(bytes);
    EXPECT_EQ(got, row.handedOn);
    EXPECT_EQ(pieces.Finish(), std::nullopt);
    EXPECT_EQ(got, row.afterFinish);
  }
}

TEST(PieceBuffer, TheFirstRefusalStopsTheRestAndIsReported) {
  int calls = 0;
  PieceBuffer pieces(2, [&calls](std::string_view) -> MaybeError {
    ++calls;
    return Error::Failure("write " + std::to_string(calls) + " failed");
  });
  pieces.text() += "ab";
  pieces.Spill();
  pieces.Append("cd");
  pieces.Append("e");
  const MaybeError error = pieces.Finish();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message, "write 1 failed");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(pieces.text().empty()) << "refused bytes are not kept";
}

}  // namespace
}  // namespace quillet
