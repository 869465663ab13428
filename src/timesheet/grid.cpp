// This file implements the pure grid HTML of grid.h and the grid of the
// week page.
#include "timesheet/grid.h"

#include "timesheet/save.h"
#include "core/request_context.h"
#include "core/select_lists.h"
#include "platform/sys/text.h"
#include "platform/web/page_text.h"
#include "platform/web/request.h"
#include "shared/option_lists.h"
#include "timesheet/timesheet_internal.h"
#include "util/util.h"

namespace {

using sys::kCrLf;

std::string Cell(const char* width, const std::string& content) {
  return std::string("    <TD width=\"") + width + "\">" + content + "</TD>";
}

// A stored key stays selected even when the list no longer offers it, so a
// week saved again keeps it.
void AppendSelectCell(std::string& html, const std::string& name, const OptionList& options,
                      const std::string& selected) {
  html += "    <TD width=\"9%\"><SELECT name=\"";
  html += name;
  html += "\">";
  options.AppendKeeping(html, selected);
  html += "</SELECT></TD>";
  html += kCrLf;
}

void AppendHiddenField(std::string& html, const std::string& name, const std::string& value) {
  html += "<INPUT type=\"hidden\" name=\"";
  html += name;
  html += "\" value=\"";
  html += web::HtmlEscape(value);
  html += "\">";
}

// The select of a compact row: only the stored item, selected (also when the
// list no longer offers it, as a full list keeps it); the page script adds
// the list's items.
void AppendCompactSelectCell(std::string& html, const std::string& name, const char* list,
                             const std::string& selected) {
  html += "    <TD width=\"9%\"><SELECT name=\"";
  html += name;
  html += "\" data-list=\"";
  html += list;
  html += "\"><OPTION SELECTED>";
  html += web::HtmlEscape(selected);
  html += "</OPTION></SELECT></TD>";
  html += kCrLf;
}

}  // namespace

std::string TimesheetGridHtml(const std::vector<GridRow>& rows, const GridSettings& settings,
                              const GridLists& lists) {
  std::string html;
  AppendTimesheetGridHtml(html, rows, settings, lists);
  return html;
}

