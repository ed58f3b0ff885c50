// A wiped key leaves no byte of itself in the memory it gave back.

#include "base/wipe.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace quillet {
namespace {

// Every buffer given back, as it was at that moment.
std::vector<std::string> gReturned;

// Hands out heap memory and records what each buffer holds when it comes back.
template <class T>
struct Witness {
  using value_type = T;
  Witness() = default;
  template <class U>
  Witness(const Witness<U>&) {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) {
    gReturned.emplace_back(reinterpret_cast<const char*>(p), n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  bool operator==(const Witness&) const { return true; }
};

using WitnessedString = std::basic_string<char, std::char_traits<char>, Witness<char>>;

TEST(Wipe, TheWholeBufferIsZeroWhenItIsGivenBack) {
  const std::string key = "a key long enough to live on the heap, not in the string itself";
  gReturned.clear();
  {
    WitnessedString text(key);
    text.resize(10);  // shorter now: the key's tail still sits past the size
    Wipe(text);
    EXPECT_TRUE(text.empty());
  }
  ASSERT_EQ(gReturned.size(), 1u);
  EXPECT_GE(gReturned[0].size(), key.size());
  EXPECT_EQ(gReturned[0], std::string(gReturned[0].size(), '\0'));

  // Without the wipe the key would still be there: the witness can tell.
  gReturned.clear();
  { WitnessedString text(key); }
  ASSERT_EQ(gReturned.size(), 1u);
  EXPECT_EQ(gReturned[0].substr(0, key.size()), key);
}

}  // namespace
}  // namespace quillet
