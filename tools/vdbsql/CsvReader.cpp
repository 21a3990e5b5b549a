#include "CsvReader.h"

namespace vdbsql {

int TCsvReader::Get() {
  const int C = FIn.get();
  if (C == '\n') ++FLine;
  return C;
}

bool TCsvReader::Next(std::vector<std::optional<std::string>>& Fields, std::string& Error) {
  Fields.clear();
  Error.clear();
  FRecordLine = FLine;
  if (FIn.peek() == std::char_traits<char>::eof()) return false;
  if (FTsv) return NextTsv(Fields);
  std::string Field;
  bool Quoted = false;
  for (;;) {
    int C = Get();
    if (C == '"' && Field.empty() && !Quoted) {
      Quoted = true;
      for (;;) {
        C = Get();
        if (C == std::char_traits<char>::eof()) {
          Error = "the file ends inside a quoted field";
          return false;
        }
        if (C == '"') {
          if (FIn.peek() != '"') break;
          Get();
        }
        Field += static_cast<char>(C);
      }
      continue;
    }
    const bool End = C == std::char_traits<char>::eof() || C == '\n' ||
                     (C == '\r' && (FIn.peek() == '\n' || FIn.peek() == std::char_traits<char>::eof()));
    if (C == ',' || End) {
      if (Quoted || !Field.empty()) Fields.emplace_back(std::move(Field));
      else Fields.emplace_back(std::nullopt);
      Field.clear();
      Quoted = false;
      if (End) {
        if (C == '\r') Get();
        return true;
      }
      continue;
    }
    Field += static_cast<char>(C);
  }
}

bool TCsvReader::NextTsv(std::vector<std::optional<std::string>>& Fields) {
  std::string Line;
  std::getline(FIn, Line);
  ++FLine;
  if (!Line.empty() && Line.back() == '\r') Line.pop_back();
  std::string Field;
  bool NullMark = false;
  for (size_t I = 0;; ++I) {
    if (I == Line.size() || Line[I] == '\t') {
      // \N, as --null writes it, is no value; an empty field is empty text.
      if (NullMark) Fields.emplace_back(std::nullopt);
      else Fields.emplace_back(std::move(Field));
      NullMark = false;
      Field.clear();
      if (I == Line.size()) return true;
      continue;
    }
    if (Line[I] == '\\' && I + 1 < Line.size()) {
      const char E = Line[++I];
      NullMark = E == 'N' && Field.empty() && (I + 1 == Line.size() || Line[I + 1] == '\t');
      Field += E == 't' ? '\t' : E == 'n' ? '\n' : E == 'r' ? '\r' : E;
      continue;
    }
    Field += Line[I];
  }
}

}  // namespace vdbsql
