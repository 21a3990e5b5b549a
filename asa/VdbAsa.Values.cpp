// TAsaSQL: values between the fetch and variable buffers and Variants, null
// indicators, and the library's date-time structure.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/VdbBase.Unaligned.h"
#include "asa/VdbAsa.h"

namespace vdb {

namespace {

// A Variant array of bytes is the only value the binary and blob writes accept; any other value
// leaves the buffer or stream untouched.
bool IsByteArray(const vcl::Variant& V) { return vcl::VarType(V) == (vcl::varArray | vcl::varByte); }

}  // namespace

// ---------------------------------------------------------------------------
// Date-time structure

vcl::TDateTime GetAsaTimeStamp(const SQLDATETIME& T) {
  // The encoder checks the year and the day against the month.
  double Date = 0;
  // The library's month is zero-based (0 to 11), hence the +1; month 12 or more, or a date the
  // encoder refuses, leaves Date at 0, so only the time is returned.
  if (T.month < 12) {
    vcl::TDateTime D;
    if (vcl::TryEncodeDate(T.year, static_cast<uint16_t>(T.month + 1), T.day, D)) Date = D;
  }
  double Time = 0;
  // Microseconds are cut to milliseconds, e.g. 123456 becomes 123. For 1899-12-29 12:00 the sum
  // below gives Date -1 and Time 0.5, so the result is -1.5.
  if (T.hour <= 23 && T.minute < 60 && T.second < 60 && T.microsecond <= 999999) {
    vcl::TDateTime D;
    if (vcl::TryEncodeTime(T.hour, T.minute, T.second, static_cast<uint16_t>(T.microsecond / 1000), D)) Time = D;
  }
  // Before the epoch the day counts backwards while the time counts forwards.
  return Date >= 0 ? Date + Time : Date - Time;
}

void PutAsaTimeStamp(bool WithDate, vcl::TDateTime Value, SQLDATETIME& T) {
  // Zeroing first is what leaves the date fields 0 when the early return below skips them.
  std::memset(&T, 0, sizeof T);
  uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0;
  vcl::DecodeDateTime(Value, Year, Month, Day, Hour, Min, Sec, MSec);
  T.hour = static_cast<uint8_t>(Hour);
  T.minute = static_cast<uint8_t>(Min);
  T.second = static_cast<uint8_t>(Sec);
  // Precision below a millisecond is lost on the way in, so 123 ms goes out as 123000.
  T.microsecond = static_cast<uint32_t>(MSec) * 1000u;
  // A value whose integral part is 0 lies on the epoch day.
  if (!WithDate && std::trunc(Value.Val) == 0) return;

  T.year = Year;
  // Back to the library's zero-based month.
  T.month = static_cast<uint8_t>(Month - 1);
  T.day = static_cast<uint8_t>(Day);
  T.day_of_week = static_cast<uint8_t>(vcl::DayOfWeek(Value) - 1);
  // Days before the month in a common year; one more after February in a leap year.
  static constexpr uint16_t kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int LeapDay = Month > 2 && vcl::IsLeapYear(Year) ? 1 : 0;
  // Zero-based day of the year, e.g. 2024-03-01 gives 59 + 1 - 1 + 1 = 60.
  T.day_of_year = static_cast<uint16_t>(kDaysBefore[Month - 1] + Day - 1 + LeapDay);
}

// ---------------------------------------------------------------------------
// Null indicators

bool TAsaSQL::GetNullIndicator(const uint8_t* Buffer, int32_t FieldNo) {
  // Each field has a 16-bit indicator packed from the buffer's start, so field 3's indicator sits
  // at byte 6; Load reads it at any alignment, and only -1 counts as null.
  return Load<int16_t>(Buffer + 2 * static_cast<size_t>(FieldNo)) == -1;
}

void TAsaSQL::PutNullIndicator(uint8_t* Buffer, int32_t FieldNo, bool IsNull) {
  // A non-null field gets 0, not merely "not -1".
  Store<int16_t>(Buffer + 2 * static_cast<size_t>(FieldNo), IsNull ? -1 : 0);
}

// ---------------------------------------------------------------------------
// Values

vcl::Variant TAsaSQL::GetFieldData(const uint8_t* Buffer, int32_t Offset, int32_t Size, TVantorFieldTypes FieldType,
                                   TVantorBlobStream* Blob) {
  const uint8_t* P = Buffer + Offset;
  // Copies the bytes, then translates them in place when the session converts OEM text; false is
  // the direction used on reads, and PutFieldData passes true.
  auto Text = [this](const char* Chars, size_t Length) {
    std::string S(Chars, Length);
    if (TVantorSession* Session = GetSessionObject(); Session != nullptr && Session->OEMConvert())
      Session->TranslateChar(S.data(), S.data(), static_cast<int32_t>(S.size()), false);
    return vcl::Variant(std::move(S));
  };
  // The stream's whole value, loaded from the server when nothing is held.
  auto StreamBytes = [](TVantorBlobStream* S, const uint8_t*& Data) {
    // The value is loaded only when the stream holds nothing and has not been edited, so local
    // changes are never replaced by the server's copy.
    if (S->Buffer() == nullptr && !S->Modified()) S->GetBlobSize();
    Data = S->Buffer();
    return Data != nullptr ? static_cast<size_t>(S->DataSize()) : size_t{0};
  };

  switch (FieldType) {
    case vtString: {
      const char* C = reinterpret_cast<const char*>(P);
      // The column's width bounds the scan, so text without a terminator never reads past the
      // column; a negative Size scans nothing.
      return Text(C, strnlen(C, static_cast<size_t>(std::max(Size, 0))));
    }
    case vtInteger: return vcl::Variant(Load<int32_t>(P));
    case vtInt64: return vcl::Variant(static_cast<long long>(Load<int64_t>(P)));
    case vtFloat:
    case vtCurrency: return vcl::Variant(Load<double>(P));
    case vtBoolean: return vcl::Variant(*P != 0);
    case vtDate:
    case vtTime:
    case vtDateTime: return vcl::Variant(GetAsaTimeStamp(Load<SQLDATETIME>(P)));
    case vtBinary: {
      // The value's own length, never past the column's width.
      const size_t Room = static_cast<size_t>(std::max(Size - 2, 0));
      // E.g. Size 10 with a stored length of 20 yields Room 8, so 8 bytes are returned.
      const size_t Length = std::min<size_t>(Load<uint16_t>(P), Room);
      return vcl::VarArrayFromBytes(P + 2, Length);
    }
    case vtMemo: {
      // A value cut short in the row buffer is read whole from the stream; otherwise the text in
      // the buffer is used.
      if (Blob != nullptr && IsBlobTruncated(Blob)) {
        const uint8_t* Data = nullptr;
        const size_t Length = StreamBytes(Blob, Data);
        return Text(reinterpret_cast<const char*>(Data), Length);
      }
      const char* C = reinterpret_cast<const char*>(P);
      return Text(C, strnlen(C, static_cast<size_t>(std::max(Size, 0))));
    }
    case vtBlob: {
      if (Blob != nullptr && IsBlobTruncated(Blob)) {
        const uint8_t* Data = nullptr;
        const size_t Length = StreamBytes(Blob, Data);
        return vcl::VarArrayFromBytes(Data, Length);
      }
      // The prefetched value behind its 32-bit length.
      const size_t Room = static_cast<size_t>(std::max(Size - 4, 0));
      // With fewer than 4 bytes there is no length to read, so the array is empty.
      const size_t Length = Size >= 4 ? std::min<size_t>(Load<uint32_t>(P), Room) : 0;
      return vcl::VarArrayFromBytes(P + 4, Length);
    }
    case vtUnknown: break;
  }
  // vtUnknown falls through to Null.
  return vcl::Null();
}

void TAsaSQL::PutFieldData(uint8_t* Buffer, int32_t Offset, int32_t Size, TVantorFieldTypes FieldType,
                           const vcl::Variant& Value, TVantorBlobStream* Blob) {
  uint8_t* P = Buffer + Offset;
  TVantorSession* Session = GetSessionObject();
  // The conversion setting is read once here; the string and memo cases use it.
  const bool Oem = Session != nullptr && Session->OEMConvert();
  switch (FieldType) {
    case vtString: {
      // Without room for the terminator nothing is written.
      if (Size < 1) return;
      // Text is written from the Variant's own; other values are converted.
      std::string Converted;
      // When the Variant already holds text, its own string is used without a copy.
      const std::string* Text = vcl::VarStrPtr(Value);
      if (Text == nullptr) {
        Converted = SetVarToStr(Value);
        Text = &Converted;
      }
      const std::string& S = *Text;
      // Text longer than the column loses its tail, e.g. Size 5 with "abcdef" stores "abcd" and a
      // terminator.
      const size_t N = std::min(S.size(), static_cast<size_t>(Size - 1));
      std::memcpy(P, S.data(), N);
      P[N] = 0;
      // Only the copied bytes are translated, in place in the buffer.
      if (Oem) Session->TranslateChar(reinterpret_cast<char*>(P), reinterpret_cast<char*>(P), static_cast<int32_t>(N), true);
      return;
    }
    case vtInteger: Store<int32_t>(P, SetVarToInt(Value)); return;
    case vtInt64: Store<int64_t>(P, SetVarToInt64(Value)); return;
    case vtFloat:
    case vtCurrency: Store<double>(P, SetVarToFloat(Value)); return;
    case vtBoolean: *P = SetVarToBoolean(Value) ? 1 : 0; return;
    case vtDate:
    case vtDateTime:
    case vtTime: {
      SQLDATETIME T;
      // Only vtTime passes WithDate false, so a time on the epoch day keeps its date fields 0.
      PutAsaTimeStamp(FieldType != vtTime, SetVarToDateTime(Value), T);
      Store<SQLDATETIME>(P, T);
      return;
    }
    case vtBinary: {
      // Too small a column or a value that is not a byte array writes nothing, and the old
      // contents remain.
      if (!IsByteArray(Value) || Size < 2) return;
      const auto Bytes = vcl::VarArrayBytes(Value);
      const size_t N = std::min(Bytes.size(), static_cast<size_t>(Size - 2));
      Store<uint16_t>(P, static_cast<uint16_t>(N));
      // An empty array may have no storage at all.
      if (N > 0) std::memcpy(P + 2, Bytes.data(), N);
      return;
    }
    case vtMemo: {
      if (!vcl::VarIsStr(Value)) return;
      std::string S = Value.AsString();
      if (Oem) Session->TranslateChar(S.data(), S.data(), static_cast<int32_t>(S.size()), true);
      // With a stream the whole value goes there; without one it is cut to the column's width and
      // zero-padded, e.g. Size 8 with "abc" gives 3 bytes and 5 zeros, and a full column gets no
      // terminator.
      if (Blob != nullptr) {
        // An empty value still counts as written.
        Blob->Clear();
        if (S.empty())
          Blob->Truncate();
        else
          Blob->Write(S.data(), static_cast<int64_t>(S.size()));
      } else if (Size > 0) {
        const size_t N = std::min(S.size(), static_cast<size_t>(Size));
        std::memcpy(P, S.data(), N);
        std::memset(P + N, 0, static_cast<size_t>(Size) - N);
      }
      return;
    }
    case vtBlob: {
      if (!IsByteArray(Value)) return;
      const auto Bytes = vcl::VarArrayBytes(Value);
      // As for memos: the stream takes the whole value; otherwise the buffer is cut and
      // zero-padded.
      if (Blob != nullptr) {
        Blob->Clear();
        if (Bytes.empty())
          Blob->Truncate();
        else
          Blob->Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
      } else if (Size > 0) {
        const size_t N = std::min(Bytes.size(), static_cast<size_t>(Size));
        if (N > 0) std::memcpy(P, Bytes.data(), N);
        std::memset(P + N, 0, static_cast<size_t>(Size) - N);
      }
      return;
    }
    case vtUnknown: return;
  }
}

}  // namespace vdb
