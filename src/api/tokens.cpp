// This file implements personal API tokens: checking the token of an API
// request (with the login throttle for bad ones), and the token page where
// people create and revoke theirs.
#include <string>
#include <vector>

#include "api/api.h"
#include "api/api_internal.h"
#include "core/login_cookie.h"
#include "core/login_throttle.h"
#include "core/request_context.h"
#include "core/request_guard.h"
#include "platform/db/connection.h"
#include "platform/sys/datetime.h"
#include "platform/web/request.h"
#include "store/dialect.h"
#include "store/literals.h"
#include "util/util.h"

namespace {

// The login id bad tokens are counted under, per address, by the login
// throttle. It begins with a blank, which no typed login id keeps (the
// login form's values are trimmed), so no person's sign-in shares it.
const char kBadTokenId[] = " bearer token";
// Addresses are cut to this length both when failures are stored and when they are looked up, so
// both sides compare the same text.
constexpr size_t kStoredAddressLength = 64;
// Counted with std::string::size, so the limit is in bytes.
constexpr size_t kNameLength = 100;
// Last used is written at most once a minute per token.
constexpr long long kLastUsedStep = 60;

long long Now() { return EpochSeconds(sys::Now()); }

std::string LevelColumn(const RequestContext& rq) {
  // "E." is the Employees alias in AuthenticateToken's join. The dialect gives its own form of the
  // column name.
  return "E." + SqlDialect{rq.config().Protocol}.Name("Level");
}

void Exec(RequestContext& rq, const std::string& sql) { db::Exec(rq.connection(), sql); }

// A database without the token table: say what creates it.
[[noreturn]] void NoTokenTable(RequestContext& rq) {
  try {
    db::Query probe(rq.connection());
    // WHERE 1=0 returns no rows, so this only checks whether the table can be read at all.
    probe.SQL = "SELECT COUNT(*) FROM ApiTokens WHERE 1=0";
    probe.Open();
  } catch (const db::DbError&) {
    // The probe failed too, so the table is missing and the answer says how to create it.
    throw ApiError(503,
                   "The database has no table ApiTokens, which the API needs. Create it with: "
                   "horalog-setup --ini TSData/QXHoralog.ini upgrade");
  }
  // The probe succeeded, so the table exists. This rethrows the DbError being handled in the
  // caller's catch block, which is why this must only be called from inside one.
  throw;
}

std::string Address(RequestContext& rq) {
  const web::Request& r = rq.request();
  // The client address is taken from REMOTE_ADDR or X-Forwarded-For according to the configured
  // trusted proxies, then cut to the stored length.
  return ClientAddress(r.ServerVariable("REMOTE_ADDR"), r.ServerVariable("HTTP_X_FORWARDED_FOR"),
                       rq.config().TrustedProxies)
      .substr(0, kStoredAddressLength);
}

}  // namespace

// The same key must be used when a token is created and when it is checked, because only the hash
// is stored and compared.
std::string ApiKey(RequestContext& rq) {
  return InstallationKey(rq.config().CookieKey, rq.config().DataDir);
}

// A zero or negative time gives an empty string. LastUsedAt is stored as 0 at creation, so an
// unused token shows as empty here and "never" on the page.
std::string ApiTime(long long seconds) {
  return seconds > 0 ? FormatIsoDateTime(FromEpochSeconds(seconds)) : std::string();
}

