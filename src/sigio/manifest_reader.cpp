// Reads a manifest back into a SignInfo. The JSON parser reports the
// document as a stream of events, and the reader fills the record member by
// member (as the records' descriptions in sigio/schema.h name them) in
// document order, so a later member for the same field wins, as it would in
// a hand-written decoder. Records and lists that are being filled wait on an
// explicit stack: neither the parser nor the reader recurses, and nesting
// deeper than kMaxDepth ends in an error.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "sigio/manifest.h"
#include "sigio/member.h"
#include "sigio/schema.h"
#include "util/unicode.h"

namespace quillet::sigio {

namespace {

using Json = nlohmann::json;

// Objects and arrays open at once, the top-level object included.
constexpr std::size_t kMaxDepth = 10000;
// Longest piece of the document (in characters) quoted in a message.
constexpr std::size_t kQuoteLimit = 40;
// Paths with more segments than this show only their two ends.
constexpr std::size_t kPathLimit = 16;

constexpr std::string_view kPrefix = "decoding manifest: ";

// True for the list types that a frame may fill.
template <class T>
constexpr bool IsList = false;
template <class T>
constexpr bool IsList<std::vector<T>> = true;

// A record or list being filled.
using Target =
    std::variant<SignInfo*, SignFile*, SignDir*, Signature*, Algorithm*, std::vector<SignFile>*,
                 std::vector<SignDir>*, std::vector<std::string>*>;

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The position of the member of R that a key selects: the one spelled
// exactly so, else the first one spelled so regardless of letter case; -1
// when none.
template <class R>
int FindMember(std::string_view key) {
  const auto& keys = kMemberKeys<R>;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (EqualIgnoringAsciiCase(keys[i], key)) return static_cast<int>(i);
  }
  return -1;
}

// Byte length of the first `limit` characters of UTF-8 text.
std::size_t PrefixBytes(std::string_view text, std::size_t limit) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < limit && pos < text.size(); ++n) {
    std::size_t length = 0;
    unicode::DecodeAt(text, pos, length);
    pos += length;
  }
  return pos;
}

// A piece of the document fit for a message: whole when short, else its
// first kQuoteLimit characters and "...".
std::string Shorten(std::string_view text) {
  const std::size_t keep = PrefixBytes(text, kQuoteLimit);
  if (keep == text.size()) return std::string(text);
  return std::string(text.substr(0, keep)) + "...";
}

// The text with every byte that is not valid UTF-8 replaced by U+FFFD, so
// that a message never carries broken characters.
std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = 0;
    const char32_t c = unicode::DecodeAt(text, pos, length);
    if (c == 0xFFFD && length == 1 && static_cast<unsigned char>(text[pos]) >= 0x80) {
      out += "\uFFFD";
    } else {
      out.append(text, pos, length);
    }
    pos += length;
  }
  return out;
}

// A text from the document as a JSON string literal; a long one gives its
// first kQuoteLimit characters and "..." after the closing quote.
std::string QuoteShort(std::string_view text) {
  const std::size_t keep = PrefixBytes(text, kQuoteLimit);
  std::string out;
  AppendJsonString(out, text.substr(0, keep));
  if (keep < text.size()) out += "...";
  return out;
}

// An unknown key as a path segment: as it stands when it is a short plain
// name, else quoted.
std::string KeySegment(std::string_view key) {
  bool plain = !key.empty() && key.size() <= kQuoteLimit;
  for (char c : key) {
    plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_');
  }
  return plain ? std::string(key) : QuoteShort(key);
}

// One JSON value as the parser reported it.
struct Value {
  enum class Type : std::uint8_t { Null, Bool, Integer, OtherNumber, String, Object, Array };
  Type type = Type::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::string_view text;          // OtherNumber: the number as written
  std::string* string = nullptr;  // String: the parser's buffer

  static Value Of(Type type) {
    Value v;
    v.type = type;
    return v;
  }
  static Value Number(std::string_view as_written) {
    Value v = Of(Type::OtherNumber);
    v.text = as_written;
    return v;
  }
  bool IsContainer() const { return type == Type::Object || type == Type::Array; }
};

