/*
 * Splits statement text into tokens in a single pass over a string_view. Run repeats two steps:
 * SkipGap gathers whitespace and comments into the next token's gap, then ReadToken classifies the
 * token by its first byte, and the token's text is the slice consumed. Advance keeps line and
 * column current; direct pos_ increments are used only where the skipped bytes cannot be newlines.
 * An unterminated block comment, quoted run or dollar string makes Fail clear the tokens and
 * record a syntax error at the opening. Otherwise the list ends with a tkEnd token whose text is
 * an empty view at the end of the text.
 */
#include "dbsrv/DialectLexer.h"

#include <cctype>

namespace vdbsrv {

namespace {

// Bytes from 0x80 up count as word characters, so multibyte names lex as single words. "$" may
// continue a word but not start one.
bool IsWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '#' || c == '@' || c >= 0x80; }
bool IsWordChar(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c == '@' || c >= 0x80;
}
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  LexResult Run() {
    LexResult r;
    r.tokens.reserve(text_.size() / 4 + 4);
    while (true) {
      std::string gap;
      if (!SkipGap(gap, r)) return r;
      Token t;
      t.gap = std::move(gap);
      t.pos = Here();
      size_t start = pos_;
      if (pos_ >= text_.size()) {
        t.kind = tkEnd;
        // The empty view sits at the end of the text, so offset plus size never runs past it.
        t.text = text_.substr(text_.size());
        r.tokens.push_back(std::move(t));
        return r;
      }
      if (!ReadToken(t, r)) return r;
      t.text = text_.substr(start, pos_ - start);
      r.tokens.push_back(std::move(t));
    }
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int32_t line_ = 1;
  size_t lineStart_ = 0;

  TextPos Here() const {
    return TextPos{static_cast<int32_t>(pos_), line_, static_cast<int32_t>(pos_ - lineStart_) + 1};
  }
  unsigned char At(size_t i) const { return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0; }
  void Advance() {
    // Only Advance counts newlines; skipping this would leave line and column wrong for later
    // tokens.
    if (text_[pos_] == '\n') {
      line_++;
      lineStart_ = pos_ + 1;
    }
    pos_++;
  }

  void Fail(LexResult& r, const TextPos& pos, std::string_view near) {
    r.ok = false;
    Token t;
    t.kind = tkOperator;
    t.text = near;
    t.pos = pos;
    r.error = MakeSyntaxError(t);
    // The tokens are cleared so callers never see a partial list beside the error.
    r.tokens.clear();
  }

  bool SkipGap(std::string& gap, LexResult& r) {
    while (pos_ < text_.size()) {
      unsigned char c = At(pos_);
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        gap += static_cast<char>(c);
        Advance();
      } else if ((c == '-' && At(pos_ + 1) == '-') || (c == '/' && At(pos_ + 1) == '/')) {
        gap += "--";
        pos_ += 2;
        while (pos_ < text_.size() && text_[pos_] != '\n') gap += text_[pos_++];
      } else if (c == '/' && At(pos_ + 1) == '*') {
        TextPos start = Here();
        size_t from = pos_;
        pos_ += 2;
        while (pos_ < text_.size() && !(text_[pos_] == '*' && At(pos_ + 1) == '/')) Advance();
        if (pos_ >= text_.size()) {
          Fail(r, start, text_.substr(from, 2));
          return false;
        }
        pos_ += 2;
        gap.append(text_.substr(from, pos_ - from));
      } else {
        break;
      }
    }
    return true;
  }

  // Reads a quoted run ending in Close, where a doubled Close stands for one.
  bool ReadQuoted(char close, Token& t, LexResult& r) {
    TextPos start = Here();
    size_t from = pos_;
    Advance();
    while (true) {
      if (pos_ >= text_.size()) {
        Fail(r, start, text_.substr(from, 1));
        return false;
      }
      char c = text_[pos_];
      if (c == close) {
        // A doubled quote stands for one, so 'it''s' gives "it's". A "]" is never doubled, so
        // "[a]]" gives the name "a" followed by an operator "]".
        if (At(pos_ + 1) == static_cast<unsigned char>(close) && close != ']') {
          t.value += c;
          pos_ += 2;
          continue;
        }
        pos_++;
        return true;
      }
      t.value += c;
      Advance();
    }
  }

