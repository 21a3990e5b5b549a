// White-box access for the tests to the parts of the session and the
// statement that applications do not see: the SQLCA, the program block, the
// statement pool, the callback methods, the auxiliary execution.
#pragma once

#include <string>

#include "asa/VdbAsa.CallbackRecords.h"
#include "asa/VdbAsa.h"

namespace asatest {

// Member pointers named through a derived class reach protected members of
// any session or statement object.
struct TSessionAccess : vdb::TAsaSession {
  static SQLCA* SqlcaOf(vdb::TAsaSession& S) { return (S.*&TSessionAccess::Sqlca)(); }
  static SQLCA* OwnSqlcaOf(vdb::TAsaSession& S) { return (S.*&TSessionAccess::OwnSqlca)(); }
  static const a_program_block* ProgramBlockOf(vdb::TAsaSession& S) {
    return (S.*&TSessionAccess::ProgramBlock)();
  }
  static vdb::TAsaStatementPool* PoolOf(vdb::TAsaSession& S) { return (S.*&TSessionAccess::StatementPool)(); }
  static void DebugMessage(vdb::TAsaSession& S, vdb::TAsaDebugRecord& Rec) {
    (S.*&TSessionAccess::DebugMessageCall)(Rec);
  }
};

struct TSQLAccess : vdb::TAsaSQL {
  static bool LocalExecute(vdb::TAsaSQL& Q, const std::string& SQL, const vcl::Variant& Values) {
    return (Q.*&TSQLAccess::InternalLocalExecute)(SQL, Values);
  }
  static bool IsUniDirectional(vdb::TAsaSQL& Q) { return (Q.*&TSQLAccess::InternalIsUniDirectional)(); }
};

inline SQLCA* SqlcaOf(vdb::TAsaSession& S) { return TSessionAccess::SqlcaOf(S); }
inline SQLCA* OwnSqlcaOf(vdb::TAsaSession& S) { return TSessionAccess::OwnSqlcaOf(S); }
inline const a_program_block* ProgramBlockOf(vdb::TAsaSession& S) { return TSessionAccess::ProgramBlockOf(S); }
inline vdb::TAsaStatementPool* PoolOf(vdb::TAsaSession& S) { return TSessionAccess::PoolOf(S); }
inline void DebugMessageCall(vdb::TAsaSession& S, vdb::TAsaDebugRecord& Rec) { TSessionAccess::DebugMessage(S, Rec); }
inline bool LocalExecute(vdb::TAsaSQL& Q, const std::string& SQL, const vcl::Variant& Values) {
  return TSQLAccess::LocalExecute(Q, SQL, Values);
}
inline bool IsUniDirectional(vdb::TAsaSQL& Q) { return TSQLAccess::IsUniDirectional(Q); }

}  // namespace asatest
