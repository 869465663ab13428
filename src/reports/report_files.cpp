/*
 * Handles the files around a report run without a database. It reads a template's switches, lists
 * template files and rewrites exported text, and it names, checks and deletes a run's downloads.
 * ExportStem builds a stem from random hex and the reduced report name. ExportStemOf accepts only
 * that layout, and the owner, content-type and save-name helpers build on its result. The rest
 * turns timesheet rows into the tab-separated week grid and cells into CSV lines.
 */
#include "reports/report_files.h"

#include <dirent.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <stdexcept>

#include "platform/report/report.h"
#include "platform/sys/files.h"
#include "platform/sys/regional.h"
#include "util/util.h"

TemplateInfo ReadTemplateInfo(const report::Report& report) {
  auto value = [&](const char* name) {
    return report.HasVariable(name) ? report.Variable(name) : std::string();
  };
  TemplateInfo info;
  info.timesheet = value("Timesheet") == "true";
  info.invoice = value("Invoice") == "true";
  info.description = value("Description");
  info.status = value("Status");
  return info;
}

std::string FileNameNoExt(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name;
  const std::string ext = name.substr(dot);
  // The last extension is searched for again from the front, so "a.fr3.fr3" gives "a" but
  // "a.b.fr3" gives "a.b".
  return name.substr(0, name.find(ext));
}

std::vector<std::string> GetFileNames(const std::string& directory, const std::string& extension) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
      names.push_back(FileNameNoExt(name));
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsPlainReportName(const std::string& name) {
  // The three-character string is built with its length so the NUL is among the refused
  // characters; a plain literal would end before it.
  return !name.empty() && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
         name.find("..") == std::string::npos;
}

std::string UrlDirectory(const std::string& url) {
  const size_t slash = url.rfind('/');
  return slash == std::string::npos ? std::string() : url.substr(0, slash + 1);
}

bool ReplaceInFile(const std::string& path, const std::string& old_text,
                   const std::string& new_text) {
  // An empty old_text would match at the same place forever, so it is refused before the loop.
  if (old_text.empty() || !sys::FileExists(path)) return false;
  std::string text = sys::ReadFile(path);
  std::string out;
  size_t from = 0, at;
  bool changed = false;
  while ((at = text.find(old_text, from)) != std::string::npos) {
    out.append(text, from, at - from);
    out += new_text;
    from = at + old_text.size();
    changed = true;
  }
  if (!changed) return false;
  out.append(text, from, std::string::npos);
  sys::ReplaceFile(path, out, false);
  return true;
}

std::string ExportStem(const std::string& report_name) {
  unsigned char raw[9];
  // Nine random bytes from libsodium give the 18 hex digits ExportStemOf expects. Report "Hours by
  // Week" yields "rpt-" + token + "-HoursbyWeek", and a name with no kept character yields the
  // token alone.
  randombytes_buf(raw, sizeof raw);
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : raw) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  std::string plain;
  for (char c : report_name)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_')
      plain += c;
  return "rpt-" + token + (plain.empty() ? "" : "-" + plain);
}

std::string ExportsDirectory(const std::string& data_dir) {
  return sys::IncludeTrailingSlash(data_dir) + "Exports/";
}

namespace {

constexpr size_t kTokenDigits = 18;  // ExportStem's 9 random bytes in hex

// The stem of a download's name; empty when the name is no download.
std::string ExportStemOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  const std::string ext = name.substr(dot);
  if (ext != ".csv" && ext != ".pdf") return "";
  const std::string stem = name.substr(0, dot);
  // The accepted layout is "rpt-", 18 lowercase hex digits, then nothing or "-" and at least one
  // letter, digit, "-" or "_". So an accepted name holds exactly one dot and no slash or
  // backslash.
  if (stem.compare(0, 4, "rpt-") != 0 || stem.size() < 4 + kTokenDigits) return "";
  for (size_t i = 4; i < 4 + kTokenDigits; ++i)
    if (!((stem[i] >= '0' && stem[i] <= '9') || (stem[i] >= 'a' && stem[i] <= 'f'))) return "";
  if (stem.size() == 4 + kTokenDigits) return stem;
  if (stem[4 + kTokenDigits] != '-' || stem.size() == 5 + kTokenDigits) return "";
  for (size_t i = 5 + kTokenDigits; i < stem.size(); ++i) {
    const char c = stem[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          c == '-' || c == '_'))
      return "";
  }
  return stem;
}

}  // namespace

std::vector<std::string> DownloadColumnNames(const std::vector<std::string>& field_names,
                                             bool timesheet) {
  std::vector<std::string> names = field_names;
  if (!timesheet) return names;
  // Only nine-character names DayField0 to DayField6 are renamed; for example, DayField3 becomes
  // LongDayName(4).
  for (std::string& name : names)
    if (name.size() == 9 && name.compare(0, 8, "DayField") == 0 && name[8] >= '0' && name[8] <= '6')
      name = LongDayName(name[8] - '0' + 1);
  return names;
}

