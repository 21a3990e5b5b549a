// A reading position over the tokens of one statement, shared by the command
// parser and the procedure parser. Failures throw DialectFault.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dbsrv/DialectLexer.h"
#include "dbsrv/DialectTranslator.h"

namespace vdbsrv {

struct MessageStmt;
struct CallStmt;

class DialectCursor {
 public:
  DialectCursor(const std::vector<Token>& tokens, size_t b, size_t e, SqlTranslator& tr)
      : tokens_(tokens), pos_(b), end_(e), tr_(tr) {}

 protected:
  const std::vector<Token>& tokens_;
  size_t pos_;
  size_t end_;  ///< tokens from end_ on belong to the next statement
  SqlTranslator& tr_;

  /// The token Ahead places on; the end token (or the next statement's first
  /// token) once past end_.
  const Token& Peek(size_t ahead = 0) const;
  const Token& Next();
  bool Accept(std::string_view word);
  bool AcceptOp(std::string_view op);
  void Expect(std::string_view word);
  void ExpectOp(std::string_view op);
  void ExpectEnd();
  /// A plain or quoted name.
  std::string ExpectName();
  /// `name` or `owner.name`.
  void QualifiedName(std::string& owner, std::string& name);
  /// A declared type: words and at most one parenthesised group, as written with
  /// single blanks ("long varchar", "numeric(10,2)"); stops at Stops and ",", ")", ";".
  std::string TypeText(const std::vector<std::string_view>& stops);
  /// End of an expression starting at pos_: the first "," or unmatched ")" or
  /// ";" or word of Stops outside parentheses, `if`/`endif` and `case`/`end`.
  size_t ExpressionEnd(const std::vector<std::string_view>& stops) const;
  /// Translates the expression at pos_ and moves past it; an empty one fails.
  DialectExpr Expression(const std::vector<std::string_view>& stops, bool variables = true);
  /// Whether tokens [From, To), the value assigned to Name, read `Name || piece`
  /// (or `Name + piece` for a string value); then Piece is the translated piece.
  bool AppendedPiece(size_t from, size_t to, std::string_view name, bool valueIsString, DialectExpr& piece);
  /// `call [owner.]name[(args)]` from the word CALL on.
  void ParseCall(CallStmt& call);
  /// The rest of `message ...` after the word MESSAGE.
  MessageStmt ParseMessage(bool variables);
  [[noreturn]] void Fail() const { throw DialectFault{pos_ < end_ ? pos_ : end_}; }
  [[noreturn]] void Fail(size_t p) const { throw DialectFault{p}; }
};

}  // namespace vdbsrv
