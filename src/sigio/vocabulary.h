#pragma once

// The manifest's keywords as the program uses them: each text is turned into
// its enum once, where it enters (command line or manifest), and written
// back from the enum; everything else compares enums.

#include <optional>
#include <string_view>

namespace quillet::sigio {

// What was signed: one file ("file") or a directory tree ("directory").
enum class Target { File, Directory };

// "file" (exactly) is a single file; every other text, the empty one
// included, a directory tree.
Target TargetOf(std::string_view signType);
// "file" or "directory".
std::string_view TargetText(Target target);

// How directory signatures combine their children: the default order
// ("Quillet") or the ZIR order ("ZIR").
enum class SortOrder { Default, Zir };

// "ZIR" (exactly: letter case counts) is the ZIR order; every other text the
// default order.
SortOrder SortOrderOf(std::string_view sort);
// "Quillet" or "ZIR".
std::string_view SortOrderText(SortOrder order);

// The algorithm family of a run: a CRC ("CRC") or a hash ("HASH").
enum class FamilyKind { Crc, Hash };

// The family named exactly "CRC" or "HASH"; none for any other text.
std::optional<FamilyKind> FamilyKindOf(std::string_view type);
// "CRC" or "HASH".
std::string_view FamilyKindText(FamilyKind kind);

}  // namespace quillet::sigio