// The value as a message names it after "got".
std::string Describe(const Value& v) {
  switch (v.type) {
    case Value::Type::Null:
      return "null";
    case Value::Type::Bool:
      return v.boolean ? "true" : "false";
    case Value::Type::Integer:
      return std::to_string(v.integer);
    case Value::Type::OtherNumber:
      return Shorten(v.text);
    case Value::Type::Object:
      return "an object";
    case Value::Type::Array:
      return "an array";
    case Value::Type::String: {
      const std::string_view text = *v.string;
      if (PrefixBytes(text, kQuoteLimit) == text.size()) return "the string " + QuoteShort(text);
      return "a string of " + std::to_string(text.size()) + " bytes starting " + QuoteShort(text);
    }
  }
  return "a value";
}

// Receives the parser's events and fills one SignInfo.
class ManifestReader {
 public:
  explicit ManifestReader(SignInfo& info) : info_(info) {}

  bool null() { return Accept(Value::Of(Value::Type::Null)); }
  bool boolean(bool val) {
    Value v = Value::Of(Value::Type::Bool);
    v.boolean = val;
    return Accept(v);
  }
  bool number_integer(Json::number_integer_t val) {
    Value v = Value::Of(Value::Type::Integer);
    v.integer = val;
    return Accept(v);
  }
  bool number_unsigned(Json::number_unsigned_t val) {
    // The parser reports every number without a sign as unsigned.
    if (val <= static_cast<Json::number_unsigned_t>(INT64_MAX)) {
      return number_integer(static_cast<Json::number_integer_t>(val));
    }
    const std::string text = std::to_string(val);
    return Accept(Value::Number(text));
  }
  bool number_float(Json::number_float_t, const Json::string_t& text) {
    return Accept(Value::Number(text));
  }
  bool string(Json::string_t& val) {
    Value v = Value::Of(Value::Type::String);
    v.string = &val;
    return Accept(v);
  }
  bool binary(Json::binary_t&) { return true; }  // JSON text has no binary values
  bool start_object(std::size_t) { return Enter() && Accept(Value::Of(Value::Type::Object)); }
  bool start_array(std::size_t) { return Enter() && Accept(Value::Of(Value::Type::Array)); }
  bool end_object() { return Leave(); }
  bool end_array() { return Leave(); }

