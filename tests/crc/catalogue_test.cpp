/*
 * Checks the CRC catalogue against the test table of check values. The rows must match that table
 * by name and width in stored order, and their names must be unique. Each row must reflect input
 * and output alike. The SAS row carries only its width, with every other parameter zero.
 * findAlgorithm matches names byte for byte and returns a copy.
 */
#include "crc/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "crc/check_values.h"

namespace quillet::crc {
namespace {

using testing::CheckValues;

TEST(CatalogueTest, RowsComeInStoredOrderWithTheirWidths) {
  const auto& rows = crcValues();
  // The count is fixed, so a row added to the catalogue also needs its entry in CheckValues at the
  // same position.
  ASSERT_EQ(rows.size(), 47u);
  ASSERT_EQ(rows.size(), CheckValues().size());
  std::set<std::string> names;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].Name);
    EXPECT_EQ(rows[i].Name, CheckValues()[i].name);
    EXPECT_EQ(rows[i].Size, CheckValues()[i].width);
    // Every row of the catalogue reflects input and output alike.
    EXPECT_EQ(rows[i].ReflectIn, rows[i].ReflectOut);
    names.insert(rows[i].Name);
  }
  EXPECT_EQ(names.size(), rows.size()) << "names must be unique";
}

TEST(CatalogueTest, SasRowIsAPlaceholderOfWidth16) {
  auto row = findAlgorithm("CRC-16/SAS");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->Size, 16u);
  // The SAS row has a zero polynomial, start value and output xor, so the table engine gives 0 for
  // it.
  EXPECT_EQ(row->Poly, 0u);
  EXPECT_EQ(row->Initial, 0u);
  EXPECT_FALSE(row->ReflectIn);
  EXPECT_FALSE(row->ReflectOut);
  EXPECT_EQ(row->XorOut, 0u);
}

TEST(CatalogueTest, FindAlgorithmMatchesNamesExactly) {
  struct Case {
    std::string name;
    bool found;
  };
  const std::vector<Case> cases = {
      {"CRC-32", true},
      {"CRC-A", true},
      {"CRC64_XZ", true},
      {"CRC-8/WCDMA", true},
      {"crc-32", false},
      {"CRC-32 ", false},
      {" CRC-32", false},
      {"CRC-3", false},
      {"CRC-32/", false},
      {"CRC64/XZ", false},
      {"CRC-64/XZ", false},
      {std::string("CRC-32\0", 7), false},
      {"none", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    auto row = findAlgorithm(c.name);
    ASSERT_EQ(row.has_value(), c.found);
    if (row) {
      EXPECT_EQ(row->Name, c.name);
    }
  }
}

// Changing the returned row leaves the catalogue as it was, and the changed name is not found
// afterwards.
TEST(CatalogueTest, FindAlgorithmReturnsACopyOfTheRow) {
  auto row = findAlgorithm("CRC-16/ARC");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->Poly, 0x8005u);
  row->Poly = 1;
  row->Name = "changed";
  EXPECT_EQ(findAlgorithm("CRC-16/ARC")->Poly, 0x8005u);
  EXPECT_FALSE(findAlgorithm("changed").has_value());
}

}  // namespace
}  // namespace quillet::crc
