// Files of a report run: template names, the exported page and its
// pictures, the timesheet grid file and the CSV download. No database.
#pragma once
#include <string>
#include <vector>

#include "platform/sys/datetime.h"

namespace report {
class Report;
}

// What a loaded template says about itself: its mode switches (a variable
// that exists and holds exactly "true"), its one-line Description and the
// timesheet status its runs default to (variable Status, empty for any).
struct TemplateInfo {
  bool timesheet = false;
  bool invoice = false;
  std::string description;
  std::string status;
};
TemplateInfo ReadTemplateInfo(const report::Report& report);

// The last component of a path cut before its first extension ("my.fr3.fr3" -> "my").
std::string FileNameNoExt(const std::string& path);
// The plain names of the entries of `directory` ending in `extension`
// (".fr3"), sorted by name; empty when none or no directory.
std::vector<std::string> GetFileNames(const std::string& directory, const std::string& extension);
// A report name names a file in the reports directory and nothing else: not
// empty, no path separator, no "..", no NUL.
bool IsPlainReportName(const std::string& name);
// The text up to and including its last "/"; empty without one.
std::string UrlDirectory(const std::string& url);
// Replaces every occurrence of old_text in the file; true when the file
// existed and its text changed (then it is saved).
bool ReplaceInFile(const std::string& path, const std::string& old_text,
                   const std::string& new_text);
// The stem of one run's files: "rpt-" + a token unique to the request + "-"
// + the report name reduced to letters, digits, "-" and "_". The page's
// pictures go to Temp/ (served by the web server, which the page needs);
// the downloads (PDF, CSV) and the file naming who ran the report go to
// ExportsDirectory(), which the web server never serves.
std::string ExportStem(const std::string& report_name);
// Where a run's downloads are kept: "Exports/" in the installation's data
// folder (given with its trailing slash).
std::string ExportsDirectory(const std::string& data_dir);
// A download is asked for by its plain file name: a stem as ExportStem makes
// it, then ".csv" or ".pdf". Anything else (a path, "..", a slash or
// backslash however it was encoded, another extension) names no download.
bool IsExportFileName(const std::string& name);
// The side file of a download that holds the login id of the person who ran
// the report: the stem + ".owner". REQUIRES: IsExportFileName(name).
std::string ExportOwnerFileName(const std::string& name);
// Content type of a download. REQUIRES: IsExportFileName(name).
std::string ExportContentType(const std::string& name);
// The name a browser saves a download as: the report part of the stem and
// the extension ("Hours.csv"), "report.csv" when the stem has none.
// REQUIRES: IsExportFileName(name).
std::string ExportSaveName(const std::string& name);
// Who may fetch a download: the person who ran the report, or an
// administrator; a download without a recorded owner, administrators only.
bool MayFetchExport(const std::string& owner, const std::string& login_id, bool administrator);
// Deletes a run's files ("rpt-*") in the directory older than max_age_seconds.
void SweepOldExports(const std::string& directory, double max_age_seconds);

// One timesheet row as the grid file reads it.
struct TimesheetEntry {
  std::string key;
  sys::TDateTime date = 0;
  double amount = 0;
};
// The week grid as tab-separated text: header (field 0, fields 3.., DayField0
// (Sunday) .. DayField6, Total), then one line per key in order of first
// appearance, amounts with two decimals and the regional separator, CR LF
// line ends. Keys are compared exactly; a tab or line break in a key becomes
// a blank. Throws std::runtime_error for fewer than three fields.
std::string TimesheetGridText(const std::vector<std::string>& field_names,
                              const std::vector<TimesheetEntry>& entries);
// The column names of a report's CSV download: its main dataset's field
// names, where a timesheet report's grid columns DayField0 to DayField6
// are named by their day (Sunday to Saturday). The grid file itself keeps
// its DayField names, which the templates print from.
std::vector<std::string> DownloadColumnNames(const std::vector<std::string>& field_names,
                                             bool timesheet);
// One CSV line (comma separated, CR LF), cells quoted when they hold a
// comma, quote or line break; a cell starting with "=", "+" or "@" is led
// by an apostrophe so spreadsheets do not run it.
std::string CsvLine(const std::vector<std::string>& cells);
