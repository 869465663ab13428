// This file implements the page output of the request context.
#include "core/request_context.h"

const char RequestContext::kWayBack[] =
    "<P><A HREF=\"javascript:history.back(-1)\">Back</A> <A "
    "HREF=\"HoralogWeb.exe?Page=Menu&Action=tsheet\">Main</A>";

void RequestContext::ShowError(const std::string& message) {
  WriteLine(message);
  WriteLine(kWayBack);
}

bool RequestContext::AdministratorOnly(const std::string& refusal) {
  if (IsAdministrator()) return true;
  ShowError(refusal);
  return false;
}
