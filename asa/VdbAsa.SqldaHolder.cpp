/*
 * Allocates and frees SQLDAs through the entry points of whichever statement or session made them,
 * choosing the free call by how each one was made. A holder built from a session always uses that
 * session's alloc_sqlda and free_sqlda. One built from a statement uses alloc_sqlda or
 * alloc_sqlda_noind, and once Fill succeeds it is marked sdFilled and later freed with
 * free_filled_sqlda. Reset runs from the destructor and Reallocate, clears the pointer before
 * freeing and swallows any exception. Release hands the pointer out, so no free happens.
 */
#include "asa/VdbAsa.SqldaHolder.h"

#include <new>

#include "asa/VdbAsa.h"

namespace vdb {

TAsaSqldaHolder::TAsaSqldaHolder(TAsaSQL& Q, TAsaSqldaKind Kind, uint32_t Entries) : FSQL(&Q), FKind(Kind) {
  Allocate(Entries);
}

TAsaSqldaHolder::TAsaSqldaHolder(TAsaSQL& Q, SQLDA* Da, TAsaSqldaKind Kind) : FSQL(&Q), FDa(Da), FKind(Kind) {}

TAsaSqldaHolder::TAsaSqldaHolder(TAsaSession& S, uint32_t Entries) : FSession(&S), FKind(sdIndicators) {
  Allocate(Entries);
}

void TAsaSqldaHolder::Allocate(uint32_t Entries) {
  if (FSession != nullptr) {
    FDa = FSession->FProcs.alloc_sqlda(Entries);
  } else if (FKind == sdIndicators) {
    FDa = FSQL->FProcs.alloc_sqlda(Entries);
  } else {
    // Any kind other than sdIndicators, sdFilled included, is allocated without indicators and
    // recorded as sdNoIndicators, so reallocating a filled SQLDA gives an unfilled one that needs
    // Fill again.
    FKind = sdNoIndicators;
    FDa = FSQL->FProcs.alloc_sqlda_noind(Entries);
  }
  if (FDa == nullptr) throw std::bad_alloc();
}

void TAsaSqldaHolder::Reallocate(uint32_t Entries) {
  Reset();
  Allocate(Entries);
}

bool TAsaSqldaHolder::Fill() {
  if (FSQL == nullptr || FDa == nullptr || FKind != sdNoIndicators) return false;
  if (FSQL->FProcs.fill_sqlda(FDa) == nullptr) return false;
  FKind = sdFilled;
  return true;
}

SQLDA* TAsaSqldaHolder::Release() {
  SQLDA* Da = FDa;
  FDa = nullptr;
  return Da;
}

void TAsaSqldaHolder::Reset() noexcept {
  if (FDa == nullptr) return;
  SQLDA* Da = FDa;
  // Cleared before the free call, so a throwing free still leaves the holder empty and a second
  // Reset does nothing.
  FDa = nullptr;
  // A free entry point the library lacks raises; nothing may escape here.
  try {
    if (FSession != nullptr) {
      FSession->FProcs.free_sqlda(Da);
    } else if (FKind == sdFilled) {
      // The library that made it is gone: its memory went with it.
      if (!FSQL->FLibraryProcsInvalid) FSQL->FProcs.free_filled_sqlda(Da);
    } else {
      FSQL->FreeSqlda(Da, FKind == sdIndicators);
    }
  } catch (...) {
  }
}

}  // namespace vdb