  bool key(Json::string_t& key) {
    if (skipping_ > 0) return true;
    Frame& frame = frames_.back();
    frame.member =
        std::visit([&key](auto* target) { return MemberOf(*target, key); }, frame.target);
    if (frame.member < 0) unknown_key_ = KeySegment(key);
    return true;
  }

  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& ex) {
    std::string text = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (!text.empty() && text.front() == '[') {
      const std::size_t end = text.find("] ");
      if (end != std::string::npos) text.erase(0, end + 2);
    }
    // The last token read may be a whole (unterminated) string: quote its start only.
    const std::string shortened = Shorten(last_token);
    if (shortened.size() < last_token.size()) {
      const std::size_t at = text.find(last_token);
      if (at != std::string::npos) text.replace(at, last_token.size(), shortened);
    }
    text = ValidUtf8(text);
    if (ex.id == 406) {
      // A number beyond what a double holds: where an integer is expected it
      // fails like any other number that does not fit.
      const Value number = Value::Number(last_token);
      if (Accept(number)) FailAt("number out of range: " + Describe(number));
      return false;
    }
    if (ex.id >= 100 && ex.id < 200) return Fail(std::string(kPrefix) + "malformed JSON: " + text);
    return Fail(std::string(kPrefix) + text + " (at byte " + std::to_string(position) + ")");
  }

  const MaybeError& error() const { return error_; }

 private:
  // A record or list being filled.
  struct Frame {
    Target target;
    std::string_view entered;  // the key of the member that holds it; empty for list elements
    int member = -1;           // records: the position of the member being read, -1 when unknown
  };

  // The position of the member of `record` that `key` selects, -1 when none.
  template <class R>
  static int MemberOf(const R&, std::string_view key) {
    return FindMember<R>(key);
  }
  template <class T>
  static int MemberOf(const std::vector<T>&, std::string_view) {
    return -1;  // the elements of a list have no keys
  }

  bool Fail(std::string message) {
    if (!error_) error_ = Error::Failure(std::move(message));
    return false;
  }

  bool FailAt(const std::string& what) {
    return Fail(std::string(kPrefix) + Where() + ": " + what);
  }

  bool Enter() {
    if (++depth_ > kMaxDepth) {
      return FailAt("objects and arrays nested deeper than " + std::to_string(kMaxDepth) +
                    " levels");
    }
    return true;
  }

  bool Leave() {
    --depth_;
    if (skipping_ > 0) {
      --skipping_;
    } else {
      // A finished list gives back the room it grew into.
      std::visit(
          [](auto* target) {
            using T = std::remove_pointer_t<decltype(target)>;
            if constexpr (std::is_same_v<T, std::vector<SignFile>> ||
                          std::is_same_v<T, std::vector<SignDir>>) {
              target->shrink_to_fit();
            }
          },
          frames_.back().target);
      frames_.pop_back();
      CompactLastElement();
    }
    return true;
  }

  // The entries of `dir` that hold nothing, for its list of files or of
  // directories (the pointer only says which).
  template <class D>
  static auto& EmptiesOf(D& dir, const std::vector<SignFile>*) {
    return dir.EmptyFiles;
  }
  template <class D>
  static auto& EmptiesOf(D& dir, const std::vector<SignDir>*) {
    return dir.EmptyDirs;
  }

  // The directory whose list the top frame fills (lists are only members
  // of directories).
  SignDir& ListOwner() const { return *std::get<SignDir*>(frames_[frames_.size() - 2].target); }

  // Counts one more entry that holds nothing before the end of `list`.
  template <class T>
  void CountEmpty(std::vector<T>& list) {
    std::vector<EmptyEntries>& empty = EmptiesOf(ListOwner(), &list);
    if (!empty.empty() && empty.back().before == list.size()) {
      ++empty.back().count;
    } else {
      empty.push_back({list.size(), 1});
    }
  }

  // When the element just finished holds nothing, it becomes a count: a
  // manifest of a million "{}" costs a few bytes, not a million records.
  void CompactLastElement() {
    if (frames_.size() < 2) return;
    std::visit(
        [this](auto* target) {
          using T = std::remove_pointer_t<decltype(target)>;
          if constexpr (std::is_same_v<T, std::vector<SignFile>> ||
                        std::is_same_v<T, std::vector<SignDir>>) {
            if (target->empty() || !(target->back() == typename T::value_type{})) return;
            target->pop_back();
            CountEmpty(*target);
          }
        },
        frames_.back().target);
  }

  bool Accept(const Value& v) {
    if (skipping_ > 0) {
      if (v.IsContainer()) ++skipping_;
      return true;
    }
    if (frames_.empty()) {
      if (v.type != Value::Type::Object) {
        return FailAt("expected an object, got " + Describe(v));
      }
      frames_.push_back({&info_, {}});
      return true;
    }
    const Frame& frame = frames_.back();
    const int member = frame.member;
    // The frame may move when a nested record or list is entered: work on copies.
    return std::visit([&](auto* target) { return AcceptIn(*target, member, v); },
                      Target(frame.target));
  }

  // A value inside a list: its next element.
  template <class T>
  bool AcceptIn(std::vector<T>& list, int, const Value& v) {
    return AcceptElement(list, v);
  }

  // A value inside a record: the member at position `member`, if any.
  template <class R>
  bool AcceptIn(R& record, int member, const Value& v) {
    if (member < 0) {  // an unknown member: its value is skipped
      if (v.IsContainer()) skipping_ = 1;
      return true;
    }
    return VisitMember<R>(static_cast<std::size_t>(member), [&](const auto& described) {
      return AcceptMember(record, described, v);
    });
  }

  // The value of one described member of `record`.
  template <class R, class M>
  bool AcceptMember(R& record, const M& member, const Value& v) {
    using Access = typename M::Accessor;
    if constexpr (M::kind == MemberKind::FileList || M::kind == MemberKind::DirList) {
      return AcceptList(Access::Edit(record), member.key, v);
    } else {
      if (v.type == Value::Type::Null) return true;  // null leaves the member as it is
      if constexpr (M::kind == MemberKind::TextList) {
        if (v.type != Value::Type::Array) return FailAt("expected an array, got " + Describe(v));
        std::vector<std::string>& list = Access::Edit(record);
        list.clear();
        frames_.push_back({&list, member.key});
      } else if constexpr (M::kind == MemberKind::Text || M::kind == MemberKind::OptionalText) {
        if (v.type != Value::Type::String) return FailAt("expected a string, got " + Describe(v));
        // A copy, not the parser's buffer: that buffer keeps the room the
        // longest text before it needed, and a short name would hold it.
        Access::Set(record, std::string(*v.string));
      } else if constexpr (M::kind == MemberKind::Integer) {
        if (v.type != Value::Type::Integer) {
          return FailAt("expected a whole number that fits in 64 bits, got " + Describe(v));
        }
        Access::Set(record, v.integer);
      } else if constexpr (M::kind == MemberKind::Boolean) {
        if (v.type != Value::Type::Bool)
          return FailAt("expected true or false, got " + Describe(v));
        Access::Set(record, v.boolean);
      } else if constexpr (M::kind == MemberKind::Record) {
        // A record named twice is filled twice: later members overwrite earlier ones.
        if (v.type != Value::Type::Object) return FailAt("expected an object, got " + Describe(v));
        frames_.push_back({&Access::Edit(record), member.key});
      } else if constexpr (M::kind == MemberKind::AlwaysNull) {
        return FailAt("expected null, got " + Describe(v));
      }
      return true;
    }
  }

  // A list member: null makes the list absent, an array replaces it whole.
  template <class T>
  bool AcceptList(std::optional<std::vector<T>>& list, std::string_view key, const Value& v) {
    if (v.type == Value::Type::Null) {
      list.reset();
      EmptiesOf(*std::get<SignDir*>(frames_.back().target),
                static_cast<const std::vector<T>*>(nullptr))
          .clear();
      return true;
    }
    if (v.type != Value::Type::Array) {
      return FailAt("expected an array or null, got " + Describe(v));
    }
    list.emplace();
    frames_.push_back({&*list, key});
    EmptiesOf(ListOwner(), &*list).clear();  // the list is replaced whole
    return true;
  }

  // One element of a list of texts: a string.
  bool AcceptElement(std::vector<std::string>& list, const Value& v) {
    if (v.type != Value::Type::String) return FailAt("expected a string, got " + Describe(v));
    list.emplace_back(*v.string);
    return true;
  }

  // One element of a list: an object, or null for an all-empty record.
  template <class T>
  bool AcceptElement(std::vector<T>& list, const Value& v) {
    if (v.type != Value::Type::Object && v.type != Value::Type::Null) {
      return FailAt("expected an object, got " + Describe(v));
    }
    if (v.type == Value::Type::Null) {
      CountEmpty(list);
      return true;
    }
    list.emplace_back();
    frames_.push_back({&list.back(), {}});
    return true;
  }

  // The number of entries of the list frame at `at`, those that hold
  // nothing included; nullopt for a record frame.
  std::optional<std::size_t> ListSize(std::size_t at) const {
    return std::visit(
        [&](const auto* target) -> std::optional<std::size_t> {
          using L = std::remove_cvref_t<decltype(*target)>;
          if constexpr (std::is_same_v<L, std::vector<std::string>>) {
            return target->size();  // texts: no entries are held as counts
          } else if constexpr (IsList<L>) {
            std::size_t size = target->size();
            const SignDir& owner = *std::get<SignDir*>(frames_[at - 1].target);
            for (const EmptyEntries& run : EmptiesOf(owner, target)) {
              size += run.count;
            }
            return size;
          } else {
            return std::nullopt;
          }
        },
        frames_[at].target);
  }

  // The key of the member being read in a record frame whose member is known.
  static std::string_view MemberKey(const Frame& frame) {
    return std::visit(
        [&frame](const auto* target) -> std::string_view {
          using R = std::remove_cvref_t<decltype(*target)>;
          if constexpr (IsList<R>) {
            return {};
          } else {
            return kMemberKeys<R>[static_cast<std::size_t>(frame.member)];
          }
        },
        frame.target);
  }

  // Where the value being read goes, as "Dir.Files[2].Bytes"; a long path
  // keeps its two ends.
  std::string Where() const {
    if (frames_.empty()) return "top level";
    std::vector<std::string> segments;  // a list's name carries its element's index
    const auto index = [&segments](std::size_t i) {
      std::string& segment = segments.back();
      segment += '[';
      segment += std::to_string(i);
      segment += ']';
    };
    for (std::size_t i = 1; i < frames_.size(); ++i) {
      if (frames_[i].entered.empty()) {
        index(*ListSize(i - 1) - 1);  // an element of the list below
      } else {
        segments.emplace_back(frames_[i].entered);
      }
    }
    const Frame& top = frames_.back();
    if (const std::optional<std::size_t> size = ListSize(frames_.size() - 1)) {
      index(*size);
    } else if (top.member >= 0) {
      segments.emplace_back(MemberKey(top));
    } else {
      segments.push_back(unknown_key_);
    }
    std::string path;
    const auto add = [&path](const std::string& segment) {
      if (!path.empty()) path += '.';
      path += segment;
    };
    if (segments.size() <= kPathLimit) {
      for (const auto& segment : segments) add(segment);
      return path;
    }
    const std::size_t half = kPathLimit / 2;
    for (std::size_t i = 0; i < half; ++i) add(segments[i]);
    add("(" + std::to_string(segments.size() - 2 * half) + " more levels)");
    for (std::size_t i = segments.size() - half; i < segments.size(); ++i) add(segments[i]);
    return path;
  }

  SignInfo& info_;
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;     // objects and arrays open, skipped ones included
  std::size_t skipping_ = 0;  // objects and arrays open inside a skipped member's value
  std::string unknown_key_;   // the last unknown key as a path segment, for messages
  MaybeError error_;
};

