// This file implements the dispatcher: who the user is, the user's level and
// division, and the route that answers the request.
#include "configpage/config_page.h"
#include "core/request_guard.h"
#include "core/tdm.h"
#include "datamgr/datamgr_handlers.h"
#include "reports/reports_handlers.h"
#include "timesheet/timesheet_handlers.h"
#include "util/util.h"
#include "store/literals.h"

namespace {

// kEditorPage: Page names a record editor of the data manager.
enum class Field { kNone, kAction, kPage, kSubmit, kEditorPage };

// What a route asks of the request before its work runs. Signing in is
// required unless the route is public; a route that changes data accepts
// only a POST from this site (WriteRefusal).
enum RouteFlags : unsigned {
  kSignInRequired = 0,
  kPublic = 1u << 0,
  kChangesData = 1u << 1,
  kTakesFile = 1u << 2,  // accepts a multipart (upload) body
};

struct Condition {
  Field field = Field::kNone;  // kNone: always true
  const char* value = "";
};

// A handler of the data module's own, or a free handler taking the
// request context.
template <void (TDM::*kMember)()>
void Member(TDM& dm) {
  (dm.*kMember)();
}
template <void (*kHandler)(RequestContext&)>
void Free(TDM& dm) {
  kHandler(dm.Rq);
}

struct Route {
  Condition test;
  Condition also;
  void (*work)(TDM&);  // nullptr: the route answers with an empty body
  unsigned flags;
};

// The first rule whose conditions hold answers the request. Action is
// compared in lower case, Page and Submit exactly. A new route names its
// conditions and, when it writes anything, kChangesData: the checks run in
// one place (TDM::RouteAllowed) before its work.
const Route kRoutes[] = {
    {{Field::kPage, ""}, {}, Member<&TDM::ShowLoginPage>, kPublic},
    {{Field::kAction, "tsheet"}, {}, Free<ShowTimesheet>, kSignInRequired},
    {{Field::kPage, "TSheet"}, {Field::kAction, "tslists"}, Free<SendTimesheetLists>,
     kSignInRequired},
    {{Field::kPage, "TSheet"}, {Field::kSubmit, "save"}, Free<SaveTimesheet>, kChangesData},
    {{Field::kPage, "TSheet"}, {Field::kSubmit, "submit"}, Free<SubmitTimesheet>, kChangesData},
    {{Field::kPage, "TSheet"}, {Field::kSubmit, "reject"}, Free<RejectTimesheet>, kChangesData},
    {{Field::kPage, "TSheet"}, {Field::kSubmit, "approve"}, Free<ApproveTimesheet>, kChangesData},
    {{Field::kPage, "TSheet"}, {Field::kSubmit, "load"}, Free<ShowTimesheet>, kSignInRequired},
    {{Field::kPage, "TSheet"}, {}, nullptr, kSignInRequired},  // any other Submit
    {{Field::kAction, "approvals"}, {}, Free<ShowApprovals>, kSignInRequired},
    {{Field::kPage, "Approvals"}, {Field::kSubmit, "approve"}, Free<ApproveFromInbox>, kChangesData},
    {{Field::kPage, "Approvals"}, {Field::kSubmit, "reject"}, Free<RejectFromInbox>, kChangesData},
    {{Field::kPage, "Approvals"}, {}, Free<ShowApprovals>, kSignInRequired},
    // Logging out is open to everyone and by a plain link: at worst another
    // site ends a login, which the person then renews.
    {{Field::kAction, "logout"}, {}, Member<&TDM::Logout>, kPublic},
    {{Field::kAction, "expenses"}, {}, Free<ShowExpenses>, kSignInRequired},
    {{Field::kAction, "reports"}, {}, Free<ShowReports>, kSignInRequired},
    // A run of an invoice report gives out a number and stamps rows, so
    // every run comes from our own form.
    {{Field::kPage, "Reports"}, {}, Free<RunReport>, kChangesData},
    {{Field::kAction, "export"}, {}, Free<SendExport>, kSignInRequired},
    // The configuration page; both routes are refused below level A.
    {{Field::kAction, "config"}, {}, Free<ShowConfiguration>, kSignInRequired},
    {{Field::kPage, "Config"}, {}, Free<SaveConfiguration>, kChangesData},
    {{Field::kAction, "datamgr"}, {}, Free<ShowDataManager>, kSignInRequired},
    {{Field::kPage, "tools"}, {}, Free<RunSqlTools>, kChangesData},
    // The record editors: an empty Action saves, "dbdelete" deletes, any
    // other Action only moves.
    {{Field::kEditorPage}, {Field::kAction, ""}, Free<SaveRecord>, kChangesData},
    {{Field::kEditorPage}, {Field::kAction, "dbdelete"}, Free<DeleteRecord>, kChangesData},
    {{Field::kEditorPage}, {}, Free<NavigateRecords>, kSignInRequired},
};

}  // namespace

