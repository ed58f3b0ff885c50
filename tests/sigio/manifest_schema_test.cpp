#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sigio/manifest.h"
#include "sigio/schema.h"

namespace quillet::sigio {

// Outside the unnamed namespace: AnyField's conversion is declared, never
// defined, and only named in unevaluated operands.
namespace field_count {

// Converts to any type: brace-initialising a record from n of these works
// exactly when the record has at least n fields.
struct AnyField {
  template <class T>
  operator T() const;
};

// The number of fields of an aggregate record.
template <class R, class... Fields>
constexpr std::size_t FieldCount() {
  if constexpr (requires { R{std::declval<Fields>()..., std::declval<AnyField>()}; }) {
    return FieldCount<R, Fields..., AnyField>();
  } else {
    return sizeof...(Fields);
  }
}

}  // namespace field_count

namespace {

using field_count::FieldCount;

// Hands out 1, 2, 3, ... as texts "v1", "v2", ... or as numbers.
struct Numbering {
  std::int64_t last = 0;
  std::string Text() { return "v" + std::to_string(++last); }
  std::int64_t Integer() { return ++last; }
};

// A run in which every text and number field holds its own value, numbered
// in the order of the fields' declarations: the elements of a braced list
// are evaluated in order and initialise the fields in declaration order.
// Both booleans are true, so that neither is left at its default.
SignInfo NumberedInfo(Numbering& n) {
  const auto sig = [&n] { return Signature{n.Text(), n.Text(), n.Text()}; };
  const auto file = [&] {
    return SignFile{n.Text(),          n.Integer(), n.Text(), n.Text(), NoContent{n.Text(), n.Text()},
                    sig()};
  };
  return SignInfo{n.Text(),
                  file(),
                  SignDir{n.Text(), n.Integer(), n.Integer(), n.Integer(), n.Integer(),
                          std::vector{file(), file()},
                          std::vector{SignDir{n.Text(), n.Integer(), n.Integer(), n.Integer(),
                                              n.Integer(), std::vector{file()},
                                              std::vector<SignDir>{}, n.Text(), n.Text(), sig()}},
                          n.Text(), n.Text(), sig()},
                  Algorithm{n.Text(), n.Text(), n.Text(), true, n.Text()},
                  n.Text(),
                  n.Text(),
                  n.Text(),
                  std::vector{n.Text(), n.Text()},
                  true};
}

// The numbers of the text and number values in a manifest, in document order.
std::vector<std::int64_t> NumberedValues(const std::string& manifest) {
  std::vector<std::int64_t> numbers;
  std::size_t pos = 0;
  while (pos < manifest.size()) {
    std::size_t end = manifest.find('\n', pos);
    if (end == std::string::npos) end = manifest.size();
    std::string_view line(manifest.data() + pos, end - pos);
    pos = end + 1;
    // A member's value after its key, or a list's element on its own.
    const std::size_t colon = line.find("\": ");
    std::string_view value = line;
    if (colon != std::string_view::npos) {
      value = line.substr(colon + 3);
    } else {
      value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    }
    if (!value.empty() && value.back() == ',') value.remove_suffix(1);
    if (value.size() > 3 && value.substr(0, 2) == "\"v" && value.back() == '"') {
      value = value.substr(2, value.size() - 3);
    }
    if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos) {
      numbers.push_back(std::stoll(std::string(value)));
    }
  }
  return numbers;
}

TEST(ManifestSchema, EveryFieldIsOneMemberInDeclarationOrder) {
  // A field described twice shows its value twice, one left out shows a gap
  // (and decodes to its default), members out of order show numbers out of
  // order; directories are checked before, inside and after their lists.
  Numbering numbering;
  const SignInfo info = NumberedInfo(numbering);
  const std::string text = EncodeManifest(info);
  std::vector<std::int64_t> expected;
  for (std::int64_t i = 1; i <= numbering.last; ++i) expected.push_back(i);
  EXPECT_EQ(NumberedValues(text), expected) << text;

  const Result<SignInfo> back = DecodeManifest(text);
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_TRUE(back.value() == info) << EncodeManifest(back.value());
}

// The number of R's described members that hold a value.
template <class R>
constexpr std::size_t ValueMembers() {
  return std::apply(
      [](const auto&... member) {
        return ((std::remove_cvref_t<decltype(member)>::kind != MemberKind::AlwaysNull ? 1u : 0u) +
                ... + 0u);
      },
      Schema<R>::kMembers);
}

TEST(ManifestSchema, NoFieldOfARecordIsLeftOut) {
  // A field added to a record but not to its description would be neither
  // written nor read; the test above would not see it, as its records leave
  // the new field at its default.
  struct Case {
    const char* record;
    std::size_t fields;
    std::size_t described;
  };
  const Case cases[] = {
      {"Signature", FieldCount<Signature>(), ValueMembers<Signature>()},
      // Kind and Target are the two texts of one field, NoContent.
      {"SignFile", FieldCount<SignFile>(), ValueMembers<SignFile>() - 1},
      // EmptyFiles and EmptyDirs are written as entries of Files and Dirs.
      {"SignDir", FieldCount<SignDir>() - 2, ValueMembers<SignDir>()},
      {"Algorithm", FieldCount<Algorithm>(), ValueMembers<Algorithm>()},
      {"SignInfo", FieldCount<SignInfo>(), ValueMembers<SignInfo>()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    EXPECT_EQ(c.described, c.fields);
  }
}

}  // namespace
}  // namespace quillet::sigio