bool IsExportFileName(const std::string& name) { return !ExportStemOf(name).empty(); }

std::string ExportOwnerFileName(const std::string& name) { return ExportStemOf(name) + ".owner"; }

std::string ExportContentType(const std::string& name) {
  // Accepted names end in ".csv" or ".pdf", so the four-character comparison stays in range and
  // anything not PDF is CSV.
  return name.compare(name.size() - 4, 4, ".pdf") == 0 ? "application/pdf"
                                                       : "text/csv; charset=utf-8";
}

std::string ExportSaveName(const std::string& name) {
  const std::string stem = ExportStemOf(name);
  // Skipping 23 characters passes "rpt-", the token and the dash, so "rpt-<token>-Hours.csv" saves
  // as "Hours.csv".
  const std::string report =
      stem.size() > 5 + kTokenDigits ? stem.substr(5 + kTokenDigits) : "report";
  return report + name.substr(name.rfind('.'));
}

bool MayFetchExport(const std::string& owner, const std::string& login_id, bool administrator) {
  // An empty owner never matches, so an unread or missing owner file does not let an empty login
  // id through.
  return administrator || (!owner.empty() && owner == login_id);
}

void SweepOldExports(const std::string& directory, double max_age_seconds) {
  DIR* dir = opendir(directory.c_str());
  if (!dir) return;
  const std::time_t now = std::time(nullptr);
  const std::string base = sys::IncludeTrailingSlash(directory);
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // The owner file is the stem plus ".owner", so it also starts with "rpt-" and ages out with
    // its download; other files are kept.
    if (name.compare(0, 4, "rpt-") != 0) continue;
    struct stat st;
    const std::string path = base + name;
    // Only regular files modified more than max_age_seconds ago are deleted; an entry whose stat
    // fails is skipped.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        std::difftime(now, st.st_mtime) > max_age_seconds)
      unlink(path.c_str());
  }
  closedir(dir);
}

namespace {

std::string Amount(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  std::string text = buffer;
  // A tiny negative such as -0.001 prints as "-0.00" and is shown as zero.
  if (text == "-0.00") text = "0.00";
  const char separator = sys::GetRegional().decimal_separator;
  for (char& c : text)
    if (c == '.') c = separator;
  return text;
}

std::string CleanKey(std::string key) {
  for (char& c : key)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return key;
}

}  // namespace

std::string TimesheetGridText(const std::vector<std::string>& field_names,
                              const std::vector<TimesheetEntry>& entries) {
  const size_t n = field_names.size();
  if (n < 3)
    throw std::runtime_error(
        "A timesheet report's statement must give at least three fields: key, date and hours.");
  std::string text = CleanKey(field_names[0]);
  // Fields 1 and 2, the date and hours, get no column of their own because they are spread over
  // the seven day columns.
  for (size_t i = 3; i < n; ++i) text += "\t" + CleanKey(field_names[i]);
  for (int d = 0; d < 7; ++d) text += "\tDayField" + std::to_string(d);
  text += "\tTotal\r\n";

  struct Line {
    std::string key;
    double days[7] = {0, 0, 0, 0, 0, 0, 0};
    double total = 0;
  };
  std::vector<Line> lines;
  // The map finds a key's line, while the vector keeps lines in order of first appearance;
  // repeated keys add to the same line.
  std::map<std::string, size_t> index;
  for (const TimesheetEntry& e : entries) {
    const std::string key = CleanKey(e.key);
    auto found = index.find(key);
    if (found == index.end()) {
      found = index.emplace(key, lines.size()).first;
      lines.push_back(Line{key});
    }
    Line& line = lines[found->second];
    // DayOfWeek minus one picks the column, so a date whose day number is 1 lands in DayField0;
    // every amount also adds to Total.
    line.days[sys::DayOfWeek(e.date) - 1] += e.amount;
    line.total += e.amount;
  }
  for (const Line& line : lines) {
    text += line.key;
    // Columns from field 3 on are left empty, one tab each, so the day amounts line up under their
    // headers.
    for (size_t i = 3; i < n; ++i) text += "\t";
    for (double d : line.days) text += "\t" + Amount(d);
    text += "\t" + Amount(line.total) + "\r\n";
  }
  return text;
}

std::string CsvLine(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    std::string cell = cells[i];
    // For example, "=SUM(A1)" is written as "'=SUM(A1)"; the apostrophe is added before quoting is
    // decided.
    if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '@')) cell = "'" + cell;
    if (i) line += ',';
    // Quotes inside a quoted cell are doubled, so a"b,c is written as "a""b,c".
    if (cell.find_first_of(",\"\r\n") != std::string::npos) {
      line += '"';
      for (char c : cell) {
        if (c == '"') line += '"';
        line += c;
      }
      line += '"';
    } else {
      line += cell;
    }
  }
  return line + "\r\n";
}
