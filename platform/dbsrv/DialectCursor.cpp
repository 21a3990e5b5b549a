/*
 * Cursor operations over the token slice [pos_, end_): peeking, accepting words and operators,
 * reading names and declared type text, and finding where an expression ends. Peek never reads
 * past end_; any lookahead beyond it returns the token at end_, which is the tkEnd token or the
 * next statement's first token. Expect, ExpectOp, ExpectEnd and ExpectName throw DialectFault
 * through Fail at the current position, clamped to end_. Expression finds an expression's extent
 * with ExpressionEnd, hands that token range to the translator, then moves pos_ past it.
 */
#include "dbsrv/DialectCursor.h"

namespace vdbsrv {

const Token& DialectCursor::Peek(size_t ahead) const {
  size_t p = pos_ + ahead;
  return p < end_ ? tokens_[p] : tokens_[end_];
}

const Token& DialectCursor::Next() {
  const Token& t = Peek();
  // pos_ stops at end_, so calling Next repeatedly at the end keeps returning the same token.
  if (pos_ < end_) pos_++;
  return t;
}

bool DialectCursor::Accept(std::string_view word) {
  // The pos_ check is needed because Peek at end_ may return the next statement's first token,
  // which could match the word.
  if (pos_ >= end_ || !Peek().Is(word)) return false;
  pos_++;
  return true;
}

bool DialectCursor::AcceptOp(std::string_view op) {
  if (pos_ >= end_ || !Peek().IsOp(op)) return false;
  pos_++;
  return true;
}

void DialectCursor::Expect(std::string_view word) {
  if (!Accept(word)) Fail();
}

void DialectCursor::ExpectOp(std::string_view op) {
  if (!AcceptOp(op)) Fail();
}

void DialectCursor::ExpectEnd() {
  if (pos_ < end_) Fail();
}

std::string DialectCursor::ExpectName() {
  if (pos_ >= end_) Fail();
  const Token& t = Peek();
  if (t.kind == tkQuotedName) {
    pos_++;
    return t.value;
  }
  // An unquoted keyword is refused as a name; a quoted one is accepted and gives its unquoted
  // value.
  if (t.kind != tkWord || IsSqlKeyword(t.text)) Fail();
  pos_++;
  return std::string(t.text);
}

void DialectCursor::QualifiedName(std::string& owner, std::string& name) {
  name = ExpectName();
  // Without a dot, owner keeps whatever the caller had in it.
  if (AcceptOp(".")) {
    owner = name;
    name = ExpectName();
  }
}

std::string DialectCursor::TypeText(const std::vector<std::string_view>& stops) {
  std::string r;
  bool hadGroup = false;
  while (pos_ < end_) {
    const Token& t = Peek();
    bool stop = t.IsOp(",") || t.IsOp(")") || t.IsOp(";") || t.IsOp("=");
    for (std::string_view s : stops) stop |= t.Is(s);
    if (stop) break;
    // The group is read only after at least one word, and only once. For example, "numeric ( 10 ,
    // 2 )" becomes "numeric(10,2)" and "varchar(max)" keeps max. After the group, the next word
    // ends the type.
    if (t.IsOp("(") && !hadGroup && !r.empty()) {
      hadGroup = true;
      r += "(";
      pos_++;
      bool first = true;
      while (!AcceptOp(")")) {
        if (!first) ExpectOp(",");
        first = false;
        if (Peek().kind != tkNumber && !Peek().Is("max")) Fail();
        r += (r.back() == '(' ? "" : ",") + std::string(Next().text);
      }
      r += ")";
      continue;
    }
    if (t.kind != tkWord || hadGroup) break;
    if (!r.empty()) r += ' ';
    r += t.text;
    pos_++;
  }
  return r;
}

size_t DialectCursor::ExpressionEnd(const std::vector<std::string_view>& stops) const {
  int depth = 0, nesting = 0;
  for (size_t p = pos_; p < end_; p++) {
    const Token& t = tokens_[p];
    if (t.IsOp("(")) depth++;
    if (t.IsOp(")") && depth-- == 0) return p;
    if (depth > 0) continue;
    if (t.IsOp(",") || t.IsOp(";")) {
      if (nesting == 0) return p;
      continue;
    }
    if (t.kind != tkWord) continue;
    if (nesting == 0)
      for (std::string_view s : stops)
        if (t.Is(s)) return p;
    // IF opens a nesting unless EXISTS or NOT follows it, and CASE opens one; ENDIF, END and END
    // IF close one. Inside a nesting, commas, semicolons and stop words do not end the expression.
    // So "case when a then 1 end, b" ends at the comma.
    if ((t.Is("if") && !tokens_[p + 1].Is("exists") && !tokens_[p + 1].Is("not")) || t.Is("case")) nesting++;
    if (t.Is("endif")) nesting--;
    if (t.Is("end")) {
      if (tokens_[p + 1].Is("if")) p++;
      nesting--;
    }
    // A negative nesting means an END that belongs to an enclosing block, so the expression ends
    // there.
    if (nesting < 0) return p;
  }
  return end_;
}

bool DialectCursor::AppendedPiece(size_t from, size_t to, std::string_view name, bool valueIsString,
                                  DialectExpr& piece) {
  // `x = x || piece`: the piece may be a concatenation itself, nothing looser.
  const Token& self = tokens_[from];
  bool sameSelf =
      (self.kind == tkWord && SameName(self.text, name)) || (self.kind == tkQuotedName && SameName(self.value, name));
  bool concat = tokens_[from + 1].IsOp("||");
  // At least one token must follow the operator.
  if (!sameSelf || !(concat || (tokens_[from + 1].IsOp("+") && valueIsString)) || from + 2 >= to) return false;
  int depth = 0;
  for (size_t p = from + 2; p < to; p++) {
    const Token& t = tokens_[p];
    if (t.IsOp("(")) depth++;
    if (t.IsOp(")")) depth--;
    // Tokens inside parentheses are skipped. At the top level, the only operator allowed is ||,
    // and only when the assignment itself used ||; the only keyword allowed is null. So "x || 'a'
    // || f(y)" qualifies, but "x || a + 1" does not.
    if (depth > 0 || t.IsOp("(") || t.IsOp(")") || t.IsOp(".")) continue;
    if (t.kind == tkOperator && !(t.IsOp("||") && concat)) return false;
    if (t.kind == tkWord && IsSqlKeyword(t.text) && !t.Is("null")) return false;
  }
  piece = tr_.Translate(from + 2, to, true);
  return true;
}

DialectExpr DialectCursor::Expression(const std::vector<std::string_view>& stops, bool variables) {
  size_t e = ExpressionEnd(stops);
  if (e == pos_) Fail();
  DialectExpr r = tr_.Translate(pos_, e, variables);
  pos_ = e;
  return r;
}

}  // namespace vdbsrv
