// Owns one SQLDA of the client library and frees it, the way it was made,
// on every path out of the scope that holds it. Part of the layer's inside.
#pragma once

#include <cstdint>

#include "vdb_esql.h"

namespace vdb {

class TAsaSQL;
class TAsaSession;

// How an SQLDA was made, and so how it is freed.
enum TAsaSqldaKind : uint8_t {
  sdIndicators,    // alloc_sqlda: one indicator per entry
  sdNoIndicators,  // alloc_sqlda_noind
  sdFilled,        // alloc_sqlda_noind, then fill_sqlda gave every entry its data area
};

class TAsaSqldaHolder {
 public:
  // Allocates Entries entries from Q's library (sdIndicators or
  // sdNoIndicators); std::bad_alloc when the library has no memory.
  TAsaSqldaHolder(TAsaSQL& Q, TAsaSqldaKind Kind, uint32_t Entries);
  // Takes Da (null: holds nothing), made by Q's library as Kind says.
  TAsaSqldaHolder(TAsaSQL& Q, SQLDA* Da, TAsaSqldaKind Kind);
  // Allocates Entries entries with indicators from the session's library.
  TAsaSqldaHolder(TAsaSession& S, uint32_t Entries);
  ~TAsaSqldaHolder() { Reset(); }
  TAsaSqldaHolder(const TAsaSqldaHolder&) = delete;
  TAsaSqldaHolder& operator=(const TAsaSqldaHolder&) = delete;

  SQLDA* operator->() const { return FDa; }
  SQLDA* get() const { return FDa; }
  // Gives every entry of an SQLDA without indicators its data area, as
  // its type and length say; false (the SQLDA unchanged) when the library
  // has no memory for them.
  bool Fill();
  // Frees the held SQLDA and allocates Entries entries of the same kind.
  void Reallocate(uint32_t Entries);
  // Gives the SQLDA up to the caller, who frees it from now on.
  SQLDA* Release();

 private:
  void Allocate(uint32_t Entries);
  void Reset() noexcept;

  TAsaSQL* FSQL = nullptr;          // the statement whose library made it, or
  TAsaSession* FSession = nullptr;  // the session whose library made it
  SQLDA* FDa = nullptr;
  TAsaSqldaKind FKind = sdIndicators;
};

}  // namespace vdb
