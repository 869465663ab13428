// This file implements the dispatcher: who the user is, the user's level and
// division, and the route that answers the request.
#include "app/dispatcher.h"

#include "api/api.h"
#include "api/api_rules.h"
#include "app/page_frame.h"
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

// A handler of the sign-in's own, or a free handler taking the request
// context.
template <void (Login::*kMember)()>
void OfLogin(TDM& dm) {
  (dm.login.*kMember)();
}
template <void (*kHandler)(RequestContext&)>
void Free(TDM& dm) {
  kHandler(dm.Rq);
}

// kEditor: the record editors, which belong to the data manager except the
// expenses page and a person's own record (EditorSection).
constexpr Section kEditor = static_cast<Section>(-1);

struct Route {
  Condition test;
  Condition also;
  void (*work)(TDM&);  // nullptr: the route answers with an empty body
  unsigned flags;
  Section section;  // the menu item marked as current on its pages
};

// The first rule whose conditions hold answers the request. Action is
// compared in lower case, Page and Submit exactly. A new route names its
// conditions and, when it writes anything, kChangesData: the checks run in
// one place (RouteAllowed) before its work. `section` marks the page menu's
// current item on the route's pages.
const Route kRoutes[] = {
    {{Field::kPage, ""}, {}, OfLogin<&Login::ShowLoginPage>, kPublic, Section::kNone},
    {{Field::kAction, "home"}, {}, Free<ShowHome>, kSignInRequired, Section::kHome},
    {{Field::kAction, "tsheet"}, {}, Free<ShowTimesheet>, kSignInRequired, Section::kTimesheet},
    {{Field::kPage, "TSheet"}, {Field::kAction, "tslists"}, Free<SendTimesheetLists>,
     kSignInRequired, Section::kTimesheet},
    {{Field::kPage, "TSheet"}, {Field::kSubmit, "save"}, Free<SaveTimesheet>, kChangesData, Section::kTimesheet},
    {{Field::kPage, "TSheet"}, {Field::kSubmit, "submit"}, Free<SubmitTimesheet>, kChangesData, Section::kTimesheet},
    {{Field::kPage, "TSheet"}, {Field::kSubmit, "savesubmit"}, Free<SaveAndSubmitTimesheet>, kChangesData, Section::kTimesheet},
    {{Field::kPage, "TSheet"}, {Field::kSubmit, "reject"}, Free<RejectTimesheet>, kChangesData, Section::kTimesheet},
    {{Field::kPage, "TSheet"}, {Field::kSubmit, "approve"}, Free<ApproveTimesheet>, kChangesData, Section::kTimesheet},
    {{Field::kPage, "TSheet"}, {Field::kSubmit, "load"}, Free<ShowTimesheet>, kSignInRequired, Section::kTimesheet},
    {{Field::kPage, "TSheet"}, {}, nullptr, kSignInRequired, Section::kTimesheet},  // any other Submit
    {{Field::kAction, "approvals"}, {}, Free<ShowApprovals>, kSignInRequired, Section::kApprovals},
    {{Field::kPage, "Approvals"}, {Field::kSubmit, "approve"}, Free<ApproveFromInbox>, kChangesData, Section::kApprovals},
    {{Field::kPage, "Approvals"}, {Field::kSubmit, "reject"}, Free<RejectFromInbox>, kChangesData, Section::kApprovals},
    {{Field::kPage, "Approvals"}, {Field::kSubmit, "approveselected"}, Free<ApproveSelected>, kChangesData, Section::kApprovals},
    {{Field::kPage, "Approvals"}, {}, Free<ShowApprovals>, kSignInRequired, Section::kApprovals},
    // Logging out is open to everyone and by a plain link: at worst another
    // site ends a login, which the person then renews.
    {{Field::kAction, "logout"}, {}, OfLogin<&Login::Logout>, kPublic, Section::kNone},
    {{Field::kAction, "expenses"}, {}, Free<ShowExpenses>, kSignInRequired, Section::kExpenses},
    {{Field::kAction, "reports"}, {}, Free<ShowReports>, kSignInRequired, Section::kReports},
    // A run of an invoice report gives out a number and stamps rows, so
    // every run comes from our own form.
    {{Field::kPage, "Reports"}, {}, Free<RunReport>, kChangesData, Section::kReports},
    {{Field::kAction, "export"}, {}, Free<SendExport>, kSignInRequired, Section::kNone},
    // The configuration page; both routes are refused below level A.
    {{Field::kAction, "config"}, {}, Free<ShowConfiguration>, kSignInRequired, Section::kConfiguration},
    {{Field::kPage, "Config"}, {}, Free<SaveConfiguration>, kChangesData, Section::kConfiguration},
    {{Field::kAction, "datamgr"}, {}, Free<ShowDataManager>, kSignInRequired, Section::kDataManager},
    {{Field::kPage, "tools"}, {}, Free<RunSqlTools>, kChangesData, Section::kDataManager},
    // The record editors: an empty Action saves, "dbdelete" deletes, any
    // other Action only moves.
    {{Field::kEditorPage}, {Field::kAction, ""}, Free<SaveRecord>, kChangesData, kEditor},
    {{Field::kEditorPage}, {Field::kAction, "dbdelete"}, Free<DeleteRecord>, kChangesData, kEditor},
    {{Field::kEditorPage}, {}, Free<NavigateRecords>, kSignInRequired, kEditor},
    // Personal API tokens (reached from "My record").
    {{Field::kAction, "apitokens"}, {}, Free<ShowApiTokens>, kSignInRequired, Section::kMyRecord},
    {{Field::kPage, "ApiTokens"}, {}, Free<ChangeApiTokens>, kChangesData, Section::kMyRecord},
};

