// The SQL Anywhere components' small shared types: server kinds, isolation
// levels, information and property codes, message and backup kinds, cursor
// kinds, and the signatures of the session's events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "rtl/System.h"

namespace vdb {

// How a connect reaches its server.
enum TAsaServerType : uint8_t {
  stClient,     // connect to a running server (or one the connect string starts)
  stServer,     // start a private engine with the database first
  stWorkgroup,  // connect, starting the engine only when none serves the database
};

// The "isolation_level" option set after connecting; atUnchanged sends none.
enum TAsaTransIsolation : uint8_t {
  atUnchanged,
  atReadUncommitted,
  atReadCommitted,
  atReapeatableRead,
  atSerializable,
};

// What db_connection_info reports (library index = ordinal + 1).
enum TAsaConnectionInfo : uint8_t { ciEngineVersion, ciEngineName, ciDatabaseName };

// What db_get_property reports (library index = ordinal).
enum TAsaPropertyType : uint8_t { ptServerAddress };

// Kind of a message the server sends to the client.
enum TServerMessageType : uint8_t { smtUnknown, smtInfo, smtWarning, smtAction, smtStatus };

// What an online backup copies and what it does with the transaction log.
enum TBackupType : uint8_t {
  btFull,                // database files and log, log untouched
  btFullRenameLog,       // database files and log, server log renamed and restarted
  btRenameLog,           // log only, renamed and restarted on the server, nothing written here
  btFullRenameLocalLog,  // as btFullRenameLog, local copy named like the renamed log
  btRenameLocalLog,      // log only, local copy named like the renamed log
  btFullRestartLog,      // as btFullRenameLog, renamed server log deleted
  btRestartLog,          // log only, renamed server log deleted, nothing written here
};

using TServerWaitEvent = std::function<void(vcl::TObject* Sender, bool& AbortRequest)>;
using TServerMessageEvent = std::function<void(vcl::TObject* Sender, TServerMessageType MessageType,
                                               int32_t MessageCode, const std::string& Msg)>;
using TDebugMessageEvent = std::function<void(vcl::TObject* Sender, const std::string& Msg)>;
using TLocateServersEvent =
    std::function<void(vcl::TObject* Sender, const std::string& ServerName, const std::string& ServerAddress,
                       int32_t ServerPort, bool& AbortLocate)>;
using TBackupEvent = std::function<void(vcl::TObject* Sender, const std::string& BackupFile, int32_t CurrPage,
                                        int32_t NumOfPages, bool& AbortBackup)>;

// Scroll behaviour requested when the cursor is declared.
enum TAsaCursorType : uint8_t {
  actDefault,
  actDynamicScroll,
  actFixedScroll,
  actInsensitive,
  actNoScroll,
  actUnique,
};

}  // namespace vdb
