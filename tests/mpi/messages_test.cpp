// The messages between the ranks: what is sent is what arrives, and bytes
// that are not a whole message of the kind expected are refused (a cut
// message, a count larger than the bytes hold, bytes left over).

#include "mpi/messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quillet::mpi {
namespace {

// Builds a listing that uses each optional part of an entry: a whole status with a negative date
// and a size past 32 bits, a failed status beside a link kind, a fatal status on a followed
// folder, and an entry with neither status nor kind. The message's own error is a plain failure,
// and its folder name holds bytes outside ASCII.
Listed SampleListing() {
  Listed m;
  m.generation = 7;
  m.folder = "/t/f\xc3\xa9";
  m.error = Error::Failure("readdir /t/f: Input/output error");
  ListedEntry file;
  file.entry = {"a.txt", false, true};
  file.status = Result<platform::FileStatus>(
      platform::FileStatus{platform::FileType::Regular, -5, std::int64_t{1} << 40});
  m.entries.push_back(file);
  ListedEntry link;
  link.entry = {"dangling", false};
  link.status = Result<platform::FileStatus>(Error::Failure("stat /t/dangling: No such file"));
  platform::EntryKind kind;
  kind.type = platform::EntryKind::Type::Link;
  kind.linkTarget = "nowhere";
  kind.major = 8;
  kind.minor = 1;
  kind.modifiedSeconds = 1700000000;
  link.kind = Result<platform::EntryKind>(kind);
  m.entries.push_back(link);
  ListedEntry dir;
  dir.entry = {"Sub", true};
  dir.follow = true;
  dir.status = Result<platform::FileStatus>(Error::Fatal("too many open files"));
  m.entries.push_back(dir);
  ListedEntry excluded;
  excluded.entry = {"skipped", true};
  // No status and no kind are set here, and the test expects both to arrive absent with follow
  // still false, so absence must survive the round trip and not become a default value.
  m.entries.push_back(excluded);
  return m;
}

TEST(Messages, ListingArrivesAsSent) {
  const Listed sent = SampleListing();
  const std::optional<Listed> got = DecodeListed(Encode(sent));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->generation, 7u);
  EXPECT_EQ(got->folder, sent.folder);
  ASSERT_TRUE(got->error);
  // The message's error must come back as a plain failure, not fatal, while entry 2's status error
  // must come back fatal.
  EXPECT_FALSE(got->error->IsFatal());
  EXPECT_EQ(got->error->message, sent.error->message);
  ASSERT_EQ(got->entries.size(), 4u);

  const ListedEntry& file = got->entries[0];
  EXPECT_EQ(file.entry.name, "a.txt");
  EXPECT_FALSE(file.entry.isDirectory);
  EXPECT_TRUE(file.entry.isRegular);
  ASSERT_TRUE(file.status && file.status->ok());
  EXPECT_EQ(file.status->value().type, platform::FileType::Regular);
  EXPECT_EQ(file.status->value().modifiedSeconds, -5);
  EXPECT_EQ(file.status->value().size, std::int64_t{1} << 40);
  EXPECT_FALSE(file.kind);

  const ListedEntry& link = got->entries[1];
  EXPECT_FALSE(link.entry.isRegular);
  ASSERT_TRUE(link.status);
  EXPECT_FALSE(link.status->ok());
  EXPECT_EQ(link.status->error().message, "stat /t/dangling: No such file");
  ASSERT_TRUE(link.kind && link.kind->ok());
  EXPECT_EQ(link.kind->value().type, platform::EntryKind::Type::Link);
  EXPECT_EQ(link.kind->value().linkTarget, "nowhere");
  EXPECT_EQ(link.kind->value().major, 8u);
  EXPECT_EQ(link.kind->value().minor, 1u);
  EXPECT_EQ(link.kind->value().modifiedSeconds, 1700000000);

  const ListedEntry& dir = got->entries[2];
  EXPECT_TRUE(dir.entry.isDirectory);
  EXPECT_TRUE(dir.follow);
  ASSERT_TRUE(dir.status && !dir.status->ok());
  EXPECT_TRUE(dir.status->error().IsFatal());

