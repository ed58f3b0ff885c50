// Writes a SignInfo as the manifest document, member by member as the
// records' descriptions give them. Everything is appended to one string,
// sized beforehand by a dry run of the same layout; the directory tree is
// walked with an explicit stack, so a tree of any depth writes without deep
// recursion.

#include "sigio/manifest.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "sigio/member.h"
#include "sigio/schema.h"
#include "util/piece_buffer.h"
#include "util/unicode.h"

namespace quillet::sigio {

namespace {

// True for the ASCII bytes that a string literal holds unchanged.
constexpr bool IsPlainAscii(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

// The text that starts the line of member kPosition of R after its
// indentation: the quoted key, a colon and a blank.
template <class R, std::size_t kPosition>
struct KeyPrefix {
  static constexpr std::string_view kKey = std::get<kPosition>(Schema<R>::kMembers).key;
  static constexpr std::array<char, kKey.size() + 4> kBytes = [] {
    std::array<char, kKey.size() + 4> bytes{};
    bytes[0] = '"';
    for (std::size_t i = 0; i < kKey.size(); ++i) bytes[i + 1] = kKey[i];
    bytes[kKey.size() + 1] = '"';
    bytes[kKey.size() + 2] = ':';
    bytes[kKey.size() + 3] = ' ';
    return bytes;
  }();
  static constexpr std::string_view kText{kBytes.data(), kBytes.size()};
};

// Appends the document's bytes to a string.
class Printer {
 public:
  explicit Printer(std::string& out) : out_(out) {}
  void Put(std::string_view bytes) { out_ += bytes; }
  void Put(char byte) { out_ += byte; }
  void Blanks(std::size_t count) {
    // Copying from a run of blanks is quicker than filling for the common
    // shallow levels.
    static constexpr std::string_view kBlanks =
        "                                                                ";
    if (count <= kBlanks.size()) {
      out_.append(kBlanks.data(), count);
    } else {
      out_.append(count, ' ');
    }
  }
  void Text(std::string_view text) { AppendJsonString(out_, text); }
  void Integer(std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
  }

 private:
  std::string& out_;
};

// Hands the document's bytes on in pieces of about `chunk` bytes, keeping
// only the piece being filled; after a refused piece it drops the rest.
class ChunkPrinter {
 public:
  ChunkPrinter(std::size_t chunk, const ManifestSink& sink) : pieces_(chunk, sink) {
    pieces_.text().reserve(chunk + 4096);
  }
  void Put(std::string_view bytes) {
    printer_.Put(bytes);
    pieces_.Spill();
  }
  void Put(char byte) {
    printer_.Put(byte);
    pieces_.Spill();
  }
  void Blanks(std::size_t count) {
    printer_.Blanks(count);
    pieces_.Spill();
  }
  void Text(std::string_view text) {
    printer_.Text(text);
    pieces_.Spill();
  }
  void Integer(std::int64_t value) {
    printer_.Integer(value);
    pieces_.Spill();
  }
  // Hands on what is left; the first error a piece met.
  MaybeError Finish() { return pieces_.Finish(); }

 private:
  PieceBuffer pieces_;
  Printer printer_{pieces_.text()};
};

// Counts the bytes that a Printer would append, as if no text needed an
// escape and every number took its widest form: a close guess at the
// document's size, so that its string is allocated once.
class Counter {
 public:
  void Put(std::string_view bytes) { size_ += bytes.size(); }
  void Put(char) { ++size_; }
  void Blanks(std::size_t count) { size_ += count; }
  void Text(std::string_view text) { size_ += text.size() + 2; }
  void Integer(std::int64_t) { size_ += 20; }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

// Lays a record out in the manifest's layout, member by member as its
// description (sigio/schema.h) gives them, into a Printer or a Counter.
// Directories whose subdirectories are still being written wait on an
// explicit stack, so a tree of any depth needs no deep recursion; the other
// records nest only as deep as their types do.
template <class Sink>
class Layout {
 public:
  explicit Layout(Sink& sink) : sink_(sink) {}

  // A record whose "{" goes at the current position and whose "}" stands at
  // `level`, with no line end after it.
  template <class R>
  void Record(const R& record, int level) {
    sink_.Put("{\n");
    Members(record, level, 0);  // only directories stop halfway; they have the overload below
    Close(level, '}');
  }

  // A directory and everything below it, laid out like any other record.
  void Record(const SignDir& top, int level) {
    const std::size_t below = stack_.size();
    sink_.Put("{\n");
    if (Members(top, level, 0)) Close(level, '}');
    while (stack_.size() > below) {
      Pending& pending = stack_.back();
      if (pending.upcoming != nullptr) {
        if (pending.written++ > 0) sink_.Put(",\n");
        const SignDir& child = *pending.upcoming;
        pending.upcoming = pending.entries.Next();
        const int at = pending.level + 2;  // `Members` may move the stack
        Indent(at);
        sink_.Put("{\n");
        if (Members(child, at, 0)) Close(at, '}');
      } else {
        const Pending done = pending;
        stack_.pop_back();
        sink_.Put('\n');
        Close(done.level + 1, ']');
        EndMember(done.member + 1 == kMemberCount<SignDir>);
        if (Members(*done.dir, done.level, done.member + 1)) Close(done.level, '}');
      }
    }
  }

 private:
  // A directory whose list of subdirectories is being written.
  struct Pending {
    const SignDir* dir;
    EntryCursor<SignDir> entries;  // the list being written
    const SignDir* upcoming;       // the next subdirectory to write; null after the last
    std::size_t member;            // the list's position among the members
    std::size_t written;           // subdirectories written so far
    int level;                     // the directory's own level
  };

  void Indent(int level) { sink_.Blanks(static_cast<std::size_t>(level) * 2); }

  // Closes an object or array whose opening stands at `level`; no line end after it.
  void Close(int level, char bracket) {
    Indent(level);
    sink_.Put(bracket);
  }

  // Ends a member's line; only the last member of a record has no comma.
  void EndMember(bool last) {
    if (last) {
      sink_.Put('\n');
    } else {
      sink_.Put(",\n");
    }
  }

  // The members of `record` (at `level`) from position `from` on, each on
  // its own line at level + 1. False when it stopped after opening a list
  // of subdirectories, which then waits on the stack with its directory.
  template <class R>
  bool Members(const R& record, int level, std::size_t from) {
    return EachMemberFrom<R>(from, [&](const auto&, auto position) {
      return WriteMember<R, decltype(position)::value>(record, level + 1);
    });
  }

  // One member of `record` on a line at `level`: its key, its value and the
  // line's end. False, as for Members, after opening a list of subdirectories.
  template <class R, std::size_t kPosition>
  bool WriteMember(const R& record, int level) {
    using M = MemberAt<R, kPosition>;
    using Access = typename M::Accessor;
    // Optional members are never last, so leaving one out leaves the commas right.
    if constexpr (M::kind == MemberKind::OptionalText || M::kind == MemberKind::TextList) {
      static_assert(kPosition + 1 < kMemberCount<R>);
      if (Access::Get(record).empty()) return true;
    }
    Indent(level);
    sink_.Put(KeyPrefix<R, kPosition>::kText);
    if constexpr (M::kind == MemberKind::Text || M::kind == MemberKind::OptionalText) {
      sink_.Text(Access::Get(record));
    } else if constexpr (M::kind == MemberKind::TextList) {
      const std::vector<std::string>& texts = Access::Get(record);
      sink_.Put("[\n");
      for (std::size_t i = 0; i < texts.size(); ++i) {
        Indent(level + 1);
        sink_.Text(texts[i]);
        EndMember(i + 1 == texts.size());
      }
      Close(level, ']');
    } else if constexpr (M::kind == MemberKind::Integer) {
      sink_.Integer(Access::Get(record));
    } else if constexpr (M::kind == MemberKind::Boolean) {
      if (Access::Get(record)) {
        sink_.Put("true");
      } else {
        sink_.Put("false");
      }
    } else if constexpr (M::kind == MemberKind::AlwaysNull) {
      sink_.Put("null");
    } else if constexpr (M::kind == MemberKind::Record) {
      Record(Access::Get(record), level);
    } else if constexpr (M::kind == MemberKind::FileList) {
      static_assert(std::is_same_v<R, SignDir>, "only a directory holds files");
      const auto& list = Access::Get(record);
      if (!list) {
        sink_.Put("null");
      } else {
        EntryCursor<SignFile> entries(*list, record.EmptyFiles);
        const SignFile* entry = entries.Next();
        if (entry == nullptr) {
          sink_.Put("[]");
        } else {
          sink_.Put("[\n");
          while (entry != nullptr) {
            Indent(level + 1);
            Record(*entry, level + 1);
            entry = entries.Next();
            EndMember(entry == nullptr);
          }
          Close(level, ']');
        }
      }
    } else if constexpr (M::kind == MemberKind::DirList) {
      static_assert(std::is_same_v<R, SignDir>, "only a directory holds directories");
      const auto& list = Access::Get(record);
      if (list) {
        EntryCursor<SignDir> entries(*list, record.EmptyDirs);
        if (const SignDir* first = entries.Next()) {
          sink_.Put("[\n");
          stack_.push_back({&record, entries, first, kPosition, 0, level - 1});
          return false;
        }
      }
      if (list) {
        sink_.Put("[]");
      } else {
        sink_.Put("null");
      }
    }
    EndMember(kPosition + 1 == kMemberCount<R>);
    return true;
  }

  Sink& sink_;
  std::vector<Pending> stack_;
};

// Lays `info` out into `sink`.
template <class Sink>
void LayOut(Sink& sink, const SignInfo& info) {
  Layout<Sink>(sink).Record(info, 0);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    // Copy the longest run that needs no escaping in one go.
    std::size_t run = i;
    while (run < text.size() && IsPlainAscii(static_cast<unsigned char>(text[run]))) ++run;
    out.append(text, i, run - i);
    i = run;
    if (i == text.size()) break;

    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:  // the other control characters and < > &
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
      }
      ++i;
      continue;
    }
    std::size_t length = 0;
    const char32_t code = unicode::DecodeAt(text, i, length);
    if (code == 0xFFFD && length == 1) {
      out += "\\ufffd";  // one replacement for each byte that is not valid UTF-8
    } else if (code == 0x2028) {
      out += "\\u2028";
    } else if (code == 0x2029) {
      out += "\\u2029";
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  out += '"';
}

MaybeError WriteManifest(const SignInfo& info, const ManifestSink& sink, std::size_t chunk) {
  ChunkPrinter printer(chunk, sink);
  LayOut(printer, info);
  return printer.Finish();
}

std::string EncodeManifest(const SignInfo& info) {
  Counter counter;
  LayOut(counter, info);
  std::string out;
  out.reserve(counter.size() + counter.size() / 16);  // room for a few escapes
  Printer printer(out);
  LayOut(printer, info);
  return out;
}

}  // namespace quillet::sigio
