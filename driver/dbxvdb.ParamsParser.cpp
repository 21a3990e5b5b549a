/*
 * Splits a connection string into ";"-separated tokens that respect quotes and brackets. The
 * key=value tokens are sorted into the driver's five known keys and everything else, and the
 * result is kept until SetText changes the text. Each getter calls Parse first, which does the
 * work once per text. Find returns the first entry of a kind, so a repeated key yields its first
 * value.
 */
#include "driver/dbxvdb.ParamsParser.h"

#include "rtl/StrUtils.h"

namespace vdb {

namespace {

struct TKey {
  const char* Name;
  TSQLConnectionParamsParser::TEntryKind Kind;
};

constexpr TKey kKeys[] = {
    {"commitondisconnect", TSQLConnectionParamsParser::ekCommitOnDisconnect},
    {"oemconvert", TSQLConnectionParamsParser::ekOEMConvert},
    {"servertype", TSQLConnectionParamsParser::ekServerType},
    {"trimblanks", TSQLConnectionParamsParser::ekTrimBlanks},
    {"wantrowcounts", TSQLConnectionParamsParser::ekWantRowCounts},
};

// The character that closes a quoted or bracketed part opened by C, or 0.
char Closer(char C) {
  switch (C) {
    case '"':
    case '\'':
    case '`':
      return C;
    case '(':
      return ')';
    case '{':
      return '}';
    default:
      return 0;
  }
}

// The tokens of Text: ";" ends a token except inside a quoted or bracketed
// part; brackets do not nest and an unterminated part runs to the end.
std::vector<std::string> Tokens(const std::string& Text) {
  std::vector<std::string> Result;
  size_t I = 0;
  // Empty tokens disappear: in "a=1;;b='x;y'" the doubled ";" is skipped and the quoted ";" stays,
  // giving "a=1" and "b='x;y'".
  while (I < Text.size()) {
    if (Text[I] == ';') {
      ++I;
      continue;
    }
    const size_t Start = I;
    char Open = 0;
    for (; I < Text.size(); ++I) {
      const char C = Text[I];
      // While a part is open, only its closer is checked. So "(a(b);c)" closes at the first ")"
      // and then splits at the ";" into "(a(b)" and "c)".
      if (Open != 0) {
        if (C == Open) Open = 0;
      } else if (C == ';') {
        break;
      } else {
        Open = Closer(C);
      }
    }
    Result.push_back(Text.substr(Start, I - Start));
  }
  return Result;
}

}  // namespace

void TSQLConnectionParamsParser::SetText(const std::string& Value) {
  FEntries.clear();
  FParsed = false;
  FText = Value;
}

void TSQLConnectionParamsParser::Parse() {
  if (FParsed) return;
  FEntries.clear();
  std::string Others;
  for (const std::string& Raw : Tokens(FText)) {
    const std::string Token = vcl::Trim(Raw);
    const size_t Eq = Token.find('=');
    // Tokens without "=" are dropped: they are neither stored nor passed on.
    if (Eq == std::string::npos) continue;
    // Keys match after trimming and lowering case, so " TrimBlanks = on" reads as trimblanks with
    // the value "on".
    const std::string Key = vcl::LowerCase(vcl::Trim(Token.substr(0, Eq)));
    const TKey* Found = nullptr;
    for (const TKey& K : kKeys)
      if (Key == K.Name) Found = &K;
    if (Found != nullptr) {
      FEntries.push_back({vcl::Trim(Token.substr(Eq + 1)), Found->Kind});
    } else {
      if (!Others.empty()) Others += Separator;
      Others += Token;
    }
  }
  // Added even when empty, so after any parse GetOtherParams finds this entry and never returns
  // its Default.
  FEntries.push_back({Others, ekOther});
  FParsed = true;
}

const std::vector<TSQLConnectionParamsParser::TEntry>& TSQLConnectionParamsParser::Entries() {
  Parse();
  return FEntries;
}

const TSQLConnectionParamsParser::TEntry* TSQLConnectionParamsParser::Find(TEntryKind Kind) {
  Parse();
  for (const TEntry& E : FEntries)
    if (E.Kind == Kind) return &E;
  return nullptr;
}

std::string TSQLConnectionParamsParser::GetOtherParams(const std::string& Default) {
  const TEntry* E = Find(ekOther);
  return E != nullptr ? E->Value : Default;
}

bool TSQLConnectionParamsParser::GetBoolean(TEntryKind Kind, bool Default) {
  const TEntry* E = Find(Kind);
  if (E == nullptr) return Default;
  const std::string V = vcl::LowerCase(E->Value);
  // Any other text, including an empty value, gives false rather than Default.
  return V == "true" || V == "on" || V == "1";
}

bool TSQLConnectionParamsParser::GetCommitOnDisconnect(bool Default) {
  return GetBoolean(ekCommitOnDisconnect, Default);
}

bool TSQLConnectionParamsParser::GetOEMConvert(bool Default) { return GetBoolean(ekOEMConvert, Default); }

bool TSQLConnectionParamsParser::GetTrimBlanks(bool Default) { return GetBoolean(ekTrimBlanks, Default); }

bool TSQLConnectionParamsParser::GetWantRowCounts(bool Default) { return GetBoolean(ekWantRowCounts, Default); }

TAsaServerType TSQLConnectionParamsParser::GetServerType(TAsaServerType Default) {
  const TEntry* E = Find(ekServerType);
  if (E == nullptr) return Default;
  const std::string V = vcl::LowerCase(E->Value);
  if (V == "stserver" || V == "server" || V == "1") return stServer;
  if (V == "stworkgroup" || V == "workgroup" || V == "2") return stWorkgroup;
  // An unknown or empty value becomes stClient, not Default.
  return stClient;
}

}  // namespace vdb
