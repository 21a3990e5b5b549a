// The alert component's error: the message of an alert code, and the code.
#pragma once

#include "asa/VdbAsa.h"

namespace vdb {

class EAsaAlertException : public EAsaException {
 public:
  using EAsaException::EAsaException;
  std::string ClassName() const override { return "EAsaAlertException"; }
};

}  // namespace vdb
