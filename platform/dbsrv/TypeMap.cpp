#include "dbsrv/TypeMap.h"

#include "dbsrv/DialectLexer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace vdbsrv {

namespace {

// Declared type -> type code and length. The first entry whose words the
// declaration starts with wins, so longer names come first.
//
//   declared type                         code  length
//   ------------------------------------  ----  ---------------------------
//   LONG VARCHAR, TEXT, CLOB, LONG NVARCHAR 456 32767
//   LONG BINARY, BLOB, IMAGE              528   32767
//   VARCHAR(n), CHARACTER VARYING(n),     448   n (1 without n)
//     NVARCHAR(n), CHAR VARYING(n)
//   CHAR(n), CHARACTER(n), NCHAR(n)       452   n (1 without n)
//   VARBINARY(n), BINARY VARYING(n)       524   n (1 without n)
//   BINARY(n)                             524   n (1 without n)
//   UNSIGNED BIGINT                       620   8
//   UNSIGNED SMALLINT                     616   2
//   UNSIGNED INT, UNSIGNED INTEGER        612   4
//   BIGINT                                608   8
//   SMALLINT                              500   2
//   TINYINT                               604   1
//   INTEGER, INT                          496   4
//   DOUBLE [PRECISION]                    480   8
//   FLOAT(p) with p > 24                  480   8
//   FLOAT, REAL                           482   4
//   DECIMAL(p,s), NUMERIC(p,s), DEC       484   p | s << 8 (30 and 6 when absent)
//   MONEY                                 484   19 | 4 << 8
//   TIMESTAMP, DATETIME                   392   26
//   DATE                                  384   10
//   TIME                                  388   8
//   BIT, BOOLEAN                          624   1
//   anything else by SQLite's affinity rules: containing INT 608 / 8,
//     CHAR, CLOB or TEXT 448 / 32767, BLOB 528 / 32767, REAL, FLOA or DOUB
//     480 / 8, otherwise (NUMERIC affinity) 480 / 8
struct Mapping {
  const char* words;  // upper case, single blanks
  int16_t code;
  uint16_t length;  // 0: the declared (n), 1 when absent
};

constexpr Mapping kMappings[] = {
    {"LONG VARCHAR", stLongVarchar, kLongLength},
    {"LONG NVARCHAR", stLongVarchar, kLongLength},
    {"TEXT", stLongVarchar, kLongLength},
    {"CLOB", stLongVarchar, kLongLength},
    {"LONG BINARY", stLongBinary, kLongLength},
    {"BLOB", stLongBinary, kLongLength},
    {"IMAGE", stLongBinary, kLongLength},
    {"CHARACTER VARYING", stVarchar, 0},
    {"CHAR VARYING", stVarchar, 0},
    {"VARCHAR", stVarchar, 0},
    {"NVARCHAR", stVarchar, 0},
    {"CHARACTER", stFixchar, 0},
    {"CHAR", stFixchar, 0},
    {"NCHAR", stFixchar, 0},
    {"VARBINARY", stBinary, 0},
    {"BINARY VARYING", stBinary, 0},
    {"BINARY", stBinary, 0},
    {"UNSIGNED BIGINT", stUnsBigint, 8},
    {"UNSIGNED SMALLINT", stUnsSmallint, 2},
    {"UNSIGNED INTEGER", stUnsInt, 4},
    {"UNSIGNED INT", stUnsInt, 4},
    {"BIGINT", stBigint, 8},
    {"SMALLINT", stSmallint, 2},
    {"TINYINT", stTinyint, 1},
    {"INTEGER", stInt, 4},
    {"INT", stInt, 4},
    {"DOUBLE", stDouble, 8},
    {"REAL", stFloat, 4},
    {"TIMESTAMP", stTimestamp, 26},
    {"DATETIME", stTimestamp, 26},
    {"DATE", stDate, 10},
    {"TIME", stTime, 8},
    {"BIT", stBit, 1},
    {"BOOLEAN", stBit, 1},
};

std::string Normalise(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Starts with the words w, followed by the end, a blank or "(".
bool StartsWithWords(const std::string& s, std::string_view w) {
  if (s.compare(0, w.size(), w) != 0) return false;
  return s.size() == w.size() || s[w.size()] == ' ' || s[w.size()] == '(';
}

// The numbers inside the first parentheses: (a) or (a, b); -1 when absent.
void Arguments(const std::string& s, long& a, long& b) {
  a = b = -1;
  size_t open = s.find('(');
  if (open == std::string::npos) return;
  const char* p = s.c_str() + open + 1;
  char* end = nullptr;
  a = std::strtol(p, &end, 10);
  if (end == p) {
    a = -1;
    return;
  }
  while (*end == ' ') ++end;
  if (*end == ',') b = std::strtol(end + 1, nullptr, 10);
}

uint16_t Clamp(long n) { return static_cast<uint16_t>(n < 1 ? 1 : n > kLongLength ? kLongLength : n); }

}  // namespace

SqlType MapDeclaredType(std::string_view declared) {
  std::string s = Normalise(declared);
  SqlType t;
  if (s.empty()) {
    t.code = stLongVarchar;
    t.length = kLongLength;
    return t;
  }
  long a, b;
  Arguments(s, a, b);
  if (StartsWithWords(s, "DECIMAL") || StartsWithWords(s, "NUMERIC") || StartsWithWords(s, "DEC") ||
      StartsWithWords(s, "MONEY")) {
    long precision = StartsWithWords(s, "MONEY") ? 19 : a > 0 ? a : 30;
    long scale = StartsWithWords(s, "MONEY") ? 4 : b >= 0 ? b : a > 0 ? 0 : 6;
    if (precision > 127) precision = 127;
    if (scale > precision) scale = precision;
    t.code = stDecimal;
    t.length = static_cast<uint16_t>(precision | (scale << 8));
    return t;
  }
  if (StartsWithWords(s, "FLOAT")) {
    t.code = a > 24 ? stDouble : stFloat;
    t.length = a > 24 ? 8 : 4;
    return t;
  }
  for (const Mapping& m : kMappings) {
    if (!StartsWithWords(s, m.words)) continue;
    t.code = m.code;
    t.length = m.length ? m.length : Clamp(a);
    return t;
  }
  // SQLite's affinity rules for names it does not know.
  if (s.find("INT") != std::string::npos) {
    t.code = stBigint;
    t.length = 8;
  } else if (s.find("CHAR") != std::string::npos || s.find("CLOB") != std::string::npos ||
             s.find("TEXT") != std::string::npos) {
    t.code = stVarchar;
    t.length = kLongLength;
  } else if (s.find("BLOB") != std::string::npos) {
    t.code = stLongBinary;
    t.length = kLongLength;
  } else {
    t.code = stDouble;
    t.length = 8;
  }
  return t;
}

namespace {

// The type of a NULL literal: it constrains nothing in a union of branches.
constexpr int16_t kNoType = 0;
// Decimal digits an integer type holds, for arithmetic with decimals.
constexpr unsigned kIntDigits = 10, kBigintDigits = 20;
constexpr unsigned kMaxPrecision = 127;

SqlType Make(int16_t code, uint16_t length) {
  SqlType t;
  t.code = code;
  t.length = length;
  return t;
}
SqlType Unknown() { return Make(stLongVarchar, kLongLength); }
SqlType Decimal(unsigned precision, unsigned scale) {
  if (precision > kMaxPrecision) precision = kMaxPrecision;
  if (precision < 1) precision = 1;
  if (scale > precision) scale = precision;
  return Make(stDecimal, static_cast<uint16_t>(precision | (scale << 8)));
}
unsigned PrecisionOf(const SqlType& t) { return t.length & 0xff; }
unsigned ScaleOf(const SqlType& t) { return (t.length >> 8) & 0xff; }

bool IsNull(const SqlType& t) { return t.code == kNoType; }
bool IsText(const SqlType& t) {
  return t.code == stVarchar || t.code == stFixchar || t.code == stLongVarchar || t.code == stString;
}
bool IsBinary(const SqlType& t) { return t.code == stBinary || t.code == stLongBinary; }
bool IsLong(const SqlType& t) { return t.code == stLongVarchar || t.code == stLongBinary; }
bool IsDateTime(const SqlType& t) {
  return t.code == stDate || t.code == stTime || t.code == stTimestamp || t.code == stTimestampStruct;
}
bool IsInteger(const SqlType& t) {
  switch (t.code) {
    case stInt:
    case stSmallint:
    case stTinyint:
    case stBigint:
    case stUnsInt:
    case stUnsSmallint:
    case stUnsBigint:
    case stBit: return true;
    default: return false;
  }
}
// Integer types whose every value is a 32-bit signed integer.
bool IsInt32(const SqlType& t) {
  return t.code == stInt || t.code == stSmallint || t.code == stTinyint || t.code == stUnsSmallint || t.code == stBit;
}
bool IsExactNumber(const SqlType& t) { return IsInteger(t) || t.code == stDecimal; }
bool IsFloating(const SqlType& t) { return t.code == stDouble || t.code == stFloat; }

// An exact number as a decimal: integers take the digits their type holds.
SqlType AsDecimal(const SqlType& t) {
  if (t.code == stDecimal) return t;
  return Decimal(IsInt32(t) ? kIntDigits : kBigintDigits, 0);
}

// Bytes the text form of a value of type t needs; 0 when nothing bounds it.
unsigned TextWidth(const SqlType& t) {
  if (IsNull(t)) return 0;
  if (IsLong(t)) return 0;
  if (IsText(t) || t.code == stBinary) return t.length;
  if (t.code == stDecimal) return PrecisionOf(t) + 2;  // sign and point
  if (IsDateTime(t)) return 26;
  if (IsInt32(t) || t.code == stUnsInt) return 11;  // "-2147483648"
  if (IsInteger(t)) return 20;                      // "-9223372036854775808"
  return kNumberTextLength;
}

SqlType Text(unsigned width) {
  if (width == 0 || width > kLongLength) return Make(stLongVarchar, kLongLength);
  return Make(stVarchar, static_cast<uint16_t>(width));
}

}  // namespace

SqlType UnionType(const SqlType& a, const SqlType& b) {
  if (IsNull(a)) return b;
  if (IsNull(b)) return a;
  if (a.code == b.code && a.length == b.length) return a;
  if (IsInteger(a) && IsInteger(b)) return IsInt32(a) && IsInt32(b) ? Make(stInt, 4) : Make(stBigint, 8);
  if (IsExactNumber(a) && IsExactNumber(b)) {
    SqlType x = AsDecimal(a), y = AsDecimal(b);
    unsigned scale = std::max(ScaleOf(x), ScaleOf(y));
    unsigned whole = std::max(PrecisionOf(x) - ScaleOf(x), PrecisionOf(y) - ScaleOf(y));
    return Decimal(whole + scale, scale);
  }
  if ((IsExactNumber(a) || IsFloating(a)) && (IsExactNumber(b) || IsFloating(b))) return Make(stDouble, 8);
  if (IsDateTime(a) && IsDateTime(b)) return Make(stTimestamp, 26);
  if (IsBinary(a) && IsBinary(b))
    return IsLong(a) || IsLong(b) ? Make(stLongBinary, kLongLength) : Make(stBinary, std::max(a.length, b.length));
  if (IsBinary(a) || IsBinary(b)) return Make(stLongBinary, kLongLength);
  // Text with text, or text with a value that reads as text.
  unsigned x = TextWidth(a), y = TextWidth(b);
  return Text(x == 0 || y == 0 ? 0 : std::max(x, y));
}

namespace {

class Typer {
 public:
  Typer(const std::vector<Token>& t, const ExpressionLookups& lookups) : t_(t), lookups_(lookups) {}