  const ListedEntry& excluded = got->entries[3];
  EXPECT_TRUE(excluded.entry.isDirectory);
  EXPECT_FALSE(excluded.follow);
  EXPECT_FALSE(excluded.status);
  EXPECT_FALSE(excluded.kind);
}

TEST(Messages, SignaturesArriveAsSent) {
  Signed sent;
  sent.id = 99;
  // The empty string in lines checks that an empty line is kept, not dropped. The next two entries
  // carry an error and no opened status: one a failure, one fatal.
  sent.entries.push_back(SignedEntry{{"CBF43926", 9, std::nullopt},
                                     1234,
                                     {"a line", ""},
                                     platform::FileStatus{platform::FileType::Regular, 77, 9}});
  sent.entries.push_back(
      SignedEntry{{"", 0, Error::Failure("read /t/x: Input/output error")}, 5, {}, std::nullopt});
  sent.entries.push_back(
      SignedEntry{{"", 0, Error::Fatal("open /t/y: Too many open files")}, 0, {}, std::nullopt});
  const std::optional<Signed> got = DecodeSigned(Encode(sent));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->id, 99u);
  ASSERT_EQ(got->entries.size(), 3u);
  EXPECT_EQ(got->entries[0].sig.text, "CBF43926");
  EXPECT_EQ(got->entries[0].sig.bytes, 9);
  EXPECT_FALSE(got->entries[0].sig.error);
  EXPECT_EQ(got->entries[0].elapsedNanoseconds, 1234);
  EXPECT_EQ(got->entries[0].lines, (std::vector<std::string>{"a line", ""}));
  ASSERT_TRUE(got->entries[0].opened);
  EXPECT_EQ(got->entries[0].opened->modifiedSeconds, 77);
  EXPECT_EQ(got->entries[0].opened->size, 9);
  EXPECT_FALSE(got->entries[1].opened);
  ASSERT_TRUE(got->entries[1].sig.error);
  EXPECT_FALSE(got->entries[1].sig.error->IsFatal());
  EXPECT_EQ(got->entries[1].sig.error->message, "read /t/x: Input/output error");
  ASSERT_TRUE(got->entries[2].sig.error);
  EXPECT_TRUE(got->entries[2].sig.error->IsFatal());
}

TEST(Messages, FamilyAndRequestsArriveAsSent) {
  FamilyRequest family;
  family.algorithm = sigio::Algorithm{"ref", "CRC-16/SAS", "CRC", true, "1F2E"};
  family.sort = "ZIR";
  family.root = "/data/tree";
  const std::optional<FamilyRequest> gotFamily = DecodeFamilyRequest(Encode(family));
  ASSERT_TRUE(gotFamily);
  EXPECT_EQ(gotFamily->algorithm, family.algorithm);
  EXPECT_EQ(gotFamily->sort, "ZIR");
  EXPECT_EQ(gotFamily->root, "/data/tree");

  // The paths include an empty one and one with a space, and both must come back unchanged and in
  // their order.
  const std::optional<SignRequest> gotSign =
      DecodeSignRequest(Encode(SignRequest{3, {"/a", "", "/b c"}}));
  ASSERT_TRUE(gotSign);
  EXPECT_EQ(gotSign->id, 3u);
  EXPECT_EQ(gotSign->paths, (std::vector<std::string>{"/a", "", "/b c"}));

  const std::optional<CrawlStart> gotCrawl =
      DecodeCrawlStart(Encode(CrawlStart{2, "/r", ".txt,dir/", "x"}));
  ASSERT_TRUE(gotCrawl);
  EXPECT_EQ(gotCrawl->include, ".txt,dir/");
  EXPECT_EQ(gotCrawl->exclude, "x");

  const std::optional<End> gotEnd = DecodeEnd(Encode(End{3}));
  ASSERT_TRUE(gotEnd);
  EXPECT_EQ(gotEnd->status, 3);
}

