// The session's bound entry points of the client library.
#pragma once

#include "vdb_esql.h"

namespace vdb {

// The session's entry points of the client library. Optional ones stay
// null when the library lacks them; the others fall back to a stub raising
// VDB_ERR_LIB_WRONG. The dbpp_ calls exist in two forms: with a program
// block below library version 7, without from 7 on.
struct TAsaSessionProcs {
  db_init_fn db_init = nullptr;
  db_fini_fn db_fini = nullptr;
  db_version_check_fn db_version_check = nullptr;  // optional
  db_string_connect_fn db_string_connect = nullptr;
  db_string_disconnect_fn db_string_disconnect = nullptr;
  db_start_engine_fn db_start_engine = nullptr;
  db_stop_engine_fn db_stop_engine = nullptr;
  db_start_database_fn db_start_database = nullptr;
  db_stop_database_fn db_stop_database = nullptr;
  db_delete_file_fn db_delete_file = nullptr;
  db_register_a_callback_fn db_register_a_callback = nullptr;
  sqlerror_message_fn sqlerror_message = nullptr;
  db_cancel_request_fn db_cancel_request = nullptr;
  db_is_working_fn db_is_working = nullptr;
  db_time_change_fn db_time_change = nullptr;  // optional
  db_backup_fn db_backup = nullptr;
  db_connection_info_fn db_connection_info = nullptr;
  db_get_property_fn db_get_property = nullptr;  // optional
  db_locate_servers_fn db_locate_servers = nullptr;  // optional
  sql_needs_quotes_fn sql_needs_quotes = nullptr;
  db_string_ping_server_fn db_string_ping_server = nullptr;  // optional
  db_find_engine_fn db_find_engine = nullptr;
  alloc_sqlda_fn alloc_sqlda = nullptr;
  free_sqlda_fn free_sqlda = nullptr;
  dbpp_commit_fn dbpp_commit = nullptr;
  dbpp_rollback_fn dbpp_rollback = nullptr;
  dbpp_getoption_fn dbpp_getoption = nullptr;
  dbpp_setoption_fn dbpp_setoption = nullptr;
  // The same four entry points typed for libraries below version 7.
  dbpp_commit_pb_fn dbpp_commit_pb = nullptr;
  dbpp_rollback_pb_fn dbpp_rollback_pb = nullptr;
  dbpp_getoption_pb_fn dbpp_getoption_pb = nullptr;
  dbpp_setoption_pb_fn dbpp_setoption_pb = nullptr;
};

}  // namespace vdb