// The checks a route's flags ask for, made before its work: a signed-in
// employee (else the login page with "Please sign in."), and for a route
// that changes data a POST from this site (else ShowError with the reason).
// Returns whether the work may run.
bool RouteAllowed(TDM& dm, unsigned flags) {
  RequestContext& rq = dm.Rq;
  if (!(flags & kPublic) && !rq.signed_in()) {
    dm.login.set_notice("Please sign in.");
    dm.login.ShowLoginPage();
    return false;
  }
  const web::Request& r = rq.request();
  if (!(flags & kTakesFile) &&
      LowerCase(r.ServerVariable("CONTENT_TYPE")).rfind("multipart/form-data", 0) == 0) {
    rq.ShowError("Nothing was changed: this page takes no file upload.<BR><BR>");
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
      rq.ShowError(refusal);
      return false;
    }
  }
  return true;
}

// The record editors' menu item: the expenses page and a person's own
// record have items of their own.
Section EditorSection(const RequestContext& rq, const std::string& page) {
  if (page == "expenses") return Section::kExpenses;
  if (page == "dmemployees" &&
      (!rq.IsAdministrator() || rq.FormValue("EmployeeID", "") == rq.login_id()))
    return Section::kMyRecord;
  return Section::kDataManager;
}

}  // namespace

void Dispatch(TDM& dm) {
  RequestContext& rq = dm.Rq;
  TConfig& config = rq.config();
  rq.set_common_tags([&rq](const std::string& name) { return CommonTag(rq, name, Section::kNone); });
  // No route answers soundly without the database, the login page included
  // (it would follow the connection message as half a page): a failed
  // connection ends the request on the engine's error page, with its reason.
  if (!rq.connection().Connected()) rq.connection().backend();  // throws db::DbError
  // Pages show a person's data: never kept by the browser or a proxy, so
  // Back after logout asks the server again, which wants a sign-in.
  rq.response().AddHeader("Cache-Control", "no-store");
  // The JSON API signs in by token alone: the login cookie is never read.
  if (IsApiPath(rq.request().ServerVariable("PATH_INFO"))) {
    ServeApi(rq);
    return;
  }
  const std::string action = LowerCase(rq.FormValue("Action", ""));
  const std::string page = rq.FormValue("Page", "");
  const std::string submit = rq.FormValue("Submit", "");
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
    if (!RouteAllowed(dm, kPublic | kChangesData)) return;
    if (!dm.login.SignIn()) return;
  } else {
    dm.login.IdentifyFromCookie();
    // Someone not signed in is "www" at level U, but the level is still
    // read, as for anyone: a database without the tables fails here, on
    // the engine's error page, before any page (the login page too) shows.
    if (!rq.signed_in()) dm.login.ReadAnonymousLevel();
  }
  if (rq.signed_in()) {
    const std::string division = rq.division();
    if (division != config.DivisionID) {
      config.DivisionID = division;
      config.LoadOptions(dm.login.division_options());
    }
  }

  for (const Route& route : kRoutes) {
    if (!holds(route.test) || !holds(route.also)) continue;
    const Section here =
        route.section == kEditor ? EditorSection(rq, page) : route.section;
    rq.set_common_tags([&rq, here](const std::string& name) { return CommonTag(rq, name, here); });
    if (!RouteAllowed(dm, route.flags)) return;
    if (route.work) route.work(dm);
    return;
  }
  // A request that matches no rule: an empty body, once signed in.
  RouteAllowed(dm, kSignInRequired);
}
