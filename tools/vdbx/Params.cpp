/*
 * Converts --param text into the bytes the driver interface takes for each logical type, and
 * converts output buffers back into the same text. ParseParam splits the kind from the rest,
 * SetType maps a type word to a logical type and subtype, and SetValue encodes the value. Integers
 * and doubles become native bytes and strings are zero-terminated. Dates become a day count from 1
 * January of year 1, times become milliseconds since midnight, timestamps a TSQLTimeStampRec, and
 * binary values decoded hex. ParamText reverses this with the same DayNumber arithmetic.
 */
#include "Params.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace vdbx {

namespace {

template <class T>
std::vector<uint8_t> Bytes(const T& V) {
  // Copies V's object representation in host byte order, and the width comes from sizeof V: an
  // int16_t gives two bytes.
  std::vector<uint8_t> R(sizeof V);
  std::memcpy(R.data(), &V, sizeof V);
  return R;
}

template <class T>
bool Number(const std::string& S, T& V) {
  const char* End = S.data() + S.size();
  auto [P, Ec] = std::from_chars(S.data(), End, V);
  // Succeeds only when from_chars consumes the whole string and the value fits T. So "42x", "",
  // "+5" and 70000 for an int16_t are all refused.
  return Ec == std::errc() && P == End;
}

// Unsigned digits of exactly Width characters at S[At].
bool Digits(const std::string& S, size_t At, size_t Width, uint32_t& V) {
  // A string too short for the field fails here rather than reading past its end. At most four
  // digits are read, so V cannot overflow.
  if (At + Width > S.size()) return false;
  V = 0;
  for (size_t I = At; I < At + Width; ++I) {
    if (S[I] < '0' || S[I] > '9') return false;
    V = V * 10 + static_cast<uint32_t>(S[I] - '0');
  }
  return true;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool LeapYear(uint32_t Y) { return (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0; }

uint32_t DaysInMonth(uint32_t Y, uint32_t M) {
  static const uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // M must be 1 to 12. ParseDate checks the month before its short-circuit reaches this call.
  return M == 2 && LeapYear(Y) ? 29 : kDays[M - 1];
}

// yyyy-mm-dd
bool ParseDate(const std::string& S, uint32_t& Y, uint32_t& M, uint32_t& D) {
  // The layout is fixed at ten characters with dashes at 4 and 7, so "2024-2-29" fails. The day is
  // checked against its month, so 2023-02-29 fails while 2024-02-29 passes.
  return S.size() == 10 && S[4] == '-' && S[7] == '-' && Digits(S, 0, 4, Y) && Digits(S, 5, 2, M) &&
         Digits(S, 8, 2, D) && Y >= 1 && M >= 1 && M <= 12 && D >= 1 && D <= DaysInMonth(Y, M);
}

// hh:nn:ss[.zzz]
bool ParseTime(const std::string& S, uint32_t& H, uint32_t& N, uint32_t& Sec, uint32_t& Ms) {
  Ms = 0;
  // Only hh:nn:ss (8 characters) and hh:nn:ss.zzz (12 characters) are accepted. Milliseconds need
  // all three digits, so "12:34:56.7" fails.
  if (S.size() != 8 && S.size() != 12) return false;
  if (S[2] != ':' || S[5] != ':' || !Digits(S, 0, 2, H) || !Digits(S, 3, 2, N) || !Digits(S, 6, 2, Sec)) return false;
  if (S.size() == 12 && (S[8] != '.' || !Digits(S, 9, 3, Ms))) return false;
  return H < 24 && N < 60 && Sec < 60;
}

// Day 1 is 1 January of year 1.
int32_t DayNumber(uint32_t Y, uint32_t M, uint32_t D) {
  // Counts the days in the P whole years before Y by the Gregorian rule, then the months before M,
  // then D. For 2 March 2024, P = 2023 gives 738395 + 505 - 20 + 5 = 738885. Adding 31 + 29 gives
  // 738945, and adding 2 gives 738947.
  const uint32_t P = Y - 1;
  int32_t Days = static_cast<int32_t>(P * 365 + P / 4 - P / 100 + P / 400);
  for (uint32_t I = 1; I < M; ++I) Days += static_cast<int32_t>(DaysInMonth(Y, I));
  return Days + static_cast<int32_t>(D);
}

bool Hex(const std::string& S, std::vector<uint8_t>& Out) {
  // Two hex digits make each byte, in either case. An odd length or a non-hex character such as
  // "ag" fails, and an empty string gives no bytes.
  if (S.size() % 2 != 0) return false;
  Out.clear();
  for (size_t I = 0; I < S.size(); I += 2) {
    uint8_t B = 0;
    auto [P, Ec] = std::from_chars(S.data() + I, S.data() + I + 2, B, 16);
    if (Ec != std::errc() || P != S.data() + I + 2) return false;
    Out.push_back(B);
  }
  return true;
}

// The type word must match exactly and case matters. memo and blob share ltBlob and differ only by
// subtype, which SetValue and ParseParam's printability check both test.
bool SetType(const std::string& Type, TParam& P) {
  struct TKnown {
    const char* Name;
    uint16_t LogType;
    uint16_t SubType;
  };
  static const TKnown kTypes[] = {
      {"int", dbx::ltInt32, 0},     {"smallint", dbx::ltInt16, 0},      {"bigint", dbx::ltInt64, 0},
      {"float", dbx::ltFloat, 0},   {"bool", dbx::ltBoolean, 0},        {"str", dbx::ltZString, 0},
      {"memo", dbx::ltBlob, dbx::lstMemo}, {"date", dbx::ltDate, 0},    {"time", dbx::ltTime, 0},
      {"timestamp", dbx::ltSQLTimeStamp, 0}, {"bytes", dbx::ltVarBytes, 0}, {"blob", dbx::ltBlob, dbx::lstBinary},
  };
  for (const TKnown& K : kTypes)
    if (Type == K.Name) {
      P.LogType = K.LogType;
      P.SubType = K.SubType;
      return true;
    }
  return false;
}

bool SetValue(const std::string& V, TParam& P) {
  // Dispatches on the type SetType chose, so SetType must run first. Each comma expression assigns
  // Data only after the value parses.
  switch (P.LogType) {
    case dbx::ltInt32: {
      int32_t X = 0;
      return Number(V, X) && (P.Data = Bytes(X), true);
    }
    case dbx::ltInt16: {
      int16_t X = 0;
      return Number(V, X) && (P.Data = Bytes(X), true);
    }
    case dbx::ltInt64: {
      int64_t X = 0;
      return Number(V, X) && (P.Data = Bytes(X), true);
    }
    case dbx::ltFloat: {
      double X = 0;
      return Number(V, X) && (P.Data = Bytes(X), true);
    }
    case dbx::ltBoolean:
      // Only these four spellings pass, so "TRUE" and "yes" fail. The value is stored as one byte.
      if (V != "0" && V != "1" && V != "true" && V != "false") return false;
      P.Data = {static_cast<uint8_t>(V == "1" || V == "true" ? 1 : 0)};
      return true;
    case dbx::ltZString:
      P.Data.assign(V.begin(), V.end());
      // A terminating zero is appended, so str:abc gives four bytes.
      P.Data.push_back(0);
      return true;
    case dbx::ltDate: {
      uint32_t Y, M, D;
      return ParseDate(V, Y, M, D) && (P.Data = Bytes(DayNumber(Y, M, D)), true);
    }
    case dbx::ltTime: {
      uint32_t H, N, S, Ms;
      // 12:34:56.789 gives 43200000 + 2040000 + 56000 + 789 = 45296789.
      return ParseTime(V, H, N, S, Ms) && (P.Data = Bytes(H * 3600000 + N * 60000 + S * 1000 + Ms), true);
    }
    case dbx::ltSQLTimeStamp: {
      uint32_t Y, M, D, H = 0, N = 0, S = 0, Ms = 0;
      // The first ten characters must be a date. Anything after them must be a blank and a time,
      // so a bare date means midnight.
      if (!ParseDate(V.substr(0, 10), Y, M, D)) return false;
      if (V.size() > 10 && (V[10] != ' ' || !ParseTime(V.substr(11), H, N, S, Ms))) return false;
      const dbx::TSQLTimeStampRec T{static_cast<int16_t>(Y), static_cast<uint16_t>(M), static_cast<uint16_t>(D),
                                    static_cast<uint16_t>(H), static_cast<uint16_t>(N), static_cast<uint16_t>(S), Ms};
      P.Data = Bytes(T);
      return true;
    }
    case dbx::ltVarBytes:
      return Hex(V, P.Data);
    case dbx::ltBlob:
      // A binary blob reads hex. A memo copies the text with no terminating zero, unlike str.
      if (P.SubType == dbx::lstBinary) return Hex(V, P.Data);
      P.Data.assign(V.begin(), V.end());
      return true;
    default:
      return false;
  }
}

template <class T>
T Load(const uint8_t* P) {
  // Copying instead of casting reads a T from a buffer of any alignment.
  T V;
  std::memcpy(&V, P, sizeof V);
  return V;
}

// Always two digits: 7 gives "07", and only the last two digits of a larger value are kept.
std::string Two(uint32_t V) { return std::string(1, char('0' + V / 10 % 10)) + char('0' + V % 10); }

std::string DateText(int32_t Day) {
  // Inverts DayNumber, and a day number below 1 prints as the bare number.
  if (Day < 1) return std::to_string(Day);
  // 146097 days make 400 years: an estimate within a year, then exact.
  uint32_t Y = static_cast<uint32_t>(std::max<int64_t>(1, int64_t{Day} * 400 / 146097));
  while (Y > 1 && Day < DayNumber(Y, 1, 1)) --Y;
  while (Y < 9999 && Day >= DayNumber(Y + 1, 1, 1)) ++Y;
  uint32_t M = 1;
  while (M < 12 && Day >= DayNumber(Y, M + 1, 1)) ++M;
  // For day 738947 the estimate 738947 * 400 / 146097 gives 2023. Day 738886 (1 January 2024) is
  // not above it, so Y becomes 2024. March starts at 738946, so M = 3 and D = 2, giving
  // "2024-03-02".
  const uint32_t D = static_cast<uint32_t>(Day - DayNumber(Y, M, 1) + 1);
  std::string Year = std::to_string(Y);
  // Years below 1000 are zero-padded to four digits, as ParseDate requires: 999 prints "0999".
  return std::string(Year.size() < 4 ? 4 - Year.size() : 0, '0') + Year + "-" + Two(M) + "-" + Two(D);
}

std::string TimeText(uint32_t H, uint32_t N, uint32_t S, uint32_t Ms) {
  std::string R = Two(H) + ":" + Two(N) + ":" + Two(S);
  // Milliseconds are printed only when nonzero, always as three digits, so 5 ms gives ".005".
  if (Ms != 0) R += "." + std::string(1, char('0' + Ms / 100 % 10)) + Two(Ms % 100);
  return R;
}

}  // namespace

// Value must hold at least the width of Param's type. Types with no case of their own, such as
// strings and memos, print as text up to the first zero byte or Size bytes.
std::string ParamText(const TParam& P, const uint8_t* V, size_t Size) {
  switch (P.LogType) {
    case dbx::ltInt32: return std::to_string(Load<int32_t>(V));
    case dbx::ltInt16: return std::to_string(Load<int16_t>(V));
    case dbx::ltInt64: return std::to_string(Load<int64_t>(V));
    case dbx::ltFloat: {
      char Buf[64];
      // to_chars without a format writes the shortest text that reads back to the same double, so
      // 1.5 prints "1.5".
      auto R = std::to_chars(Buf, Buf + sizeof Buf, Load<double>(V));
      return std::string(Buf, R.ptr);
    }
    case dbx::ltBoolean: return V[0] != 0 ? "1" : "0";
    case dbx::ltDate: return DateText(Load<int32_t>(V));
    case dbx::ltTime: {
      const uint32_t Ms = Load<uint32_t>(V);
      return TimeText(Ms / 3600000, Ms / 60000 % 60, Ms / 1000 % 60, Ms % 1000);
    }
    case dbx::ltSQLTimeStamp: {
      const auto T = Load<dbx::TSQLTimeStampRec>(V);
      // Goes through DayNumber so the timestamp's date is printed by the same DateText code as a
      // plain date.
      return DateText(DayNumber(static_cast<uint32_t>(T.Year), T.Month, T.Day)) + " " +
             TimeText(T.Hour, T.Minute, T.Second, T.Fractions);
    }
    default: return std::string(reinterpret_cast<const char*>(V), ::strnlen(reinterpret_cast<const char*>(V), Size));
  }
}

bool ParseParam(const std::string& Text, TParam& Param, std::string& Error) {
  // Error is set before any check, so every false return leaves it naming the whole text. It stays
  // set on success too, so only the return value tells the outcome.
  Error = "bad parameter '" + Text + "'";
  // Splits at the first colon, so the value may hold colons, as in time:12:34:56.
  const size_t Colon = Text.find(':');
  if (Colon == std::string::npos) return false;
  const std::string Kind = Text.substr(0, Colon);
  const std::string Rest = Text.substr(Colon + 1);
  // The reset keeps no kind, type or bytes from an earlier use of Param.
  Param = TParam{};
  // The size of a binary output is not known to the caller.
  auto Printable = [&] { return Param.LogType != dbx::ltVarBytes && Param.SubType != dbx::lstBinary; };
  if (Kind == "null") {
    // null:TYPE is an input of that type with no bytes.
    Param.Null = true;
    return SetType(Rest, Param);
  }
  if (Kind == "out" || Kind == "result") {
    // Outputs carry only a type and start null, because their value comes back from the driver.
    // Printable refuses out:bytes and out:blob.
    Param.Kind = Kind == "out" ? dbx::ptOutput : dbx::ptResult;
    Param.Null = true;
    return SetType(Rest, Param) && Printable();
  }
  if (Kind == "inout") {
    // The type ends at the second colon of the whole text, so inout:time:12:34:56 gives type time
    // and value 12:34:56.
    const size_t Second = Rest.find(':');
    if (Second == std::string::npos) return false;
    Param.Kind = dbx::ptInputOutput;
    return SetType(Rest.substr(0, Second), Param) && Printable() && SetValue(Rest.substr(Second + 1), Param);
  }
  // A plain KIND:VALUE is an input parameter.
  return SetType(Kind, Param) && SetValue(Rest, Param);
}

}  // namespace vdbx
