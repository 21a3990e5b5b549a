/*
 * Recognises a few statements that are handled without being sent to SQL: COMMIT, ROLLBACK and
 * BEGIN with an optional WORK or TRANSACTION, SET [TEMPORARY] OPTION, MESSAGE with a string
 * literal, and CREATE DATABASE with a string. A first-word test rejects all other text cheaply.
 * Tokenise then splits the text into at most 16 tokens, which ParseServerStatement matches by
 * position. Text that should go to ordinary SQL yields nullopt, and a recognised but malformed
 * statement throws errSyntax.
 */
#include "dbsrv/ServerStatement.h"

#include "dbsrv/Errors.h"
#include "dbsrv/Text.h"

#include <vector>

namespace vdbsrv {

namespace {

struct CommandToken {
  std::string text;  // word in lower case, or the string's content
  bool quoted = false;
  char symbol = 0;  // '=', '.', ';' or 0
};

// Nothing here is worth tokenising a long text for.
constexpr size_t kMaxTokens = 16;

// Returns false for an unterminated string or for too many tokens, and the caller then treats the
// text as plain SQL. A doubled quote inside a string becomes one, so 'it''s' gives it's. One
// trailing ';' is dropped.
bool Tokenise(std::string_view s, std::vector<CommandToken>& out) {
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '\'') {
      std::string v;
      ++i;
      for (;;) {
        if (i >= s.size()) return false;
        if (s[i] == '\'') {
          if (i + 1 < s.size() && s[i + 1] == '\'') {
            v.push_back('\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        v.push_back(s[i++]);
      }
      out.push_back({std::move(v), true, 0});
    } else if (c == '=' || c == '.' || c == ';') {
      out.push_back({std::string(1, c), false, c});
      ++i;
    } else {
      // A word runs until whitespace, a symbol or a quote, so "x=1" splits into x, =, 1.
      size_t b = i;
      while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r' && s[i] != '\n' && s[i] != '=' &&
             s[i] != '.' && s[i] != ';' && s[i] != '\'')
        ++i;
      out.push_back({LowerCase(s.substr(b, i - b)), false, 0});
    }
    // The limit is checked after each token, so scanning a long text stops early.
    if (out.size() > kMaxTokens) return false;
  }
  if (!out.empty() && out.back().symbol == ';') out.pop_back();
  return true;
}

// Quoted strings and symbols never match, so the literal 'commit' is not a keyword.
bool IsWord(const CommandToken& t, const char* w) { return !t.quoted && t.symbol == 0 && t.text == w; }

}  // namespace

std::optional<ServerStatement> ParseServerStatement(std::string_view text) {
  std::string_view t = Trim(text);
  // Cheap first-word filter: most texts are plain SQL.
  size_t sp = t.find_first_of(" \t\r\n;'");
  // The first word ends at whitespace, ';' or a quote: "Commit;" gives "commit".
  std::string first = LowerCase(t.substr(0, sp == std::string_view::npos ? t.size() : sp));
  if (first != "commit" && first != "rollback" && first != "begin" && first != "set" && first != "message" &&
      first != "create")
    return std::nullopt;
  std::vector<CommandToken> tk;
  if (!Tokenise(t, tk) || tk.empty()) return std::nullopt;
  auto endsAfter = [&](size_t n) { return tk.size() == n; };
  auto optionalWorkAt = [&](size_t i) {
    // The statement must end at token i, or have exactly one more token that is WORK or
    // TRANSACTION. "commit work now" fails both tests and ends in nullopt.
    return endsAfter(i) || (endsAfter(i + 1) && (IsWord(tk[i], "work") || IsWord(tk[i], "transaction")));
  };
  ServerStatement s{};
  if (IsWord(tk[0], "commit") && optionalWorkAt(1)) {
    s.kind = sskCommit;
    return s;
  }
  if (IsWord(tk[0], "rollback") && optionalWorkAt(1)) {
    s.kind = sskRollback;
    return s;
  }
  if (IsWord(tk[0], "begin") && optionalWorkAt(1)) {
    s.kind = sskBegin;
    return s;
  }
  if (IsWord(tk[0], "set")) {
    size_t i = 1;
    if (i < tk.size() && IsWord(tk[i], "temporary")) ++i;
    if (i >= tk.size() || !IsWord(tk[i], "option")) return std::nullopt;
    ++i;
    s.kind = sskSetOption;
    // A dotted owner prefix sets isPublic only for "public". Any other owner is accepted and
    // skipped.
    if (i + 1 < tk.size() && tk[i + 1].symbol == '.') {
      s.isPublic = tk[i].text == "public";
      i += 2;
    }
    // "set option public.timeout = 30" reaches this point with i at timeout, the next token '=',
    // giving name timeout and value 30.
    if (i + 1 >= tk.size() || tk[i].symbol || tk[i + 1].symbol != '=') throw ServerError(errSyntax, t.substr(0, 64));
    s.name = tk[i].text;
    i += 2;
    if (i == tk.size()) {
      s.value.clear();  // "set option x =" resets to the default
    } else if (i + 1 == tk.size() && tk[i].symbol == 0) {
      s.value = tk[i].text;
    } else {
      throw ServerError(errSyntax, t.substr(0, 64));
    }
    return s;
  }
  if (IsWord(tk[0], "message")) {
    // MESSAGE followed by anything other than a string literal is left to ordinary SQL.
    if (tk.size() < 2 || !tk[1].quoted) return std::nullopt;  // expressions go elsewhere
    s.kind = sskMessage;
    s.text = tk[1].text;
    size_t i = 2;
    if (i < tk.size() && IsWord(tk[i], "type")) {
      if (i + 1 >= tk.size()) throw ServerError(errSyntax, t.substr(0, 64));
      // The type is compared as tokenised: a bare word is lower-cased, but a quoted one keeps its
      // case.
      const std::string& ty = tk[i + 1].text;
      if (ty == "info")
        s.messageType = mtInfo;
      else if (ty == "warning")
        s.messageType = mtWarning;
      else if (ty == "action")
        s.messageType = mtAction;
      else if (ty == "status")
        s.messageType = mtStatus;
      else
        throw ServerError(errSyntax, ty);
      i += 2;
    }
    if (i < tk.size() && IsWord(tk[i], "to")) {
      if (i + 1 >= tk.size() || !IsWord(tk[i + 1], "client")) throw ServerError(errSyntax, t.substr(0, 64));
      i += 2;
    }
    // After the optional TYPE and then TO CLIENT, in that order, nothing may remain.
    if (i != tk.size()) throw ServerError(errSyntax, t.substr(0, 64));
    return s;
  }
  if (IsWord(tk[0], "create") && tk.size() >= 2 && IsWord(tk[1], "database")) {
    // Only CREATE DATABASE followed by exactly one string is accepted, and the string becomes
    // text.
    if (tk.size() != 3 || !tk[2].quoted) throw ServerError(errSyntax, t.substr(0, 64));
    s.kind = sskCreateDatabase;
    s.text = tk[2].text;
    return s;
  }
  return std::nullopt;
}

}  // namespace vdbsrv