  void ReadNumber() {
    // Hex is read only when a hex digit follows "0x"; a bare "0x" lexes as the number 0 followed
    // by the word x.
    if (At(pos_) == '0' && (At(pos_ + 1) == 'x' || At(pos_ + 1) == 'X') && std::isxdigit(At(pos_ + 2))) {
      pos_ += 2;
      while (std::isxdigit(At(pos_))) pos_++;
      return;
    }
    while (IsDigit(At(pos_))) pos_++;
    if (At(pos_) == '.') {
      pos_++;
      while (IsDigit(At(pos_))) pos_++;
    }
    // An exponent is taken only when a digit follows it, optionally after a sign. So "1e" lexes as
    // 1 followed by the word e.
    if ((At(pos_) == 'e' || At(pos_) == 'E') &&
        (IsDigit(At(pos_ + 1)) || ((At(pos_ + 1) == '+' || At(pos_ + 1) == '-') && IsDigit(At(pos_ + 2))))) {
      pos_ += 2;
      while (IsDigit(At(pos_))) pos_++;
    }
  }

  bool ReadToken(Token& t, LexResult& r) {
    unsigned char c = At(pos_);
    // The token's text includes the x, while its value holds only what is between the quotes.
    if ((c == 'x' || c == 'X') && At(pos_ + 1) == '\'') {
      pos_++;
      t.kind = tkBlob;
      return ReadQuoted('\'', t, r);
    }
    // $tag$ ... $tag$: a string as PostgreSQL's routine bodies are written.
    if (c == '$') {
      size_t end = pos_ + 1;
      while (IsWordStart(At(end)) || (end > pos_ + 1 && IsDigit(At(end)))) end++;
      if (At(end) == '$') {
        const std::string_view tag = text_.substr(pos_, end + 1 - pos_);
        // The body runs to the first later occurrence of the same tag and is kept undecoded.
        const size_t close = text_.find(tag, end + 1);
        if (close == std::string_view::npos) {
          Fail(r, Here(), tag);
          return false;
        }
        t.kind = tkString;
        t.value = std::string(text_.substr(end + 1, close - end - 1));
        while (pos_ < close + tag.size()) Advance();
        return true;
      }
    }
    if (IsWordStart(c)) {
      t.kind = tkWord;
      while (pos_ < text_.size() && IsWordChar(At(pos_))) pos_++;
      return true;
    }
    if (IsDigit(c) || (c == '.' && IsDigit(At(pos_ + 1)))) {
      t.kind = tkNumber;
      ReadNumber();
      return true;
    }
    switch (c) {
      case '\'': t.kind = tkString; return ReadQuoted('\'', t, r);
      case '"': t.kind = tkQuotedName; return ReadQuoted('"', t, r);
      case '`': t.kind = tkQuotedName; return ReadQuoted('`', t, r);
      case '[': t.kind = tkQuotedName; return ReadQuoted(']', t, r);
      case '?': {
        // ?NNN: the same number is the same host variable, as SQLite reads it.
        t.kind = tkHostMarker;
        // A bare "?" leaves the value empty; "?12" gives "12".
        size_t from = ++pos_;
        while (IsDigit(At(pos_))) pos_++;
        t.value = std::string(text_.substr(from, pos_ - from));
        return true;
      }
      case ':':
        // A colon not followed by a word start stays an operator, so "::" lexes as two ":" tokens.
        if (IsWordStart(At(pos_ + 1))) {
          t.kind = tkHostMarker;
          size_t from = ++pos_;
          while (pos_ < text_.size() && IsWordChar(At(pos_))) pos_++;
          t.value = std::string(text_.substr(from, pos_ - from));
          return true;
        }
        break;
      default: break;
    }
    t.kind = tkOperator;
    static const char* const twoChar[] = {"||", "<>", "!=", "<=", ">=", "==", "<<", ">>", "->"};
    for (const char* op : twoChar) {
      if (text_.substr(pos_, 2) == op) {
        pos_ += 2;
        // "->" is widened to "->>" when a ">" follows; any other byte becomes a one-byte operator.
        if (op[0] == '-' && At(pos_) == '>') pos_++;  // ->>
        return true;
      }
    }
    pos_++;
    return true;
  }
};

}  // namespace

// Only tkWord tokens match, so a quoted name never matches a keyword.
bool Token::Is(std::string_view w) const { return kind == tkWord && SameName(text, w); }

LexResult LexSql(std::string_view text) { return Lexer(text).Run(); }

DialectError MakeSyntaxError(const Token& near) {
  DialectError e;
  // The quoted text is cut to 40 bytes, and the end token is shown as "(end of line)".
  std::string what = near.kind == tkEnd ? std::string("(end of line)") : std::string(near.text.substr(0, 40));
  e.message = "Syntax error near '" + what + "' on line " + std::to_string(near.pos.line);
  e.pos = near.pos;
  return e;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string LowerName(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace vdbsrv
