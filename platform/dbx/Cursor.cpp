/*
 * Presents a driver cursor's rows as text. The constructor reads each column's name, type, length,
 * precision and scale once and sizes one shared buffer for the widest non-blob value. Text reads a
 * value of the current row into that buffer with the getter that matches the column's logical
 * type, then formats it with the helpers below. Blob values go into a vector of their reported
 * size instead.
 */
#include "dbx/Cursor.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "dbx/EDbxError.h"
#include "dbx/ErrorText.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

namespace dbx {

namespace {

// Day number 1 is 1 January of year 1; the framework's date-time counts
// days from 30 December 1899.
constexpr int32_t kDateDelta = 693594;

// Each byte gives two lowercase digits, high half first, so the bytes 0x0a 0xff give "0aff".
std::string Hex(const uint8_t* Data, size_t Size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string R;
  R.reserve(Size * 2);
  for (size_t I = 0; I < Size; ++I) {
    R += kDigits[Data[I] >> 4];
    R += kDigits[Data[I] & 15];
  }
  return R;
}

std::string DateText(int32_t DayNumber) {
  uint16_t Y = 0, M = 0, D = 0;
  // Subtracting kDateDelta turns the driver's day number into the framework's: 693596 becomes 2,
  // which decodes to 1900-01-01.
  vcl::DecodeDate(static_cast<double>(DayNumber - kDateDelta), Y, M, D);
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, "%04u-%02u-%02u", unsigned{Y}, unsigned{M}, unsigned{D});
  return Buf;
}

std::string TimeText(uint32_t Milliseconds) {
  char Buf[32];
  // The value counts milliseconds since midnight: 3723004 gives 01:02:03 plus ".004", and a whole
  // second adds no fraction.
  std::snprintf(Buf, sizeof Buf, "%02u:%02u:%02u", Milliseconds / 3600000, Milliseconds / 60000 % 60,
                Milliseconds / 1000 % 60);
  std::string R = Buf;
  if (Milliseconds % 1000 != 0) {
    std::snprintf(Buf, sizeof Buf, ".%03u", Milliseconds % 1000);
    R += Buf;
  }
  return R;
}

std::string TimeStampText(const TSQLTimeStampRec& T) {
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%04d-%02u-%02u %02u:%02u:%02u", int{T.Year}, unsigned{T.Month}, unsigned{T.Day},
                unsigned{T.Hour}, unsigned{T.Minute}, unsigned{T.Second});
  std::string R = Buf;
  // Only Fractions modulo 1000 is printed, as three digits, so 45 gives ".045"; a zero fraction
  // adds nothing.
  if (T.Fractions != 0) {
    std::snprintf(Buf, sizeof Buf, ".%03u", T.Fractions % 1000);
    R += Buf;
  }
  return R;
}

}  // namespace

TCursor::TCursor(std::shared_ptr<TDriverLibrary> Library, TRef<ISQLCursor> Cursor)
    : FLibrary(std::move(Library)), FCursor(std::move(Cursor)) {
  uint16_t Count = 0;
  Check(FCursor->getColumnCount(Count));
  // Starting at the size of a time stamp means a time stamp read fits even when every reported
  // column length is smaller.
  size_t Widest = sizeof(TSQLTimeStampRec);
  for (uint16_t C = 1; C <= Count; ++C) {
    TColumnInfo Info;
    uint16_t NameLength = 0;
    Check(FCursor->getColumnNameLength(C, NameLength));
    // Room for the name and its terminator, whichever of the two the
    // driver counted.
    std::vector<char> Name(static_cast<size_t>(NameLength) + 1, '\0');
    Check(FCursor->getColumnName(C, Name.data()));
    Info.Name.assign(Name.data(), ::strnlen(Name.data(), Name.size()));
    Check(FCursor->getColumnType(C, Info.LogType, Info.SubType));
    Check(FCursor->getColumnLength(C, Info.Length));
    Check(FCursor->getColumnPrecision(C, Info.Precision));
    Check(FCursor->getColumnScale(C, Info.Scale));
    // Blobs get their own vector in Text, so only other columns count here, and the extra byte
    // holds a string's terminator. Columns of lengths 10 and 40 give 41 bytes, unless a time stamp
    // is larger.
    if (Info.LogType != ltBlob) Widest = std::max<size_t>(Widest, size_t{Info.Length} + 1);
    FColumns.push_back(std::move(Info));
  }
  FBuffer.resize(Widest);
}

TCursor::~TCursor() { FCursor.Reset(); }

void TCursor::Check(SQLResult Code) { CheckResult(FCursor.Get(), Code); }

