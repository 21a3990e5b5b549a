/*
 * Converts between TDateTime day counts, TTimeStamp day numbers, calendar fields and text.
 * Calendar arithmetic goes through DaysFromCivil and CivilFromDays, which count days from
 * 1970-01-01; UnixDateDelta and DateDelta shift those counts to the other origins. The decoders
 * and formatters all go through Split, which builds a TTimeStamp first, so rounding and range
 * checks happen in one place. Parsing moves a Scanner cursor through ScanDate and ScanTime and
 * joins their results with ComposeDateTime.
 */
#include "rtl/DateUtils.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "rtl/SysUtils.h"

namespace vcl {

namespace {

// Day number (TTimeStamp::Date) of 9999-12-31.
constexpr int64_t kMaxDate = 3652059;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t Y, unsigned M, unsigned D) {
  // Years are counted from March, so January and February belong to the previous year and a leap
  // day is the last day of its year.
  Y -= M <= 2;
  // An era of 400 years holds 146097 days; subtracting 399 first makes the division round down for
  // negative years.
  const int64_t era = (Y >= 0 ? Y : Y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(Y - era * 400);
  // Day of the March-based year: (153*m+2)/5 is the number of days before month m counted from
  // March, e.g. 31 for m=1, April.
  const unsigned doy = (153 * (M > 2 ? M - 3 : M + 9) + 2) / 5 + D - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Example: 1970-01-01 gives Y=1969, era 4, yoe 369, doy 306 and doe 135080; 4*146097+135080 is
  // 719468, so the result is 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t Z, int64_t& Y, unsigned& M, unsigned& D) {
  Z += 719468;
  const int64_t era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(Z - era * 146097);
  // Year of the era, 0..399; the added and subtracted terms remove the leap days so that one
  // division by 365 yields the year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // March-based month 0..11, the inverse of (153*m+2)/5 in DaysFromCivil.
  const unsigned mp = (5 * doy + 2) / 153;
  D = doy - (153 * mp + 2) / 5 + 1;
  M = mp < 10 ? mp + 3 : mp - 9;
  Y = static_cast<int64_t>(yoe) + era * 400 + (M <= 2);
}

[[noreturn]] void InvalidDateTime(double V) {
  throw EConvertError("'" + FloatToStr(V) + "' is not a valid date and time");
}

// The fields of a valid date-time.
struct DateTimeParts {
  uint16_t Year, Month, Day, Hour, Min, Sec, MSec;
};

// Takes the fields from the time stamp, so a time that rounds up to midnight moves to the next day
// before it is split.
DateTimeParts Split(TDateTime DateTime) {
  const TTimeStamp ts = DateTimeToTimeStamp(DateTime);
  DateTimeParts p{};
  int64_t y = 0;
  unsigned m = 0, d = 0;
  // Date minus DateDelta is the TDateTime day; subtracting UnixDateDelta as well gives days since
  // 1970-01-01, as CivilFromDays expects.
  CivilFromDays(static_cast<int64_t>(ts.Date) - DateDelta - UnixDateDelta, y, m, d);
  p.Year = static_cast<uint16_t>(y);
  p.Month = static_cast<uint16_t>(m);
  p.Day = static_cast<uint16_t>(d);
  // Time is 0..86399999, so Hour ends in 0..23.
  int32_t t = ts.Time;
  p.MSec = static_cast<uint16_t>(t % 1000);
  t /= 1000;
  p.Sec = static_cast<uint16_t>(t % 60);
  t /= 60;
  p.Min = static_cast<uint16_t>(t % 60);
  p.Hour = static_cast<uint16_t>(t / 60);
  return p;
}

// A small cursor over the text being parsed.
class Scanner {
 public:
  explicit Scanner(std::string_view S) : FS(S) {}

  bool AtEnd() const { return FPos >= FS.size(); }
  char Peek() const { return AtEnd() ? '\0' : FS[FPos]; }
  size_t Pos() const { return FPos; }
  void Reset(size_t P) { FPos = P; }

  bool Char(char C) {
    if (Peek() != C) return false;
    ++FPos;
    return true;
  }

  // MinDigits..MaxDigits decimal digits; answers their count (0 = failed).
  size_t Number(size_t MinDigits, size_t MaxDigits, unsigned& Value) {
    size_t n = 0;
    Value = 0;
    while (n < MaxDigits && Peek() >= '0' && Peek() <= '9') {
      Value = Value * 10 + static_cast<unsigned>(FS[FPos++] - '0');
      ++n;
    }
    if (n < MinDigits || (Peek() >= '0' && Peek() <= '9')) return 0;
    return n;
  }

  size_t SkipBlanks() {
    size_t n = 0;
    while (Peek() == ' ' || Peek() == '\t') ++FPos, ++n;
    return n;
  }

 private:
  std::string_view FS;
  size_t FPos = 0;
};

// Any one- to four-digit year and any one- or two-digit month and day are read; TryEncodeDate then
// rejects impossible combinations such as February 30.
bool ScanDate(Scanner& S, TDateTime& Value) {
  unsigned y, m, d;
  if (!S.Number(1, 4, y) || !S.Char('-') || !S.Number(1, 2, m) || !S.Char('-') ||
      !S.Number(1, 2, d))
    return false;
  return TryEncodeDate(static_cast<uint16_t>(y), static_cast<uint16_t>(m),
                       static_cast<uint16_t>(d), Value);
}

bool ScanTime(Scanner& S, TDateTime& Value) {
  unsigned h, n, s = 0, ms = 0;
  if (!S.Number(1, 2, h) || !S.Char(':') || !S.Number(1, 2, n)) return false;
  if (S.Char(':')) {
    if (!S.Number(1, 2, s)) return false;
    if (S.Char('.')) {
      const size_t digits = S.Number(1, 3, ms);
      if (digits == 0) return false;
      // Scales by the number of digits read: '.5' gives 500 ms and '.05' gives 50 ms.
      for (size_t i = digits; i < 3; ++i) ms *= 10;
    }
  }
  return TryEncodeTime(static_cast<uint16_t>(h), static_cast<uint16_t>(n),
                       static_cast<uint16_t>(s), static_cast<uint16_t>(ms), Value);
}

}  // namespace

bool IsLeapYear(uint16_t Year) {
  return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

uint16_t DaysInAMonth(uint16_t Year, uint16_t Month) {
  static const uint16_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12) return 0;
  return Month == 2 && IsLeapYear(Year) ? 29 : kDays[Month - 1];
}

uint16_t DaysInMonth(TDateTime DateTime) {
  const DateTimeParts p = Split(DateTime);
  return DaysInAMonth(p.Year, p.Month);
}

bool TryEncodeDate(uint16_t Year, uint16_t Month, uint16_t Day, TDateTime& Result) {
  // An invalid month makes DaysInAMonth answer 0, so the Day check fails for it too.
  if (Year < 1 || Year > 9999 || Day < 1 || Day > DaysInAMonth(Year, Month)) return false;
  // Adding UnixDateDelta turns days since 1970-01-01 into days since 1899-12-30.
  Result = static_cast<double>(DaysFromCivil(Year, Month, Day) + UnixDateDelta);
  return true;
}

bool TryEncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec, TDateTime& Result) {
  if (Hour >= 24 || Min >= 60 || Sec >= 60 || MSec >= 1000) return false;
  const int32_t ms = ((Hour * 60 + Min) * 60 + Sec) * 1000 + MSec;
  Result = static_cast<double>(ms) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(uint16_t Year, uint16_t Month, uint16_t Day) {
  TDateTime r;
  if (!TryEncodeDate(Year, Month, Day, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}

TDateTime EncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec) {
  TDateTime r;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, r))
    throw EConvertError("Invalid argument to time encode");
  return r;
}