  SqlType Type(size_t b, size_t e) {
    while (e > b + 1 && t_[b].IsOp("(") && Matching(b) == e - 1) {
      ++b;
      --e;
    }
    if (b >= e) return Unknown();
    // Loosest operators first: logic and comparison give 0 or 1.
    static constexpr const char* kCompare[] = {"=", "==", "<>", "!=", "<", ">", "<=", ">="};
    bool concat = false;
    for (size_t p = b; p < e; p = Skip(p)) {
      const Token& k = t_[p];
      if (k.Is("and") || k.Is("or") || k.Is("not") || k.Is("like") || k.Is("glob") || k.Is("between") || k.Is("in") ||
          k.Is("is") || k.Is("exists") || k.Is("regexp"))
        return Make(stInt, 4);
      if (k.kind == tkOperator) {
        for (const char* op : kCompare)
          if (k.text == op) return Make(stInt, 4);
        if (k.IsOp("||")) concat = true;
      }
    }
    if (concat) {
      unsigned length = 0;
      bool bounded = true;
      for (size_t p = b, start = b; p <= e; p = p < e ? Skip(p) : e + 1) {
        if (p == e || t_[p].IsOp("||")) {
          SqlType part = Type(start, p);
          unsigned width = TextWidth(part);
          if (width == 0 && !IsNull(part)) bounded = false;
          length += width;
          start = p + 1;
        }
      }
      return Text(bounded ? std::max(length, 1u) : 0);
    }
    size_t op = LoosestBinary(b, e);
    if (op != e) return Arithmetic(t_[op], Type(b, op), Type(op + 1, e));
    return Primary(b, e);
  }

