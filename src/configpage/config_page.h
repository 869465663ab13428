// The configuration page's handlers. Both refuse below level A with the
// page's refusal text.
#pragma once

class RequestContext;

// The page (TSFiles/config.html) with the settings as they stand.
void ShowConfiguration(RequestContext& rq);
// Reads the posted form into the settings, writes the division's options
// and the main settings file, and shows the page again with the outcome;
// a field that does not read leaves everything as it was.
void SaveConfiguration(RequestContext& rq);
