/*
 * Converts parameter values between the framework's raw buffers and variants, and maps field
 * definitions to column descriptions. ReadParamValue decodes a buffer by its logical type into a
 * Variant and a field type. ParamTypeOfValue picks a field type from a Variant's type, and
 * WriteParamValue encodes the Variant back into a buffer by that field type. DescribeColumn fills
 * in a column's logical type and length. Each fixed-size read and each write first checks the
 * buffer's size through Need, which raises before any byte is touched. Dates cross the buffers as
 * day numbers counted from year 1, and times as milliseconds since midnight.
 */
#include "driver/dbxvdb.Values.h"

#include <cmath>
#include <cstring>
#include <string>

#include "asa/VdbAsa.h"
#include "rtl/DateUtils.h"

namespace vdb {

namespace {

// Milliseconds in 24 hours; a count at or above it is not a time of day.
constexpr uint32_t kMillisecondsPerDay = 86400000;

// Raises EVantorException when Given, the buffer's byte count, is below Size, the bytes the value
// needs; Given equal to Size passes.
void Need(const char* What, size_t Size, uint64_t Given) {
  if (Given < Size)
    throw EVantorException(std::string("A ") + What + " value needs " + std::to_string(Size) +
                               " bytes, the buffer holds " + std::to_string(Given),
                           0);
}

// Text up to the first zero, never past Length bytes.
std::string Text(const void* Buffer, uint32_t Length) {
  // strnlen stops at the first zero or at Length, so a buffer without a terminator is never read
  // past its length; Length 0 gives an empty string.
  const char* C = static_cast<const char*>(Buffer);
  return std::string(C, ::strnlen(C, Length));
}

vcl::TDateTime TimeOfDay(uint32_t Milliseconds) {
  // Without this check, 86400000 and above would reach EncodeTime with an hour of 24 or more.
  if (Milliseconds >= kMillisecondsPerDay)
    throw EVantorException("The time " + std::to_string(Milliseconds) + " is not within one day's milliseconds", 0);
  // 45296789 splits into 12 hours, 754 % 60 = 34 minutes, 45296 % 60 = 56 seconds and 789
  // milliseconds, that is 12:34:56.789.
  return vcl::EncodeTime(static_cast<uint16_t>(Milliseconds / 3600000), static_cast<uint16_t>(Milliseconds / 60000 % 60),
                         static_cast<uint16_t>(Milliseconds / 1000 % 60), static_cast<uint16_t>(Milliseconds % 1000));
}

vcl::TDateTime TimeStampValue(const dbx::TSQLTimeStampRec& T) {
  // The fraction is taken as milliseconds, so it is checked before EncodeTime sees it.
  if (T.Fractions > 999)
    throw EVantorException("The fraction " + std::to_string(T.Fractions) +
                               " of a time-stamp parameter is above 999 milliseconds",
                           0);
  // A year below 1 is refused here because the cast to uint16_t below would wrap a negative year
  // into a large one.
  if (T.Year < 1) throw EVantorException("The year " + std::to_string(T.Year) + " of a time stamp is before year 1", 0);
  const vcl::TDateTime Date = vcl::EncodeDate(static_cast<uint16_t>(T.Year), T.Month, T.Day);
  // For 29 December 1899 at 06:00, Date.Val is -1 and Time.Val 0.25, so the result below is -1.25
  // rather than -0.75.
  const vcl::TDateTime Time = vcl::EncodeTime(T.Hour, T.Minute, T.Second, static_cast<uint16_t>(T.Fractions));
  // Before the epoch the day counts backwards while the time counts forwards.
  return vcl::TDateTime(Date.Val >= 0 ? Date.Val + Time.Val : Date.Val - Time.Val);
}

}  // namespace

// Each handled case sets both Value and Type; logical types not listed, and blob subtypes other
// than memo and binary, leave both untouched and answer dbxUnsupportedType.
dbx::SQLResult ReadParamValue(uint16_t LogType, uint16_t SubType, uint32_t Length, const void* Buffer,
                              vcl::Variant& Value, TVantorFieldTypes& Type) {
  switch (LogType) {
    case dbx::ltZString:
      Value = Text(Buffer, Length), Type = vtString;
      return dbx::dbxSuccess;
    case dbx::ltDate:
      Need("date", 4, Length);
      // The buffer's day number counts from year 1; subtracting kDateDelta makes it count from the
      // framework's day 0, so 693595 becomes 1.0 (31 December 1899). The widening to int64 keeps
      // the subtraction from overflowing.
      Value = vcl::TDateTime(static_cast<double>(int64_t{Load<int32_t>(Buffer)} - kDateDelta)), Type = vtDate;
      return dbx::dbxSuccess;
    case dbx::ltBlob:
      if (SubType == dbx::lstMemo) {
        Value = Text(Buffer, Length), Type = vtMemo;
        return dbx::dbxSuccess;
      }
      if (SubType == dbx::lstBinary) {
        Value = vcl::VarArrayFromBytes(Buffer, Length), Type = vtBlob;
        return dbx::dbxSuccess;
      }
      return dbx::dbxUnsupportedType;
    case dbx::ltBoolean:
      Need("Boolean", 1, Length);
      // Any nonzero byte reads as true.
      Value = *static_cast<const uint8_t*>(Buffer) != 0, Type = vtBoolean;
      return dbx::dbxSuccess;
    case dbx::ltInt16:
      Need("16-bit integer", 2, Length);
      // Widened to 32 bits, so that it lands as vtInteger just as ltInt32 does.
      Value = int32_t{Load<int16_t>(Buffer)}, Type = vtInteger;
      return dbx::dbxSuccess;
    case dbx::ltInt32:
      Need("32-bit integer", 4, Length);
      Value = Load<int32_t>(Buffer), Type = vtInteger;
      return dbx::dbxSuccess;
    case dbx::ltFloat:
      Need("float", 8, Length);
      // ltFloat is always read as an 8-byte double.
      Value = Load<double>(Buffer), Type = vtFloat;
      return dbx::dbxSuccess;
    case dbx::ltBytes:
    case dbx::ltVarBytes:
      // An empty value stays an empty value: NULL is asked for by the
      // null indicator only.
      Value = vcl::VarArrayFromBytes(Buffer, Length), Type = vtBlob;
      return dbx::dbxSuccess;
    case dbx::ltTime:
      Need("time", 4, Length);
      Value = TimeOfDay(Load<uint32_t>(Buffer)), Type = vtTime;
      return dbx::dbxSuccess;
    case dbx::ltInt64:
      Need("64-bit integer", 8, Length);
      Value = static_cast<long long>(Load<int64_t>(Buffer)), Type = vtInt64;
      return dbx::dbxSuccess;
    case dbx::ltSQLTimeStamp:
      Need("time-stamp", sizeof(dbx::TSQLTimeStampRec), Length);
      // TimeStampValue may still raise on a fraction above 999 or a year before 1.
      Value = TimeStampValue(Load<dbx::TSQLTimeStampRec>(Buffer)), Type = vtDateTime;
      return dbx::dbxSuccess;
    default:
      return dbx::dbxUnsupportedType;
  }
}

// The field type chosen here decides how WriteParamValue encodes the output value.
TVantorFieldTypes ParamTypeOfValue(const vcl::Variant& Value) {
  switch (vcl::VarType(Value)) {
    case vcl::varSmallint:
    case vcl::varInteger:
    case vcl::varByte:
    case vcl::varShortInt:
    case vcl::varWord: return vtInteger;
    case vcl::varSingle:
    case vcl::varDouble:
    // varLongWord goes to vtFloat because a value above 2147483647 would not fit the 32-bit
    // integer that vtInteger writes.
    case vcl::varLongWord: return vtFloat;
    case vcl::varCurrency: return vtCurrency;
    case vcl::varDate: return vtDateTime;
    case vcl::varOleStr:
    case vcl::varString: return vtString;
    case vcl::varBoolean: return vtBoolean;
    case vcl::varInt64: return vtInt64;
    // Only a byte array maps to vtBlob; any other array, and any type not listed, gives vtUnknown,
    // which WriteParamValue skips.
    case vcl::varArray | vcl::varByte: return vtBlob;
    default: return vtUnknown;
  }
}

void WriteParamValue(TVantorFieldTypes Type, const vcl::Variant& Value, void* Buffer, int32_t Length) {
  // A zero or negative Length counts as no room, so every check below fails except the one for an
  // empty byte array, which needs zero bytes.
  const int64_t Room = Length > 0 ? Length : 0;
  switch (Type) {
    case vtString:
    case vtMemo: {
      const std::string S = Value.AsString();
      // The text needs one byte beyond its characters for the terminating zero, so "abc" needs 4.
      Need("text", S.size() + 1, static_cast<uint64_t>(Room));
      std::memcpy(Buffer, S.data(), S.size());
      static_cast<char*>(Buffer)[S.size()] = '\0';
      return;
    }
    case vtInteger:
      Need("32-bit integer", 4, static_cast<uint64_t>(Room));
      Store<int32_t>(Buffer, Value.AsInteger());
      return;
    case vtInt64:
      Need("64-bit integer", 8, static_cast<uint64_t>(Room));
      Store<int64_t>(Buffer, Value.AsInt64());
      return;
    case vtFloat:
    case vtCurrency:
      Need("float", 8, static_cast<uint64_t>(Room));
      Store<double>(Buffer, Value.AsDouble());
      return;
    case vtDate:
      Need("date", 4, static_cast<uint64_t>(Room));
      // The day is truncated toward zero and then shifted to count from year 1, so 1.75 stores
      // 693595. A value of -1.25 truncates to -1, which is its day under the before-epoch rule.
      Store<int32_t>(Buffer, static_cast<int32_t>(std::trunc(Value.AsDateTime().Val)) + kDateDelta);
      return;
    case vtTime: {
      Need("time", 4, static_cast<uint64_t>(Room));
      uint16_t H = 0, M = 0, S = 0, Ms = 0;
      vcl::DecodeTime(Value.AsDateTime(), H, M, S, Ms);
      // This is the inverse of TimeOfDay: 12:34:56.789 stores 45296789.
      Store<uint32_t>(Buffer, H * 3600000u + M * 60000u + S * 1000u + Ms);
      return;
    }
    case vtDateTime: {
      Need("time-stamp", sizeof(dbx::TSQLTimeStampRec), static_cast<uint64_t>(Room));
      uint16_t Y = 0, Mo = 0, D = 0, H = 0, Mi = 0, S = 0, Ms = 0;
      vcl::DecodeDateTime(Value.AsDateTime(), Y, Mo, D, H, Mi, S, Ms);
      // The year narrows to int16_t, and Ms goes in as the fraction, which is the millisecond
      // count that TimeStampValue reads back.
      const dbx::TSQLTimeStampRec T{static_cast<int16_t>(Y), Mo, D, H, Mi, S, Ms};
      Store(Buffer, T);
      return;
    }
    case vtBoolean:
      Need("Boolean", 1, static_cast<uint64_t>(Room));
      *static_cast<uint8_t*>(Buffer) = Value.AsBoolean() ? 1 : 0;
      return;
    case vtBinary:
    case vtBlob: {
      const auto Bytes = vcl::VarArrayBytes(Value);
      // Only the bytes are written; the buffer does not record how many were written.
      Need("bytes", Bytes.size(), static_cast<uint64_t>(Room));
      if (!Bytes.empty()) std::memcpy(Buffer, Bytes.data(), Bytes.size());
      return;
    }
    case vtUnknown:
      // vtUnknown neither writes nor raises.
      return;
  }
}

// FScale is always set, but FPrecision and FSubType are set only by some cases, and the other
// cases leave whatever C already held. The function answers false only for vtUnknown, and by then
// only FScale has changed.
bool DescribeColumn(const TVantorFieldDef& Def, TSQLColumnVDB& C) {
  // The length is what the column's getter writes, so that a buffer sized
  // from it always holds the value.
  C.FScale = static_cast<int16_t>(Def.Decimals);
  switch (Def.FieldType) {
    case vtString:
      C.FLogType = dbx::ltZString, C.FLength = static_cast<uint32_t>(Def.Size);
      // The precision is capped at 32767 so that it fits in int16_t.
      C.FPrecision = static_cast<int16_t>(std::min(Def.Size, 32767));
      return true;
    case vtInteger: C.FLogType = dbx::ltInt32, C.FLength = 4; return true;
    case vtInt64: C.FLogType = dbx::ltInt64, C.FLength = 8, C.FPrecision = 19; return true;
    case vtFloat:
    case vtCurrency: C.FLogType = dbx::ltFloat, C.FLength = 8; return true;
    case vtDate: C.FLogType = dbx::ltDate, C.FLength = 4; return true;
    case vtTime: C.FLogType = dbx::ltTime, C.FLength = 4; return true;
    case vtDateTime: C.FLogType = dbx::ltSQLTimeStamp, C.FLength = sizeof(dbx::TSQLTimeStampRec); return true;
    case vtBoolean: C.FLogType = dbx::ltBoolean, C.FLength = 2; return true;
    case vtBinary:
      // The stored length travels in front of the bytes.
      C.FLogType = dbx::ltVarBytes, C.FLength = static_cast<uint32_t>(Def.Size);
      // The precision leaves out the two leading length bytes, so a Size of 50 gives 48.
      C.FPrecision = static_cast<int16_t>(std::min(Def.Size - 2, 32767));
      return true;
    case vtMemo: C.FLogType = dbx::ltBlob, C.FSubType = dbx::lstMemo, C.FLength = static_cast<uint32_t>(Def.Size); return true;
    case vtBlob: C.FLogType = dbx::ltBlob, C.FSubType = dbx::lstBinary, C.FLength = static_cast<uint32_t>(Def.Size); return true;
    case vtUnknown: break;
  }
  return false;
}

}  // namespace vdb
