/*
 * Converts between TDateTime and the native buffers of date, time and date-time fields. GetValue
 * reads the buffer through GetData and turns it into a time stamp. SetAsDateTime splits a
 * TDateTime into a time stamp and stores only the part the field's type keeps. The other getters
 * and setters are built on these two.
 */
#include "db/DB.DateTimeFields.h"

#include <cstring>

#include "db/DB.DataSet.h"

namespace vcl {

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftDateTime); }

TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftDate); }

TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftTime); }

bool TDateTimeField::GetValue(TDateTime& Value) {
  uint8_t* Buffer = ValueBuffer();
  if (!GetData(Buffer)) return false;
  switch (DataType()) {
    case ftDate: {
      int32_t Date;
      std::memcpy(&Date, Buffer, sizeof Date);
      // The time part is zero, so only the date survives.
      Value = TimeStampToDateTime(TTimeStamp{0, Date});
      break;
    }
    case ftTime: {
      int32_t Time;
      std::memcpy(&Time, Buffer, sizeof Time);
      // DateDelta is the day number that TDateTime counts as 0, so the result holds only the time
      // of day.
      Value = TimeStampToDateTime(TTimeStamp{Time, DateDelta});
      break;
    }
    default: {
      double MSecs;
      std::memcpy(&MSecs, Buffer, sizeof MSecs);
      Value = TimeStampToDateTime(MSecsToTimeStamp(MSecs));
      break;
    }
  }
  return true;
}

void TDateTimeField::SetAsDateTime(TDateTime Value) {
  // For example, 1.5 (1899-12-31 12:00) gives Date 693595 and Time 43,200,000; a date field stores
  // only 693595, and a time field stores only 43,200,000.
  const TTimeStamp Stamp = DateTimeToTimeStamp(Value);
  uint8_t* Buffer = ValueBuffer();
  switch (DataType()) {
    case ftDate:
      std::memcpy(Buffer, &Stamp.Date, sizeof Stamp.Date);
      break;
    case ftTime:
      std::memcpy(Buffer, &Stamp.Time, sizeof Stamp.Time);
      break;
    default: {
      const double MSecs = TimeStampToMSecs(Stamp);
      std::memcpy(Buffer, &MSecs, sizeof MSecs);
      break;
    }
  }
  SetData(Buffer);
}

TDateTime TDateTimeField::GetAsDateTime() {
  TDateTime Value;
  // A NULL field reads as 0.
  return GetValue(Value) ? Value : TDateTime(0);
}

double TDateTimeField::GetAsFloat() { return GetAsDateTime(); }

std::string TDateTimeField::GetAsString() {
  TDateTime Value;
  return GetValue(Value) ? DateTimeToStr(Value) : std::string();
}

std::string TDateField::GetAsString() {
  TDateTime Value;
  return GetValue(Value) ? DateToStr(Value) : std::string();
}

std::string TTimeField::GetAsString() {
  TDateTime Value;
  return GetValue(Value) ? TimeToStr(Value) : std::string();
}

Variant TDateTimeField::GetAsVariant() {
  TDateTime Value;
  if (!GetValue(Value)) return Null();
  return Variant(Value);
}

void TDateTimeField::SetAsString(const std::string& Value) {
  // Empty text sets NULL instead of being parsed.
  if (Value.empty())
    Clear();
  else
    SetAsDateTime(StrToDateTime(Value));
}

void TDateTimeField::SetVarValue(const Variant& Value) {
  // String Variants are parsed as text, so an empty string clears the field.
  if (VarIsStr(Value))
    SetAsString(Value.AsString());
  else
    SetAsDateTime(Value.AsDateTime());
}

}  // namespace vcl
