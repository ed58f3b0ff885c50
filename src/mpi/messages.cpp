/*
 * Turns each message struct into bytes with a Writer and back with a Reader. Every Decode reads
 * the fields in exactly the order its Encode writes them, so each pair must change together. A
 * decode succeeds only when the Reader reports no failure and has consumed every byte, which Whole
 * checks at the end. A result inside a message carries a leading byte, 0 for an error and 1 for a
 * value. Counts read from the wire are bounded by the message size before any memory is reserved.
 */
#include "mpi/messages.h"

#include "mpi/wire.h"

namespace quillet::mpi {
namespace {

// A decoded message when the reader read all of it and nothing more.
template <class T>
std::optional<T> Whole(const Reader& in, T value) {
  // This is checked last, after every field has been read; any failing read along the way, or any
  // trailing bytes, make the whole decode none.
  if (!in.Finished()) return std::nullopt;
  return value;
}

// A result on the wire: 0 and its error, or 1 and its value as `put`
// writes it.
template <class T, class Put>
void PutResult(Writer& out, const Result<T>& result, const Put& put) {
  if (!result.ok()) {
    out.U8(0);
    out.Err(result.error());
    return;
  }
  out.U8(1);
  put(result.value());
}

// A result PutResult wrote, its value read by `get`.
template <class T, class Get>
Result<T> GetResult(Reader& in, const Get& get) {
  if (in.U8() == 0) {
    MaybeError error = in.Err();
    // An error flag followed by no readable error still yields an error result, with an empty
    // message.
    return error.value_or(Error::Failure(std::string()));
  }
  return get();
}

void PutStatus(Writer& out, const Result<platform::FileStatus>& status) {
  PutResult(out, status, [&out](const platform::FileStatus& value) {
    out.U8(static_cast<std::uint8_t>(value.type));
    out.I64(value.modifiedSeconds);
    out.I64(value.size);
  });
}

Result<platform::FileStatus> GetStatus(Reader& in) {
  return GetResult<platform::FileStatus>(in, [&in] {
    platform::FileStatus status;
    const std::uint8_t type = in.U8();
    // An unknown type marks the reader failed, so the cast value below is discarded when Whole
    // rejects the message.
    if (type > static_cast<std::uint8_t>(platform::FileType::Other)) in.Fail();
    status.type = static_cast<platform::FileType>(type);
    status.modifiedSeconds = in.I64();
    status.size = in.I64();
    return status;
  });
}

void PutKind(Writer& out, const Result<platform::EntryKind>& kind) {
  PutResult(out, kind, [&out](const platform::EntryKind& value) {
    out.U8(static_cast<std::uint8_t>(value.type));
    out.Text(value.linkTarget);
    out.U64(value.major);
    out.U64(value.minor);
    out.I64(value.modifiedSeconds);
  });
}

Result<platform::EntryKind> GetKind(Reader& in) {
  return GetResult<platform::EntryKind>(in, [&in] {
    platform::EntryKind kind;
    const std::uint8_t type = in.U8();
    // Same range check as GetStatus: a type past Other fails the reader.
    if (type > static_cast<std::uint8_t>(platform::EntryKind::Type::Other)) in.Fail();
    kind.type = static_cast<platform::EntryKind::Type>(type);
    kind.linkTarget = in.Text();
    // Device numbers travel as 64-bit values but are kept as 32-bit, so any higher bits are
    // dropped on reading.
    kind.major = static_cast<std::uint32_t>(in.U64());
    kind.minor = static_cast<std::uint32_t>(in.U64());
    kind.modifiedSeconds = in.I64();
    return kind;
  });
}

}  // namespace

std::string Encode(const CrawlStart& m) {
  Writer out;
  out.U64(m.generation);
  out.Text(m.root);
  out.Text(m.include);
  out.Text(m.exclude);
  return out.Take();
}

std::optional<CrawlStart> DecodeCrawlStart(std::string_view bytes) {
  Reader in(bytes);
  CrawlStart m;
  m.generation = in.U64();
  m.root = in.Text();
  m.include = in.Text();
  m.exclude = in.Text();
  return Whole(in, std::move(m));
}

std::string Encode(const ListRequest& m) {
  Writer out;
  out.U64(m.generation);
  out.Text(m.folder);
  return out.Take();
}

std::optional<ListRequest> DecodeListRequest(std::string_view bytes) {
  Reader in(bytes);
  ListRequest m;
  m.generation = in.U64();
  m.folder = in.Text();
  return Whole(in, std::move(m));
}

std::string Encode(const Listed& m) {
  Writer out;
  out.U64(m.generation);
  out.Text(m.folder);
  out.Err(m.error);
  out.U64(m.entries.size());
  for (const ListedEntry& e : m.entries) {
    out.Text(e.entry.name);
    // Flag bits: 1 directory, 2 follow, 4 status follows, 8 kind follows, 16 regular; for example,
    // a followed directory with a status gives 1 | 2 | 4 = 7.
    out.U8((e.entry.isDirectory ? 1 : 0) | (e.follow ? 2 : 0) | (e.status ? 4 : 0) |
           (e.kind ? 8 : 0) | (e.entry.isRegular ? 16 : 0));
    if (e.status) PutStatus(out, *e.status);
    if (e.kind) PutKind(out, *e.kind);
  }
  return out.Take();
}

std::optional<Listed> DecodeListed(std::string_view bytes) {
  Reader in(bytes);
  Listed m;
  m.generation = in.U64();
  m.folder = in.Text();
  m.error = in.Err();
  const std::uint64_t count = in.U64();
  // Every entry takes at least nine bytes: no more can be in the message.
  if (count > bytes.size() / 9) return std::nullopt;
  m.entries.reserve(count);
  // Each loop stops early once the reader has failed, and Whole then refuses the message.
  for (std::uint64_t i = 0; i < count && in.ok(); ++i) {
    ListedEntry e;
    e.entry.name = in.Text();
    const std::uint8_t flags = in.U8();
    // A value above 31 has a bit that no flag uses, so the message is refused.
    if (flags > 31) return std::nullopt;
    e.entry.isDirectory = (flags & 1) != 0;
    e.entry.isRegular = (flags & 16) != 0;
    e.follow = (flags & 2) != 0;
    // Status and kind are read only when their flag bit is set, mirroring Encode's conditional
    // writes.
    if ((flags & 4) != 0) e.status = GetStatus(in);
    if ((flags & 8) != 0) e.kind = GetKind(in);
    m.entries.push_back(std::move(e));
  }
  return Whole(in, std::move(m));
}

std::string Encode(const FamilyRequest& m) {
  Writer out;
  out.Text(m.algorithm.SigRef);
  out.Text(m.algorithm.Algorithm);
  out.Text(m.algorithm.Type);
  out.U8(m.algorithm.UsedSecret ? 1 : 0);
  out.Text(m.algorithm.SASSeed);
  out.Text(m.sort);
  out.Text(m.root);
  return out.Take();
}

std::optional<FamilyRequest> DecodeFamilyRequest(std::string_view bytes) {
  Reader in(bytes);
  FamilyRequest m;
  m.algorithm.SigRef = in.Text();
  m.algorithm.Algorithm = in.Text();
  m.algorithm.Type = in.Text();
  const std::uint8_t used = in.U8();
  // UsedSecret is one byte that must be 0 or 1; any other value is not a message Encode writes.
  if (used > 1) return std::nullopt;
  m.algorithm.UsedSecret = used == 1;
  m.algorithm.SASSeed = in.Text();
  m.sort = in.Text();
  m.root = in.Text();
  return Whole(in, std::move(m));
}

std::string Encode(const FamilyReady& m) {
  Writer out;
  out.Text(m.check);
  return out.Take();
}

std::optional<FamilyReady> DecodeFamilyReady(std::string_view bytes) {
  Reader in(bytes);
  FamilyReady m;
  m.check = in.Text();
  return Whole(in, std::move(m));
}

std::string Encode(const SignRequest& m) {
  Writer out;
  out.U64(m.id);
  out.U64(m.paths.size());
  for (const std::string& path : m.paths) out.Text(path);
  return out.Take();
}

std::optional<SignRequest> DecodeSignRequest(std::string_view bytes) {
  Reader in(bytes);
  SignRequest m;
  m.id = in.U64();
  const std::uint64_t count = in.U64();
  // The count is capped at one path per eight bytes of the message, so a large count cannot make
  // reserve ask for more memory than the message could fill.
  if (count > bytes.size() / 8) return std::nullopt;
  m.paths.reserve(count);
  for (std::uint64_t i = 0; i < count && in.ok(); ++i) m.paths.push_back(in.Text());
  return Whole(in, std::move(m));
}

std::string Encode(const Signed& m) {
  Writer out;
  out.U64(m.id);
  out.U64(m.entries.size());
  for (const SignedEntry& e : m.entries) {
    out.Text(e.sig.text);
    out.I64(e.sig.bytes);
    out.Err(e.sig.error);
    out.I64(e.elapsedNanoseconds);
    out.U64(e.lines.size());
    for (const std::string& line : e.lines) out.Text(line);
    out.U8(e.opened ? 1 : 0);
    // The opened status is passed as a value, so PutResult always writes it with the success byte
    // 1.
    if (e.opened) PutStatus(out, *e.opened);
  }
  return out.Take();
}

std::optional<Signed> DecodeSigned(std::string_view bytes) {
  Reader in(bytes);
  Signed m;
  m.id = in.U64();
  const std::uint64_t count = in.U64();
  if (count > bytes.size() / 8) return std::nullopt;
  m.entries.reserve(count);
  for (std::uint64_t i = 0; i < count && in.ok(); ++i) {
    SignedEntry e;
    e.sig.text = in.Text();
    e.sig.bytes = in.I64();
    e.sig.error = in.Err();
    e.elapsedNanoseconds = in.I64();
    const std::uint64_t lines = in.U64();
    // The per-entry line count gets the same bound by message size as the entry count.
    if (lines > bytes.size() / 8) return std::nullopt;
    for (std::uint64_t j = 0; j < lines && in.ok(); ++j) e.lines.push_back(in.Text());
    const std::uint8_t opened = in.U8();
    if (opened > 1) return std::nullopt;
    if (opened == 1) {
      Result<platform::FileStatus> status = GetStatus(in);
      // Encode writes only a successful status here, so an error result means the bytes are not a
      // message of this kind.
      if (!status.ok()) return std::nullopt;
      e.opened = status.value();
    }
    m.entries.push_back(std::move(e));
  }
  return Whole(in, std::move(m));
}

std::string Encode(const Failed& m) {
  Writer out;
  out.Text(m.cause);
  return out.Take();
}

std::optional<Failed> DecodeFailed(std::string_view bytes) {
  Reader in(bytes);
  Failed m;
  m.cause = in.Text();
  return Whole(in, std::move(m));
}

std::string Encode(const End& m) {
  Writer out;
  out.I64(m.status);
  return out.Take();
}

std::optional<End> DecodeEnd(std::string_view bytes) {
  Reader in(bytes);
  End m;
  // The status travels as a signed 64-bit value and is narrowed to int on reading.
  m.status = static_cast<int>(in.I64());
  return Whole(in, m);
}

}  // namespace quillet::mpi