 private:
  size_t Matching(size_t open) const {
    int depth = 0;
    for (size_t p = open; p < t_.size(); ++p) {
      if (t_[p].IsOp("(")) ++depth;
      if (t_[p].IsOp(")") && --depth == 0) return p;
      if (t_[p].kind == tkEnd) return p;
    }
    return t_.size() - 1;
  }
  // The token after p, stepping over a parenthesised group and CASE ... END.
  size_t Skip(size_t p) const {
    if (t_[p].IsOp("(")) return Matching(p) + 1;
    if (t_[p].Is("case")) {
      int depth = 0;
      for (size_t q = p; t_[q].kind != tkEnd; ++q) {
        if (t_[q].Is("case")) ++depth;
        if (t_[q].Is("end") && --depth == 0) return q + 1;
      }
    }
    return p + 1;
  }

  // Binding strength of a binary arithmetic operator; 0 for anything else.
  static int Level(const Token& k) {
    if (k.kind != tkOperator) return 0;
    if (k.IsOp("&") || k.IsOp("|") || k.IsOp("<<") || k.IsOp(">>")) return 1;
    if (k.IsOp("+") || k.IsOp("-")) return 2;
    if (k.IsOp("*") || k.IsOp("/") || k.IsOp("%")) return 3;
    return 0;
  }