void AuthenticateToken(RequestContext& rq) {
  const std::string token = BearerToken(rq.request().ServerVariable("HTTP_AUTHORIZATION"));
  if (token.empty()) {
    // A browser's cookie never signs an API request: another site could
    // make the browser send it.
    if (rq.request().HasCookie(kLoginCookieName))
      throw ApiError(401,
                     "The API does not accept the login cookie. Send a personal token as "
                     "\"Authorization: Bearer <token>\" (create one under My record, API tokens).");
    // With neither a token nor the login cookie, the refusal only asks for a token.
    throw ApiError(401,
                   "A personal token is required: \"Authorization: Bearer <token>\" (create one "
                   "under My record, API tokens).");
  }
  const std::string address = Address(rq);
  const long long now = Now();
  const LoginLimits limits;
  std::vector<LoginFailure> failures;
  db::Query q(rq.connection());
  // Only failures newer than twice the throttle window are read for this address. The same list is
  // used for the lock check and, later, to decide whether to clear old failures.
  q.SQL = "SELECT LoginID,FailedAt FROM LoginFailures WHERE Address=" + SqlQuote(address) +
          " AND FailedAt>" + std::to_string(now - 2 * limits.window);
  q.Open();
  for (; !q.Eof(); q.Next())
    failures.push_back({q.FieldByName("LoginID").AsString(), q.FieldByName("FailedAt").AsInteger()});
  q.Close();
  // A nonzero time means bad tokens from this address are locked out until then, so no token
  // lookup is made.
  if (const long long until = LoginLockedUntil(failures, kBadTokenId, limits, now))
    throw ApiError(429, "Too many failed logins. Try again after " +
                            sys::FormatDateTime("hh:nn:ss", FromEpochSeconds(until)) + ".");

  try {
    q.SQL = "SELECT T.TokenID,T.EmployeeID,T.LastUsedAt," + LevelColumn(rq) +
            ",E.DivisionID FROM ApiTokens T, Employees E WHERE T.TokenHash=" +
            SqlQuote(ApiTokenHash(token, ApiKey(rq))) +
            " AND E.EmployeeID=T.EmployeeID AND E.Active=" + rq.config().TrueValue;
    q.Open();
  } catch (const db::DbError&) {
    // A database error here either becomes the 503 for a missing table or is rethrown unchanged.
    NoTokenTable(rq);
  }
  if (q.IsEmpty()) {
    // An unknown, revoked or inactive owner's token counts as one failure under the shared
    // bad-token id for this address, feeding the lock check above.
    Exec(rq, "INSERT INTO LoginFailures (LoginID,Address,FailedAt) VALUES (" +
                 SqlQuote(kBadTokenId) + "," + SqlQuote(address) + "," + std::to_string(now) + ")");
    throw ApiError(401,
                   "The token is not valid: unknown, revoked, or its owner is no longer active.");
  }
  const std::string level = q.FieldByName("Level").AsString();
  // An empty level falls back to 'U'. Only the first character of the stored level is kept.
  rq.SetPerson(q.FieldByName("EmployeeID").AsString(), level.empty() ? 'U' : level[0],
               q.FieldByName("DivisionID").AsString());
  rq.set_signed_in(true);
  const std::string token_id = q.FieldByName("TokenID").AsString();
  const long long last_used = q.FieldByName("LastUsedAt").AsInteger();
  q.Close();
  // Writes at most once per kLastUsedStep. For example, a token last used at 1000 is not written
  // again until 1060. A never-used token (0) is written on its first use.
  if (now - last_used >= kLastUsedStep)
    Exec(rq, "UPDATE ApiTokens SET LastUsedAt=" + std::to_string(now) +
                 " WHERE TokenID=" + SqlQuote(token_id));
  // The bad-token failures for this address are deleted only when some were read above, so a
  // success with a clean record costs no write.
  bool failed_before = false;
  for (const LoginFailure& f : failures) failed_before = failed_before || f.login_id == kBadTokenId;
  if (failed_before)
    Exec(rq, "DELETE FROM LoginFailures WHERE Address=" + SqlQuote(address) +
                 " AND LoginID=" + SqlQuote(kBadTokenId));
}

// ------------------------------------------------------------ the token page

