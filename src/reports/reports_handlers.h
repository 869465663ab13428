// The reports' route handlers: the reports page, a report run (with its
// invoicing) and the downloads of a run. Each takes the request context;
// the queries of a run are its own.
#pragma once
#include <string>

class RequestContext;
struct ReportChoices;  // reports/report_filter.h

// The reports page (TSFiles/reports.html): the period, the filter lists and
// the templates the user may run.
void ShowReports(RequestContext& rq);
// Runs the template named by Report over the posted period and filter and
// sends the exported page, with links to its PDF and CSV downloads.
void RunReport(RequestContext& rq);
// Sends the download named by File (a run's PDF or CSV) to the person who
// ran the report or an administrator; 404 for a name that is no download
// or no longer kept, 403 for someone else's.
void SendExport(RequestContext& rq);

// The filter fields of the request; the employee of a user below manager
// level is always the signed-in one.
ReportChoices ReportRequestChoices(const RequestContext& rq);
// Gives out the next invoice number, records it and stamps the rows of the
// choices' period and filter not yet invoiced, in one transaction; returns
// the number. Refuses (std::runtime_error, nothing changed) a level that
// may not invoice. Throws db::DbError.
std::string CreateInvoice(RequestContext& rq, const ReportChoices& choices);
