#pragma once
#include <string>

namespace sys {

// The account name of the process, trimmed. "Error" when the system cannot
// tell it or it is 30 characters or longer; "Blank" when it is empty.
std::string OsUserName();

}  // namespace sys
