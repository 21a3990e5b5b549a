/*
 * Reads one CSV or TSV record per call to Next from an input stream. CSV is read character by
 * character through Get and Peek on the stream's buffer, and Put fills the caller's field vector
 * so that strings left from the previous record are reused. TSV is read a whole line at a time,
 * and NextTsv undoes the backslash escapes. FLine counts line feeds as they are consumed, and
 * FRecordLine keeps the line on which the current record began.
 */
#include "CsvReader.h"

namespace vdbsql {

// Straight from the stream's buffer: a checked get() per character was
// most of the reading's cost.
int TCsvReader::Get() {
  const int C = FIn.rdbuf()->sbumpc();
  // Counting here also advances FLine for a line break inside a quoted field.
  if (C == '\n') ++FLine;
  return C;
}

int TCsvReader::Peek() { return FIn.rdbuf()->sgetc(); }

void TCsvReader::Put(std::vector<std::optional<std::string>>& Fields, size_t& Count, const std::string* Value) {
  if (Count == Fields.size()) Fields.emplace_back();
  std::optional<std::string>& Field = Fields[Count++];
  if (Value == nullptr) {
    Field.reset();
    return;
  }
  // The string of the row before keeps its capacity.
  if (!Field) Field.emplace();
  Field->assign(*Value);
}

bool TCsvReader::Next(std::vector<std::optional<std::string>>& Fields, std::string& Error) {
  Error.clear();
  // Taken before reading, so that Line() names where this record starts even when it spans several
  // lines.
  FRecordLine = FLine;
  if (Peek() == std::char_traits<char>::eof()) {
    Fields.clear();
    return false;
  }
  if (FTsv) {
    Fields.clear();
    return NextTsv(Fields);
  }
  std::string& Field = FField;
  Field.clear();
  size_t Count = 0;
  bool Quoted = false;
  for (;;) {
    int C = Get();
    // A quote opens a quoted field only as its first character; a quote anywhere else is kept as
    // text.
    if (C == '"' && Field.empty() && !Quoted) {
      Quoted = true;
      for (;;) {
        C = Get();
        if (C == std::char_traits<char>::eof()) {
          Error = "the file ends inside a quoted field";
          return false;
        }
        // A doubled quote adds one quote and reads on; a single quote ends the quoted part, and
        // characters after it up to the separator are appended unquoted.
        if (C == '"') {
          if (Peek() != '"') break;
          Get();
        }
        Field += static_cast<char>(C);
      }
      continue;
    }
    // A CR ends the record only before LF or at the end of the file; a lone CR elsewhere stays in
    // the field.
    const bool End = C == std::char_traits<char>::eof() || C == '\n' ||
                     (C == '\r' && (Peek() == '\n' || Peek() == std::char_traits<char>::eof()));
    if (C == ',' || End) {
      // An unquoted empty field is NULL; a quoted one, even "", is empty text.
      Put(Fields, Count, Quoted || !Field.empty() ? &Field : nullptr);
      Field.clear();
      Quoted = false;
      if (End) {
        if (C == '\r') Get();
        // Drops fields left over from a longer record before: a row of 3 fields after a row of 5
        // leaves 3.
        Fields.resize(Count);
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
      // \N is NULL only as the whole field: a\N gives the text aN.
      NullMark = E == 'N' && Field.empty() && (I + 1 == Line.size() || Line[I + 1] == '\t');
      Field += E == 't' ? '\t' : E == 'n' ? '\n' : E == 'r' ? '\r' : E;
      continue;
    }
    Field += Line[I];
  }
}

}  // namespace vdbsql
