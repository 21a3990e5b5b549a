// The server's error for a network server's refusal of a connection, read
// from the text libpq gives (as the store's connect and the server's own
// programs, such as its dump program, print it).
#pragma once

#include "dbsrv/Errors.h"

#include <string_view>

namespace vdbsrv {

// -103 for an unknown role, a role without login or a wrong or missing
// password, -83 for an unknown database, -100 for anything else; the text
// stays in the message.
Error NetworkRefusal(std::string_view text);

// The server's error for code with text in its message, also when the
// code's message has no place for it.
Error WithServerText(int32_t code, std::string_view text);

}  // namespace vdbsrv