  // The binary operator that is applied last in [b, e) (the rightmost of the
  // loosest level, the operators being left-associative), or e. An operator
  // that follows another operator, or starts the range, is unary.
  size_t LoosestBinary(size_t b, size_t e) const {
    size_t found = e;
    int foundLevel = 4;
    bool afterOperand = false;
    for (size_t p = b; p < e; p = Skip(p)) {
      const Token& k = t_[p];
      int level = Level(k);
      if (level && afterOperand) {
        if (level <= foundLevel) {
          found = p;
          foundLevel = level;
        }
        afterOperand = false;
        continue;
      }
      afterOperand = k.kind != tkOperator || k.IsOp("(") || k.IsOp(")");
    }
    return found;
  }

  static SqlType Arithmetic(const Token& op, const SqlType& l, const SqlType& r) {
    if (IsNull(l)) return IsNull(r) ? r : Arithmetic(op, r, r);
    if (IsNull(r)) return Arithmetic(op, l, l);
    if (Level(op) == 1) return Make(stBigint, 8);
    // SQLite keeps integer arithmetic integral, division included.
    if (IsInteger(l) && IsInteger(r)) return Make(stBigint, 8);
    if (!IsExactNumber(l) || !IsExactNumber(r) || op.IsOp("/") || op.IsOp("%")) return Make(stDouble, 8);
    SqlType x = AsDecimal(l), y = AsDecimal(r);
    unsigned px = PrecisionOf(x), sx = ScaleOf(x), py = PrecisionOf(y), sy = ScaleOf(y);
    if (op.IsOp("*")) return Decimal(px + py, sx + sy);
    unsigned scale = std::max(sx, sy);
    return Decimal(std::max(px - sx, py - sy) + scale + 1, scale);
  }

