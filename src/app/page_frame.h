// What every page shares: the common tags (the date, the terms, the menu,
// the selection lists) and the page menu, whose current item is the
// section of the route that answers the request.
#pragma once
#include <string>

#include "core/request_context.h"

// The menu item a route belongs to; kNone shows no item as current.
enum class Section { kNone, kHome, kTimesheet, kExpenses, kMyRecord, kReports, kApprovals, kDataManager, kConfiguration };

// Writes a tag every page shares and returns true; false for any other tag.
bool CommonTag(RequestContext& rq, const std::string& name, Section here);

// The links of the page menu the signed-in person may use, `here` marked
// as current.
std::string AppMenu(const RequestContext& rq, Section here);