namespace {

struct TokenPage {
  // Inserted into the page without escaping, so callers escape any user text they put in it, as
  // the created-token note does with the name.
  std::string note;       // HTML
  bool note_bad = false;
  // The plain token exists only in this struct; the database keeps its hash.
  std::string new_token;  // shown once, right after it was made
};

void WriteTokenList(RequestContext& rq, const TokenPage& page) {
  using web::HtmlEscape;
  const bool administrator = rq.IsAdministrator();
  std::string html;
  if (!page.note.empty())
    html += std::string("<p class=\"") + (page.note_bad ? "dm-error" : "dm-note") +
            "\" role=\"status\">" + page.note + "</p>\r\n";
  if (!page.new_token.empty())
    html += "<div class=\"card\" id=\"api-new-token\"><p>Your new token, shown only this once. "
            "Copy it now; it is sent as <code>Authorization: Bearer &lt;token&gt;</code>:</p>"
            "<p><input readonly style=\"width:100%;box-sizing:border-box\" id=\"api-token-value\" value=\"" +
            HtmlEscape(page.new_token) + "\"></p></div>\r\n";
  db::Query q(rq.connection());
  // Administrators list every token, sorted by employee; everyone else lists only their own.
  q.SQL = "SELECT TokenID,EmployeeID,Name,CreatedAt,LastUsedAt FROM ApiTokens" +
          std::string(administrator ? "" : " WHERE EmployeeID=" + SqlQuote(rq.login_id())) +
          " ORDER BY EmployeeID,CreatedAt";
  q.Open();
  html += "<table class=\"dm-table\" id=\"api-tokens\"><thead><tr>" +
          std::string(administrator ? "<th>Employee</th>" : "") +
          "<th>Name</th><th>Created</th><th>Last used</th><th></th></tr></thead><tbody>\r\n";
  if (q.IsEmpty())
    html += "<tr><td colspan=\"5\">No tokens.</td></tr>\r\n";
  for (; !q.Eof(); q.Next()) {
    const std::string last = ApiTime(q.FieldByName("LastUsedAt").AsInteger());
    html += "<tr>" +
            (administrator ? "<td>" + HtmlEscape(q.FieldByName("EmployeeID").AsString()) + "</td>"
                           : std::string()) +
            "<td>" + HtmlEscape(q.FieldByName("Name").AsString()) + "</td><td>" +
            HtmlEscape(ApiTime(q.FieldByName("CreatedAt").AsInteger())) + "</td><td>" +
            (last.empty() ? "never" : HtmlEscape(last)) +
            "</td><td><form method=\"post\" action=\"HoralogWeb.exe\">"
            "<input type=\"hidden\" name=\"Page\" value=\"ApiTokens\">"
            "<input type=\"hidden\" name=\"TokenID\" value=\"" +
            HtmlEscape(q.FieldByName("TokenID").AsString()) +
            "\"><button type=\"submit\" name=\"Submit\" value=\"revoke\">Revoke</button>"
            "</form></td></tr>\r\n";
  }
  html += "</tbody></table>\r\n";
  rq.Write(html);
}

void ShowTokenPage(RequestContext& rq, const TokenPage& page) {
  // Shared tags are handled first. Any tag other than API_TOKENS is marked unhandled.
  rq.Execute({"TSFiles/apitokens.html", [&rq, &page](const std::string& tag, bool& handled) {
                if (rq.CommonTag(tag)) return;
                if (UpperCase(tag) == "API_TOKENS")
                  WriteTokenList(rq, page);
                else
                  handled = false;
              }});
}

}  // namespace

// A plain visit shows the list with no note and no new token.
void ShowApiTokens(RequestContext& rq) { ShowTokenPage(rq, TokenPage()); }

void ChangeApiTokens(RequestContext& rq) {
  TokenPage page;
  const std::string submit = rq.FormValue("Submit", "");
  if (submit == "create") {
    const std::string name = rq.FormValue("Name", "");
    // An empty or over-long name creates nothing and marks the note as an error.
    if (name.empty() || name.size() > kNameLength) {
      page.note = "Nothing was created: a token needs a name of at most 100 characters.";
      page.note_bad = true;
    } else {
      page.new_token = NewApiToken();
      // The token id is made separately from the token, and last used starts at 0 so ApiTime shows
      // it as never used.
      Exec(rq, "INSERT INTO ApiTokens (TokenID,TokenHash,EmployeeID,Name,CreatedAt,LastUsedAt) "
               "VALUES (" + SqlQuote(NewApiTokenId()) + "," +
               SqlQuote(ApiTokenHash(page.new_token, ApiKey(rq))) + "," +
               SqlQuote(rq.login_id()) + "," + SqlQuote(name) + "," + std::to_string(Now()) +
               ",0)");
      page.note = "Token \"" + web::HtmlEscape(name) + "\" created.";
    }
  } else if (submit == "revoke") {
    // Administrators revoke anyone's token, others only their own.
    db::Query q(rq.connection());
    // For anyone but an administrator the delete also matches the caller's id, so another person's
    // token id deletes nothing.
    q.SQL = "DELETE FROM ApiTokens WHERE TokenID=" + SqlQuote(rq.FormValue("TokenID", "")) +
            (rq.IsAdministrator() ? "" : " AND EmployeeID=" + SqlQuote(rq.login_id()));
    q.ExecSQL();
    // No rows affected gives the same message whether the token is missing or belongs to someone
    // else.
    const bool revoked = q.RowsAffected() > 0;
    page.note = revoked ? "Token revoked." : "Nothing was revoked: no such token of yours.";
    page.note_bad = !revoked;
  }
  ShowTokenPage(rq, page);
}
