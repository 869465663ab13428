// The JSON API: the same program answers under PATH_INFO /api/v1/... with
// JSON, acting for the owner of a personal token (Authorization: Bearer),
// with the owner's level and division. The endpoints call the functions the
// pages call, so the pages' rules hold here too.
#pragma once

class RequestContext;

// Answers the request whose PATH_INFO starts with /api/v1/ (IsApiPath):
// authenticates the token (the login cookie is never read), runs the
// endpoint, and writes JSON or an RFC 9457 problem. Nothing escapes as an
// exception: a failure is a 500 problem, its details in the log.
void ServeApi(RequestContext& rq);

// The token page (levels U, M and A; reached from "My record"): a person's
// tokens with name, created and last used; a new one, shown once; revoking.
// Administrators see and revoke everyone's.
void ShowApiTokens(RequestContext& rq);
// The token page's form: Submit=create (Name) or revoke (TokenID); then
// the page again.
void ChangeApiTokens(RequestContext& rq);
