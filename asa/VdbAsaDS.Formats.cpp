// The SQL Anywhere datasets' common parts: their statement, the row-buffer
// formats of their columns and the session's row counts.
#include "asa/VdbAsaDS.Formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "asa/VdbAsa.SQL.h"
#include "asa/VdbAsa.Session.h"
#include "asa/VdbAsa.TimeStamp.h"
#include "core/VdbBase.Unaligned.h"
#include "rtl/DateUtils.h"

namespace vdb {

namespace {

// The framework's day number of 1899-12-30, where its date-time is zero.
constexpr int32_t kEpochDay = 693594;

vcl::TTimeStamp Stamp(int32_t Date, int32_t Time) {
  vcl::TTimeStamp Result;
  Result.Date = Date;
  Result.Time = Time;
  return Result;
}

vcl::TTimeStamp RowTimeStamp(const uint8_t* Source) {
  return vcl::DateTimeToTimeStamp(GetAsaTimeStamp(Load<SQLDATETIME>(Source)));
}

}  // namespace

std::unique_ptr<TVantorSQL> AsaCreateDatasetSQL() {
  // Failures come back as results, which the engine checks and raises as
  // dataset errors.
  auto SQL = std::make_unique<TAsaSQL>(nullptr);
  SQL->SetWantExceptions(false);
  return SQL;
}

bool AsaSessionCountsRows(const TVantorSession* Session) {
  const auto* S = dynamic_cast<const TAsaSession*>(Session);
  return S != nullptr && S->WantRowCounts();
}

void AsaRecBufToField(const TVantorFieldDef* FieldDef, const uint8_t* Source, void* Dest) {
  const int32_t Size = FieldDef->Size;
  switch (FieldDef->FieldType) {
    case vtString:
    case vtInteger:
    case vtInt64:
    case vtFloat:
    case vtCurrency: std::memcpy(Dest, Source, static_cast<size_t>(Size)); return;
    case vtDate: Store<int32_t>(Dest, RowTimeStamp(Source).Date); return;
    case vtTime: Store<int32_t>(Dest, RowTimeStamp(Source).Time); return;
    case vtDateTime: Store<double>(Dest, vcl::TimeStampToMSecs(RowTimeStamp(Source))); return;
    case vtBoolean: Store<int16_t>(Dest, static_cast<int16_t>(*Source != 0 ? 1 : 0)); return;
    case vtBinary: {
      // The field holds the stored length and the bytes, as the row does;
      // the length never exceeds the column's width.
      const uint16_t Room = static_cast<uint16_t>(std::max(Size - 2, 0));
      const uint16_t Length = std::min(Load<uint16_t>(Source), Room);
      Store<uint16_t>(Dest, Length);
      std::memcpy(static_cast<uint8_t*>(Dest) + 2, Source + 2, Room);
      return;
    }
    case vtMemo:
    case vtBlob:
    case vtUnknown: return;
  }
}

void AsaFieldToRecBuf(const TVantorFieldDef* FieldDef, uint8_t* Dest, const void* Source) {
  const int32_t Size = FieldDef->Size;
  switch (FieldDef->FieldType) {
    case vtString:
      // The terminator's place stays as it is.
      if (Size > 1) std::memcpy(Dest, Source, static_cast<size_t>(Size - 1));
      return;
    case vtInteger:
    case vtInt64:
    case vtFloat:
    case vtCurrency: std::memcpy(Dest, Source, static_cast<size_t>(Size)); return;
    case vtDate: {
      SQLDATETIME T;
      PutAsaTimeStamp(true, vcl::TimeStampToDateTime(Stamp(Load<int32_t>(Source), 0)), T);
      Store(Dest, T);
      return;
    }
    case vtTime: {
      SQLDATETIME T;
      PutAsaTimeStamp(false, vcl::TimeStampToDateTime(Stamp(kEpochDay, Load<int32_t>(Source))), T);
      Store(Dest, T);
      return;
    }
    case vtDateTime: {
      SQLDATETIME T;
      try {
        const vcl::TTimeStamp Stamp = vcl::MSecsToTimeStamp(std::round(Load<double>(Source)));
        PutAsaTimeStamp(true, vcl::TimeStampToDateTime(Stamp), T);
      } catch (const vcl::Exception&) {
        // No date-time: the zero structure, written directly (converting the
        // zero time stamp would raise as well).
        std::memset(&T, 0, sizeof T);
      }
      Store(Dest, T);
      return;
    }
    case vtBoolean: *Dest = Load<int16_t>(Source) != 0 ? 1 : 0; return;
    case vtBinary: {
      const uint16_t Room = static_cast<uint16_t>(std::max(Size - 2, 0));
      const uint16_t Length = std::min(Load<uint16_t>(Source), Room);
      Store<uint16_t>(Dest, Length);
      std::memcpy(Dest + 2, static_cast<const uint8_t*>(Source) + 2, Room);
      return;
    }
    case vtMemo:
    case vtBlob:
    case vtUnknown: return;
  }
}

}  // namespace vdb
