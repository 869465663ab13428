// The application's dispatcher: who the user is, the user's level and
// division, and the route that answers the request.
#pragma once

class TDM;

// Answers the request the data module has read: signs the person in (the
// login form or the login cookie), loads the division's options and runs
// the first route whose conditions hold, after the checks its flags ask.
void Dispatch(TDM& dm);
