// What the callback adapters hand to the session's callback methods. Part
// of the layer's inside: applications never see these.
#pragma once

#include <cstdint>

#include "vdb_esql.h"

namespace vdb {

// Records the trampolines hand to the callback methods.
struct TAsaCallbackRecord {
  SQLCA* Sqlca;  // the SQLCA the library called back with
};
struct TAsaMessageRecord {
  SQLCA* Sqlca;
  int16_t MessageType;  // the library's 8-bit type, widened
  int32_t Code;
  uint16_t Length;      // bytes of Text
  const char* Text;
};
struct TAsaDroppedRecord {
  SQLCA* Sqlca;
  const char* ConnectionName;
};
struct TAsaDebugRecord {
  SQLCA* Sqlca;
  const char* Text;
};
struct TAsaLocateRecord {
  SQLCA* Sqlca;
  const a_server_address* Server;
  void* UserValue;
  int32_t Result;  // 1 continue with the next server, 0 stop
};

}  // namespace vdb
