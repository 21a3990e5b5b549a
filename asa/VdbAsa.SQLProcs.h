// The statement's bound entry points of the client library.
#pragma once

#include "vdb_esql.h"

namespace vdb {

// The statement's entry points of the client library, bound by each
// statement from its session's library. Missing ones fall back to a stub
// raising VDB_ERR_LIB_WRONG. The dbpp_ calls have a second form with the
// program block for libraries below version 7.
struct TAsaSQLProcs {
  alloc_sqlda_fn alloc_sqlda = nullptr;
  alloc_sqlda_noind_fn alloc_sqlda_noind = nullptr;
  fill_sqlda_fn fill_sqlda = nullptr;
  free_sqlda_fn free_sqlda = nullptr;
  free_sqlda_noind_fn free_sqlda_noind = nullptr;
  free_filled_sqlda_fn free_filled_sqlda = nullptr;
  dbpp_prepare_fn dbpp_prepare = nullptr;
  dbpp_dropstmt_fn dbpp_dropstmt = nullptr;
  dbpp_describe_fn dbpp_describe = nullptr;
  dbpp_describe_cursor_fn dbpp_describe_cursor = nullptr;
  dbpp_describe_names_fn dbpp_describe_names = nullptr;
  dbpp_declare_fn dbpp_declare = nullptr;
  dbpp_open_fn dbpp_open = nullptr;
  dbpp_fetch_fn dbpp_fetch = nullptr;
  dbpp_fetch_array_fn dbpp_fetch_array = nullptr;
  dbpp_get_data_fn dbpp_get_data = nullptr;
  dbpp_put_into_fn dbpp_put_into = nullptr;
  dbpp_update_fn dbpp_update = nullptr;
  dbpp_delete_fn dbpp_delete = nullptr;
  dbpp_resume_fn dbpp_resume = nullptr;
  dbpp_close_fn dbpp_close = nullptr;
  dbpp_explain_fn dbpp_explain = nullptr;
  dbpp_execute_into_fn dbpp_execute_into = nullptr;
  dbpp_execute_imm_fn dbpp_execute_imm = nullptr;
  dbpp_commit_fn dbpp_commit = nullptr;
  dbpp_rollback_fn dbpp_rollback = nullptr;
  // The same entry points typed for libraries below version 7.
  dbpp_prepare_pb_fn dbpp_prepare_pb = nullptr;
  dbpp_dropstmt_pb_fn dbpp_dropstmt_pb = nullptr;
  dbpp_describe_pb_fn dbpp_describe_pb = nullptr;
  dbpp_describe_cursor_pb_fn dbpp_describe_cursor_pb = nullptr;
  dbpp_describe_names_pb_fn dbpp_describe_names_pb = nullptr;
  dbpp_declare_pb_fn dbpp_declare_pb = nullptr;
  dbpp_open_pb_fn dbpp_open_pb = nullptr;
  dbpp_fetch_pb_fn dbpp_fetch_pb = nullptr;
  dbpp_fetch_array_pb_fn dbpp_fetch_array_pb = nullptr;
  dbpp_get_data_pb_fn dbpp_get_data_pb = nullptr;
  dbpp_put_into_pb_fn dbpp_put_into_pb = nullptr;
  dbpp_update_pb_fn dbpp_update_pb = nullptr;
  dbpp_delete_pb_fn dbpp_delete_pb = nullptr;
  dbpp_resume_pb_fn dbpp_resume_pb = nullptr;
  dbpp_close_pb_fn dbpp_close_pb = nullptr;
  dbpp_explain_pb_fn dbpp_explain_pb = nullptr;
  dbpp_execute_into_pb_fn dbpp_execute_into_pb = nullptr;
  dbpp_execute_imm_pb_fn dbpp_execute_imm_pb = nullptr;
  dbpp_commit_pb_fn dbpp_commit_pb = nullptr;
  dbpp_rollback_pb_fn dbpp_rollback_pb = nullptr;
};

}  // namespace vdb
