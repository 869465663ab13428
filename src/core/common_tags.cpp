// This file implements the tags every page shares, the page menu and the
// login page.
#include "core/tdm.h"
#include "datamgr/datamgr_handlers.h"
#include "platform/web/request.h"
#include "shared/config_rules.h"
#include "shared/option_lists.h"
#include "util/util.h"

// Returns true when the upper-cased tag name is one of the shared tags and its text has been
// written; false leaves the tag to the caller's own handler. Form values and settings text are
// HTML-escaped, but APP_MENU and the select lists are written as built.
bool TDM::CommonTag(const std::string& name) {
  using web::HtmlEscape;
  if (name == "DATE") {
    // The posted Dte field wins over today's date, so a page shows again the date the user picked.
    Write(HtmlEscape(FormValue("Dte", FormatIsoDate(sys::Today()))));
  } else if (name == "TITLE") {
    // Consumed without output.
  } else if (name == "SCRIPT_NAME") {
    Write(HtmlEscape(GeneralHttpEngine1.request().ServerVariable("SCRIPT_NAME")));
  } else if (name == "PAGE_NAME") {
    Write(HtmlEscape(FormValue("Page", "")));
  } else if (name == "STATUS_MESSAGE") {
    Write(std::string("Horalog ") + "Enterprise " + "Build: " + "3.022");
  } else if (name == "LOGINID") {
    Write(HtmlEscape(Rq.login_id()));
  } else if (name == "EMPLOYEEID") {
    // With no EmployeeID posted, this falls back to the signed-in login id.
    Write(HtmlEscape(FormValue("EmployeeID", Rq.login_id())));
  } else if (name == "EMPLOYEE_TERM") {
    Write(HtmlEscape(Config.EmployeeTerm));
  } else if (name == "CLIENT_TERM") {
    Write(HtmlEscape(Config.ClientTerm));
  } else if (name == "PROJECT_TERM") {
    Write(HtmlEscape(Config.ProjectTerm));
  } else if (name == "TASK_TERM") {
    Write(HtmlEscape(Config.TaskTerm));
  } else if (name == "APP_MENU") {
    Write(AppMenu());
  } else if (name == "EMPLOYEE_SELECT_LIST") {
    Write(BuildOptions(EmployeeList(""), FormValue("EmployeeID", "")));
  } else if (name == "CLIENT_SELECT_LIST") {
    Write(BuildOptions(ClientList(), FormValue("Client", "")));
  } else if (name == "PROJECT_SELECT_LIST") {
    // Only a BillingType that reads as exactly 3 passes true as ProjectList's first argument; the
    // default 0 and every other value pass false.
    bool overtime_only = StrToInt(FormValue("BillingType", "0")) == 3;
    // The project and task lists are built for the employee that TimesheetEmployee picks from the
    // request, and the posted value marks the selected option.
    Write(BuildOptions(ProjectList(overtime_only, TimesheetEmployee(Rq)), FormValue("Project", "")));
  } else if (name == "TASK_SELECT_LIST") {
    Write(BuildOptions(TaskList(TimesheetEmployee(Rq)), FormValue("Task", "")));
  } else {
    return false;
  }
  return true;
}

// Shared tags are tried first, then LOGIN_NOTICE. handled is set to false only for a tag that
// neither knows; otherwise it keeps the value the caller passed.
void TDM::ffLoginHttpEntry(const std::string& tag, bool& handled) {
  const std::string name = UpperCase(tag);
  if (CommonTag(name)) return;
  if (name == "LOGIN_NOTICE") {
    // An empty notice writes nothing, so the alert shows only after a step such as RouteAllowed
    // has set LoginNotice.
    if (!LoginNotice.empty())
      Write("<p class=\"notice\" role=\"alert\">" + web::HtmlEscape(LoginNotice) + "</p>");
  } else {
    handled = false;
  }
}

// Builds one link per line, skipping those the user's level does not allow, and gives class
// "current" to the link matching the request's Action or Page.
std::string TDM::AppMenu() {
  using web::HtmlEscape;
  const std::string action = LowerCase(FormValue("Action", ""));
  const std::string page = FormValue("Page", "");
  const bool admin = Rq.IsAdministrator();
  std::string here;
  // The first test that holds wins, so order matters: Action=home with Page=Reports marks Home.
  // When no test holds, here stays empty and no link is marked.
  if (action == "home")
    here = "home";
  else if (action == "tsheet" || page == "TSheet")
    here = "tsheet";
  else if (action == "expenses" || page == "expenses")
    here = "expenses";
  else if (page == "dmemployees" && (!admin || FormValue("EmployeeID", "") == Rq.login_id()))
    here = "me";
  else if (action == "reports" || page == "Reports")
    here = "reports";
  else if (action == "config" || page == "Config")
    here = "config";
  else if (action == "datamgr" || page == "tools" || IsEditorPage(page))
    here = "datamgr";
  else if (action == "approvals" || page == "Approvals")
    here = "approvals";
  // The login id is URL-encoded for the query string, then HTML-escaped because it sits inside an
  // attribute; the &amp; separators are already escaped.
  const std::string my_record =
      "HoralogWeb.exe?Page=dmemployees&amp;Action=dbrefresh&amp;EmployeeID=" +
      HtmlEscape(web::UrlEncode(Rq.login_id()));
  // Each link's shown flag is worked out once here. Approvals needs a manager level, and Data
  // manager and Configuration need an administrator. The other five always show.
  const struct {
    const char* id;
    std::string href;
    const char* label;
    bool shown;
  } links[] = {
      {"home", "HoralogWeb.exe?Page=Menu&amp;Action=home", "Home", true},
      {"tsheet", "HoralogWeb.exe?Page=Menu&amp;Action=tsheet", "Timesheet", true},
      {"expenses", "HoralogWeb.exe?Page=expenses&amp;Action=expenses", "Expenses", true},
      {"me", my_record, "My record", true},
      {"reports", "HoralogWeb.exe?Page=Menu&amp;Action=reports", "Reports", true},
      {"approvals", "HoralogWeb.exe?Page=Menu&amp;Action=approvals", "Approvals",
       IsManagerLevel(Rq.level())},
      {"datamgr", "HoralogWeb.exe?Page=Menu&amp;Action=datamgr", "Data manager", admin},
      {"config", "HoralogWeb.exe?Page=Menu&amp;Action=config", "Configuration", admin},
  };
  std::string html;
  for (const auto& l : links) {
    if (!l.shown) continue;
    html += "<a href=\"" + l.href + "\"" + (here == l.id ? " class=\"current\"" : "") + ">" +
            l.label + "</a>\r\n";
  }
  return html;
}
