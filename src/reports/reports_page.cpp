// This file implements the reports page portion of TDM (section 10): the
// tags of TSFiles/reports.html.
#include "core/tdm.h"
#include "platform/sys/files.h"
#include "platform/web/request.h"
#include "reports/report_files.h"
#include "shared/config_rules.h"
#include "shared/option_lists.h"
#include "util/util.h"

namespace {

// The one-line description a template may carry in its variable
// "Description"; empty when it has none.
std::string TemplateDescription(const std::string& path) {
  std::string text;
  try {
    text = sys::ReadFile(path);
  } catch (const std::exception&) {
    return "";
  }
  static const char kItem[] = "Name=\"Description\" Value=\"";
  const size_t at = text.find(kItem);
  if (at == std::string::npos) return "";
  const size_t from = at + sizeof kItem - 1;
  const size_t end = text.find('"', from);
  if (end == std::string::npos) return "";
  std::string value = text.substr(from, end - from);
  // The few entities templates use; the caller escapes again.
  const std::pair<const char*, const char*> kEntities[] = {
      {"&#60;", "<"}, {"&#62;", ">"}, {"&#34;", "\""}, {"&quot;", "\""}, {"&lt;", "<"},
      {"&gt;", ">"},  {"&#38;", "&"}, {"&amp;", "&"}};
  for (const auto& [entity, ch] : kEntities)
    for (size_t p; (p = value.find(entity)) != std::string::npos;)
      value.replace(p, std::string(entity).size(), ch);
  return value;
}

}  // namespace

void TDM::ffReportHttpEntry(const std::string& tag, bool& handled) {
  using web::HtmlEscape;
  const std::string name = UpperCase(tag);
  const TDateTime from = WeekStart(sys::Today());
  if (CommonTag(name)) return;

  if (name == "FROM_DATE") {
    Write(FormatIsoDate(from));
  } else if (name == "TO_DATE") {
    Write(FormatIsoDate(from + 6));
  } else if (name == "R_EMPLOYEE_SELECT_LIST") {
    if (!IsManagerLevel(Config.Level)) return;
    WriteLine("\t\t\t\t<TR>");
    WriteLine("\t\t\t\t\t<TD WIDTH=\"16%\">");
    WriteLine("\t\t\t\t\t\t<P ALIGN=\"RIGHT\">" + HtmlEscape(Config.EmployeeTerm) + ":");
    WriteLine("\t\t\t\t\t</TD>");
    WriteLine("\t\t\t\t\t<TD WIDTH=\"84%\">");
    WriteLine(EmployeeSelect(true, FormValue("EmployeeID", "")));
    WriteLine("\t\t\t\t\t</TD>");
    WriteLine("\t\t\t\t</TR>");
  } else if (name == "R_DIVISION_SELECT_LIST") {
    Write(BuildOptions(DivisionList(), FormValue("Division", "")));
  } else if (name == "REPORT_LIST") {
    const std::vector<std::string> names = GetFileNames(Config.ReportsPath, ".fr3");
    if (names.empty()) {
      ShowError("There are no reports to print.");
      return;
    }
    for (size_t i = 0; i < names.size(); ++i) {
      // Names starting with a lower-case r are run by name only (the first
      // one is offered all the same).
      if (i > 0 && names[i][0] == 'r') continue;
      const std::string n = HtmlEscape(names[i]);
      const std::string description =
          TemplateDescription(Config.ReportsPath + names[i] + ".fr3");
      Write("\t\t\t<INPUT TYPE=\"RADIO\" NAME=\"Report\" VALUE=\"" + n + "\"" +
            (i == 0 ? " CHECKED" : "") + ">" + n +
            (description.empty() ? "" : "<span class=\"rp-desc\">" + HtmlEscape(description) + "</span>") +
            "<BR>");
    }
  } else {
    handled = false;
  }
}
