// Helpers shared by the files that implement the timesheet handlers of TDM.
#pragma once
#include <string>
#include <vector>

#include "shared/config_rules.h"
#include "timesheet/periods.h"
#include "timesheet/timesheet_sql.h"

class TDM;
class TConfig;

// The period loader with the period kind chosen by the caller: the timesheet
// page and the save always work on weeks, whatever UseMonthlyTimesheets says,
// while TDM::LoadPeriodRows follows the setting.
bool LoadRowsOfPeriod(TDM& dm, std::vector<GridRow>& rows, const std::string& employee,
                      int billing_type, bool copy_mode, TDateTime period_start, bool monthly);

struct PostedGrid;
// The grid fields of the request being answered.
PostedGrid RequestGrid(TDM& dm);
// The link that shows a week (GET): the timesheet page of the employee,
// billing type and week.
std::string TimesheetLoadUrl(const std::string& employee, int billing_type, TDateTime week_start);
