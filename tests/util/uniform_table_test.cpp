// A table written row by row lays out exactly as the tab writer lays out
// the same table held whole.

#include "util/uniform_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "util/tabwriter.h"

namespace quillet {
namespace {

TEST(UniformTable, GivesTheTabWritersBytesForTablesOfEveryShape) {
  std::mt19937 random(7);
  // Cells of every width around the minimum, with multi-byte characters
  // (widths count code points, not bytes).
  const std::vector<std::string> pieces = {"", "a", "12345678", "ünï", "文字", "0123456789ab",
                                           "x y", "-----------"};
  for (int round = 0; round < 200; ++round) {
    const TabWriter::Settings settings{static_cast<std::size_t>(random() % 12), 5,
                                       static_cast<std::size_t>(random() % 4),
                                       round % 2 ? ' ' : '.'};
    const std::size_t columns = 1 + random() % 5;
    const std::size_t rows = random() % 9;
    std::vector<std::vector<std::string>> cells(rows);
    std::vector<std::string> trailing(rows);
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t c = 0; c < columns; ++c) cells[r].push_back(pieces[random() % pieces.size()]);
      trailing[r] = pieces[random() % pieces.size()];
    }

    TabWriter whole(settings);
    UniformTable table(settings, columns);
    for (std::size_t r = 0; r < rows; ++r) {
      std::string line;
      for (const std::string& cell : cells[r]) line += cell + "\t";
      whole.Write(line + trailing[r] + "\n");
      table.Measure(std::vector<std::string_view>(cells[r].begin(), cells[r].end()));
    }
    std::string byRows;
    for (std::size_t r = 0; r < rows; ++r) {
      table.AppendLine(byRows, std::vector<std::string_view>(cells[r].begin(), cells[r].end()),
                       trailing[r]);
    }
    ASSERT_EQ(byRows, whole.Flush()) << "round " << round;
  }
}

}  // namespace
}  // namespace quillet
