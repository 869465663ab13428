// This file implements the tags every page shares and the page menu.
#include "app/page_frame.h"

#include "platform/sys/text.h"
#include "platform/web/request.h"
#include "shared/config_rules.h"
#include "shared/option_lists.h"
#include "core/select_lists.h"
#include "util/util.h"

namespace {

// Who sees a menu item.
enum class Who { kEveryone, kManagers, kAdministrators };

// One link of the page menu; AppMenu writes the items in kMenu's order and marks the one whose
// section matches the route's section.
struct MenuItem {
  Section section;
  // Already written with &amp;, so AppMenu puts it into href as it stands; the "My record" query
  // ends in "EmployeeID=", which AppMenu completes with the login id.
  const char* query;  // after "HoralogWeb.exe?", escaped for an attribute
  const char* label;
  Who who;
};

// The page menu, in the order shown. "My record" names the person's own
// record and is completed per request.
const MenuItem kMenu[] = {
    {Section::kHome, "Page=Menu&amp;Action=home", "Home", Who::kEveryone},
    {Section::kTimesheet, "Page=Menu&amp;Action=tsheet", "Timesheet", Who::kEveryone},
    {Section::kExpenses, "Page=expenses&amp;Action=expenses", "Expenses", Who::kEveryone},
    {Section::kMyRecord, "Page=dmemployees&amp;Action=dbrefresh&amp;EmployeeID=", "My record",
     Who::kEveryone},
    {Section::kReports, "Page=Menu&amp;Action=reports", "Reports", Who::kEveryone},
    {Section::kApprovals, "Page=Menu&amp;Action=approvals", "Approvals", Who::kManagers},
    {Section::kDataManager, "Page=Menu&amp;Action=datamgr", "Data manager", Who::kAdministrators},
    {Section::kConfiguration, "Page=Menu&amp;Action=config", "Configuration", Who::kAdministrators},
};

// Whether the signed-in person's level shows an item: managers are judged by IsManagerLevel on the
// level, administrators by IsAdministrator.
bool Sees(const RequestContext& rq, Who who) {
  switch (who) {
    case Who::kEveryone:
      return true;
    case Who::kManagers:
      return IsManagerLevel(rq.level());
    case Who::kAdministrators:
      return rq.IsAdministrator();
  }
  // Reached only for a Who value outside the three cases, which then stays hidden.
  return false;
}

}  // namespace

std::string AppMenu(const RequestContext& rq, Section here) {
  std::string html;
  for (const MenuItem& item : kMenu) {
    if (!Sees(rq, item.who)) continue;
    std::string href = std::string("HoralogWeb.exe?") + item.query;
    // The login id is URL-encoded for the query, then HTML-escaped because it ends up inside a
    // double-quoted attribute.
    if (item.section == Section::kMyRecord) href += sys::HtmlEscape(web::UrlEncode(rq.login_id()));
    // With here = Section::kNone no link is marked, since kMenu holds no item of that section.
    html += "<a href=\"" + href + "\"" + (here == item.section ? " class=\"current\"" : "") + ">" +
            item.label + "</a>\r\n";
  }
  return html;
}

// Each form or configuration value is HTML-escaped before it is written; the menu and the select
// lists come already built as HTML.
bool CommonTag(RequestContext& rq, const std::string& name, Section here) {
  using sys::HtmlEscape;
  const TConfig& config = rq.config();
  if (name == "DATE") {
    // The posted Dte is shown as given; without one, today's date in ISO form.
    rq.Write(HtmlEscape(rq.FormValue("Dte", FormatIsoDate(sys::Today()))));
  } else if (name == "TITLE") {
    // Consumed without output.
  } else if (name == "SCRIPT_NAME") {
    rq.Write(HtmlEscape(rq.request().ServerVariable("SCRIPT_NAME")));
  } else if (name == "PAGE_NAME") {
    rq.Write(HtmlEscape(rq.FormValue("Page", "")));
  } else if (name == "STATUS_MESSAGE") {
    rq.Write(std::string("Horalog ") + "Enterprise " + "Build: " + "3.022");
  } else if (name == "LOGINID") {
    rq.Write(HtmlEscape(rq.login_id()));
  } else if (name == "EMPLOYEEID") {
    // Without a posted EmployeeID, the signed-in person's own id.
    rq.Write(HtmlEscape(rq.FormValue("EmployeeID", rq.login_id())));
  } else if (name == "EMPLOYEE_TERM") {
    rq.Write(HtmlEscape(config.EmployeeTerm));
  } else if (name == "CLIENT_TERM") {
    rq.Write(HtmlEscape(config.ClientTerm));
  } else if (name == "PROJECT_TERM") {
    rq.Write(HtmlEscape(config.ProjectTerm));
  } else if (name == "TASK_TERM") {
    rq.Write(HtmlEscape(config.TaskTerm));
  } else if (name == "APP_MENU") {
    rq.Write(AppMenu(rq, here));
  } else if (name == "EMPLOYEE_SELECT_LIST") {
    rq.Write(BuildOptions(EmployeeList(rq, ""), rq.FormValue("EmployeeID", "")));
  } else if (name == "CLIENT_SELECT_LIST") {
    rq.Write(BuildOptions(ClientList(rq), rq.FormValue("Client", "")));
  } else if (name == "PROJECT_SELECT_LIST") {
    // Only a BillingType of 3 asks for the overtime project list; a missing field defaults to "0",
    // which does not.
    bool overtime_only = StrToInt(rq.FormValue("BillingType", "0")) == 3;
    rq.Write(BuildOptions(ProjectList(rq, overtime_only, TimesheetEmployee(rq)),
                          rq.FormValue("Project", "")));
  } else if (name == "TASK_SELECT_LIST") {
    rq.Write(BuildOptions(TaskList(rq, TimesheetEmployee(rq)), rq.FormValue("Task", "")));
  } else {
    // Nothing is written for an unknown tag; false leaves it to the caller.
    return false;
  }
  return true;
}
