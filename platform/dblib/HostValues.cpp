#include "dblib/HostValues.h"

#include "dbsrv/Errors.h"
#include "dbsrv/ServerVariables.h"


#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vdblib {

using vdbsrv::ServerError;
using vdbsrv::SqlValue;

namespace {

// Reads a T from host memory that may be unaligned, through memcpy rather than a cast pointer.
template <class T>
T Load(const void* p) {
  T x;
  std::memcpy(&x, p, sizeof x);
  return x;
}
template <class T>
void Store(void* p, T x) {
  std::memcpy(p, &x, sizeof x);
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month is 1-based here, while SQLDATETIME.month is 0-based, so callers add 1.
// DaysInMonth(2024, 2) gives 29 and DaysInMonth(2023, 2) gives 28.
int DaysInMonth(int y, int m) {  // m 1..12
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Sunday = 0, for the proleptic Gregorian calendar.
int DayOfWeek(int y, int m, int d) {
  static constexpr int kT[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count as months of the year before, so a leap day falls at the end of the
  // counted year.
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + kT[m - 1] + d) % 7;
}

// Writes v in decimal, zero-padded to at least width digits, as "%0*u" does.
char* PutDigits(char* p, uint32_t v, int width) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int i = n; i < width; ++i) *p++ = '0';
  while (n > 0) *p++ = digits[--n];
  return p;
}

// "yyyy-mm-dd", "hh:nn:ss[.fff|.ffffff]" or both, written by hand: the
// text of every date-time host value sent to the server (snprintf cost more
// than the rest of an insert).
void FormatDateTime(const SQLDATETIME& t, char* out, size_t size) {
  if (size == 0) return;
  // A date whose time is exactly midnight counts as having no time, so it prints only
  // "yyyy-mm-dd".
  const bool hasTime = t.hour || t.minute || t.second || t.microsecond;
  // The text is built here without bounds checks and cut to size only at the end.
  char text[64];
  char* p = text;
  // Year 0 marks a time-only value; ValidDateTime then also requires month and day to be 0.
  if (t.year != 0) {
    p = PutDigits(p, t.year, 4);
    *p++ = '-';
    // The month is stored 0-based, so month 0 prints "01".
    p = PutDigits(p, t.month + 1u, 2);
    *p++ = '-';
    p = PutDigits(p, t.day, 2);
  }
  if (t.year == 0 || hasTime) {
    if (t.year != 0) *p++ = ' ';
    p = PutDigits(p, t.hour, 2);
    *p++ = ':';
    p = PutDigits(p, t.minute, 2);
    *p++ = ':';
    p = PutDigits(p, t.second, 2);
    if (t.microsecond != 0) {
      *p++ = '.';
      // Whole milliseconds print three digits and anything else prints six. For example, 250000 us
      // gives ".250" and 250001 gives ".250001".
      p = t.microsecond % 1000 == 0 ? PutDigits(p, t.microsecond / 1000, 3) : PutDigits(p, t.microsecond, 6);
    }
  }
  // The text is cut to size-1 so the terminator always fits; a small buffer truncates the text
  // rather than failing.
  const size_t length = std::min(static_cast<size_t>(p - text), size - 1);
  std::memcpy(out, text, length);
  out[length] = '\0';
}

// Checks the ranges that FormatDateTime assumes: month 0..11, day within its month, and year at
// most 9999. For example, year 2023, month 1, day 29 fails because February 2023 has 28 days.
bool ValidDateTime(const SQLDATETIME& t) {
  if (t.hour > 23 || t.minute > 59 || t.second > 59 || t.microsecond > 999999) return false;
  if (t.year == 0) return t.month == 0 && t.day == 0;
  return t.year <= 9999 && t.month <= 11 && t.day >= 1 && t.day <= DaysInMonth(t.year, t.month + 1);
}

// Only spaces and tabs are stripped.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Reads n digits at p; -1 when they are not all digits.
int Digits(std::string_view s, size_t p, size_t n) {
  // A run that reaches past the end counts as non-digits, so short input fails rather than reading
  // out of bounds.
  if (p + n > s.size()) return -1;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[p + i];
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Integers print exactly. Doubles print with %.15g, fifteen significant digits, so 0.1 prints as
// "0.1". The result is a std::string built from buf.
std::string NumberText(const SqlValue& v, char* buf, size_t size) {
  if (v.kind == vdbsrv::svInteger) return std::to_string(v.i);
  std::snprintf(buf, size, "%.15g", v.d);
  return buf;
}

[[noreturn]] void ConversionError(const SqlValue& v) {
  std::string text;
  char buf[40];
  switch (v.kind) {
    // A text value is quoted in the error by at most its first 60 bytes.
    case vdbsrv::svText: text = std::string(v.Bytes().substr(0, 60)); break;
    case vdbsrv::svBlob: text = "binary value"; break;
    default: text = NumberText(v, buf, sizeof buf); break;
  }
  throw ServerError(vdbsrv::errConversion, text);
}

// The value as an integer within [lo, hi].
int64_t ToInteger(const SqlValue& v, int64_t lo, uint64_t hi) {
  char buf[40];
  int64_t x = 0;
  switch (v.kind) {
    case vdbsrv::svInteger:
      x = v.i;
      break;
    case vdbsrv::svDouble:
      // The upper test compares against hi+1 so that fractions below the next integer pass and are
      // truncated toward zero. With hi 255, the value 255.9 gives 255 and 256.0 fails. NaN and
      // infinities are refused.
      if (!std::isfinite(v.d) || v.d < static_cast<double>(lo) || v.d >= static_cast<double>(hi) + 1.0)
        throw ServerError(vdbsrv::errValueOutOfRange, NumberText(v, buf, sizeof buf));
      x = static_cast<int64_t>(v.d);
      break;
    case vdbsrv::svText: {
      std::string s(Trim(v.Bytes()));
      if (s.empty()) ConversionError(v);
      char* end = nullptr;
      errno = 0;
      // strtoll comes first so integer text keeps its exact 64-bit value. The whole string must be
      // consumed, and errno must stay 0, which rules out overflow.
      long long i = std::strtoll(s.c_str(), &end, 10);
      if (*end == '\0' && errno == 0) {
        x = i;
        break;
      }
      // Otherwise the text is read as a double and passed through the double branch. "1e3" gives
      // 1000 and "12.7" gives 12; text too large for strtoll also ends up here and then fails the
      // range check.
      double d = std::strtod(s.c_str(), &end);
      if (*end != '\0') ConversionError(v);
      return ToInteger(SqlValue::Double(d), lo, hi);
    }
    default:
      ConversionError(v);
  }
  // The x >= 0 test comes before the unsigned cast so a negative x is never compared as a huge
  // unsigned number. For example, -1 with lo 0 is refused by the lo test.
  if (x < lo || (x >= 0 && static_cast<uint64_t>(x) > hi))
    throw ServerError(vdbsrv::errValueOutOfRange, NumberText(v, buf, sizeof buf));
  return x;
}

// Covers the part above INT64_MAX that ToInteger cannot return. Non-negative integer text goes
// through strtoull; a leading '-' is skipped because strtoull would wrap it. Large doubles are
// cast directly, and everything else goes through ToInteger limited to [0, INT64_MAX]. For
// example, "18446744073709551615" gives UINT64_MAX, and -5 throws out of range.
uint64_t ToUnsigned64(const SqlValue& v) {
  if (v.kind == vdbsrv::svText) {
    std::string s(Trim(v.Bytes()));
    char* end = nullptr;
    errno = 0;
    if (!s.empty() && s[0] != '-') {
      unsigned long long u = std::strtoull(s.c_str(), &end, 10);
      if (*end == '\0' && errno == 0) return u;
    }
  }
  if (v.kind == vdbsrv::svDouble && v.d >= 9.2e18 && v.d < 1.8446744073709552e19)
    return static_cast<uint64_t>(v.d);
  return static_cast<uint64_t>(ToInteger(v, 0, static_cast<uint64_t>(INT64_MAX)));
}

// Blobs and nulls throw a conversion error, and text must parse completely as a double.
double ToDouble(const SqlValue& v) {
  switch (v.kind) {
    case vdbsrv::svInteger: return static_cast<double>(v.i);
    case vdbsrv::svDouble: return v.d;
    case vdbsrv::svText: {
      std::string s(Trim(v.Bytes()));
      char* end = nullptr;
      double d = std::strtod(s.c_str(), &end);
      // The empty check is needed because strtod on "" leaves end on the terminator, which would
      // otherwise pass as 0.
      if (s.empty() || *end != '\0') ConversionError(v);
      return d;
    }
    default: ConversionError(v);
  }
}

// Copies bytes into room bytes at p; answers whether it was cut.
bool CopyCut(char* p, size_t room, std::string_view bytes, size_t& copied) {
  copied = bytes.size() < room ? bytes.size() : room;
  std::memcpy(p, bytes.data(), copied);
  return copied < bytes.size();
}

// The full length is capped to fit the 16-bit indicator, so 40000 reports 32767.
int16_t Indicator(size_t full) { return static_cast<int16_t>(full > 32767 ? 32767 : full); }

}  // namespace

// Accepts "yyyy-mm-dd", optionally followed by ' ' or 'T' and a time, or a time alone as
// "hh:mm[:ss][.f…]". t is zeroed first, so a time-only result has year 0, the form FormatDateTime
// prints as time only.
bool ParseDateTime(std::string_view s, SQLDATETIME& t) {
  s = Trim(s);
  std::memset(&t, 0, sizeof t);
  size_t p = 0;
  int y = -1, mo = 0, d = 0;
  // A date is recognized only with dashes at offsets 4 and 7; any other text is parsed as a time
  // from the start.
  if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
    y = Digits(s, 0, 4);
    mo = Digits(s, 5, 2);
    d = Digits(s, 8, 2);
    // y < 1 also catches the -1 from Digits. The day is checked against the real month length, so
    // "2023-02-29" fails.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo)) return false;
    p = 10;
    if (p < s.size()) {
      if (s[p] != ' ' && s[p] != 'T') return false;
      ++p;
    }
  }
  int h = 0, mi = 0, sec = 0;
  uint32_t us = 0;
  if (p < s.size()) {
    h = Digits(s, p, 2);
    // At least one character must follow the hours, and it must be ':'.
    if (h < 0 || p + 2 >= s.size() || s[p + 2] != ':') return false;
    mi = Digits(s, p + 3, 2);
    p += 5;
    // Seconds are optional, so "10:30" gives second 0.
    if (p < s.size() && s[p] == ':') {
      sec = Digits(s, p + 1, 2);
      p += 3;
    }
    if (mi < 0 || sec < 0 || h > 23 || mi > 59 || sec > 59) return false;
    if (p < s.size() && s[p] == '.') {
      ++p;
      // Fraction digits are scaled from 100000 downward. ".5" gives 500000 us and ".123456" gives
      // 123456; from the seventh digit on the scale is 0, so further digits add nothing.
      uint32_t scale = 100000;
      while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
        us += static_cast<uint32_t>(s[p] - '0') * scale;
        scale /= 10;
        ++p;
      }
    }
    // Any trailing text rejects the whole value.
    if (p != s.size()) return false;
  } else if (y < 0) {
    return false;
  }
  if (y > 0) {
    t.year = static_cast<uint16_t>(y);
    t.month = static_cast<uint8_t>(mo - 1);
    t.day = static_cast<uint8_t>(d);
    t.day_of_week = static_cast<uint8_t>(DayOfWeek(y, mo, d));
    // Days before the month in a common year; one more after February in a leap year.
    static constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // The day of the year is 0-based. For 2024-03-01 it is 59 + 1 - 1 + 1 = 60; for 2023-03-01 it
    // is 59.
    const int doy = kDaysBefore[mo - 1] + d - 1 + (mo > 2 && IsLeap(y) ? 1 : 0);
    t.day_of_year = static_cast<uint16_t>(doy);
  }
  t.hour = static_cast<uint8_t>(h);
  t.minute = static_cast<uint8_t>(mi);
  t.second = static_cast<uint8_t>(sec);
  t.microsecond = us;
  return true;
}

