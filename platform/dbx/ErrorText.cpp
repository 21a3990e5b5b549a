/*
 * Maps the interface's result codes to fixed texts, and names any code without a case of its own
 * by its number.
 */
#include "dbx/ErrorText.h"

namespace dbx {

std::string ResultText(SQLResult Code) {
  switch (Code) {
    case dbxSuccess: return "dbExpress: Success";
    case dbxNotCreated: return "dbExpress Error: Object Could Not Be Created";
    case dbxUnsupportedType: return "dbExpress Error: Unsupported Data Type";
    case dbxNotSupported: return "dbExpress Error: Operation Not Supported";
    case dbxWrongType: return "dbExpress Error: Wrong Data Type For This Column";
    case dbxOutOfRange: return "dbExpress Error: Column Or Parameter Number Out Of Range";
    case dbxInvalidParam: return "dbExpress Error: Invalid Parameter";
    case dbxEOF: return "dbExpress Error: No More Rows";
    case dbxNoMoreResults: return "dbExpress Error: No More Result Sets";
    default: break;
  }
  // An unlisted code up to dbxMaxReserved is unknown to the interface; any higher code belongs to
  // a driver and is named by its number only.
  if (Code <= dbxMaxReserved) return "dbExpress Error: Unknown Error Code " + std::to_string(Code);
  return "dbExpress Error: Driver Error " + std::to_string(Code);
}

}  // namespace dbx