void AppendTimesheetGridHtml(std::string& html, const std::vector<GridRow>& rows,
                             const GridSettings& s, const GridLists& lists) {
  using web::HtmlEscape;
  html += "  <TR>";
  html += kCrLf;
  if (!s.hide_client) html += Cell("9%", HtmlEscape(s.client_term)) + kCrLf;
  if (!s.hide_project) html += Cell("9%", HtmlEscape(s.project_term)) + kCrLf;
  if (!s.hide_task) html += Cell("9%", HtmlEscape(s.task_term)) + kCrLf;
  for (int n = 1; n <= 7; ++n)
    html += Cell("4%", DayName((s.day_of_week + n - 1) % 7 + 1, 2)) + kCrLf;
  if (!s.hide_comments) html += Cell("45%", "Comment");
  html += std::string("</TR>") + kCrLf;

  const std::string none;
  const OptionList clients(s.compact ? none : lists.clients),
      projects(s.compact ? none : lists.projects), tasks(s.compact ? none : lists.tasks);
  // Room for the rows and for the rest of the page that follows the grid.
  html.reserve(html.size() + 16384 +
               rows.size() * (clients.size() + projects.size() + tasks.size() + 900));
  for (size_t r = 0; r < rows.size(); ++r) {
    const GridRow& row = rows[r];
    const std::string x = "-" + std::to_string(r);
    html += "  <TR>";
    html += kCrLf;
    if (s.compact) {
      if (!s.hide_client)
        AppendCompactSelectCell(html, "Client" + x, "clients", row.ClientID);
      if (!s.hide_project)
        AppendCompactSelectCell(html, "Project" + x, "projects", row.ProjectID);
      if (!s.hide_task) AppendCompactSelectCell(html, "Task" + x, "tasks", row.TaskID);
    } else {
      if (!s.hide_client) AppendSelectCell(html, "Client" + x, clients, row.ClientID);
      if (!s.hide_project) AppendSelectCell(html, "Project" + x, projects, row.ProjectID);
      if (!s.hide_task) AppendSelectCell(html, "Task" + x, tasks, row.TaskID);
    }
    // A hidden column still carries the row's stored value, so saving the
    // week does not blank it.
    std::string carried;
    if (s.hide_client) AppendHiddenField(carried, "Client" + x, row.ClientID);
    if (s.hide_project) AppendHiddenField(carried, "Project" + x, row.ProjectID);
    if (s.hide_task) AppendHiddenField(carried, "Task" + x, row.TaskID);
    if (s.hide_comments) AppendHiddenField(carried, "Comments" + x, row.Comments);
    // Written straight into the page: a week has many rows of seven cells.
    for (int n = 1; n <= 7; ++n) {
      html += "    <TD width=\"4%\">";
      if (n == 1) html += carried;
      html += "<INPUT size=2 name=\"D-";
      html += static_cast<char>('0' + n);
      html += x;
      html += "\" value=\"";
      if (n <= static_cast<int>(row.hours.size())) sys::AppendHtmlEscaped(row.hours[n - 1], html);
      html += "\"></TD>";
      html += kCrLf;
    }
    if (!s.hide_comments) {
      html += "    <TD width=\"45%\"><INPUT size=40 name=\"Comments";
      html += x;
      html += "\" value=\"";
      sys::AppendHtmlEscaped(row.Comments, html);
      html += "\"></TD>";
    }
    html += "</TR>";
    html += kCrLf;
  }

  html += std::string("  <TR>") + kCrLf;
  const int key_columns = !s.hide_client + !s.hide_project + !s.hide_task;
  for (int i = 0; i < key_columns; ++i) html += Cell("9%", "&nbsp;") + kCrLf;
  for (int n = 1; n <= 7; ++n)
    html +=
        Cell("4%", "<INPUT size=\"2\" name=\"D-" + std::to_string(n) + "-t\" readonly>") + kCrLf;
  if (!s.hide_comments) html += Cell("45%", "&nbsp;");
  html += "</TR>";
  html += kCrLf;
}

// --- Over the request context ---

void BuildTimesheetGrid(RequestContext& rq, const WeekPageState& page, const StoredWeek& week,
                        TDateTime week_start, std::string& out, bool compact) {
  const TConfig& config = rq.config();
  GridSettings s;
  s.compact = compact;
  s.hide_client = config.HideClientColumn;
  s.hide_project = config.HideProjectColumn;
  s.hide_task = config.HideTaskColumn;
  s.hide_comments = config.HideCommentsColumn;
  s.day_of_week = config.DayOfWeek % 7;
  s.client_term = config.ClientTerm;
  s.project_term = config.ProjectTerm;
  s.task_term = config.TaskTerm;

  const std::string employee = TimesheetEmployee(rq);
  const int billing_type = StrToInt(rq.FormValue("BillingType", "0"));
  std::vector<GridRow> rows;
  if (page.show_posted_grid) {
    // A save that changed nothing: what was typed stays on screen.
    rows = PostedGridRows(RequestGrid(rq), config.TimesheetRows);
  } else {
    // The page always shows a week, also with monthly timesheets.
    LoadRowsOfWeek(rq, rows, week, employee, billing_type, week_start);
  }

  // The lists are the same for every row (only the selection differs), so
  // each is read once per page; the compact grid's come from the lists
  // response instead.
  GridLists lists;
  if (!compact) {
    lists.clients = ClientList(rq);
    lists.projects = ProjectList(rq, billing_type == 3, employee);
    lists.tasks = TaskList(rq, employee);
  }
  AppendTimesheetGridHtml(out, rows, s, lists);
}
