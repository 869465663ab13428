// The HTML of the timesheet grid: header row, one row per grid row, totals
// row. The surrounding <table> belongs to the page template.
#pragma once
#include <string>
#include <vector>

#include "timesheet/periods.h"

struct GridSettings {
  bool hide_client = false, hide_project = false, hide_task = false, hide_comments = false;
  int day_of_week = 1;  // 0 = Sunday ... 6 = Saturday: the first column's day
  std::string client_term = "Client", project_term = "Project", task_term = "Task";
  // In each row's select only its own item, with data-list naming the list
  // ("clients", "projects", "tasks") the page script fills it from; the
  // lists themselves come in a response of their own (lists_resource.h). The
  // page stays small whatever the lists hold.
  bool compact = false;
};

// The item lists (see lists.h) offered in every row; each row selects its
// own client, project and task in them.
struct GridLists {
  std::string clients, projects, tasks;
};

// Pure: rows + settings + lists (unused when compact) -> HTML. Field names use the row suffix
// "-<row number>"; every row shows the first seven day texts of its hours.
// Hours, comments, identifiers and terms are HTML-escaped. What a row holds
// is posted back unchanged: a key the lists lack is offered as an extra,
// selected option, and a hidden column's value rides in a hidden field.
std::string TimesheetGridHtml(const std::vector<GridRow>& rows, const GridSettings& settings,
                              const GridLists& lists);
// The same HTML appended to `html` (a page is written in place, not copied).
void AppendTimesheetGridHtml(std::string& html, const std::vector<GridRow>& rows,
                             const GridSettings& settings, const GridLists& lists);