// A negative indicator means NULL and is checked before the data pointer, so a NULL entry needs no
// buffer. Every length prefix is clamped to sqllen.
SqlValue EntryValue(const sqlvar& v, vdbsrv::ServerVariables& variables, DateTimeText& scratch) {
  if (v.sqlind && *v.sqlind < 0) return SqlValue::Null();
  const int type = v.sqltype & DT_TYPES;
  if (!v.sqldata) throw ServerError(vdbsrv::errInvalidParameter, "host variable without data");
  const char* p = static_cast<const char*>(v.sqldata);
  switch (type) {
    case DT_STRING: case DT_DATE: case DT_TIME: case DT_TIMESTAMP:
      // Reads up to the first NUL within sqllen.
      return SqlValue::Text({p, strnlen(p, v.sqllen)});
    // Fixed char takes all sqllen bytes, including any trailing spaces.
    case DT_FIXCHAR: return SqlValue::Text({p, v.sqllen});
    case DT_VARCHAR: {
      uint16_t n = Load<uint16_t>(p);
      return SqlValue::Text({p + 2, n < v.sqllen ? n : v.sqllen});
    }
    case DT_LONGVARCHAR: {
      uint32_t n = Load<uint32_t>(p);
      return SqlValue::Text({p + 4, n < v.sqllen ? n : v.sqllen});
    }
    case DT_BINARY: {
      uint16_t n = Load<uint16_t>(p);
      // For binary entries sqllen counts the 2-byte prefix, so sqllen 10 leaves 8 data bytes.
      size_t room = v.sqllen >= 2 ? v.sqllen - 2u : 0;
      return SqlValue::Blob({p + 2, n < room ? n : room});
    }
    case DT_LONGBINARY: {
      uint32_t n = Load<uint32_t>(p);
      return SqlValue::Blob({p + 4, n < v.sqllen ? n : v.sqllen});
    }
    case DT_INT: return SqlValue::Integer(Load<int32_t>(p));
    case DT_UNSINT: return SqlValue::Integer(Load<uint32_t>(p));
    case DT_SMALLINT: return SqlValue::Integer(Load<int16_t>(p));
    case DT_UNSSMALLINT: return SqlValue::Integer(Load<uint16_t>(p));
    case DT_TINYINT: return SqlValue::Integer(Load<uint8_t>(p));
    case DT_BIT: return SqlValue::Integer(Load<uint8_t>(p) ? 1 : 0);
    case DT_BIGINT: return SqlValue::Integer(Load<int64_t>(p));
    // Values above INT64_MAX become doubles and may lose their low bits.
    case DT_UNSBIGINT: {
      uint64_t u = Load<uint64_t>(p);
      return u > static_cast<uint64_t>(INT64_MAX) ? SqlValue::Double(static_cast<double>(u))
                                                   : SqlValue::Integer(static_cast<int64_t>(u));
    }
    case DT_DOUBLE: return SqlValue::Double(Load<double>(p));
    case DT_FLOAT: return SqlValue::Double(Load<float>(p));
    case DT_TIMESTAMP_STRUCT: {
      // The structure is checked before formatting, so only a real date or time is sent as text.
      SQLDATETIME t = Load<SQLDATETIME>(p);
      if (!ValidDateTime(t)) throw ServerError(vdbsrv::errConversion, "date-time structure");
      FormatDateTime(t, scratch.text, sizeof scratch.text);
      return SqlValue::Text(scratch.text);
    }
    case DT_VARIABLE: {
      // The name runs up to sqllen bytes, or up to 128 when sqllen is 0, and stops at a NUL. The
      // entry then stands for that server variable's current value.
      std::string_view name(p, strnlen(p, v.sqllen ? v.sqllen : 128));
      return variables.Get(name).value.View();
    }
    default:
      throw ServerError(vdbsrv::errConversion, "host type " + std::to_string(v.sqltype));
  }
}