TDateTime ComposeDateTime(TDateTime Date, TDateTime Time) {
  // The sign of the time is dropped, and the time is subtracted from a negative day because the
  // whole part counts backwards while the fraction counts forwards: day -2 and 0.75 give -2.75.
  const double day = std::trunc(Date.Val);
  const double time = std::fabs(Time.Val);
  return day < 0 ? day - time : day + time;
}

TTimeStamp DateTimeToTimeStamp(TDateTime DateTime) {
  const double v = DateTime.Val;
  // The bounds keep the conversions below defined; the exact range is
  // checked on the day number.
  if (!std::isfinite(v) || v < -700000.0 || v > 3000000.0) InvalidDateTime(v);
  // The fraction is taken as a magnitude because negative values still count forwards from
  // midnight: -1.25 gives day -1 and 21600000 ms.
  const double whole = std::trunc(v);
  int64_t day = static_cast<int64_t>(whole);
  int64_t ms = std::llround(std::fabs(v - whole) * MSecsPerDay);
  if (ms >= MSecsPerDay) {
    // Rounded up to the next midnight: the next day in time, which for
    // negative values is the day number one closer to zero.
    ms -= MSecsPerDay;
    day += 1;
  }
  // DateDelta moves the TDateTime day to a day number; only 1 (0001-01-01) through kMaxDate are
  // accepted.
  const int64_t date = day + DateDelta;
  if (date < 1 || date > kMaxDate) InvalidDateTime(v);
  return TTimeStamp{static_cast<int32_t>(ms), static_cast<int32_t>(date)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& TimeStamp) {
  if (TimeStamp.Time < 0 || TimeStamp.Time >= MSecsPerDay || TimeStamp.Date <= 0)
    throw EConvertError("'" + std::to_string(TimeStamp.Time) + "." +
                        std::to_string(TimeStamp.Date) + "' is not a valid timestamp");
  // A day number below DateDelta gives a negative day, for which ComposeDateTime subtracts the
  // time, reversing DateTimeToTimeStamp.
  return ComposeDateTime(static_cast<double>(TimeStamp.Date - DateDelta),
                         static_cast<double>(TimeStamp.Time) / MSecsPerDay);
}

double TimeStampToMSecs(const TTimeStamp& TimeStamp) {
  return static_cast<double>(TimeStamp.Date) * MSecsPerDay + static_cast<double>(TimeStamp.Time);
}

[[noreturn]] static void InvalidMSecs(double MSecs) {
  // Built piece by piece: a literal + a temporary string trips g++ 12's
  // false -Wrestrict at -O3.
  std::string Text = "'";
  Text += FloatToStr(MSecs);
  Text += "' is not a valid timestamp";
  throw EConvertError(Text);
}

TTimeStamp MSecsToTimeStamp(double MSecs) {
  // Checked before rounding so that the integer conversion stays defined.
  constexpr double kLimit = (static_cast<double>(kMaxDate) + 1) * MSecsPerDay;
  // Less than one day would mean day number 0; kLimit is the first millisecond after 9999-12-31.
  if (!std::isfinite(MSecs) || MSecs < MSecsPerDay || MSecs >= kLimit) InvalidMSecs(MSecs);
  const int64_t ms = std::llround(MSecs);
  const int64_t date = ms / MSecsPerDay;
  // Rounding a value just below kLimit can reach kLimit itself, which gives a day past kMaxDate.
  if (date > kMaxDate) InvalidMSecs(MSecs);
  return TTimeStamp{static_cast<int32_t>(ms - date * MSecsPerDay), static_cast<int32_t>(date)};
}

void DecodeDate(TDateTime DateTime, uint16_t& Year, uint16_t& Month, uint16_t& Day) {
  const DateTimeParts p = Split(DateTime);
  Year = p.Year;
  Month = p.Month;
  Day = p.Day;
}

void DecodeTime(TDateTime DateTime, uint16_t& Hour, uint16_t& Min, uint16_t& Sec,
                uint16_t& MSec) {
  const DateTimeParts p = Split(DateTime);
  Hour = p.Hour;
  Min = p.Min;
  Sec = p.Sec;
  MSec = p.MSec;
}

void DecodeDateTime(TDateTime DateTime, uint16_t& Year, uint16_t& Month, uint16_t& Day, uint16_t& Hour,
                    uint16_t& Min, uint16_t& Sec, uint16_t& MSec) {
  const DateTimeParts p = Split(DateTime);
  Year = p.Year;
  Month = p.Month;
  Day = p.Day;
  Hour = p.Hour;
  Min = p.Min;
  Sec = p.Sec;
  MSec = p.MSec;
}

// The day number is positive here, and day number 1 falls on a Monday. Example: 1899-12-30 is day
// 693594, 693594 % 7 is 6, and the answer 7 is Saturday.
int DayOfWeek(TDateTime DateTime) { return DateTimeToTimeStamp(DateTime).Date % 7 + 1; }

// Goes through the calendar fields from localtime_r rather than the epoch count, so the local time
// zone and daylight saving apply; the milliseconds come from the same clock reading.
TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  const std::time_t secs = static_cast<std::time_t>(ms.count() / 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  return EncodeDate(static_cast<uint16_t>(local.tm_year + 1900),
                    static_cast<uint16_t>(local.tm_mon + 1), static_cast<uint16_t>(local.tm_mday)) +
         EncodeTime(static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
                    // a leap second reads as the last ordinary one
                    static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec),
                    static_cast<uint16_t>(ms.count() % 1000));
}

