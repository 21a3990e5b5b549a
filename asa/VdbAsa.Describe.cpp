// TAsaSQL: describing result columns after prepare and after open, the
// type mapping of columns to field types and host types, full column
// names, and the row layout of the fetch block.
#include <algorithm>
#include <cstring>

#include "asa/VdbAsa.SqldaHolder.h"
#include "asa/VdbAsa.h"

namespace vdb {

namespace {

constexpr int32_t kMaxShortString = 8192;  // longer character columns are memos
constexpr int32_t kMaxEntries = 32767;      // entries of one SQLDA (16-bit count)
// Buffer length requested for each full name in DescribeLongNames.
constexpr uint16_t kLongNameLength = 128;

std::string EntryName(const sqlvar& V) {
  // sqlname may fill all SQL_NAME_LENGTH bytes with no terminator, so strnlen bounds the copy.
  return std::string(V.sqlname.data, strnlen(V.sqlname.data, SQL_NAME_LENGTH));
}

// Whether a described column becomes a memo or a blob: such columns are
// read through the cursor's current row and so fetch one row at a time.
bool IsLongColumn(const sqlvar& V) {
  // DT_TYPES masks off the nullable flag, so nullable and non-nullable columns classify alike.
  switch (V.sqltype & DT_TYPES) {
    case DT_LONGVARCHAR:
    case DT_LONGBINARY: return true;
    case DT_VARCHAR:
    case DT_FIXCHAR:
    case DT_STRING: return V.sqllen > kMaxShortString;
    default: return false;
  }
}

// Rows of a block that fit into one SQLDA with Columns entries a row.
int32_t BlockRows(int32_t Wanted, int32_t Columns) {
  if (Columns <= 0) return std::max(Wanted, 1);
  // Example: 10 columns with Wanted 100 gives 32767/10 = 3276, clamped to 100. With 500 columns it
  // gives 65. Wider rows drop to at least 1, and so does a Wanted of 0 or less.
  return std::clamp(kMaxEntries / Columns, 1, std::max(Wanted, 1));
}

}  // namespace

// ---------------------------------------------------------------------------
// Type mapping

void TAsaSQL::InternalInitFieldDef(TVantorFieldDefs* Defs, int32_t Index, int32_t BlobBufferSize, void* Descriptor) {
  // The entry is rewritten in place (type and length) so that the library fetches into the host
  // type chosen here.
  sqlvar& V = static_cast<SQLDA*>(Descriptor)->sqlvar[Index];
  const int32_t Type = V.sqltype & DT_TYPES;
  const bool Nulls = (V.sqltype & DT_NULLABLE) != 0;
  const int32_t Declared = V.sqllen;

  TVantorFieldTypes FieldType = vtUnknown;
  int32_t Host = 0, Size = 0, Length = 0, Precision = 0, Decimals = 0;
  switch (Type) {
    case DT_DATE:
      FieldType = vtDate, Host = DT_TIMESTAMP_STRUCT, Size = 14, Length = 10;
      break;
    case DT_TIME:
      FieldType = vtTime, Host = DT_TIMESTAMP_STRUCT, Size = 14, Length = 8;
      break;
    case DT_TIMESTAMP_STRUCT:
    case DT_TIMESTAMP:
      FieldType = vtDateTime, Host = DT_TIMESTAMP_STRUCT, Size = 14, Length = 19;
      break;
    case DT_VARCHAR:
    case DT_FIXCHAR:
    case DT_STRING:
      if (Declared <= kMaxShortString) {
        // The extra byte holds DT_STRING's terminator, e.g. CHAR(20) gives Size 21 and Length 20.
        // Above 8192 the column becomes a memo buffered with BlobBufferSize bytes.
        FieldType = vtString, Host = DT_STRING, Size = Declared + 1, Length = Declared;
      } else {
        FieldType = vtMemo, Host = DT_STRING, Size = BlobBufferSize;
      }
      break;
    case DT_LONGVARCHAR:
      FieldType = vtMemo, Host = DT_STRING, Size = BlobBufferSize;
      break;
    case DT_DOUBLE:
    case DT_FLOAT:
      FieldType = vtFloat, Host = DT_DOUBLE, Size = 8, Length = 10;
      break;
    case DT_DECIMAL:
      // DECIMAL's sqllen packs precision in the low byte and scale in the next. Example: 0x040A is
      // precision 10 with scale 4, so currency; 0x0212 is precision 18 with scale 2, so float.
      // Both are fetched as double.
      Precision = Declared & 0xFF;
      Decimals = (Declared >> 8) & 0xFF;
      FieldType = Decimals == 4 && (Precision == 10 || Precision == 19) ? vtCurrency : vtFloat;
      Host = DT_DOUBLE, Size = 8, Length = 10;
      break;
    case DT_INT:
    case DT_SMALLINT:
    case DT_TINYINT:
    case DT_UNSSMALLINT:
      FieldType = vtInteger, Host = DT_INT, Size = 4, Length = 10;
      break;
    case DT_UNSINT:
      FieldType = vtInteger, Host = DT_UNSINT, Size = 4, Length = 10;
      break;
    case DT_BIGINT:
    case DT_UNSBIGINT:
      FieldType = vtInt64, Host = DT_BIGINT, Size = 8, Length = 10;
      break;
    case DT_BINARY:
      FieldType = vtBinary, Host = DT_BINARY, Size = Declared + 2, Length = Declared;
      break;
    case DT_LONGBINARY:
      // Fetched with its 32-bit length in front, so that a prefetched value
      // keeps its exact size and may hold zero bytes.
      FieldType = vtBlob, Host = DT_LONGBINARY, Size = std::max(BlobBufferSize, 4);
      break;
    case DT_BIT:
      FieldType = vtBoolean, Host = DT_BIT, Size = 1, Length = 5;
      break;
    default:
      break;
  }

  // The column's nullable flag is carried over onto the new host type.
  V.sqltype = static_cast<int16_t>(Host | (Nulls ? DT_NULLABLE : 0));
  // For long binaries sqllen excludes the 4-byte length prefix. BuildRowLayout passes FBlobSize +
  // 4, so sqllen becomes FBlobSize.
  V.sqllen = static_cast<uint16_t>(Host == DT_LONGBINARY ? Size - 4 : Size);

  std::string Name = EntryName(V);
  if (TVantorSession* S = GetSessionObject())
    S->TranslateChar(Name.data(), Name.data(), static_cast<int32_t>(Name.size()), false);
  // Unmapped types are added as vtUnknown, with host type and size 0.
  InternalAddFieldDef(Defs, Name, FieldType, Host, Size, Length, Precision, Decimals, Nulls, kiRegularField);
}

// ---------------------------------------------------------------------------
// Describe

bool TAsaSQL::InternalDescribePrepare() {
  FreeSqlda(FFetchSqlda, false);
  // The first describe uses a zero-entry SQLDA and only learns the column count from sqld.
  FFetchSqlda = FProcs.alloc_sqlda_noind(0);
  if (FFetchSqlda == nullptr) throw std::bad_alloc();
  Dbpp(FProcs.dbpp_describe, FProcs.dbpp_describe_pb, nullptr, kProgram, &FCursorStmt, FFetchSqlda, 1u);
  if (!Check(FWantExceptions)) return false;

  const int32_t Columns = FFetchSqlda->sqld;
  FreeSqlda(FFetchSqlda, false);
  FFetchCount = BlockRows(FMaxFetchCount, Columns);
  // One SQLDA holds Columns entries for each row of the block, e.g. 5 columns times 20 rows is 100
  // entries.
  FFetchSqlda = FProcs.alloc_sqlda_noind(static_cast<uint32_t>(Columns * FFetchCount));
  if (FFetchSqlda == nullptr) throw std::bad_alloc();
  // This describe fills the first row's entries; BuildRowLayout copies them into the later rows.
  Dbpp(FProcs.dbpp_describe, FProcs.dbpp_describe_pb, nullptr, kProgram, &FCursorStmt, FFetchSqlda, 1u);
  return BuildRowLayout(Columns, false);
}

bool TAsaSQL::InternalDescribeOpen(bool AReadOnly) {
  FreeSqlda(FFetchSqlda, false);
  // The old fetch buffers go before the layout is rebuilt, because the row size may change.
  InternalFreeOpenBuffer();
  auto DescribeCursor = [this](uint32_t Entries) {
    FreeSqlda(FFetchSqlda, false);
    FFetchSqlda = FProcs.alloc_sqlda_noind(Entries);
    if (FFetchSqlda == nullptr) throw std::bad_alloc();
    Dbpp(FProcs.dbpp_describe_cursor, FProcs.dbpp_describe_cursor_pb, FCursorName, FFetchSqlda, 1u);
  };
  DescribeCursor(0);
  if (!Check(FWantExceptions)) return false;

  const int32_t Columns = FFetchSqlda->sqld;
  DescribeCursor(static_cast<uint32_t>(Columns));
  bool LongColumn = false;
  for (int32_t C = 0; C < Columns && C < FFetchSqlda->sqln; ++C)
    LongColumn = LongColumn || IsLongColumn(FFetchSqlda->sqlvar[C]);
  // An updatable cursor or any long column fetches one row at a time. Only then is the exact-size
  // describe the final one; block fetches describe a third time with room for every row.
  FFetchCount = !AReadOnly || LongColumn ? 1 : BlockRows(FMaxFetchCount, Columns);
  if (FFetchCount > 1) DescribeCursor(static_cast<uint32_t>(Columns * FFetchCount));
  return BuildRowLayout(Columns, true);
}

// ---------------------------------------------------------------------------
// Row layout

bool TAsaSQL::BuildRowLayout(int32_t Columns, bool AfterOpen) {
  SQLDA* Da = FFetchSqlda;
  // Marks every allocated entry as in use, across all rows of the block, not only the first row's
  // columns.
  Da->sqld = Da->sqln;
  Columns = std::min<int32_t>(Columns, Da->sqln);
  FRecordSize = 0;
  FIndicatorSize = 0;
  FFieldDefs->Clear();

  bool LongNames = false;
  for (int32_t C = 0; C < Columns; ++C) {
    // A name that fills the whole buffer may have been cut short, so full names are requested
    // afterwards.
    LongNames = LongNames || strnlen(Da->sqlvar[C].sqlname.data, SQL_NAME_LENGTH) >= SQL_NAME_LENGTH;
    InternalInitFieldDef(FFieldDefs.get(), C, FBlobSize + 4, Da);
    FRecordSize += FFieldDefs->Items(C)->Size;
    // Each column takes 2 indicator bytes. Example: fields of Size 21, 4 and 8 give a record of 33
    // bytes and 6 indicator bytes.
    FIndicatorSize += 2;
  }
  // Later rows reuse row 0's described type, length and name, entry for entry.
  for (int32_t R = 1; R < FFetchCount; ++R) {
    for (int32_t C = 0; C < Columns; ++C) {
      const sqlvar& From = Da->sqlvar[C];
      sqlvar& To = Da->sqlvar[R * Columns + C];
      To.sqltype = From.sqltype;
      To.sqllen = From.sqllen;
      To.sqlname = From.sqlname;
    }
  }
  // Full names are requested only when libraries above version 4 are in use.
  if (LongNames && FLibraryVersion > 4) DescribeLongNames(Columns, AfterOpen);

  // The buffers are allocated only now, once FRecordSize, FIndicatorSize and FFetchCount are
  // final.
  InternalAllocOpenBuffer();
  FBlobManager->Clear();
  for (int32_t R = 0; R < FFetchCount; ++R) {
    // Row R's data starts at R × FRecordSize and its indicators at R × FIndicatorSize, e.g. row 2
    // of a 33-byte record starts at byte 66.
    uint8_t* Row = FFetchBuffer.get() + static_cast<size_t>(R) * static_cast<size_t>(FRecordSize);
    uint8_t* Indicators = FFetchIndicatorBuffer.get() + static_cast<size_t>(R) * static_cast<size_t>(FIndicatorSize);
    for (int32_t C = 0; C < Columns; ++C) {
      const TVantorFieldDef* Def = FFieldDefs->Items(C);
      sqlvar& V = Da->sqlvar[R * Columns + C];
      V.sqldata = Row + Def->Offset;
      V.sqlind = reinterpret_cast<int16_t*>(Indicators + 2 * C);
      // Blob streams are made once per column, from row 0 only.
      if (R == 0 && (Def->FieldType == vtMemo || Def->FieldType == vtBlob)) InternalCreateBlobStream(Def->Name);
    }
  }
  return true;
}

void TAsaSQL::DescribeLongNames(int32_t Columns, bool AfterOpen) {
  TAsaSqldaHolder Names(*this, sdNoIndicators, static_cast<uint32_t>(Columns));
  for (int32_t C = 0; C < Columns; ++C) {
    Names->sqlvar[C].sqltype = DT_STRING;
    Names->sqlvar[C].sqllen = kLongNameLength;
  }
  // If Fill fails, the names from the ordinary describe stay.
  if (!Names.Fill()) return;
  // After an open, the names are described through the cursor name; before it, through the
  // prepared statement.
  if (AfterOpen)
    Dbpp(FProcs.dbpp_describe_names, FProcs.dbpp_describe_names_pb, nullptr, nullptr, nullptr, FCursorName,
         Names.get(), 5u, 1u);
  else
    Dbpp(FProcs.dbpp_describe_names, FProcs.dbpp_describe_names_pb, nullptr, kProgram, &FCursorStmt, nullptr,
         Names.get(), 5u, 1u);
  if (SqlCode() >= 0) {
    for (int32_t C = 0; C < Columns && C < Names->sqld; ++C) {
      const char* Text = static_cast<const char*>(Names->sqlvar[C].sqldata);
      std::string Full(Text, strnlen(Text, kLongNameLength));
      // Names shorter than SQL_NAME_LENGTH - 1 already fit the short describe and are left
      // unchanged.
      if (Full.size() < SQL_NAME_LENGTH - 1) continue;
      if (TVantorSession* S = GetSessionObject())
        S->TranslateChar(Full.data(), Full.data(), static_cast<int32_t>(Full.size()), false);
      FFieldDefs->Items(C)->Name = Full;
    }
  }
}

}  // namespace vdb