// A NULL result needs an indicator. Text-like targets take the value's bytes, or the text of a
// number. Numeric targets convert with range checks, and the date-time structure takes parsed
// text.
bool PutValue(sqlvar& v, const SqlValue& value) {
  if (!v.sqldata) throw ServerError(vdbsrv::errInvalidParameter, "result entry without data");
  if (value.kind == vdbsrv::svNull) {
    if (!v.sqlind) throw ServerError(vdbsrv::errNoIndicator);
    *v.sqlind = -1;
    return false;
  }
  char* p = static_cast<char*>(v.sqldata);
  const int type = v.sqltype & DT_TYPES;
  bool cut = false;
  size_t full = 0;
  char buf[40];
  // Numbers are rendered into keep, which lives through the whole switch, so the returned view
  // stays valid.
  auto bytesOf = [&](std::string& keep) -> std::string_view {
    if (value.kind == vdbsrv::svText || value.kind == vdbsrv::svBlob) return value.Bytes();
    keep = NumberText(value, buf, sizeof buf);
    return keep;
  };
  std::string keep;
  switch (type) {
    case DT_STRING: case DT_DATE: case DT_TIME: case DT_TIMESTAMP: {
      std::string_view b = bytesOf(keep);
      // DT_STRING keeps one byte of sqllen for the terminator, so sqllen 5 holds four characters.
      size_t room = type == DT_STRING ? (v.sqllen ? v.sqllen - 1u : 0) : v.sqllen;
      if (type == DT_STRING && v.sqllen == 0) throw ServerError(vdbsrv::errInvalidParameter, "string entry of length 0");
      size_t n;
      cut = CopyCut(p, room, b, n);
      p[n] = '\0';
      full = b.size();
      break;
    }
    case DT_FIXCHAR: {
      std::string_view b = bytesOf(keep);
      size_t n;
      cut = CopyCut(p, v.sqllen, b, n);
      // Fixed char is padded with spaces to sqllen and gets no terminator.
      std::memset(p + n, ' ', v.sqllen - n);
      full = b.size();
      break;
    }
    case DT_VARCHAR: case DT_BINARY: {
      std::string_view b = bytesOf(keep);
      size_t room = type == DT_BINARY ? (v.sqllen >= 2 ? v.sqllen - 2u : 0) : v.sqllen;
      size_t n;
      cut = CopyCut(p + 2, room, b, n);
      // The prefix holds the number of bytes copied; the full length goes only to the indicator.
      Store<uint16_t>(p, static_cast<uint16_t>(n));
      full = b.size();
      break;
    }
    case DT_LONGVARCHAR: case DT_LONGBINARY: {
      std::string_view b = bytesOf(keep);
      size_t n;
      cut = CopyCut(p + 4, v.sqllen, b, n);
      Store<uint32_t>(p, static_cast<uint32_t>(n));
      full = b.size();
      break;
    }
    // ToInteger has already checked the target range, so each narrowing cast is exact.
    case DT_INT: Store<int32_t>(p, static_cast<int32_t>(ToInteger(value, INT32_MIN, INT32_MAX))); break;
    case DT_UNSINT: Store<uint32_t>(p, static_cast<uint32_t>(ToInteger(value, 0, UINT32_MAX))); break;
    case DT_SMALLINT: Store<int16_t>(p, static_cast<int16_t>(ToInteger(value, INT16_MIN, INT16_MAX))); break;
    case DT_UNSSMALLINT: Store<uint16_t>(p, static_cast<uint16_t>(ToInteger(value, 0, UINT16_MAX))); break;
    case DT_TINYINT: Store<uint8_t>(p, static_cast<uint8_t>(ToInteger(value, 0, UINT8_MAX))); break;
    // Any nonzero value stores 1, so the text "2" becomes 1.
    case DT_BIT: Store<uint8_t>(p, ToInteger(value, INT64_MIN, INT64_MAX) != 0 ? 1 : 0); break;
    case DT_BIGINT: Store<int64_t>(p, ToInteger(value, INT64_MIN, INT64_MAX)); break;
    case DT_UNSBIGINT: Store<uint64_t>(p, ToUnsigned64(value)); break;
    case DT_DOUBLE: Store<double>(p, ToDouble(value)); break;
    case DT_FLOAT: Store<float>(p, static_cast<float>(ToDouble(value))); break;
    case DT_TIMESTAMP_STRUCT: {
      SQLDATETIME t;
      // Only text can fill the date-time structure; numbers and blobs throw a conversion error.
      if (value.kind != vdbsrv::svText || !ParseDateTime(value.Bytes(), t)) ConversionError(value);
      Store<SQLDATETIME>(p, t);
      break;
    }
    default:
      throw ServerError(vdbsrv::errConversion, "host type " + std::to_string(v.sqltype));
  }
  // The indicator is 0 on a full copy, or the full length when cut. For example, 40 bytes into a
  // DT_STRING entry with sqllen 11 copies 10 and sets the indicator to 40.
  if (v.sqlind) *v.sqlind = cut ? Indicator(full) : 0;
  return cut;
}

