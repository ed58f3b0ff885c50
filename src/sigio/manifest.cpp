// Writes a SignInfo as the manifest document. Everything is appended to one
// string; the directory tree is walked with an explicit stack, so a tree of
// any depth writes without deep recursion.

#include "sigio/manifest.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/unicode.h"

namespace quillet::sigio {

namespace {

// True for the ASCII bytes that a string literal holds unchanged.
constexpr bool IsPlainAscii(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

void Indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

// Starts a member line: indentation, the quoted key, a colon and a blank.
void Key(std::string& out, int level, std::string_view name) {
  Indent(out, level);
  out += '"';
  out += name;
  out += "\": ";
}

void TextMember(std::string& out, int level, std::string_view name, std::string_view value,
                bool last = false) {
  Key(out, level, name);
  AppendJsonString(out, value);
  out += last ? "\n" : ",\n";
}

void IntMember(std::string& out, int level, std::string_view name, std::int64_t value) {
  Key(out, level, name);
  out += std::to_string(value);
  out += ",\n";
}

void BoolMember(std::string& out, int level, std::string_view name, bool value) {
  Key(out, level, name);
  out += value ? "true,\n" : "false,\n";
}

// Closes an object whose opening brace stands at `level`; no line end after it.
void Close(std::string& out, int level, char bracket) {
  Indent(out, level);
  out += bracket;
}

// A Signature object whose "{" goes at the current position and whose "}"
// stands at `level`.
void WriteSignature(std::string& out, const Signature& sig, int level) {
  out += "{\n";
  TextMember(out, level + 1, "SigRef", sig.SigRef);
  TextMember(out, level + 1, "Algorithm", sig.Algorithm);
  TextMember(out, level + 1, "Signature", sig.Signature, true);
  Close(out, level, '}');
}

void WriteAlgorithm(std::string& out, const Algorithm& algo, int level) {
  out += "{\n";
  TextMember(out, level + 1, "SigRef", algo.SigRef);
  TextMember(out, level + 1, "Algorithm", algo.Algorithm);
  TextMember(out, level + 1, "Type", algo.Type);
  BoolMember(out, level + 1, "UsedSecret", algo.UsedSecret);
  TextMember(out, level + 1, "SASSeed", algo.SASSeed, true);
  Close(out, level, '}');
}

void WriteFile(std::string& out, const SignFile& file, int level) {
  out += "{\n";
  TextMember(out, level + 1, "Path", file.Path);
  IntMember(out, level + 1, "Bytes", file.Bytes);
  TextMember(out, level + 1, "Date", file.Date);
  TextMember(out, level + 1, "Time", file.Time);
  Key(out, level + 1, "Signature");
  WriteSignature(out, file.Signature, level + 1);
  out += '\n';
  Close(out, level, '}');
}

// Writes the value of a list member (the key is already written) and the
// comma and line end after it: null, [] or one element per line.
template <class T, class WriteElement>
void WriteListValue(std::string& out, const std::optional<std::vector<T>>& list, int level,
                    WriteElement write) {
  if (!list) {
    out += "null,\n";
    return;
  }
  if (list->empty()) {
    out += "[],\n";
    return;
  }
  out += "[\n";
  for (std::size_t i = 0; i < list->size(); ++i) {
    Indent(out, level + 1);
    write(out, (*list)[i], level + 1);
    out += i + 1 < list->size() ? ",\n" : "\n";
  }
  Close(out, level, ']');
  out += ",\n";
}

// The members of a directory up to and including the key of "Dirs".
void WriteDirHead(std::string& out, const SignDir& dir, int level) {
  out += "{\n";
  TextMember(out, level + 1, "Path", dir.Path);
  IntMember(out, level + 1, "TotalFileCount", dir.TotalFileCount);
  IntMember(out, level + 1, "TotalDirCount", dir.TotalDirCount);
  IntMember(out, level + 1, "FileCount", dir.FileCount);
  IntMember(out, level + 1, "Bytes", dir.Bytes);
  Key(out, level + 1, "Files");
  WriteListValue(out, dir.Files, level + 1, WriteFile);
  Key(out, level + 1, "Dirs");
}

// The members of a directory after "Dirs", and its closing brace.
void WriteDirTail(std::string& out, const SignDir& dir, int level) {
  TextMember(out, level + 1, "Date", dir.Date);
  TextMember(out, level + 1, "Time", dir.Time);
  Key(out, level + 1, "Signature");
  WriteSignature(out, dir.Signature, level + 1);
  out += '\n';
  Close(out, level, '}');
}

// A directory and everything below it, "{" at the current position and "}"
// at `level`. Directories whose subdirectories are still being written wait
// on an explicit stack.
void WriteDirTree(std::string& out, const SignDir& top, int level) {
  struct Pending {
    const SignDir* dir;
    std::size_t next;  // index of the next subdirectory to write
    int level;
  };
  std::vector<Pending> stack;
  // Writes a directory's head; finishes it at once unless it has subdirectories.
  const auto open = [&](const SignDir& dir, int at) {
    WriteDirHead(out, dir, at);
    if (!dir.Dirs || dir.Dirs->empty()) {
      out += dir.Dirs ? "[],\n" : "null,\n";
      WriteDirTail(out, dir, at);
      return;
    }
    out += "[\n";
    stack.push_back({&dir, 0, at});
  };
  open(top, level);
  while (!stack.empty()) {
    Pending& top_pending = stack.back();
    const std::vector<SignDir>& dirs = *top_pending.dir->Dirs;
    if (top_pending.next < dirs.size()) {
      if (top_pending.next > 0) out += ",\n";
      const SignDir& child = dirs[top_pending.next++];
      const int child_level = top_pending.level + 2;  // `open` may move the stack
      Indent(out, child_level);
      open(child, child_level);
    } else {
      const SignDir& dir = *top_pending.dir;
      const int at = top_pending.level;
      stack.pop_back();
      out += '\n';
      Close(out, at + 1, ']');
      out += ",\n";
      WriteDirTail(out, dir, at);
    }
  }
}

std::size_t SignatureSize(const Signature& sig) {
  return sig.SigRef.size() + sig.Algorithm.size() + sig.Signature.size();
}

// A close guess at the document's size (escapes aside), so that the string
// is allocated once. A record at `level` has its members at level + 1 and
// its signature's members at level + 2: eleven lines of a file take 22 *
// level + 24 blanks of indentation, the eighteen of a directory a little less
// than 36 * (level + 2).
std::size_t EstimateSize(const SignInfo& info) {
  std::size_t size = 1024 + info.File.Path.size() + SignatureSize(info.File.Signature) +
                     info.Include.size() + info.Exclude.size() + info.Algorithm.SASSeed.size();
  std::vector<std::pair<const SignDir*, std::size_t>> todo{{&info.Dir, 1}};
  while (!todo.empty()) {
    const auto [dir, level] = todo.back();
    todo.pop_back();
    size += 320 + 36 * (level + 2) + dir->Path.size() + dir->Date.size() + dir->Time.size() +
            SignatureSize(dir->Signature);
    if (dir->Files) {
      const std::size_t file_level = level + 2;
      for (const SignFile& file : *dir->Files) {
        size += 200 + 22 * file_level + file.Path.size() + file.Date.size() + file.Time.size() +
                SignatureSize(file.Signature);
      }
    }
    if (dir->Dirs) {
      for (const SignDir& child : *dir->Dirs) todo.push_back({&child, level + 2});
    }
  }
  return size;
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
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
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

std::string EncodeManifest(const SignInfo& info) {
  std::string out;
  out.reserve(EstimateSize(info));
  out += "{\n";
  TextMember(out, 1, "SignType", info.SignType);
  Key(out, 1, "File");
  WriteFile(out, info.File, 1);
  out += ",\n";
  Key(out, 1, "Dir");
  WriteDirTree(out, info.Dir, 1);
  out += ",\n";
  Key(out, 1, "Algorithm");
  WriteAlgorithm(out, info.Algorithm, 1);
  out += ",\n";
  TextMember(out, 1, "Sort", info.Sort);
  TextMember(out, 1, "Include", info.Include);
  TextMember(out, 1, "Exclude", info.Exclude);
  BoolMember(out, 1, "Validated", info.Validated);
  out += "  \"Err\": null\n}";
  return out;
}

}  // namespace quillet::sigio