  SqlType Primary(size_t b, size_t e) {
    const Token& k = t_[b];
    if (k.IsOp("+")) return Type(b + 1, e);  // a no-op in SQLite, text stays text
    if (k.IsOp("-")) {
      SqlType t = Type(b + 1, e);
      if (IsNull(t) || t.code == stDecimal || IsFloating(t)) return t;
      if (e == b + 2 && t_[b + 1].kind == tkNumber && t.code == stInt) return t;
      return IsInteger(t) ? Make(stBigint, 8) : Make(stDouble, 8);
    }
    if (k.IsOp("~")) return Make(stBigint, 8);
    if (e == b + 1) {
      if (k.kind == tkNumber) return Number(k.text);
      if (k.kind == tkString)
        return Text(static_cast<unsigned>(std::min<size_t>(std::max<size_t>(k.value.size(), 1), kLongLength + 1u)));
      if (k.kind == tkBlob) {
        size_t n = k.text.size() > 3 ? (k.text.size() - 3) / 2 : 0;
        return n > kLongLength ? Make(stLongBinary, kLongLength)
                               : Make(stBinary, static_cast<uint16_t>(std::max<size_t>(n, 1)));
      }
      if (k.Is("null")) return Make(kNoType, 0);
      if (k.Is("current_date")) return Make(stDate, 10);
      if (k.Is("current_time")) return Make(stTime, 8);
      if (k.Is("current_timestamp")) return Make(stTimestamp, 26);
      SqlType t;
      if (k.kind == tkHostMarker && lookups_.parameters && !k.value.empty() &&
          lookups_.parameters(std::strtol(k.value.c_str(), nullptr, 10), t))
        return t;
    }
    if (k.kind == tkWord || k.kind == tkQuotedName) {
      // qualifier.name
      if (e == b + 3 && t_[b + 1].IsOp(".")) return Column(Name(k), Name(t_[b + 2]));
      if (e == b + 1) return Column({}, Name(k));
      if (t_[b + 1].IsOp("(") && Matching(b + 1) == e - 1) return Function(b);
    }
    if (k.Is("case")) return Case(b, e);
    return Unknown();
  }

  // A numeric literal by its range: 32-bit, 64-bit, or (beyond, and with a
  // point or exponent) a double as SQLite reads it.
  static SqlType Number(std::string_view text) {
    bool hex = text.size() > 1 && (text[1] == 'x' || text[1] == 'X');
    if (hex) return Make(stBigint, 8);
    if (text.find_first_of(".eE") != std::string_view::npos) return Make(stDouble, 8);
    std::string digits(text);
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(digits.c_str(), &end, 10);
    if (errno == ERANGE || v > static_cast<unsigned long long>(INT64_MAX)) return Make(stDouble, 8);
    return v <= static_cast<unsigned long long>(INT32_MAX) ? Make(stInt, 4) : Make(stBigint, 8);
  }

  static std::string_view Name(const Token& k) { return k.kind == tkQuotedName ? std::string_view(k.value) : k.text; }

  SqlType Column(std::string_view qualifier, std::string_view name) {
    SqlType t;
    if (lookups_.columns && lookups_.columns(qualifier, name, t)) return t;
    return Unknown();
  }

  // Arguments of the call at b: ranges between its parentheses, without a
  // leading DISTINCT or ALL.
  std::vector<std::pair<size_t, size_t>> Args(size_t b) const {
    std::vector<std::pair<size_t, size_t>> args;
    size_t close = Matching(b + 1);
    size_t start = b + 2;
    if (start < close && (t_[start].Is("distinct") || t_[start].Is("all"))) ++start;
    for (size_t p = start; p <= close; p = p < close ? Skip(p) : close + 1) {
      if (p == close || t_[p].IsOp(",")) {
        if (p > start) args.emplace_back(start, p);
        start = p + 1;
      }
    }
    return args;
  }

  SqlType UnionOf(const std::vector<std::pair<size_t, size_t>>& args, size_t from) {
    SqlType t = Make(kNoType, 0);
    for (size_t i = from; i < args.size(); ++i) t = UnionType(t, Type(args[i].first, args[i].second));
    return t;
  }

