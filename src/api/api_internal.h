// What the files implementing the API share (api.h).
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_rules.h"

class RequestContext;

// One API request: the context, the path's parts after /api/v1/, and the
// answer being made.
struct ApiCall {
  ApiCall(RequestContext& context, std::vector<std::string> path_parts)
      : rq(context), parts(std::move(path_parts)) {}
  RequestContext& rq;
  std::vector<std::string> parts;
  int status = 200;
  nlohmann::json body;             // sent as JSON unless raw_type is set
  std::string raw_type, raw_body;  // a non-JSON answer (a PDF, a CSV)
  std::string etag;                // sent as ETag when set
};

// The person a token names, signed in on the context; ApiError 401 or 429.
void AuthenticateToken(RequestContext& rq);
// The installation's key (InstallationKey of the settings).
std::string ApiKey(RequestContext& rq);

// Endpoints.
void GetMe(ApiCall& call);
void GetLists(ApiCall& call);
void GetWeek(ApiCall& call);
void PutWeek(ApiCall& call);
void PostWeekAction(ApiCall& call);
void GetExpenses(ApiCall& call);
void GetExpense(ApiCall& call);
void PostExpense(ApiCall& call);
void PutExpense(ApiCall& call);
void DeleteExpense(ApiCall& call);
void GetReports(ApiCall& call);
void PostReport(ApiCall& call);
void GetApprovals(ApiCall& call);

// "yyyy-MM-dd hh:nn:ss" of seconds since 1970 (the sign-in clock); "" for 0.
std::string ApiTime(long long seconds);
