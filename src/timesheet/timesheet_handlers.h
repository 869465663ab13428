// The timesheet's route handlers: the week page, saving it, submitting,
// approving and rejecting a week, and the approvals inbox. Each takes the
// request context and keeps what the page shows for one request in state of
// its own.
#pragma once

class RequestContext;

// The week page of the timesheet employee (TimesheetEmployee), with that
// employee's division options.
void ShowTimesheet(RequestContext& rq);
// The selection lists and the page script's maps of the week page, as a
// script the browser keeps and revalidates (lists_resource.h).
void SendTimesheetLists(RequestContext& rq);
// Replaces the posted week in one transaction, or changes nothing and shows
// the posted entries again with the reason.
void SaveTimesheet(RequestContext& rq);
// The week's state changes, each in one transaction under the employee's
// lock; then the week page with the note of what was done.
void SubmitTimesheet(RequestContext& rq);
// Saves the posted grid, then submits the week when the save went through.
void SaveAndSubmitTimesheet(RequestContext& rq);
void ApproveTimesheet(RequestContext& rq);  // levels A and M
void RejectTimesheet(RequestContext& rq);   // levels A and M
// Levels A and M: every submitted week not yet approved, a page at a time.
void ShowApprovals(RequestContext& rq);
// Approve or reject the week a row of the inbox names, then the inbox again.
void ApproveFromInbox(RequestContext& rq);
void RejectFromInbox(RequestContext& rq);
// Approves every week whose check box the inbox posted (Week), each with
// all its waiting billing types; then the inbox again.
void ApproveSelected(RequestContext& rq);
// The home page after sign-in: the person's own weeks; for levels A and M
// also the weeks waiting for approval and who has not submitted last week.
void ShowHome(RequestContext& rq);