// Reads a file in pieces and hands them to the parser one character at a
// time, so that the document is never held whole. The parser's input
// adapter: the library reads from any type with `char_type` and
// `get_character()` (its own adapters for iterators test the end and step
// an iterator for each character, which made the reading about a fifth
// slower). A read error stops the input (it then looks like the end) and
// is kept.
class PieceAdapter {
 public:
  using char_type = char;

  // The reading's state lives apart, so that the parser may move the
  // adapter it is given.
  struct Source {
    Source(platform::InputFile& file, std::size_t piece) : file(file), buffer(piece) {}
    platform::InputFile& file;
    std::vector<char> buffer;
    bool ended = false;
    MaybeError error;
  };

  explicit PieceAdapter(Source& source) : source_(&source) {}

  std::char_traits<char>::int_type get_character() {
    if (at_ == end_ && !Fill()) return std::char_traits<char>::eof();
    return std::char_traits<char>::to_int_type(*at_++);
  }

 private:
  // The next piece; false at the end of the input.
  bool Fill() {
    Source& s = *source_;
    // A reader that keeps delivering nothing is an error, never a hang.
    for (int empty = 0; !s.ended && empty < 100; ++empty) {
      const platform::ReadResult r = s.file.Read(std::as_writable_bytes(std::span(s.buffer)));
      if (r.status == platform::ReadResult::Status::Failed) {
        // Bytes that came with the failure are dropped: the document is cut.
        s.error = Error::Failure(r.error);
        s.ended = true;
        return false;
      }
      if (r.status == platform::ReadResult::Status::EndOfFile) s.ended = true;
      if (r.count > 0) {
        at_ = s.buffer.data();
        end_ = at_ + r.count;
        return true;
      }
    }
    if (!s.ended) {
      s.error = Error::Failure("read: no progress");
      s.ended = true;
    }
    return false;
  }

