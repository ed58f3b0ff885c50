#pragma once

// How one member of a manifest record is described: its JSON key, what it
// holds, and how to reach its value in the record. A record's description
// (sigio/schema.h) is a tuple of such members in document order; the
// helpers at the end visit its members in order, unrolled at compile time,
// or pick one by its position at run time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "sigio/records.h"

namespace quillet::sigio {

// What a member holds, and so how it is written and which JSON values it takes.
enum class MemberKind : std::uint8_t {
  Text,        // a string
  Integer,     // a whole number that fits in 64 bits
  Boolean,     // true or false
  Record,      // a nested record, written as an object
  FileList,    // files: absent (null) or present ([] or objects)
  DirList,     // directories, like FileList; the writer walks them without recursion
  AlwaysNull,  // nothing: written as null, read as null or missing
  OptionalText,  // a string, left out of the document when empty
  TextList,      // strings, left out of the document when there are none
};

// The record and value types of a pointer to a data member.
template <class Pointer>
struct DataMemberTraits;

// The record and value types of a pointer to a data member of R of type V.
template <class R, class V>
struct DataMemberTraits<V R::*> {
  using Record = R;
  using Value = V;
};

// Reaches a value kept as the data member kPointer of its record. Another
// accessor with the same names (Record, Value, Get, Set, Edit) could keep
// the value elsewhere, for instance in a string pool.
template <auto kPointer>
struct DataMember {
  // The record type that holds the value.
  using Record = typename DataMemberTraits<decltype(kPointer)>::Record;
  // The value's type.
  using Value = typename DataMemberTraits<decltype(kPointer)>::Value;

  // The value, for writing.
  static const Value& Get(const Record& record) { return record.*kPointer; }
  // Replaces the value with one read.
  static void Set(Record& record, Value value) { record.*kPointer = std::move(value); }
  // The value itself, for nested records and lists that are filled in place.
  static Value& Edit(Record& record) { return record.*kPointer; }
};

// Reaches a shared text kept as the data member kPointer of its record:
// written as its text, read back as a text shared with equal ones read
// shortly before.
template <auto kPointer>
struct SharedTextMember {
  // The record type that holds the value.
  using Record = typename DataMemberTraits<decltype(kPointer)>::Record;
  // What the writer and the reader see.
  using Value = std::string;

  // The value, for writing.
  static const std::string& Get(const Record& record) { return (record.*kPointer).str(); }
  // Replaces the value with one read.
  static void Set(Record& record, std::string value) {
    record.*kPointer = SharedText::Interned(std::move(value));
  }
};

// Reaches one text of a file's NoContent (kField: its Kind or Target): empty
// for a file that has none; setting a non-empty text makes one.
template <std::string NoContent::*kField>
struct NoContentMember {
  // The record type that holds the value.
  using Record = SignFile;
  // What the writer and the reader see.
  using Value = std::string;

