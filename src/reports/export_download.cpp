// This file implements the downloads of a report run: a report run's PDF and
// CSV are kept where the web server does not serve them and sent by the
// program only to the person who ran the report, or to an administrator.
#include "reports/reports_handlers.h"

#include "core/request_context.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/web/request.h"
#include "reports/report_files.h"

void SendExport(RequestContext& rq) {
  web::Response& response = rq.response();
  const std::string name = rq.FormValue("File", "");
  const std::string dir = ExportsDirectory(rq.config().DataDir);
  auto not_found = [&] {
    response.SetStatus(404, "Not Found");
    rq.ShowError("There is no download named \"" + web::HtmlEscape(name) +
              "\". Downloads are kept for a day after the report ran: run the report again.");
  };
  if (!IsExportFileName(name) || !sys::FileExists(dir + name)) {
    not_found();
    return;
  }
  const std::string owner_path = dir + ExportOwnerFileName(name);
  std::string owner;
  try {
    if (sys::FileExists(owner_path)) owner = sys::ReadFile(owner_path);
  } catch (const sys::FileError&) {
    // No owner to be read: administrators only.
  }
  if (!MayFetchExport(owner, rq.login_id(), rq.IsAdministrator())) {
    response.SetStatus(403, "Forbidden");
    rq.ShowError("This download belongs to a report another person ran.");
    return;
  }
  std::string data;
  try {
    data = sys::ReadFile(dir + name);
  } catch (const sys::FileError&) {
    not_found();  // swept a moment ago
    return;
  }
  response.SetContentType(ExportContentType(name));
  response.AddHeader("Content-Disposition",
                     "attachment; filename=\"" + ExportSaveName(name) + "\"");
  response.AddHeader("X-Content-Type-Options", "nosniff");
  // Sent as it stands, whatever bytes it holds.
  response.buffer() = std::move(data);
}
