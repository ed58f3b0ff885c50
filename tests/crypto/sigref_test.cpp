/*
 * Checks that NewSigRef returns lowercase canonical version-4 UUIDs: each of fifty calls must
 * match the pattern, and all fifty results must differ.
 */
#include "crypto/sigref.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace quillet::crypto {
namespace {

TEST(SigRef, IsAFreshVersion4UuidInCanonicalForm) {
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string ref = NewSigRef();
    EXPECT_TRUE(std::regex_match(ref, form)) << ref;
    seen.insert(ref);
  }
  EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace quillet::crypto
