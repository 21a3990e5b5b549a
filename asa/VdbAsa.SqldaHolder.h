// Holds one SQLDA of the client library for a statement and frees it on
// every path out of the scope that made it. Part of the layer's inside.
#pragma once

#include <new>

#include "asa/VdbAsa.SQL.h"
#include "vdb_esql.h"

namespace vdb {

class TAsaSqldaHolder {
 public:
  // Takes Da, allocated by Q's library with or without indicators; a null
  // Da is the library's out-of-memory answer.
  TAsaSqldaHolder(TAsaSQL& Q, SQLDA* Da, bool WithIndicators) : FQ(Q), FDa(Da), FWithIndicators(WithIndicators) {
    if (FDa == nullptr) throw std::bad_alloc();
  }
  ~TAsaSqldaHolder() { FQ.FreeSqlda(FDa, FWithIndicators); }
  TAsaSqldaHolder(const TAsaSqldaHolder&) = delete;
  TAsaSqldaHolder& operator=(const TAsaSqldaHolder&) = delete;
  SQLDA* operator->() const { return FDa; }
  SQLDA* get() const { return FDa; }

 private:
  TAsaSQL& FQ;
  SQLDA* FDa;
  bool FWithIndicators;
};

}  // namespace vdb
