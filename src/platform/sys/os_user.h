#pragma once
#include <string>

namespace sys {

// The account name of the process, trimmed. "Error" when the system cannot
// tell it or it is 30 characters or longer; "Blank" when it is empty.
std::string OsUserName();
// The rule above applied to a name the system reported (nullptr: none).
std::string CheckedUserName(const char* name);

}  // namespace sys
