/*
 * Maps the text of a refused connection to an engine error code by looking for known phrases. The
 * text itself is kept in the error's message.
 */
#include "dbsrv/NetworkRefusal.h"

namespace vdbsrv {

namespace {

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

Error WithServerText(int32_t code, std::string_view text) {
  Error e = MakeError(code, text);
  // Appends the text only when MakeError did not already put it in the message, so it never
  // appears twice; empty text adds nothing.
  if (!text.empty() && e.message.find(text) == std::string::npos) e.message.append(": ").append(text);
  return e;
}

Error NetworkRefusal(std::string_view text) {
  int32_t code = errEngineNotRunning;
  if (Has(text, "password authentication failed") || (Has(text, "role \"") && Has(text, "does not exist")) ||
      Has(text, "no password supplied") || Has(text, "is not permitted to log in"))
    code = errInvalidLogon;
  else if (Has(text, "database \"") && Has(text, "does not exist"))
    code = errDatabaseNotFound;
  return WithServerText(code, text);
}

}  // namespace vdbsrv
