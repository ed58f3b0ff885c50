// Reads a manifest back into a SignInfo. The JSON parser reports the
// document as a stream of events, and the reader fills the record member by
// member in document order, so a later member for the same field wins, as
// it would in a hand-written decoder. Records and lists that are being
// filled wait on an explicit stack: neither the parser nor the reader
// recurses, and nesting deeper than kMaxDepth ends in an error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "sigio/manifest.h"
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

// The records and lists being filled.
enum class Kind : std::uint8_t { Info, File, Dir, Signature, Algorithm, FileList, DirList };

// What a field holds, and so which JSON values it takes.
enum class Slot : std::uint8_t { Text, Int, Bool, Record, FileList, DirList, Err };

struct FieldSpec {
  std::string_view name;
  Slot slot;
  Kind record = Kind::Info;  // for Slot::Record: the nested record's kind
};

constexpr FieldSpec kInfoFields[] = {
    {"SignType", Slot::Text},  {"File", Slot::Record, Kind::File},
    {"Dir", Slot::Record, Kind::Dir}, {"Algorithm", Slot::Record, Kind::Algorithm},
    {"Sort", Slot::Text},      {"Include", Slot::Text},
    {"Exclude", Slot::Text},   {"Validated", Slot::Bool},
    {"Err", Slot::Err}};
constexpr FieldSpec kFileFields[] = {{"Path", Slot::Text},
                                     {"Bytes", Slot::Int},
                                     {"Date", Slot::Text},
                                     {"Time", Slot::Text},
                                     {"Signature", Slot::Record, Kind::Signature}};
constexpr FieldSpec kDirFields[] = {{"Path", Slot::Text},
                                    {"TotalFileCount", Slot::Int},
                                    {"TotalDirCount", Slot::Int},
                                    {"FileCount", Slot::Int},
                                    {"Bytes", Slot::Int},
                                    {"Files", Slot::FileList},
                                    {"Dirs", Slot::DirList},
                                    {"Date", Slot::Text},
                                    {"Time", Slot::Text},
                                    {"Signature", Slot::Record, Kind::Signature}};
constexpr FieldSpec kSignatureFields[] = {
    {"SigRef", Slot::Text}, {"Algorithm", Slot::Text}, {"Signature", Slot::Text}};
constexpr FieldSpec kAlgorithmFields[] = {{"SigRef", Slot::Text},
                                          {"Algorithm", Slot::Text},
                                          {"Type", Slot::Text},
                                          {"UsedSecret", Slot::Bool},
                                          {"SASSeed", Slot::Text}};

std::span<const FieldSpec> FieldsOf(Kind kind) {
  switch (kind) {
    case Kind::Info: return kInfoFields;
    case Kind::File: return kFileFields;
    case Kind::Dir: return kDirFields;
    case Kind::Signature: return kSignatureFields;
    case Kind::Algorithm: return kAlgorithmFields;
    default: return {};
  }
}

// The address of field `field` (an index into FieldsOf(kind)) of `record`.
void* FieldAddress(Kind kind, void* record, int field) {
  switch (kind) {
    case Kind::Info: {
      auto& r = *static_cast<SignInfo*>(record);
      void* const fields[] = {&r.SignType, &r.File,    &r.Dir,       &r.Algorithm, &r.Sort,
                              &r.Include,  &r.Exclude, &r.Validated, nullptr};
      return fields[field];
    }
    case Kind::File: {
      auto& r = *static_cast<SignFile*>(record);
      void* const fields[] = {&r.Path, &r.Bytes, &r.Date, &r.Time, &r.Signature};
      return fields[field];
    }
    case Kind::Dir: {
      auto& r = *static_cast<SignDir*>(record);
      void* const fields[] = {&r.Path,  &r.TotalFileCount, &r.TotalDirCount, &r.FileCount,
                              &r.Bytes, &r.Files,          &r.Dirs,          &r.Date,
                              &r.Time,  &r.Signature};
      return fields[field];
    }
    case Kind::Signature: {
      auto& r = *static_cast<Signature*>(record);
      void* const fields[] = {&r.SigRef, &r.Algorithm, &r.Signature};
      return fields[field];
    }
    case Kind::Algorithm: {
      auto& r = *static_cast<Algorithm*>(record);
      void* const fields[] = {&r.SigRef, &r.Algorithm, &r.Type, &r.UsedSecret, &r.SASSeed};
      return fields[field];
    }
    default: return nullptr;
  }
}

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

