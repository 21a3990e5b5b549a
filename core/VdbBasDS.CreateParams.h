// Building a parameter list from SQL text: markers are a colon and a name,
// "::" is an escaped colon, and quoted text is left alone.
#pragma once

#include <string>

namespace vdb {

class TVantorParams;

// Scans Text once and answers it with every escaped colon ("::" outside
// quotes) made one colon. With a List, each marker ":name" outside quotes
// adds a parameter of that name (alias the same), in text order, a name
// written twice twice. A name ends at the end of the text, a line break, a
// blank, ")", "," or ";" outside quotes; a quote inside it opens quoted text
// that only the same quote character closes. A name that starts with a
// quote loses one leading and one trailing ', then one leading and one
// trailing ". "?" markers and a colon with no name add nothing.
//
// Text itself is never changed: callers keep the SQL as written and build
// from it each time, so that an escaped colon is never unescaped twice.
std::string CreateParams(TVantorParams* List, const std::string& Text);

}  // namespace vdb
