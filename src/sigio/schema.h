#pragma once

// The manifest's members of each record, once. The manifest writer and
// reader both walk these descriptions: a member's position here is its
// position in the document, and adding a member to a record is one line.

#include <tuple>

#include "sigio/member.h"
#include "sigio/records.h"

namespace quillet::sigio {

// One member a line, as clang-format would not keep them.
// clang-format off

// The members of a Signature object.
template <>
struct Schema<Signature> {
  // In document order.
  static constexpr std::tuple kMembers{
      Text<&Signature::SigRef>("SigRef"),
      Text<&Signature::Algorithm>("Algorithm"),
      Text<&Signature::Signature>("Signature"),
  };
};

// The members of a file object.
template <>
struct Schema<SignFile> {
  // In document order.
  static constexpr std::tuple kMembers{
      Text<&SignFile::Path>("Path"),
      Integer<&SignFile::Bytes>("Bytes"),
      Text<&SignFile::Date>("Date"),
      Text<&SignFile::Time>("Time"),
      NoContentText<&NoContent::Kind>("Kind"),
      NoContentText<&NoContent::Target>("Target"),
      Nested<&SignFile::Signature>("Signature"),
  };
};

// The members of a directory object.
template <>
struct Schema<SignDir> {
  // In document order.
  static constexpr std::tuple kMembers{
      Text<&SignDir::Path>("Path"),
      Integer<&SignDir::TotalFileCount>("TotalFileCount"),
      Integer<&SignDir::TotalDirCount>("TotalDirCount"),
      Integer<&SignDir::FileCount>("FileCount"),
      Integer<&SignDir::Bytes>("Bytes"),
      FileList<&SignDir::Files>("Files"),
      DirList<&SignDir::Dirs>("Dirs"),
      Text<&SignDir::Date>("Date"),
      Text<&SignDir::Time>("Time"),
      Nested<&SignDir::Signature>("Signature"),
  };
};

// The members of the Algorithm object.
template <>
struct Schema<Algorithm> {
  // In document order.
  static constexpr std::tuple kMembers{
      Text<&Algorithm::SigRef>("SigRef"),
      Text<&Algorithm::Algorithm>("Algorithm"),
      Text<&Algorithm::Type>("Type"),
      Boolean<&Algorithm::UsedSecret>("UsedSecret"),
      Text<&Algorithm::SASSeed>("SASSeed"),
  };
};

// The members of the whole document; "Err" is always null.
template <>
struct Schema<SignInfo> {
  // In document order.
  static constexpr std::tuple kMembers{
      Text<&SignInfo::SignType>("SignType"),
      Nested<&SignInfo::File>("File"),
      Nested<&SignInfo::Dir>("Dir"),
      Nested<&SignInfo::Algorithm>("Algorithm"),
      Text<&SignInfo::Sort>("Sort"),
      Text<&SignInfo::Include>("Include"),
      Text<&SignInfo::Exclude>("Exclude"),
      OptionalTextList<&SignInfo::LeftOut>("LeftOut"),
      Boolean<&SignInfo::Validated>("Validated"),
      AlwaysNull<SignInfo>("Err"),
  };
};

// clang-format on

}  // namespace quillet::sigio
