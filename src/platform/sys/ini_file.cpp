// INI files kept as their lines, so that an update rewrites only the lines it
// changes and leaves comments, order and unknown keys as they were.
#include "platform/sys/ini_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/sys/regional.h"
#include "platform/sys/text.h"

namespace sys {
namespace {

// The name of a section header line ("[name]"), or false.
bool SectionName(const std::string& line, std::string& name) {
  const std::string t = Trim(line);
  if (t.size() < 2 || t[0] != '[') return false;
  const size_t close = t.find(']');
  if (close == std::string::npos) return false;
  name = Trim(t.substr(1, close - 1));
  return true;
}

// Splits a "key=value" line; comment lines (';' or '#') and lines without
// '=' hold no key.
bool KeyValue(const std::string& line, std::string& key, std::string& value) {
  const std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return false;
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(line.substr(0, eq));
  value = Trim(line.substr(eq + 1));
  return !key.empty();
}

// A line break inside a written value or name would start a new line of the
// file, that is, a key or section of its own: such characters become blanks.
std::string OneLine(std::string s) {
  for (char& c : s) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return s;
}

// Line index of the first key line of the section, or -1 (also for a missing section).
int FindKey(const std::vector<std::string>& lines, const std::string& section,
            const std::string& key) {
  // Settings are read key by key at every request: views, not copies.
  auto trim = TrimView;
  auto same = EqualsNoCase;
  bool in_section = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::string_view t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t[0] == '[') {
      // The same reading as SectionName: "[name]" after trimming.
      const size_t close = t.find(']');
      if (t.size() >= 2 && close != std::string_view::npos)
        in_section = same(trim(t.substr(1, close - 1)), section);
      continue;
    }
    if (!in_section) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view k = trim(line.substr(0, eq));
    if (!k.empty() && same(k, key)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
  if (!FileExists(path_)) return;
  const std::string content = ReadFile(path_);
  // A UTF-8 byte order mark would hide the first section header; the file is
  // written back without it.
  static const char kBom[] = "\xEF\xBB\xBF";
  size_t start = content.compare(0, 3, kBom) == 0 ? 3 : 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
    start = end + 1;
  }
}

bool IniFile::HasKey(const std::string& section, const std::string& key) const {
  return FindKey(lines_, section, key) >= 0;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  const int i = FindKey(lines_, section, key);
  if (i < 0) return def;
  std::string k, v;
  KeyValue(lines_[i], k, v);
  return v;
}

long long IniFile::ReadInteger(const std::string& section, const std::string& key,
                               long long def) const {
  const std::string v = ReadString(section, key, "");
  size_t i = 0;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
  if (i == v.size()) return def;
  for (size_t k = i; k < v.size(); ++k) {
    if (v[k] < '0' || v[k] > '9') return def;
  }
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(v.c_str(), &end, 10);
  if (errno == ERANGE || *end != '\0') return def;
  return n;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
  const std::string v = ReadString(section, key, "");
  if (v.empty()) return def;
  try {
    return StrToFloat(v);
  } catch (const ConvertError&) {
    return def;
  }
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  const std::string clean_key = Trim(OneLine(key));
  const std::string clean_value = OneLine(value);
  const int found = FindKey(lines_, section, clean_key);
  if (found >= 0) {
    std::string k, v;
    KeyValue(lines_[found], k, v);
    lines_[found] = k + "=" + clean_value;
    return;
  }
  // A new key goes after the last non-blank line of the section.
  int section_line = -1, last = -1;
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string name;
    if (SectionName(lines_[i], name)) {
      if (section_line >= 0) break;
      if (EqualsNoCase(name, section)) section_line = last = static_cast<int>(i);
    } else if (section_line >= 0 && !Trim(lines_[i]).empty()) {
      last = static_cast<int>(i);
    }
  }
  const std::string line = clean_key + "=" + clean_value;
  if (section_line >= 0) {
    lines_.insert(lines_.begin() + last + 1, line);
    return;
  }
  if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.push_back("");
  lines_.push_back("[" + Trim(OneLine(section)) + "]");
  lines_.push_back(line);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, long long value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
  WriteString(section, key, FloatToStr(value));
}

std::string IniFile::Text() const {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void IniFile::UpdateFile() const { ReplaceFile(path_, Text()); }

}  // namespace sys