  SqlType Function(size_t b) {
    std::string f = LowerName(t_[b].text);
    auto args = Args(b);
    auto first = [&] { return args.empty() ? Unknown() : Type(args[0].first, args[0].second); };
    if (f == "count" || f == "length" || f == "instr" || f == "unicode" || f == "sign" || f == "octet_length" ||
        f == "row_number" || f == "rank" || f == "dense_rank")
      return Make(stInt, 4);
    if (f == "random" || f == "changes" || f == "total_changes" || f == "last_insert_rowid") return Make(stBigint, 8);
    if (f == "sum") {
      SqlType a = first();
      if (IsInteger(a)) return Make(stBigint, 8);
      if (a.code == stDecimal) return Decimal(std::max(PrecisionOf(a) + 10, 30u), ScaleOf(a));
      return Make(stDouble, 8);
    }
    if (f == "avg" || f == "total" || f == "julianday" || f == "round" || f == "pi" || f == "sqrt" || f == "power" ||
        f == "pow" || f == "exp" || f == "ln" || f == "log" || f == "log10")
      return Make(stDouble, 8);
    // min and max with one argument are aggregates, with more they pick one.
    if (f == "min" || f == "max" || f == "coalesce" || f == "ifnull") return UnionOf(args, 0);
    if (f == "iif") return UnionOf(args, 1);
    if (f == "nullif" || f == "likely" || f == "unlikely") return first();
    if (f == "abs") {
      SqlType a = first();
      if (IsInteger(a)) return Make(stBigint, 8);
      return a.code == stDecimal || IsFloating(a) || IsNull(a) ? a : Make(stDouble, 8);
    }
    if (f == "upper" || f == "lower" || f == "trim" || f == "ltrim" || f == "rtrim" || f == "substr" ||
        f == "substring") {
      // Never longer than the argument's text.
      return Text(TextWidth(first()));
    }
    if (f == "typeof") return Make(stVarchar, 7);
    if (f == "date") return Make(stDate, 10);
    if (f == "time") return Make(stTime, 8);
    if (f == "datetime") return Make(stTimestamp, 26);
    if (f == "cast" && !args.empty()) return Cast(args[0].first, args[0].second);
    if (f == "zeroblob" || f == "randomblob") return Make(stLongBinary, kLongLength);
    SqlType t;
    if (lookups_.functions && lookups_.functions(t_[b].text, t)) return t;
    return Unknown();
  }

  // cast(x AS type): the declared type; SQLite does not cut text to a
  // declared length, so text is as wide as the wider of the two.
  SqlType Cast(size_t b, size_t e) {
    for (size_t p = b; p < e; p = Skip(p)) {
      if (!t_[p].Is("as")) continue;
      std::string decl;
      for (size_t q = p + 1; q < e; ++q) decl += std::string(t_[q].gap) + std::string(t_[q].text);
      SqlType to = MapDeclaredType(decl);
      if (!IsText(to) && !IsBinary(to)) return to;
      SqlType from = Type(b, p);
      if (IsLong(to) || IsNull(from)) return to;
      unsigned width = TextWidth(from);
      if (width == 0) return IsText(to) ? Make(stLongVarchar, kLongLength) : Make(stLongBinary, kLongLength);
      to.length = static_cast<uint16_t>(std::max<unsigned>(to.length, std::min<unsigned>(width, kLongLength)));
      return to;
    }
    return Unknown();
  }

  // Every THEN and the ELSE may be the value.
  SqlType Case(size_t b, size_t e) {
    SqlType t = Make(kNoType, 0);
    for (size_t p = b + 1; p < e; p = Skip(p)) {
      if (!t_[p].Is("then") && !t_[p].Is("else")) continue;
      size_t q = p + 1;
      while (q < e && !t_[q].Is("when") && !t_[q].Is("else") && !t_[q].Is("end")) q = Skip(q);
      t = UnionType(t, Type(p + 1, q));
      p = q - 1;
    }
    return t;
  }

  const std::vector<Token>& t_;
  const ExpressionLookups& lookups_;
};

}  // namespace

SqlType ExpressionType(const std::vector<Token>& tokens, size_t b, size_t e, const ExpressionLookups& lookups) {
  Typer typer(tokens, lookups);
  SqlType t = typer.Type(b, e);
  if (IsNull(t)) t = Make(stVarchar, 1);  // a bare NULL
  t.nullable = true;
  return t;
}

}  // namespace vdbsrv
