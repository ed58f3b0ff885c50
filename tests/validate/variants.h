#pragma once

// The ways the validation tests sign: CRC-32 and SHA256 (plain and keyed) in
// both orders, each with the file signatures computed here, apart from the
// program: CRC-32 bit by bit, digests and HMAC from libgcrypt's one-shot
// interface.

#include <gcrypt.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crc/family.h"
#include "family/family.h"
#include "hash/family.h"
#include "platform/fs.h"
#include "sigio/vocabulary.h"
#include "support/reference_digest.h"

namespace quillet::validate::fixture {

using sigio::FamilyKind;
using sigio::SortOrder;

// CRC-32 (reflected, polynomial EDB88320, all ones in and out), bit by bit,
// as the program writes it: eight upper-case hexadecimal digits.
inline std::string Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(~crc));
  return text;
}

// One way of signing: a family, its algorithm, key and order.
struct Variant {
  const char* name;
  FamilyKind kind;
  std::string algorithm;
  std::string secret;
  SortOrder order;

  // The family a manifest made this way is validated with: the manifest's
  // own algorithm name, this variant's key and order.
  std::unique_ptr<family::Family> Family(const std::string& algorithm,
                                         const platform::FileSystem& fs) const {
    if (kind == FamilyKind::Crc) return crc::MakeFamily(algorithm, "", order, fs);
    return hash::MakeFamily(algorithm, secret, order, fs);
  }

  // A file's signature: CRC-32; SHA256 keyed and in lower case in the
  // default order, unkeyed and in upper case in the ZIR order.
  std::string FileSignature(std::string_view content) const {
    if (kind == FamilyKind::Crc) return Crc32(content);
    if (order == SortOrder::Zir)
      return testing::Upper(testing::OneShotHex(GCRY_MD_SHA256, content));
    if (secret.empty()) return testing::OneShotHex(GCRY_MD_SHA256, content);
    return testing::DefinitionHmacHex(GCRY_MD_SHA256, 64, secret, content);
  }

  // A folder's signature over the concatenation of what feeds it: CRC-32;
  // SHA256 in upper case, keyed whenever there is a key.
  std::string FolderSignatureOver(std::string_view concat) const {
    if (kind == FamilyKind::Crc) return Crc32(concat);
    if (secret.empty()) return testing::Upper(testing::OneShotHex(GCRY_MD_SHA256, concat));
    return testing::Upper(testing::DefinitionHmacHex(GCRY_MD_SHA256, 64, secret, concat));
  }

  // Whether validation compares folder signatures: the CRC family always, a
  // hash with a key.
  bool ComparesFolders() const { return kind == FamilyKind::Crc || !secret.empty(); }
};

inline const std::vector<Variant>& Variants() {
  static const std::vector<Variant> variants = {
      {"CRC-32", FamilyKind::Crc, "CRC-32", "", SortOrder::Default},
      {"CRC-32 in the ZIR order", FamilyKind::Crc, "CRC-32", "", SortOrder::Zir},
      {"SHA256", FamilyKind::Hash, "SHA256", "", SortOrder::Default},
      {"keyed SHA256", FamilyKind::Hash, "SHA256", "k3y", SortOrder::Default},
      {"keyed SHA256 in the ZIR order", FamilyKind::Hash, "SHA256", "k3y", SortOrder::Zir},
  };
  return variants;
}

}  // namespace quillet::validate::fixture