  // The value, for writing.
  static std::string_view Get(const SignFile& file) {
    return file.NoContent ? std::string_view((*file.NoContent).*kField) : std::string_view();
  }
  // Replaces the value with one read.
  static void Set(SignFile& file, std::string value) {
    if (value.empty() && !file.NoContent) return;
    NoContent& entry = file.NoContent.Edit();
    entry.*kField = std::move(value);
    // Both texts empty is what a file with content reads as.
    if (entry.Kind.empty() && entry.Target.empty()) file.NoContent.Reset();
  }
};

// The accessor of a member that holds nothing.
template <class R>
struct NoValue {
  // The record type the member belongs to.
  using Record = R;
};

// One member of a record: its JSON key, its kind and its accessor.
template <MemberKind kKind, class Access>
struct Member {
  // What the member holds.
  static constexpr MemberKind kind = kKind;
  // How the member's value is reached (DataMember or NoValue).
  using Accessor = Access;
  // The member's key in the manifest.
  std::string_view key;
};

// The members of record R in document order: a specialisation per record
// type (sigio/schema.h) holds `static constexpr std::tuple kMembers`.
template <class R>
struct Schema;

// A text member kept in the data member kPointer (a string, a signature
// text, or a shared text).
template <auto kPointer>
constexpr auto Text(std::string_view key) {
  using Field = typename DataMember<kPointer>::Value;
  if constexpr (std::is_same_v<Field, SharedText>) {
    return Member<MemberKind::Text, SharedTextMember<kPointer>>{key};
  } else {
    static_assert(std::is_same_v<Field, std::string> || std::is_same_v<Field, SigText>);
    return Member<MemberKind::Text, DataMember<kPointer>>{key};
  }
}

// A text member of a file's NoContent, left out when empty.
template <std::string NoContent::*kField>
constexpr auto NoContentText(std::string_view key) {
  return Member<MemberKind::OptionalText, NoContentMember<kField>>{key};
}

// A list of texts kept in the data member kPointer, left out when empty.
template <auto kPointer>
constexpr auto OptionalTextList(std::string_view key) {
  static_assert(std::is_same_v<typename DataMember<kPointer>::Value, std::vector<std::string>>);
  return Member<MemberKind::TextList, DataMember<kPointer>>{key};
}

// A 64-bit integer member kept in the data member kPointer.
template <auto kPointer>
constexpr auto Integer(std::string_view key) {
  static_assert(std::is_same_v<typename DataMember<kPointer>::Value, std::int64_t>);
  return Member<MemberKind::Integer, DataMember<kPointer>>{key};
}

// A boolean member kept in the data member kPointer.
template <auto kPointer>
constexpr auto Boolean(std::string_view key) {
  static_assert(std::is_same_v<typename DataMember<kPointer>::Value, bool>);
  return Member<MemberKind::Boolean, DataMember<kPointer>>{key};
}

// A nested record kept in the data member kPointer; its type has a Schema.
template <auto kPointer>
constexpr auto Nested(std::string_view key) {
  return Member<MemberKind::Record, DataMember<kPointer>>{key};
}

// A list of files kept in the data member kPointer.
template <auto kPointer>
constexpr auto FileList(std::string_view key) {
  static_assert(
      std::is_same_v<typename DataMember<kPointer>::Value, std::optional<std::vector<SignFile>>>);
  return Member<MemberKind::FileList, DataMember<kPointer>>{key};
}

// A list of directories kept in the data member kPointer.
template <auto kPointer>
constexpr auto DirList(std::string_view key) {
  static_assert(
      std::is_same_v<typename DataMember<kPointer>::Value, std::optional<std::vector<SignDir>>>);
  return Member<MemberKind::DirList, DataMember<kPointer>>{key};
}

// A member of record R that is always null.
template <class R>
constexpr auto AlwaysNull(std::string_view key) {
  return Member<MemberKind::AlwaysNull, NoValue<R>>{key};
}

// The number of members of record R.
template <class R>
inline constexpr std::size_t kMemberCount = std::tuple_size_v<decltype(Schema<R>::kMembers)>;

// The type of the member of R at position kPosition.
template <class R, std::size_t kPosition>
using MemberAt = std::remove_cvref_t<decltype(std::get<kPosition>(Schema<R>::kMembers))>;

// The unrolled loops behind the walks below.
namespace member_walk {

// True when each listed member of R is reached through R.
template <class R, std::size_t... I>
consteval bool BelongTo(std::index_sequence<I...>) {
  return (std::is_same_v<typename MemberAt<R, I>::Accessor::Record, R> && ...);
}

// Visits the listed members of R from position `from` on while `visit` returns true.
template <class R, class Visit, std::size_t... I>
bool EachFrom(std::size_t from, Visit& visit, std::index_sequence<I...>) {
  return ((I < from ||
           visit(std::get<I>(Schema<R>::kMembers), std::integral_constant<std::size_t, I>{})) &&
          ...);
}

// Visits the listed member of R at position `index`.
template <class R, class Visit, std::size_t... I>
bool At(std::size_t index, Visit& visit, std::index_sequence<I...>) {
  bool result = false;
  static_cast<void>(
      ((I == index && (result = visit(std::get<I>(Schema<R>::kMembers)), true)) || ...));
  return result;
}

}  // namespace member_walk

// True when every member of R's description is reached through R itself.
template <class R>
consteval bool MembersBelongTo() {
  return member_walk::BelongTo<R>(std::make_index_sequence<kMemberCount<R>>{});
}

// The keys of R's members, in document order.
template <class R>
inline constexpr std::array<std::string_view, kMemberCount<R>> kMemberKeys = std::apply(
    [](const auto&... member) { return std::array{member.key...}; }, Schema<R>::kMembers);

// Calls visit(member, std::integral_constant<std::size_t, I>) for each member
// of R from position `from` on, in order, while it returns true; true when
// every call did.
template <class R, class Visit>
bool EachMemberFrom(std::size_t from, Visit&& visit) {
  static_assert(MembersBelongTo<R>(), "a member of this record is reached through another");
  return member_walk::EachFrom<R>(from, visit, std::make_index_sequence<kMemberCount<R>>{});
}

// Calls visit(member) for the member of R at position `index` (which must
// be below kMemberCount<R>) and returns what it returns.
template <class R, class Visit>
bool VisitMember(std::size_t index, Visit&& visit) {
  static_assert(MembersBelongTo<R>(), "a member of this record is reached through another");
  return member_walk::At<R>(index, visit, std::make_index_sequence<kMemberCount<R>>{});
}

}  // namespace quillet::sigio
