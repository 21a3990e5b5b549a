/*
 * Turns column values into text for the output formats: plain text by field type, JSON literals,
 * hex and base64 for binary data, and a count of display width. AppendPlainText is the base form.
 * AppendJsonValue uses it for numbers and for every value it quotes, which then passes through
 * AppendJsonString; that function turns bytes that are not valid UTF-8 into Latin-1 characters.
 * Every appender writes to the end of the caller's string, so printers can reuse one buffer.
 */
#include "ValueText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "rtl/DateUtils.h"

namespace vdbsql {

using vdb::TVantorFieldTypes;

// Example: the bytes 0x0A 0xFF give "0x0aff".
std::string HexText(std::string_view Bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string Out;
  Out.reserve(2 + Bytes.size() * 2);
  Out += "0x";
  for (unsigned char B : Bytes) {
    Out += kDigits[B >> 4];
    Out += kDigits[B & 15];
  }
  return Out;
}

std::string Base64Text(std::string_view Bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Out;
  // This is the exact output length: 4 characters for each started group of 3 bytes.
  Out.reserve((Bytes.size() + 2) / 3 * 4);
  size_t I = 0;
  for (; I + 3 <= Bytes.size(); I += 3) {
    uint32_t V = (uint8_t(Bytes[I]) << 16) | (uint8_t(Bytes[I + 1]) << 8) | uint8_t(Bytes[I + 2]);
    Out += kAlphabet[V >> 18];
    Out += kAlphabet[(V >> 12) & 63];
    Out += kAlphabet[(V >> 6) & 63];
    Out += kAlphabet[V & 63];
  }
  // A tail of 1 or 2 bytes is zero-filled in V. One leftover byte gives two characters and "==",
  // two give three characters and "=".
  if (size_t Rest = Bytes.size() - I) {
    uint32_t V = uint8_t(Bytes[I]) << 16;
    if (Rest == 2) V |= uint8_t(Bytes[I + 1]) << 8;
    Out += kAlphabet[V >> 18];
    Out += kAlphabet[(V >> 12) & 63];
    Out += Rest == 2 ? kAlphabet[(V >> 6) & 63] : '=';
    Out += '=';
  }
  return Out;
}

std::string BytesOf(const vcl::Variant& Value) {
  // A byte array is copied raw; any other value goes through VarToStr.
  if (vcl::VarIsArray(Value)) {
    auto Bytes = vcl::VarArrayBytes(Value);
    return std::string(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
  }
  return vcl::VarToStr(Value);
}

bool IsNumericType(TVantorFieldTypes Type) {
  return Type == vdb::vtInteger || Type == vdb::vtInt64 || Type == vdb::vtFloat || Type == vdb::vtCurrency;
}

bool IsBinaryType(TVantorFieldTypes Type) { return Type == vdb::vtBinary || Type == vdb::vtBlob; }

namespace {

// Appends Value in C notation, without a locale or a format string.
template <typename T>
void AppendNumber(std::string& Out, T Value) {
  // 32 characters hold any int64 or any double in shortest form.
  char Buf[32];
  auto R = std::to_chars(Buf, Buf + sizeof Buf, Value);
  Out.append(Buf, R.ptr);
}

// Appends Value as Width digits with leading zeros.
void AppendDigits(std::string& Out, unsigned Value, int Width) {
  // Width must be at most 8; higher digits are dropped, so Year 12345 at width 4 gives "2345".
  char Buf[8];
  for (int I = Width - 1; I >= 0; --I) {
    Buf[I] = static_cast<char>('0' + Value % 10);
    Value /= 10;
  }
  Out.append(Buf, static_cast<size_t>(Width));
}

void AppendDate(std::string& Out, unsigned Year, unsigned Month, unsigned Day) {
  AppendDigits(Out, Year, 4);
  Out += '-';
  AppendDigits(Out, Month, 2);
  Out += '-';
  AppendDigits(Out, Day, 2);
}

void AppendTime(std::string& Out, unsigned Hour, unsigned Min, unsigned Sec, unsigned MSec) {
  AppendDigits(Out, Hour, 2);
  Out += ':';
  AppendDigits(Out, Min, 2);
  Out += ':';
  AppendDigits(Out, Sec, 2);
  // Milliseconds print only when nonzero: "12:30:05", but "12:30:05.250".
  if (MSec != 0) {
    Out += '.';
    AppendDigits(Out, MSec, 3);
  }
}

}  // namespace

void AppendPlainText(std::string& Out, const vcl::Variant& Value, TVantorFieldTypes Type, int32_t Decimals) {
  // A value that already arrives as text (a driver's own rendering) is kept.
  if (vcl::VarIsStr(Value) && Type != vdb::vtBoolean && !IsBinaryType(Type)) {
    Out += Value.AsString();
    return;
  }
  switch (Type) {
    case vdb::vtInteger:
    case vdb::vtInt64:
      AppendNumber(Out, Value.AsInt64());
      return;
    case vdb::vtFloat: {
      const double D = Value.AsDouble();
      // Buf fits a fixed-notation double of up to 309 integer digits plus 30 decimals. Example:
      // 2.5 at scale 2 gives "2.50", because Shown equals Held. 1.2345 at scale 2 gives "1.23",
      // but Held is 1.2345, so it prints as "1.2345".
      if (Decimals > 0 && Decimals <= 30 && std::isfinite(D)) {
        // The column's scale, unless the value holds digits beyond it (SQLite
        // keeps what was stored): then every digit of its 15 significant ones.
        char Buf[384];
        auto R = std::to_chars(Buf, Buf + sizeof Buf, D, std::chars_format::fixed, Decimals);
        double Shown = 0, Held = 0;
        std::from_chars(Buf, R.ptr, Shown);
        char Digits[32];
        auto G = std::to_chars(Digits, Digits + sizeof Digits, D, std::chars_format::general, 15);
        std::from_chars(Digits, G.ptr, Held);
        if (Shown != Held) R = std::to_chars(Buf, Buf + sizeof Buf, Held, std::chars_format::fixed);
        Out.append(Buf, R.ptr);
      } else {
        AppendNumber(Out, D);
      }
      return;
    }
    case vdb::vtCurrency: {
      // Without a scale, CurrToStr renders the value.
      if (Decimals <= 0) {
        Out += vcl::CurrToStr(Value.AsCurrency());
        return;
      }
      // Exact from the scaled amount: four decimals, then cut or padded.
      const int64_t Scaled = Value.AsCurrency().Val;
      // Negating in unsigned arithmetic keeps the lowest int64 from overflowing.
      const uint64_t Abs = Scaled < 0 ? 0 - static_cast<uint64_t>(Scaled) : static_cast<uint64_t>(Scaled);
      if (Scaled < 0) Out += '-';
      AppendNumber(Out, Abs / 10000);
      Out += '.';
      AppendDigits(Out, static_cast<unsigned>(Abs % 10000), 4);
      if (Decimals < 4) Out.resize(Out.size() - static_cast<size_t>(4 - Decimals));
      else Out.append(static_cast<size_t>(std::min<int32_t>(Decimals, 30) - 4), '0');
      return;
    }
    case vdb::vtBoolean:
      Out += Value.AsBoolean() ? '1' : '0';
      return;
    case vdb::vtDate:
    case vdb::vtTime:
    case vdb::vtDateTime: {
      uint16_t Year, Month, Day, Hour, Min, Sec, MSec;
      // Date columns print only the date part, Time columns only the time part, and DateTime both
      // with a space between.
      vcl::DecodeDateTime(Value.AsDateTime(), Year, Month, Day, Hour, Min, Sec, MSec);
      if (Type != vdb::vtTime) AppendDate(Out, Year, Month, Day);
      if (Type == vdb::vtDateTime) Out += ' ';
      if (Type != vdb::vtDate) AppendTime(Out, Hour, Min, Sec, MSec);
      return;
    }
    case vdb::vtBinary:
    case vdb::vtBlob:
      Out += HexText(BytesOf(Value));
      return;
    default:
      // Other types print an array's raw bytes, or else VarToStr.
      Out += vcl::VarIsArray(Value) ? BytesOf(Value) : vcl::VarToStr(Value);
  }
}

namespace {

// Length of the valid UTF-8 sequence starting at P, or 0.
size_t Utf8Sequence(std::string_view S, size_t P) {
  const unsigned char C = S[P];
  // The lead byte gives the length, 1 to 4. A lone continuation byte or a byte from 0xF8 gives 0,
  // as do 0xC0 and 0xC1 (overlong). Each following byte must be of the form 10xxxxxx.
  size_t Len = C < 0x80 ? 1 : (C >> 5) == 6 ? 2 : (C >> 4) == 14 ? 3 : (C >> 3) == 30 ? 4 : 0;
  if (Len == 0 || P + Len > S.size()) return 0;
  for (size_t I = 1; I < Len; ++I)
    if ((static_cast<unsigned char>(S[P + I]) & 0xC0) != 0x80) return 0;
  if (Len == 2 && C < 0xC2) return 0;  // overlong
  return Len;
}

}  // namespace

namespace {

// The printable ASCII characters a JSON string holds as they are.
constexpr TCharSet kJsonPlain = [] {
  // The set leaves out '"', '\\' and control characters, so those reach the switch below; 0x7f
  // passes as it is.
  std::string_view All =
      " !#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~\x7f";
  return TCharSet(All);
}();

}  // namespace

void AppendJsonString(std::string& Out, std::string_view Text) {
  static const char kDigits[] = "0123456789abcdef";
  Out += '"';
  for (size_t I = 0; I < Text.size();) {
    // Plain ASCII goes over as one run.
    size_t Run = I;
    while (Run < Text.size() && kJsonPlain.In(Text[Run])) ++Run;
    if (Run > I) {
      Out.append(Text.substr(I, Run - I));
      I = Run;
      continue;
    }
    const unsigned char C = Text[I];
    if (C >= 0x80) {
      if (size_t Len = Utf8Sequence(Text, I)) {
        Out.append(Text.substr(I, Len));
        I += Len;
      } else {
        // Latin-1 code point C as two UTF-8 bytes.
        Out += static_cast<char>(0xC0 | (C >> 6));
        Out += static_cast<char>(0x80 | (C & 0x3F));
        ++I;
      }
      continue;
    }
    switch (C) {
      case '"': Out += "\\\""; break;
      case '\\': Out += "\\\\"; break;
      case '\n': Out += "\\n"; break;
      case '\r': Out += "\\r"; break;
      case '\t': Out += "\\t"; break;
      case '\b': Out += "\\b"; break;
      case '\f': Out += "\\f"; break;
      default:
        if (C < 0x20) {
          Out += "\\u00";
          Out += kDigits[C >> 4];
          Out += kDigits[C & 15];
        } else {
          Out += static_cast<char>(C);
        }
    }
    ++I;
  }
  Out += '"';
}

void AppendJsonValue(std::string& Out, const vcl::Variant& Value, TVantorFieldTypes Type, int32_t Decimals,
                     std::string& Scratch) {
  // NULL and Empty values both print as null.
  if (vcl::VarIsNull(Value) || vcl::VarIsEmpty(Value)) {
    Out += "null";
    return;
  }
  switch (Type) {
    case vdb::vtInteger:
    case vdb::vtInt64:
    case vdb::vtCurrency:
      // A number that arrives as text takes the quoted path at the end, so it becomes a JSON
      // string.
      if (vcl::VarIsStr(Value)) break;
      AppendPlainText(Out, Value, Type, Decimals);
      return;
    case vdb::vtFloat: {
      if (vcl::VarIsStr(Value)) break;
      // JSON has no NaN or infinity, so those print as null.
      if (std::isfinite(Value.AsDouble())) AppendPlainText(Out, Value, Type, Decimals);
      else Out += "null";
      return;
    }
    case vdb::vtBoolean:
      Out += Value.AsBoolean() ? "true" : "false";
      return;
    case vdb::vtBinary:
    case vdb::vtBlob:
      // Binary values become base64 inside a JSON string.
      AppendJsonString(Out, Base64Text(BytesOf(Value)));
      return;
    default:
      break;
  }
  Scratch.clear();
  // Decimals is not passed here, so the default of 0 applies to quoted values.
  AppendPlainText(Scratch, Value, Type);
  AppendJsonString(Out, Scratch);
}

// Counts the bytes that are not UTF-8 continuation bytes: "né" is 3 bytes but width 2. Every
// character counts as 1, whatever its width on screen.
size_t DisplayWidth(std::string_view Text) {
  size_t W = 0;
  for (unsigned char C : Text)
    if ((C & 0xC0) != 0x80) ++W;
  return W;
}

}  // namespace vdbsql