// Only three fields of the algorithm are set and the rest keep their defaults, so the cut-message
// test also covers a family with untouched fields.
FamilyRequest HashFamily() {
  FamilyRequest m;
  m.algorithm.SigRef = "r";
  m.algorithm.Algorithm = "SHA256";
  m.algorithm.Type = "HASH";
  m.sort = "Quillet";
  m.root = "/t";
  return m;
}

// Every message cut short, and every one with a byte too many, is refused.
TEST(Messages, PartsOfMessagesAreRefused) {
  // Each case pairs encoded bytes with a call that reports whether its own decoder accepted them,
  // so one loop can test every message type.
  struct Case {
    std::string name;
    std::string bytes;
    std::function<bool(std::string_view)> decodes;
  };
  Signed signedMessage;
  signedMessage.id = 1;
  signedMessage.entries.push_back(SignedEntry{{"AB", 2, std::nullopt}, 1, {"line"}, std::nullopt});
  const std::vector<Case> cases = {
      {"listing", Encode(SampleListing()),
       [](std::string_view b) { return DecodeListed(b).has_value(); }},
      {"signatures", Encode(signedMessage),
       [](std::string_view b) { return DecodeSigned(b).has_value(); }},
      {"sign request", Encode(SignRequest{3, {"/a", "/b"}}),
       [](std::string_view b) { return DecodeSignRequest(b).has_value(); }},
      {"family", Encode(HashFamily()),
       [](std::string_view b) { return DecodeFamilyRequest(b).has_value(); }},
      {"failure", Encode(Failed{"cannot read the tree"}),
       [](std::string_view b) { return DecodeFailed(b).has_value(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole encoding must decode first, so each refusal below comes from the length alone.
    ASSERT_TRUE(c.decodes(c.bytes));
    // Every shorter prefix is tried, starting with the empty one: an encoding of 20 bytes gives 20
    // prefixes of 0 to 19 bytes, and each must be refused.
    for (std::size_t size = 0; size < c.bytes.size(); ++size) {
      EXPECT_FALSE(c.decodes(std::string_view(c.bytes).substr(0, size))) << size << " bytes";
    }
    // One extra zero byte after a whole message is leftover data and must make decoding fail.
    EXPECT_FALSE(c.decodes(c.bytes + '\0'));
  }
}

// A count that promises more entries than the bytes can hold is refused
// before anything is set aside for them.
TEST(Messages, ACountLargerThanTheMessageIsRefused) {
  // The test takes the eight bytes at offset 8, right after the id, as the path count. All 0xff
  // gives the largest 64-bit count while no path bytes follow.
  std::string bytes = Encode(SignRequest{1, {}});
  bytes.replace(8, 8, std::string(8, '\xff'));
  EXPECT_FALSE(DecodeSignRequest(bytes));
  std::string listing = Encode(Listed{});
  // Here the count is taken from the last eight bytes of an empty listing. 0x7f in every byte
  // keeps it positive even if read as signed, so only its size against the bytes left can refuse
  // it.
  listing.replace(listing.size() - 8, 8, std::string(8, '\x7f'));
  EXPECT_FALSE(DecodeListed(listing));
}

// Kinds outside the known ones are refused, not cast into an enum.
TEST(Messages, UnknownKindsAreRefused) {
  Listed m;
  ListedEntry e;
  e.entry = {"x", false};
  e.status = Result<platform::FileStatus>(platform::FileStatus{platform::FileType::Regular, 0, 0});
  m.entries.push_back(e);
  std::string bytes = Encode(m);
  // The entry's status: flag byte, ok byte, then the type byte.
  const std::size_t type = bytes.size() - 17;
  // Checks that the offset really lands on the type byte before it is changed, so a change in
  // layout fails here instead of silently altering another byte.
  ASSERT_EQ(bytes[type], static_cast<char>(platform::FileType::Regular));
  // 9 is used as a value that no FileType has. The decoder must reject the listing rather than
  // produce an enum holding it.
  bytes[type] = 9;
  EXPECT_FALSE(DecodeListed(bytes));
}

}  // namespace
}  // namespace quillet::mpi
