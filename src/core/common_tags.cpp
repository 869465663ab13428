// This file implements the tags every page shares and the login page.
#include "core/tdm.h"
#include "util/util.h"
#include "platform/web/request.h"
#include "shared/option_lists.h"

bool TDM::CommonTag(const std::string& name) {
  using web::HtmlEscape;
  if (name == "DATE") {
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
    bool overtime_only = StrToInt(FormValue("BillingType", "0")) == 3;
    Write(BuildOptions(ProjectList(overtime_only, TimesheetEmployee(Rq)), FormValue("Project", "")));
  } else if (name == "TASK_SELECT_LIST") {
    Write(BuildOptions(TaskList(TimesheetEmployee(Rq)), FormValue("Task", "")));
  } else {
    return false;
  }
  return true;
}

void TDM::ffLoginHttpEntry(const std::string& tag, bool& handled) {
  const std::string name = UpperCase(tag);
  if (CommonTag(name)) return;
  if (name == "LOGIN_NOTICE") {
    if (!LoginNotice.empty())
      Write("<p class=\"notice\" role=\"alert\">" + web::HtmlEscape(LoginNotice) + "</p>");
  } else {
    handled = false;
  }
}