// EntriesInUse throws for a count outside 0..sqln. A null SQLDA gives zero entries. Scratch beyond
// the 16 inline slots is allocated once, so 20 entries allocate 4.
SqldaInput::SqldaInput(const SQLDA* sqlda, vdbsrv::ServerVariables& variables)
    : sqlda_(sqlda), variables_(variables) {
  if (sqlda_) EntriesInUse(sqlda_, "input descriptor");
  size_t n = Count();
  if (n > kInline) more_ = std::make_unique<DateTimeText[]>(n - kInline);
}

size_t SqldaInput::Count() const { return sqlda_ ? static_cast<size_t>(sqlda_->sqld) : 0; }

SqlValue SqldaInput::Value(size_t host) const {
  // The slots are mutable because Value is const but still formats into them.
  DateTimeText& scratch = host < kInline ? inline_[host] : more_[host - kInline];
  return EntryValue(sqlda_->sqlvar[host], variables_, scratch);
}

// The four common types bind straight from the buffer without going through EntryValue. NULLs,
// entries without data and every other type take the base HostInput path.
void SqldaInput::BindTo(vdbsrv::StoreStatement& st, int index, size_t host, SqlValue& bound) const {
  const sqlvar& v = sqlda_->sqlvar[host];
  const char* p = static_cast<const char*>(v.sqldata);
  if (!p || (v.sqlind && *v.sqlind < 0)) return HostInput::BindTo(st, index, host, bound);
  switch (v.sqltype & DT_TYPES) {
    case DT_STRING: bound = SqlValue::Text({p, strnlen(p, v.sqllen)}); break;
    case DT_INT: bound = SqlValue::Integer(Load<int32_t>(p)); break;
    case DT_BIGINT: bound = SqlValue::Integer(Load<int64_t>(p)); break;
    case DT_DOUBLE: bound = SqlValue::Double(Load<double>(p)); break;
    default: return HostInput::BindTo(st, index, host, bound);
  }
  st.Bind(index, bound);
}

