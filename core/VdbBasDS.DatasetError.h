// EVantorDatasetError: the dataset engine's database error, carrying the
// server's error code.
#pragma once

#include <cstdint>
#include <string>

#include "db/DB.Error.h"

namespace vdb {

class EVantorDatasetError : public vcl::EDatabaseError {
 public:
  // The third argument exists for callers that pass one; it is not kept.
  EVantorDatasetError(const std::string& Msg, int32_t AErrorCode, int32_t Unused = 0)
      : vcl::EDatabaseError(Msg), FErrorCode(AErrorCode) {
    (void)Unused;
  }
  std::string ClassName() const override { return "EVantorDatasetError"; }
  int32_t ErrorCode() const { return FErrorCode; }

 private:
  int32_t FErrorCode;  // the server's code
};

// Raises EVantorDatasetError(Message, Code) for an error (Code < 0); a
// warning or success passes.
void VantorCheckError(const std::string& Message, int32_t Code);

}  // namespace vdb
