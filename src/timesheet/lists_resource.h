// The selection lists of the week page and the page script's maps, sent as
// a response of their own (a script the page links) so that a browser keeps
// them and asks only whether they changed: the page itself carries the week.
// The response is private to the person who asks, revalidated every time
// (Cache-Control: private, no-cache) against an entity tag made from the
// database's change counter and everything else the lists depend on.
#pragma once
#include <cstdint>
#include <string>

// What the lists script carries. Item lists as select_lists.h gives them
// (ids each followed by CR LF after an empty first item); maps as JSON
// objects; employees empty when the asker may not choose an employee;
// names the clients', projects' and tasks' names for the row picker, a
// JSON object {"client":{..},"project":{..},"task":{..}} (empty: none);
// notices the messages (HTML) reading the lists gave.
struct TimesheetLists {
  std::string clients, projects, tasks;
  std::string project_client, task_project, employees, names;
  std::string notices;
};

// "window.tsLists={...};": the lists as arrays, the maps, the notices.
// Strings are JSON literals safe inside HTML.
std::string TimesheetListsScript(const TimesheetLists& lists);

// FNV-1a over the text, going on from `hash`.
uint64_t Fnv1a(const std::string& text, uint64_t hash = 14695981039346656037ull);

// The entity tag (with its quotes) of lists made under the counter's value
// from the statements and choices `key` names; the same on every process and
// web node.
std::string CountedListsEtag(const std::string& counter, const std::string& key);
// The entity tag of a response's text itself, for a database without the
// counter.
std::string ContentEtag(const std::string& text);
// Whether an If-None-Match header value names the tag: "*", or the tag in a
// comma-separated list, weak (W/) or not.
bool EtagMatches(const std::string& if_none_match, const std::string& etag);

// The address of the lists for the week page of `employee` (as the request
// names it) and billing type: "HoralogWeb.exe?Page=TSheet&Action=tslists&...".
std::string TimesheetListsUrl(const std::string& employee, const std::string& billing_type);
