// What the SQL Anywhere query and stored-procedure datasets share: their
// statement, the conversion of one column value between the statement's
// row buffer and the framework's field buffer, and whether the session
// delivers exact row counts.
#pragma once

#include <cstdint>
#include <memory>

#include "core/VdbBase.FieldDef.h"
#include "core/VdbBase.Session.h"
#include "core/VdbBase.Statement.h"

namespace vdb {

// A TAsaSQL that reports server errors as results, not exceptions.
std::unique_ptr<TVantorSQL> AsaCreateDatasetSQL();
// Whether Session is a TAsaSession that asks the server for row counts.
bool AsaSessionCountsRows(const TVantorSession* Session);
// The row-buffer value at Source in the framework's format at Dest, by the
// column's type (blob types are not converted).
void AsaRecBufToField(const TVantorFieldDef* FieldDef, const uint8_t* Source, void* Dest);
// The framework value at Source in the row-buffer format at Dest.
void AsaFieldToRecBuf(const TVantorFieldDef* FieldDef, uint8_t* Dest, const void* Source);

}  // namespace vdb
