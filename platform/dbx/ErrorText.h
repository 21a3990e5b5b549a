// Texts of result codes: the interface's own for codes below dbxDriverError,
// the object's for the others, and the exception that carries them.
#pragma once

#include <memory>
#include <string>

#include "dbx/EDbxError.h"
#include "dbx/Types.h"

namespace dbx {

// The interface's text of a code below dbxDriverError, such as
// "dbExpress Error: Operation Not Supported".
std::string ResultText(SQLResult Code);

// Reads and empties the pending error text of a connection, command,
// cursor or metadata object (getErrorMessageLen, then getErrorMessage into
// a buffer of that size). Trailing line ends are kept.
template <class T>
std::string ReadErrorMessage(T* Object) {
  int16_t Length = 0;
  if (Object == nullptr || Object->getErrorMessageLen(Length) != dbxSuccess || Length < 0) return std::string();
  std::string Text(static_cast<size_t>(Length) + 1, '\0');
  if (Object->getErrorMessage(Text.data()) != dbxSuccess) return std::string();
  Text.resize(std::char_traits<char>::length(Text.c_str()));
  return Text;
}

// The text for Code as the consumer shows it: the object's own for driver
// codes (without the last line end), the interface's for the others.
template <class T>
std::string ResultMessage(T* Object, SQLResult Code) {
  if (Code <= dbxMaxReserved) return ResultText(Code);
  std::string Text = ReadErrorMessage(Object);
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
  return Text.empty() ? "Driver error " + std::to_string(Code) : Text;
}

// Raises EDbxError for any code but dbxSuccess.
template <class T>
void CheckResult(T* Object, SQLResult Code) {
  if (Code != dbxSuccess) throw EDbxError(ResultMessage(Object, Code), Code);
}

}  // namespace dbx