// The field a key selects: the one spelled exactly so, else the first one
// spelled so regardless of letter case; -1 when none.
int FindField(std::span<const FieldSpec> fields, std::string_view key) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name == key) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (EqualIgnoringAsciiCase(fields[i].name, key)) return static_cast<int>(i);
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
    plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      (c >= '0' && c <= '9') || c == '_');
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
  std::string* string = nullptr;  // String: the parser's buffer, free to move from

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
    case Value::Type::Null: return "null";
    case Value::Type::Bool: return v.boolean ? "true" : "false";
    case Value::Type::Integer: return std::to_string(v.integer);
    case Value::Type::OtherNumber: return Shorten(v.text);
    case Value::Type::Object: return "an object";
    case Value::Type::Array: return "an array";
    case Value::Type::String: {
      const std::string_view text = *v.string;
      if (PrefixBytes(text, kQuoteLimit) == text.size()) return "the string " + QuoteShort(text);
      return "a string of " + std::to_string(text.size()) + " bytes starting " +
             QuoteShort(text);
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
    frame.field = FindField(FieldsOf(frame.kind), key);
    if (frame.field < 0) unknown_key_ = KeySegment(key);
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
    Kind kind;
    void* target;
    std::string_view entered;  // the field that holds it; empty for list elements
    int field = -1;            // objects: the field of the member being read, -1 when unknown
  };

  bool Fail(std::string message) {
    if (!error_) error_ = Error::Failure(std::move(message));
    return false;
  }

  bool FailAt(const std::string& what) { return Fail(std::string(kPrefix) + Where() + ": " + what); }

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
      frames_.pop_back();
    }
    return true;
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
      frames_.push_back({Kind::Info, &info_, {}});
      return true;
    }
    Frame& frame = frames_.back();
    if (frame.kind == Kind::FileList) {
      return AcceptElement(*static_cast<std::vector<SignFile>*>(frame.target), Kind::File, v);
    }
    if (frame.kind == Kind::DirList) {
      return AcceptElement(*static_cast<std::vector<SignDir>*>(frame.target), Kind::Dir, v);
    }
    if (frame.field < 0) {  // an unknown member: its value is skipped
      if (v.IsContainer()) skipping_ = 1;
      return true;
    }
    const FieldSpec& member = FieldsOf(frame.kind)[static_cast<std::size_t>(frame.field)];
    void* const slot = FieldAddress(frame.kind, frame.target, frame.field);
    if (v.type == Value::Type::Null && member.slot != Slot::FileList &&
        member.slot != Slot::DirList) {
      return true;  // null leaves the field as it is
    }
    switch (member.slot) {
      case Slot::Text:
        if (v.type != Value::Type::String) return FailAt("expected a string, got " + Describe(v));
        *static_cast<std::string*>(slot) = std::move(*v.string);
        return true;
      case Slot::Int:
        if (v.type != Value::Type::Integer) {
          return FailAt("expected a whole number that fits in 64 bits, got " + Describe(v));
        }
        *static_cast<std::int64_t*>(slot) = v.integer;
        return true;
      case Slot::Bool:
        if (v.type != Value::Type::Bool) return FailAt("expected true or false, got " + Describe(v));
        *static_cast<bool*>(slot) = v.boolean;
        return true;
      case Slot::Record:
        // A record named twice is filled twice: later members overwrite earlier ones.
        if (v.type != Value::Type::Object) return FailAt("expected an object, got " + Describe(v));
        frames_.push_back({member.record, slot, member.name});
        return true;
      case Slot::FileList:
        return AcceptList<SignFile>(slot, Kind::FileList, member.name, v);
      case Slot::DirList:
        return AcceptList<SignDir>(slot, Kind::DirList, member.name, v);
      case Slot::Err:
        return FailAt("expected null, got " + Describe(v));
    }
    return true;
  }

  // A list member: null makes the list absent, an array replaces it whole.
  template <class T>
  bool AcceptList(void* slot, Kind kind, std::string_view name, const Value& v) {
    auto& list = *static_cast<std::optional<std::vector<T>>*>(slot);
    if (v.type == Value::Type::Null) {
      list.reset();
      return true;
    }
    if (v.type != Value::Type::Array) {
      return FailAt("expected an array or null, got " + Describe(v));
    }
    list.emplace();
    frames_.push_back({kind, &*list, name});
    return true;
  }

  // One element of a list: an object, or null for an all-empty record.
  template <class T>
  bool AcceptElement(std::vector<T>& list, Kind kind, const Value& v) {
    if (v.type != Value::Type::Object && v.type != Value::Type::Null) {
      return FailAt("expected an object, got " + Describe(v));
    }
    list.emplace_back();
    if (v.type == Value::Type::Object) frames_.push_back({kind, &list.back(), {}});
    return true;
  }

  static std::size_t ListSize(const Frame& frame) {
    return frame.kind == Kind::FileList
               ? static_cast<const std::vector<SignFile>*>(frame.target)->size()
               : static_cast<const std::vector<SignDir>*>(frame.target)->size();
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
        index(ListSize(frames_[i - 1]) - 1);  // an element of the list below
      } else {
        segments.emplace_back(frames_[i].entered);
      }
    }
    const Frame& top = frames_.back();
    if (top.kind == Kind::FileList || top.kind == Kind::DirList) {
      index(ListSize(top));
    } else if (top.field >= 0) {
      segments.emplace_back(FieldsOf(top.kind)[static_cast<std::size_t>(top.field)].name);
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

}  // namespace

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
