// Names of stored procedures and of their parameters as a call statement
// writes them. A name reaches the server only as an identifier or a
// double-quoted identifier, never as SQL of its own.
#pragma once

#include <string>

namespace vdb {

// Whether Text is a plain identifier: a letter, "_", "#", "@" or a byte
// above 127, followed by those, digits and "$".
bool VdbIsIdentifier(const std::string& Text);

// Text as a statement writes it: unchanged when it is a plain identifier,
// otherwise in double quotes with every double quote doubled.
std::string VdbQuoteIdentifier(const std::string& Text);

// Splits "[owner.]name", where each part is a plain identifier or a
// non-empty double-quoted one ("" inside standing for one quote) and blanks
// may surround each part. Owner and Name receive the parts without their
// quotes (Owner empty when there is none). Answers false, leaving both
// unchanged, for anything else.
bool VdbSplitProcName(const std::string& Text, std::string& Owner, std::string& Name);

}  // namespace vdb
