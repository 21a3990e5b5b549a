#include "core/VdbBasDS.CreateParams.h"

#include "core/VdbBasDS.Params.h"

namespace vdb {

namespace {

bool IsQuote(char C) { return C == '\'' || C == '"'; }

bool EndsName(char C) {
  return C == '\0' || C == '\n' || C == '\r' || C == ' ' || C == ')' || C == ',' || C == ';';
}

// One leading and one trailing Quote, each when present.
void StripQuote(std::string& Name, char Quote) {
  if (!Name.empty() && Name.front() == Quote) Name.erase(0, 1);
  if (!Name.empty() && Name.back() == Quote) Name.pop_back();
}

}  // namespace

std::string CreateParams(TVantorParams* List, const std::string& Text) {
  std::string Result;
  Result.reserve(Text.size());
  // The quote character that opened the quoted text we are in, or 0.
  char Quote = 0;
  // Text ends at its first zero byte, as the statement's text does.
  const size_t End = Text.find('\0') == std::string::npos ? Text.size() : Text.find('\0');
  size_t I = 0;
  while (I < End) {
    const char C = Text[I];
    if (Quote != 0) {
      if (C == Quote) Quote = 0;
      Result.push_back(C);
      ++I;
      continue;
    }
    if (IsQuote(C)) {
      Quote = C;
      Result.push_back(C);
      ++I;
      continue;
    }
    if (C != ':') {
      Result.push_back(C);
      ++I;
      continue;
    }
    if (I + 1 < End && Text[I + 1] == ':') {
      Result.push_back(':');
      I += 2;
      continue;
    }
    // A marker: the name runs to the first terminator outside quotes.
    size_t NameEnd = I + 1;
    char NameQuote = 0;
    while (NameEnd < End) {
      const char N = Text[NameEnd];
      if (NameQuote != 0) {
        if (N == NameQuote) NameQuote = 0;
      } else if (IsQuote(N)) {
        NameQuote = N;
      } else if (EndsName(N)) {
        break;
      }
      ++NameEnd;
    }
    std::string Name = Text.substr(I + 1, NameEnd - I - 1);
    Result.append(Text, I, NameEnd - I);
    I = NameEnd;
    if (!Name.empty() && IsQuote(Name.front())) {
      StripQuote(Name, '\'');
      StripQuote(Name, '"');
    }
    if (List != nullptr && !Name.empty()) {
      auto* Param = new TVantorParam(List, Name);
      Param->SetAlias(Name);
    }
  }
  Result.append(Text, End, std::string::npos);
  return Result;
}

}  // namespace vdb
