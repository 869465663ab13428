// The data manager's route handlers: the menu of editors, the record pages
// (saving, deleting, moving between records), the user's expenses and the
// SQL tools. Each takes the request context and keeps what the page shows
// for one request in state of its own.
#pragma once
#include <string>

class RequestContext;

// True when the page names a record editor (exact).
bool IsEditorPage(const std::string& page);

// The menu of editors and the SQL form.
void ShowDataManager(RequestContext& rq);
// The editor named by Page (IsEditorPage), with Action in lower case: no
// Action saves the posted record, "dbdelete" deletes the record the request
// names, any other moves (first, last, next, previous, refresh, insert);
// then the editor's page.
void SaveRecord(RequestContext& rq);
void DeleteRecord(RequestContext& rq);
void NavigateRecords(RequestContext& rq);
// The user's expenses (Action "expenses"): browse only, no save, no move.
void ShowExpenses(RequestContext& rq);
// Levels A only: runs the posted statement on a connection of its own and
// shows its result.
void RunSqlTools(RequestContext& rq);
