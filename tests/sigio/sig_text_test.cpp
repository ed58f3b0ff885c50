// A signature's text keeps its bytes whatever its length and whatever it is
// copied, moved or assigned from: texts up to the inline room and longer
// ones, in every combination.

#include "sigio/sig_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quillet::sigio {
namespace {

// Texts on both sides of the inline room, each with distinct bytes.
std::vector<std::string> Texts() {
  std::vector<std::string> texts;
  for (std::size_t size : {0u, 1u, 8u, 63u, 64u, 65u, 128u, 1000u}) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('a' + (i * 7 + size) % 26);
    texts.push_back(text);
  }
  texts.push_back(std::string("nul\0inside", 10));
  return texts;
}

TEST(SigText, KeepsItsBytesThroughCopiesMovesAndAssignments) {
  for (const std::string& from : Texts()) {
    SCOPED_TRACE("from " + std::to_string(from.size()));
    const SigText made(from);
    EXPECT_EQ(made.view(), from);
    EXPECT_EQ(made.size(), from.size());
    EXPECT_EQ(made.empty(), from.empty());
    EXPECT_EQ(made.str(), from);
    EXPECT_EQ(made, from);

    SigText copied(made);
    EXPECT_EQ(copied, made);
    SigText moved(std::move(copied));
    EXPECT_EQ(moved.view(), from);
    EXPECT_TRUE(copied.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty

    for (const std::string& to : Texts()) {
      SCOPED_TRACE("over " + std::to_string(to.size()));
      SigText target(to);
      target = made;
      EXPECT_EQ(target.view(), from);
      SigText source(to);
      target = std::move(source);
      EXPECT_EQ(target.view(), to);
      target = std::string_view(from);
      EXPECT_EQ(target.view(), from);
      // Assigning a text its own bytes keeps them.
      target = target.view();
      EXPECT_EQ(target.view(), from);
      target = *&target;
      EXPECT_EQ(target.view(), from);
      EXPECT_EQ(SigText(to) == SigText(from), to == from);
    }
  }
}

TEST(SigText, JoinsAndComparesLikeAString) {
  const std::string hex(64, 'f');
  EXPECT_EQ(std::string("Meta ") + SigText(hex), "Meta " + hex);
  EXPECT_EQ(SigText("abc"), "abc");
  EXPECT_NE(SigText("abc"), "abd");
  EXPECT_NE(SigText(hex), std::string(65, 'f'));
  EXPECT_EQ(::testing::PrintToString(SigText("abc")), "abc");
}

}  // namespace
}  // namespace quillet::sigio