  Source* source_;
  const char* at_ = nullptr;
  const char* end_ = nullptr;
};

}  // namespace

Result<SignInfo> ReadManifest(platform::InputFile& file, std::size_t piece) {
  SignInfo info;
  ManifestReader reader(info);
  PieceAdapter::Source input(file, piece == 0 ? 1 : piece);
  // What Json::sax_parse does for its own adapters, with ours.
  const bool parsed = nlohmann::detail::parser<Json, PieceAdapter>(PieceAdapter(input), nullptr,
                                                                   /*allow_exceptions_=*/true,
                                                                   /*skip_comments=*/false)
                          .sax_parse(&reader, /*strict=*/true);
  // A read that failed is what went wrong, whatever the parser made of the
  // document it cut short.
  if (input.error) return *input.error;
  if (reader.error()) return *reader.error();
  if (!parsed) return Error::Failure(std::string(kPrefix) + "malformed JSON");
  return info;
}

Result<SignInfo> DecodeManifest(std::string_view json) {
  SignInfo info;
  ManifestReader reader(info);
  const bool parsed = Json::sax_parse(json.data(), json.data() + json.size(), &reader,
                                      Json::input_format_t::json, /*strict=*/true);
  if (reader.error()) return *reader.error();
  if (!parsed) return Error::Failure(std::string(kPrefix) + "malformed JSON");
  return info;
}

}  // namespace quillet::sigio
