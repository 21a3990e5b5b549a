// Parameters of vdbx -c as the driver interface takes them: a kind, a
// logical type and the value's bytes in the interface's buffer format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dbx/Types.h"

namespace vdbx {

struct TParam {
  dbx::TSTMTParamType Kind = dbx::ptInput;
  uint16_t LogType = dbx::ltZString;
  uint16_t SubType = dbx::lstNone;
  bool Null = false;
  std::vector<uint8_t> Data;  // the value as the interface's buffer holds it
};

// Reads KIND:VALUE (int:42, str:abc, date:2024-02-29, null:int, out:int,
// result:int, inout:int:4, ...). On a bad text answers false with Error set.
bool ParseParam(const std::string& Text, TParam& Param, std::string& Error);

// An output value of Param's type, read from the interface's buffer, as
// text in the forms ParseParam reads.
std::string ParamText(const TParam& Param, const uint8_t* Value, size_t Size);

}  // namespace vdbx
