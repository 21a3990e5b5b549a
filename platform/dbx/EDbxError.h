// The consumer library's exception: a failed driver call with its result
// code and the text that goes with it.
#pragma once

#include <string>

#include "dbx/Types.h"
#include "rtl/System.h"

namespace dbx {

class EDbxError : public vcl::Exception {
 public:
  EDbxError(const std::string& Msg, SQLResult ACode) : vcl::Exception(Msg), FCode(ACode) {}
  std::string ClassName() const override { return "EDbxError"; }
  // The driver's result code; 0 for failures of the consumer library itself
  // (a driver file that cannot be loaded, ...).
  SQLResult Code() const { return FCode; }

 private:
  SQLResult FCode;
};

}  // namespace dbx
