// EUpdateError: a failed update as a provider reports it, keeping the
// exception that caused it.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "db/DB.Error.h"

namespace vcl {

class EUpdateError : public EDatabaseError {
 public:
  EUpdateError(const std::string& Message, const std::string& Context, int32_t ErrCode, int32_t PrevError,
               std::exception_ptr OriginalException)
      : EDatabaseError(Message),
        FContext(Context),
        FErrorCode(ErrCode),
        FPreviousError(PrevError),
        FOriginalException(std::move(OriginalException)) {}
  std::string ClassName() const override { return "EUpdateError"; }

  const std::string& Context() const { return FContext; }
  int32_t ErrorCode() const { return FErrorCode; }
  int32_t PreviousError() const { return FPreviousError; }
  // The exception that made the update fail; may be rethrown.
  const std::exception_ptr& OriginalException() const { return FOriginalException; }

 private:
  std::string FContext;
  int32_t FErrorCode;
  int32_t FPreviousError;
  std::exception_ptr FOriginalException;
};

}  // namespace vcl