void TDM::GeneralHttpEngine1ExecRequest() {
  // No route answers soundly without the database, the login page included
  // (it would follow the connection message as half a page): a failed
  // connection ends the request on the engine's error page, with its reason.
  if (!Connection->Connected()) Connection->backend();  // throws db::DbError
  // Pages show a person's data: never kept by the browser or a proxy, so
  // Back after logout asks the server again, which wants a sign-in.
  GeneralHttpEngine1.response().AddHeader("Cache-Control", "no-store");
  const std::string action = LowerCase(FormValue("Action", ""));
  const std::string page = FormValue("Page", "");
  const std::string submit = FormValue("Submit", "");
  auto holds = [&](const Condition& c) {
    switch (c.field) {
      case Field::kNone:
        return true;
      case Field::kAction:
        return action == c.value;
      case Field::kPage:
        return page == c.value;
      case Field::kSubmit:
        return submit == c.value;
      case Field::kEditorPage:
        return IsEditorPage(page);
    }
    return false;
  };

  if (page == "Login") {
    // A login writes a cookie (and, later, counters): our own form only.
    if (!RouteAllowed(kPublic | kChangesData)) return;
    if (!SignIn()) return;
  } else {
    IdentifyFromCookie();
    // Someone not signed in is "www" at level U, but the level is still
    // read, as for anyone: a database without the tables fails here, on
    // the engine's error page, before any page (the login page too) shows.
    if (!Rq.signed_in()) ReadAnonymousLevel();
  }
  if (Rq.signed_in()) {
    const std::string division = Rq.division();
    if (division != Config.DivisionID) {
      Config.DivisionID = division;
      Config.LoadOptions();
    }
  }

  for (const Route& route : kRoutes) {
    if (!holds(route.test) || !holds(route.also)) continue;
    if (!RouteAllowed(route.flags)) return;
    if (route.work) route.work(*this);
    return;
  }
  // A request that matches no rule: an empty body, once signed in.
  RouteAllowed(kSignInRequired);
}

bool TDM::RouteAllowed(unsigned flags) {
  if (!(flags & kPublic) && !Rq.signed_in()) {
    LoginNotice = "Please sign in.";
    ShowLoginPage();
    return false;
  }
  const web::Request& r = GeneralHttpEngine1.request();
  if (!(flags & kTakesFile) &&
      LowerCase(r.ServerVariable("CONTENT_TYPE")).rfind("multipart/form-data", 0) == 0) {
    ShowError("Nothing was changed: this page takes no file upload.<BR><BR>");
    return false;
  }
  if (flags & kChangesData) {
    WriteOrigin origin;
    origin.method = r.method();
    origin.origin = r.ServerVariable("HTTP_ORIGIN");
    origin.sec_fetch_site = r.ServerVariable("HTTP_SEC_FETCH_SITE");
    origin.host = r.ServerVariable("HTTP_HOST");
    if (origin.host.empty()) {
      origin.host = r.ServerVariable("SERVER_NAME");
      const std::string port = r.ServerVariable("SERVER_PORT");
      if (!origin.host.empty() && !port.empty()) origin.host += ":" + port;
    }
    const std::string refusal = WriteRefusal(origin);
    if (!refusal.empty()) {
      ShowError(refusal);
      return false;
    }
  }
  return true;
}