bool TCursor::Next() {
  const SQLResult Code = FCursor->next();
  // The end of the rows gives false rather than an error; any other failure throws.
  if (Code == dbxEOF) return false;
  Check(Code);
  return true;
}

std::optional<std::string> TCursor::Text(uint16_t Column) {
  // Check throws for any code but success, so an out-of-range Column never reaches the index
  // below.
  if (Column == 0 || Column > FColumns.size()) Check(dbxOutOfRange);
  const TColumnInfo& Info = FColumns[Column - 1];
  int32_t Blank = 0;
  uint8_t* Buf = FBuffer.data();
  // Zeroing first leaves a terminator after a string shorter than its column and clears any bytes
  // a getter does not write.
  std::memset(Buf, 0, FBuffer.size());
  auto Read = [&](SQLResult Code) {
    Check(Code);
    return Blank == 0;
  };
  switch (Info.LogType) {
    case ltZString:
      if (!Read(FCursor->getString(Column, reinterpret_cast<char*>(Buf), Blank))) return std::nullopt;
      // Bounding by the column length stops the text there even when no terminator is present.
      return std::string(reinterpret_cast<char*>(Buf), ::strnlen(reinterpret_cast<char*>(Buf), Info.Length));
    case ltBoolean:
    case ltInt16: {
      if (!Read(FCursor->getShort(Column, Buf, Blank))) return std::nullopt;
      int16_t V = 0;
      // For a one-byte column only that byte is copied, into a V that starts at 0.
      std::memcpy(&V, Buf, Info.Length == 1 ? 1 : sizeof V);
      if (Info.LogType == ltBoolean) return std::string(V != 0 ? "true" : "false");
      return std::to_string(V);
    }
    case ltInt32: {
      if (!Read(FCursor->getLong(Column, Buf, Blank))) return std::nullopt;
      int32_t V = 0;
      std::memcpy(&V, Buf, sizeof V);
      return std::to_string(V);
    }
    case ltInt64: {
      if (!Read(FCursor->getInt64(Column, Buf, Blank))) return std::nullopt;
      int64_t V = 0;
      std::memcpy(&V, Buf, sizeof V);
      return std::to_string(V);
    }
    case ltFloat: {
      if (!Read(FCursor->getDouble(Column, Buf, Blank))) return std::nullopt;
      double V = 0;
      std::memcpy(&V, Buf, sizeof V);
      return vcl::FloatToStr(V);
    }
    case ltDate: {
      if (!Read(FCursor->getDate(Column, Buf, Blank))) return std::nullopt;
      int32_t V = 0;
      std::memcpy(&V, Buf, sizeof V);
      return DateText(V);
    }
    case ltTime: {
      if (!Read(FCursor->getTime(Column, Buf, Blank))) return std::nullopt;
      uint32_t V = 0;
      std::memcpy(&V, Buf, sizeof V);
      return TimeText(V);
    }
    case ltSQLTimeStamp: {
      if (!Read(FCursor->getTimeStamp(Column, Buf, Blank))) return std::nullopt;
      TSQLTimeStampRec V;
      std::memcpy(&V, Buf, sizeof V);
      return TimeStampText(V);
    }
    case ltBytes:
      if (!Read(FCursor->getBytes(Column, Buf, Blank))) return std::nullopt;
      return Hex(Buf, Info.Length);
    case ltVarBytes: {
      // The stored length in front of the bytes, within the column's width.
      if (!Read(FCursor->getBytes(Column, Buf, Blank))) return std::nullopt;
      uint16_t N = 0;
      // With a column Length of 10, at most 8 bytes follow the length, so a stored N of 5 gives 5
      // bytes of hex and an N of 20 gives 8; a Length below 2 gives none.
      std::memcpy(&N, Buf, sizeof N);
      return Hex(Buf + 2, std::min<size_t>(N, Info.Length >= 2 ? Info.Length - 2 : 0));
    }
    case ltBlob: {
      uint32_t Size = 0;
      if (!Read(FCursor->getBlobSize(Column, Size, Blank))) return std::nullopt;
      // The size is read first so the vector can hold the whole value; a size of 0 skips getBlob
      // and yields an empty text.
      std::vector<uint8_t> Data(Size);
      if (Size > 0 && !Read(FCursor->getBlob(Column, Data.data(), Blank, Size))) return std::nullopt;
      // Memo blobs come back as their raw bytes, and other subtypes as hexadecimal.
      if (Info.SubType == lstMemo) return std::string(Data.begin(), Data.end());
      return Hex(Data.data(), Data.size());
    }
    default:
      // Check throws for dbxUnsupportedType, so the return below is never reached.
      Check(dbxUnsupportedType);
      return std::nullopt;
  }
}

}  // namespace dbx
