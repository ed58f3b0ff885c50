/*
 * Hashes a crawled record by building a hash family for the requested digest, key and order, and
 * handing it to the shared tree signer.
 */
#include "hash/signer.h"

#include <memory>

#include "hash/family.h"
#include "treesign/tree_signer.h"

namespace quillet::hash {

MaybeError HashList(sigio::SignInfo& hashingList, const std::string& hash,
                    const std::string& hmacSecret, sigio::SortOrder sortType,
                    const runenv::Environment& env) {
  const std::unique_ptr<family::Family> family = MakeFamily(hash, hmacSecret, sortType, env.fs);
  return treesign::SignRecord(hashingList, *family, env);
}

}  // namespace quillet::hash
