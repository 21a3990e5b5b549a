// The exception of the SQL Anywhere layer.
#pragma once

#include <string>

#include "core/VdbBase.Exception.h"

namespace vdb {

// Errors of the SQL Anywhere layer; ErrorCode is the server's sqlcode.
class EAsaException : public EVantorException {
 public:
  using EVantorException::EVantorException;
  std::string ClassName() const override { return "EAsaException"; }
};

}  // namespace vdb
