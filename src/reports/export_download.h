// The downloads of a report run.
#pragma once

class RequestContext;

// Sends the download named by File (a run's PDF or CSV) to the person who
// ran the report or an administrator; 404 for a name that is no download
// or no longer kept, 403 for someone else's.
void SendExport(RequestContext& rq);
