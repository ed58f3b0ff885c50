/*
 * Maps manifest keywords to enums and back. Only the family lookup rejects an unknown text; the
 * target and sort lookups fall back to a default.
 */
#include "sigio/vocabulary.h"

namespace quillet::sigio {

Target TargetOf(std::string_view signType) {
  return signType == "file" ? Target::File : Target::Directory;
}

std::string_view TargetText(Target target) {
  return target == Target::File ? "file" : "directory";
}

SortOrder SortOrderOf(std::string_view sort) {
  // For example, "zir" gives the default order, because the comparison is exact.
  return sort == "ZIR" ? SortOrder::Zir : SortOrder::Default;
}

std::string_view SortOrderText(SortOrder order) {
  return order == SortOrder::Zir ? "ZIR" : "Quillet";
}

std::optional<FamilyKind> FamilyKindOf(std::string_view type) {
  // Anything else, "crc" included, is rejected by returning nullopt.
  if (type == "CRC") return FamilyKind::Crc;
  if (type == "HASH") return FamilyKind::Hash;
  return std::nullopt;
}

std::string_view FamilyKindText(FamilyKind kind) {
  return kind == FamilyKind::Crc ? "CRC" : "HASH";
}

}  // namespace quillet::sigio