// sqld must lie within 0..sqln; the count is returned so callers can loop over the entries in use.
int EntriesInUse(const SQLDA* sqlda, const char* what) {
  if (!sqlda) throw ServerError(vdbsrv::errInvalidParameter, std::string("no ") + what);
  if (sqlda->sqld < 0 || sqlda->sqld > sqlda->sqln)
    throw ServerError(vdbsrv::errDescriptorMismatch, std::string(what) + " uses more entries than it has");
  return sqlda->sqld;
}

void PutName(sqlvar& v, std::string_view name) {
  // The name is cut to SQL_NAME_LENGTH and the field is zero-filled first. A name that fills the
  // field exactly gets no terminator, which is why length is stored.
  size_t n = name.size() < SQL_NAME_LENGTH ? name.size() : SQL_NAME_LENGTH;
  std::memset(v.sqlname.data, 0, SQL_NAME_LENGTH);
  std::memcpy(v.sqlname.data, name.data(), n);
  v.sqlname.length = static_cast<int16_t>(n);
}

std::string_view EntryName(const sqlvar& v) {
  // A length outside 1..SQL_NAME_LENGTH falls back to the whole field, and strnlen then stops at
  // the first NUL.
  size_t n = v.sqlname.length > 0 && v.sqlname.length <= SQL_NAME_LENGTH
                 ? static_cast<size_t>(v.sqlname.length)
                 : SQL_NAME_LENGTH;
  return {v.sqlname.data, strnlen(v.sqlname.data, n)};
}

}  // namespace vdblib
