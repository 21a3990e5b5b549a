#include "dbsrv/DialectGrant.h"

#include "dbsrv/DialectCursor.h"

namespace vdbsrv {

namespace {

class TGrantParser : public TDialectCursor {
 public:
  using TDialectCursor::TDialectCursor;

  TGrantStmt Parse() {
    TGrantStmt G;
    G.Revoke = Accept("revoke");
    if (!G.Revoke) Expect("grant");
    if (Accept("connect")) {
      G.Kind = gkConnect;
    } else if (Accept("dba")) {
      G.Kind = gkDba;
    } else if (Accept("resource")) {
      G.Kind = gkResource;
    } else if (Accept("execute")) {
      G.Kind = gkExecute;
      Expect("on");
      QualifiedName(G.Owner, G.Object);
    } else {
      G.Kind = gkTable;
      G.Privileges = Privileges();
      Expect("on");
      Accept("table");
      QualifiedName(G.Owner, G.Object);
    }
    Expect(G.Revoke ? "from" : "to");
    do {
      G.Users.push_back(ExpectName());
    } while (AcceptOp(","));
    if (!G.Revoke && G.Kind == gkConnect && Accept("identified")) {
      Expect("by");
      G.HasPasswords = true;
      do {
        G.Passwords.push_back(Password());
      } while (AcceptOp(","));
      if (G.Passwords.size() != G.Users.size()) Fail();
    }
    ExpectEnd();
    return G;
  }

 private:
  uint8_t Privileges() {
    if (Accept("all")) {
      Accept("privileges");
      return tpAll;
    }
    uint8_t bits = 0;
    do {
      if (Accept("select"))
        bits |= tpSelect;
      else if (Accept("insert"))
        bits |= tpInsert;
      else if (Accept("update"))
        bits |= tpUpdate;
      else if (Accept("delete"))
        bits |= tpDelete;
      else
        Fail();
    } while (AcceptOp(","));
    return bits;
  }

  // A password is a name, a quoted name or a string; a number is taken as written.
  std::string Password() {
    const TToken& T = Peek();
    if (FPos >= FEnd) Fail();
    if (T.Kind == tkString || T.Kind == tkQuotedName) return Next().Value;
    if (T.Kind == tkWord || T.Kind == tkNumber) return std::string(Next().Text);
    Fail();
  }
};

}  // namespace

TGrantStmt ParseGrant(const std::vector<TToken>& Tokens, size_t B, size_t E, TSqlTranslator& Tr) {
  return TGrantParser(Tokens, B, E, Tr).Parse();
}

}  // namespace vdbsrv