TDateTime Date() { return std::trunc(Now().Val); }

TDateTime Time() {
  const double n = Now().Val;
  return n - std::trunc(n);
}

std::string DateToStr(TDateTime DateTime) {
  const DateTimeParts p = Split(DateTime);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", p.Year, p.Month, p.Day);
  return buf;
}

std::string TimeToStr(TDateTime DateTime) {
  const DateTimeParts p = Split(DateTime);
  char buf[32];
  if (p.MSec != 0)
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%03u", p.Hour, p.Min, p.Sec, p.MSec);
  else
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", p.Hour, p.Min, p.Sec);
  return buf;
}

std::string DateTimeToStr(TDateTime DateTime) {
  return DateToStr(DateTime) + " " + TimeToStr(DateTime);
}

// Tries a date first; when that fails, for example on the ':' of 12:30, the cursor goes back and a
// time alone is tried from the same start.
bool TryStrToDateTime(std::string_view S, TDateTime& Value) {
  Scanner sc(S);
  sc.SkipBlanks();
  TDateTime date = 0.0, time = 0.0;
  const size_t start = sc.Pos();
  bool haveDate = ScanDate(sc, date);
  bool haveTime = false;
  if (haveDate) {
    const size_t afterDate = sc.Pos();
    // A time needs blanks or a 'T' after the date; a separator followed by nothing leaves the time
    // at midnight.
    if (sc.SkipBlanks() > 0 || sc.Char('T')) {
      sc.SkipBlanks();
      if (!sc.AtEnd()) {
        haveTime = ScanTime(sc, time);
        if (!haveTime) return false;
      }
    } else {
      sc.Reset(afterDate);
    }
  } else {
    sc.Reset(start);
    haveTime = ScanTime(sc, time);
    if (!haveTime) return false;
  }
  sc.SkipBlanks();
  if (!sc.AtEnd()) return false;
  Value = ComposeDateTime(date, time);
  return true;
}

TDateTime StrToDateTime(std::string_view S) {
  TDateTime v;
  if (!TryStrToDateTime(S, v))
    throw EConvertError("'" + std::string(S) + "' is not a valid date and time");
  return v;
}

}  // namespace vcl
