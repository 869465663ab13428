// This file implements the downloads portion of TDM: a report run's PDF and
// CSV are kept where the web server does not serve them and sent by the
// program only to the person who ran the report, or to an administrator.
#include "core/tdm.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/web/request.h"
#include "reports/report_files.h"

void TDM::SendExport() {
  web::Response& response = GeneralHttpEngine1.response();
  const std::string name = FormValue("File", "");
  const std::string dir = ExportsDirectory(Config.DataDir);
  auto not_found = [&] {
    response.SetStatus(404, "Not Found");
    ShowError("There is no download named \"" + web::HtmlEscape(name) +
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
  if (!MayFetchExport(owner, Rq.login_id(), IsAdministrator())) {
    response.SetStatus(403, "Forbidden");
    ShowError("This download belongs to a report another person ran.");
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
