/*
 * Parses GRANT and REVOKE on top of DialectCursor. Parse reads the verb, then one kind: connect,
 * dba, resource, execute on a name, or otherwise a privilege list on a table. It then reads to or
 * from and a comma-separated user list. A grant connect may add identified by with passwords
 * matched one to one with the users. ExpectEnd fails on anything left over.
 */
#include "dbsrv/DialectGrant.h"

#include "dbsrv/DialectCursor.h"

namespace vdbsrv {

namespace {

class GrantParser : public DialectCursor {
 public:
  using DialectCursor::DialectCursor;

  GrantStmt Parse() {
    GrantStmt g;
    g.revoke = Accept("revoke");
    if (!g.revoke) Expect("grant");
    if (Accept("connect")) {
      g.kind = gkConnect;
    } else if (Accept("dba")) {
      g.kind = gkDba;
    } else if (Accept("resource")) {
      g.kind = gkResource;
    } else if (Accept("execute")) {
      g.kind = gkExecute;
      Expect("on");
      QualifiedName(g.owner, g.object);
    } else {
      // Any other word is read as a privilege; Privileges fails unless it is select, insert,
      // update, delete or all.
      g.kind = gkTable;
      g.privileges = Privileges();
      Expect("on");
      Accept("table");
      QualifiedName(g.owner, g.object);
    }
    Expect(g.revoke ? "from" : "to");
    do {
      g.users.push_back(ExpectName());
    } while (AcceptOp(","));
    if (!g.revoke && g.kind == gkConnect && Accept("identified")) {
      Expect("by");
      g.hasPasswords = true;
      do {
        g.passwords.push_back(Password());
      } while (AcceptOp(","));
      // "to a, b identified by p" fails: there must be one password per user.
      if (g.passwords.size() != g.users.size()) Fail();
    }
    ExpectEnd();
    return g;
  }

 private:
  uint8_t Privileges() {
    if (Accept("all")) {
      Accept("privileges");
      return tpAll;
    }
    uint8_t bits = 0;
    // The bits are ORed together, so a repeated privilege is harmless: "select, select" gives 1.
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
    const Token& t = Peek();
    // Peek runs first, but this check makes Password fail instead of taking the next statement's
    // token.
    if (pos_ >= end_) Fail();
    // Strings and quoted names give their decoded value; words and numbers give their text as
    // written, so 0x1F stays "0x1F".
    if (t.kind == tkString || t.kind == tkQuotedName) return Next().value;
    if (t.kind == tkWord || t.kind == tkNumber) return std::string(Next().text);
    Fail();
  }
};

}  // namespace

GrantStmt ParseGrant(const std::vector<Token>& tokens, size_t b, size_t e, SqlTranslator& tr) {
  return GrantParser(tokens, b, e, tr).Parse();
}

}  // namespace vdbsrv
