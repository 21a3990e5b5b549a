#include "Formatter.h"

#include <algorithm>

#include "ValueText.h"

namespace vdbsql {

void TResultWriter::BeginResult(const std::vector<TResultColumn>& Columns) {
  FColumns = Columns;
  FRowCount = 0;
}

namespace {

bool IsNull(const vcl::Variant& V) { return vcl::VarIsNull(V) || vcl::VarIsEmpty(V); }

// How a grid of aligned columns is drawn: the borders around and between
// the cells, and the ruled lines above the names, under them and at the end
// (a rule with a null Left is not drawn).
struct TGridRule {
  const char* Left;
  const char* Fill;   // repeated over a column's width
  const char* Cross;  // between two columns
  const char* Right;
  char LastOfNumeric;  // in place of the last fill of a right-aligned column; 0: none
};
struct TGridStyle {
  const char* Left;
  const char* Between;
  const char* Right;
  TGridRule Top, Under, Bottom;
  bool PadLast;        // the last column is padded (it has a border after it)
  bool Counts;         // "(n rows)" after a result, "n rows affected" after a statement
  bool EscapePipes;    // a '|' in a value would end its cell
  size_t MinWidth;     // of every column
};

constexpr TGridRule kNoRule = {nullptr, nullptr, nullptr, nullptr, 0};

// Columns separated by " | ", a dashed line under the names, the row count at the end.
constexpr TGridStyle kTableStyle = {"", " | ", "", kNoRule, {"", "-", "-+-", "", 0}, kNoRule, false, true, false, 0};
// The same in Unicode box drawing, framed.
constexpr TGridStyle kBoxStyle = {"\u2502 ", " \u2502 ", " \u2502",
                                  {"\u250c\u2500", "\u2500", "\u2500\u252c\u2500", "\u2500\u2510", 0},
                                  {"\u251c\u2500", "\u2500", "\u2500\u253c\u2500", "\u2500\u2524", 0},
                                  {"\u2514\u2500", "\u2500", "\u2500\u2534\u2500", "\u2500\u2518", 0},
                                  true, true, false, 0};
// A pipe table: numeric columns are marked right-aligned in the rule; the
// rule needs three characters per column.
constexpr TGridStyle kMarkdownStyle = {"| ", " | ", " |", kNoRule, {"| ", "-", " | ", " |", ':'}, kNoRule,
                                       true, false, true, 3};

// Aligned columns for people in one of the styles above. The first rows are
// held back to size the columns; later rows are printed at once with those
// widths (a longer value then just pushes its row out of line).
class TGridWriter : public TResultWriter {
 public:
  TGridWriter(std::FILE* Out, std::string NullText, bool NoHeader, const TGridStyle& Style)
      : TResultWriter(Out, std::move(NullText), NoHeader), FStyle(Style) {}

  void BeginResult(const std::vector<TResultColumn>& Columns) override {
    TResultWriter::BeginResult(Columns);
    FWidths.assign(Columns.size(), FStyle.MinWidth);
    if (!FNoHeader)
      for (size_t I = 0; I < Columns.size(); ++I) FWidths[I] = std::max(FWidths[I], DisplayWidth(Columns[I].Name));
    FHeld.clear();
    FSized = false;
  }

  void Row(const std::vector<vcl::Variant>& Values) override {
    ++FRowCount;
    if (FSized) {
      for (size_t I = 0; I < FColumns.size(); ++I) CellText(Values[I], I, FCells[I]);
      WriteCells(FCells);
      return;
    }
    std::vector<std::string>& Cells = FHeld.emplace_back(FColumns.size());
    for (size_t I = 0; I < FColumns.size(); ++I) {
      CellText(Values[I], I, Cells[I]);
      FWidths[I] = std::max(FWidths[I], DisplayWidth(Cells[I]));
    }
    if (FHeld.size() >= kSampleRows) Flush(false);
  }

  void EndResult() override {
    Flush(true);
    WriteRule(FStyle.Bottom);
    if (FStyle.Counts) Write(FRowCount == 1 ? "(1 row)\n" : "(" + std::to_string(FRowCount) + " rows)\n");
  }

  void RowsAffected(int64_t Count) override {
    if (FStyle.Counts) Write(Count == 1 ? "1 row affected\n" : std::to_string(Count) + " rows affected\n");
  }

 private:
  static constexpr size_t kSampleRows = 1000;  // rows held back to size the columns
  static constexpr size_t kBinaryShown = 16;   // bytes of a binary value shown in full

  void CellText(const vcl::Variant& V, size_t Column, std::string& Out) {
    if (IsNull(V)) {
      Out = FNullText;
      return;
    }
    const vdb::TVantorFieldTypes Type = FColumns[Column].Type;
    if (IsBinaryType(Type)) {
      std::string Bytes = BytesOf(V);
      if (Bytes.size() > kBinaryShown)
        Out = HexText(std::string_view(Bytes).substr(0, kBinaryShown)) + "... (" + std::to_string(Bytes.size()) +
              " bytes)";
      else
        Out = HexText(Bytes);
      return;
    }
    Out.clear();
    AppendPlainText(Out, V, Type, FColumns[Column].Decimals);
    // Line breaks and tabs would tear the grid apart.
    static constexpr TCharSet kBreaks("\n\r\t");
    static constexpr TCharSet kBreaksAndPipes("\n\r\t|");
    if (!(FStyle.EscapePipes ? kBreaksAndPipes : kBreaks).AnyIn(Out)) return;
    FCell.swap(Out);
    Out.clear();
    for (char C : FCell) {
      if (C == '\n') Out += "\\n";
      else if (C == '\r') Out += "\\r";
      else if (C == '\t') Out += "\\t";
      else if (C == '|' && FStyle.EscapePipes) Out += "\\|";
      else Out += C;
    }
  }

  // Complete: the held rows are the whole result.
  void Flush(bool Complete) {
    if (FSized) return;
    FSized = true;
    ChooseOutput(Complete ? LinesHeld() : kManyLines, LineWidth());
    FCells.assign(FColumns.size(), std::string());
    WriteRule(FStyle.Top);
    if (!FNoHeader) {
      std::vector<std::string> Names;
      for (const auto& C : FColumns) Names.push_back(C.Name);
      WriteCells(Names, true);
      WriteRule(FStyle.Under);
    }
    for (const auto& Cells : FHeld) WriteCells(Cells);
    FHeld.clear();
    FHeld.shrink_to_fit();
  }

  // The lines of the result when the held rows are all of it.
  size_t LinesHeld() const {
    const auto Drawn = [](const TGridRule& Rule) -> size_t { return Rule.Left != nullptr ? 1 : 0; };
    size_t Lines = Drawn(FStyle.Top) + FHeld.size() + Drawn(FStyle.Bottom) + (FStyle.Counts ? 1 : 0);
    if (!FNoHeader) Lines += 1 + Drawn(FStyle.Under);
    return Lines;
  }

  size_t LineWidth() const {
    size_t Width = DisplayWidth(FStyle.Left) + DisplayWidth(FStyle.Right);
    for (size_t I = 0; I < FWidths.size(); ++I) Width += FWidths[I] + (I > 0 ? DisplayWidth(FStyle.Between) : 0);
    return Width;
  }

  void WriteRule(const TGridRule& Rule) {
    if (Rule.Left == nullptr) return;
    FLine = Rule.Left;
    for (size_t I = 0; I < FColumns.size(); ++I) {
      if (I > 0) FLine += Rule.Cross;
      const bool Mark = Rule.LastOfNumeric != 0 && IsNumericType(FColumns[I].Type) && FWidths[I] > 0;
      for (size_t W = Mark ? 1 : 0; W < FWidths[I]; ++W) FLine += Rule.Fill;
      if (Mark) FLine += Rule.LastOfNumeric;
    }
    FLine += Rule.Right;
    FLine += '\n';
    Write(FLine);
  }

  void WriteCells(const std::vector<std::string>& Cells, bool Header = false) {
    FLine = FStyle.Left;
    for (size_t I = 0; I < Cells.size(); ++I) {
      if (I > 0) FLine += FStyle.Between;
      const size_t Width = DisplayWidth(Cells[I]);
      const size_t Pad = FWidths[I] > Width ? FWidths[I] - Width : 0;
      const bool Right = !Header && IsNumericType(FColumns[I].Type);
      const bool Last = I + 1 == Cells.size();
      if (Right) FLine.append(Pad, ' ');
      FLine += Cells[I];
      if (!Right && (!Last || FStyle.PadLast)) FLine.append(Pad, ' ');
    }
    FLine += FStyle.Right;
    FLine += '\n';
    Write(FLine);
  }

  const TGridStyle& FStyle;
  std::vector<size_t> FWidths;                  // display width of each column
  std::vector<std::vector<std::string>> FHeld;  // rows held back until the widths are known
  std::vector<std::string> FCells;              // scratch cells once streaming
  bool FSized = false;                          // the widths are fixed and the header printed
};

// One "column = value" a line, the names right-aligned, a blank line
// between rows; values print whole, line breaks included.
class TLineWriter : public TResultWriter {
 public:
  using TResultWriter::TResultWriter;

  void BeginResult(const std::vector<TResultColumn>& Columns) override {
    TResultWriter::BeginResult(Columns);
    size_t Width = 0;
    for (const auto& C : Columns) Width = std::max(Width, DisplayWidth(C.Name));
    FNames.clear();
    for (const auto& C : Columns) FNames.push_back(std::string(Width - DisplayWidth(C.Name), ' ') + C.Name + " = ");
  }

  void Row(const std::vector<vcl::Variant>& Values) override {
    FLine.clear();
    if (FRowCount++ > 0) FLine += '\n';
    for (size_t I = 0; I < Values.size(); ++I) {
      FLine += FNames[I];
      if (IsNull(Values[I])) FLine += FNullText;
      else AppendPlainText(FLine, Values[I], FColumns[I].Type, FColumns[I].Decimals);
      FLine += '\n';
    }
    Write(FLine);
  }

 private:
  std::vector<std::string> FNames;  // "   name = " per column
};

// RFC 4180: fields separated by commas, records ended by CRLF, a field
// quoted when it holds a comma, a quote, CR or LF (quotes doubled). An
// empty text is quoted so that it reads differently from NULL.
class TCsvWriter : public TResultWriter {
 public:
  using TResultWriter::TResultWriter;

  void BeginResult(const std::vector<TResultColumn>& Columns) override {
    TResultWriter::BeginResult(Columns);
    if (FNoHeader) return;
    FLine.clear();
    for (size_t I = 0; I < Columns.size(); ++I) {
      if (I > 0) FLine += ',';
      AppendField(Columns[I].Name, true);
    }
    FLine += "\r\n";
    Write(FLine);
  }

  void Row(const std::vector<vcl::Variant>& Values) override {
    ++FRowCount;
    FLine.clear();
    for (size_t I = 0; I < Values.size(); ++I) {
      if (I > 0) FLine += ',';
      if (IsNull(Values[I])) {
        if (!FNullText.empty()) AppendField(FNullText, false);
      } else {
        FCell.clear();
        AppendPlainText(FCell, Values[I], FColumns[I].Type, FColumns[I].Decimals);
        AppendField(FCell, true);
      }
    }
    FLine += "\r\n";
    Write(FLine);
  }

 private:
  void AppendField(const std::string& Text, bool QuoteEmpty) {
    static constexpr TCharSet kQuoted(",\"\r\n");
    const bool Quote = (Text.empty() && QuoteEmpty) || kQuoted.AnyIn(Text);
    if (!Quote) {
      FLine += Text;
      return;
    }
    FLine += '"';
    for (char C : Text) {
      if (C == '"') FLine += '"';
      FLine += C;
    }
    FLine += '"';
  }
};

// Tab-separated values, one line per row; a backslash, tab, LF or CR in a
// value is written as \\, \t, \n or \r.
class TTsvWriter : public TResultWriter {
 public:
  using TResultWriter::TResultWriter;

  void BeginResult(const std::vector<TResultColumn>& Columns) override {
    TResultWriter::BeginResult(Columns);
    if (FNoHeader) return;
    FLine.clear();
    for (size_t I = 0; I < Columns.size(); ++I) {
      if (I > 0) FLine += '\t';
      AppendField(Columns[I].Name);
    }
    FLine += '\n';
    Write(FLine);
  }

  void Row(const std::vector<vcl::Variant>& Values) override {
    ++FRowCount;
    FLine.clear();
    for (size_t I = 0; I < Values.size(); ++I) {
      if (I > 0) FLine += '\t';
      // The NULL text goes out as given, so that "\N" can stand for NULL.
      if (IsNull(Values[I])) FLine += FNullText;
      else {
        FCell.clear();
        AppendPlainText(FCell, Values[I], FColumns[I].Type, FColumns[I].Decimals);
        AppendField(FCell);
      }
    }
    FLine += '\n';
    Write(FLine);
  }

 private:
  void AppendField(const std::string& Text) {
    static constexpr TCharSet kEscaped("\\\t\n\r");
    if (!kEscaped.AnyIn(Text)) {
      FLine += Text;
      return;
    }
    for (char C : Text) {
      switch (C) {
        case '\\': FLine += "\\\\"; break;
        case '\t': FLine += "\\t"; break;
        case '\n': FLine += "\\n"; break;
        case '\r': FLine += "\\r"; break;
        default: FLine += C;
      }
    }
  }
};

// One JSON object per line, keys in column order, typed values: numbers as
// numbers, Booleans as true/false, NULL as null, binary as base64 text.
class TJsonWriter : public TResultWriter {
 public:
  using TResultWriter::TResultWriter;

  void BeginResult(const std::vector<TResultColumn>& Columns) override {
    TResultWriter::BeginResult(Columns);
    FKeys.clear();
    for (size_t I = 0; I < Columns.size(); ++I) {
      std::string Key;
      AppendJsonString(Key, Columns[I].Name);
      FKeys.push_back((I == 0 ? "{" : ",") + Key + ":");
    }
  }

  void Row(const std::vector<vcl::Variant>& Values) override {
    ++FRowCount;
    FLine.clear();
    for (size_t I = 0; I < Values.size(); ++I) {
      FLine += FKeys[I];
      AppendJsonValue(FLine, Values[I], FColumns[I].Type, FColumns[I].Decimals, FCell);
    }
    FLine += Values.empty() ? "{}\n" : "}\n";
    Write(FLine);
  }

 private:
  std::vector<std::string> FKeys;  // "{"name":" and ","name":" per column
};

}  // namespace

std::unique_ptr<TResultWriter> CreateResultWriter(TOutputFormat Format, std::FILE* Out, const std::string& NullText,
                                                  bool NoHeader) {
  switch (Format) {
    case ofCsv: return std::make_unique<TCsvWriter>(Out, NullText, NoHeader);
    case ofTsv: return std::make_unique<TTsvWriter>(Out, NullText, NoHeader);
    case ofJson: return std::make_unique<TJsonWriter>(Out, NullText, NoHeader);
    case ofMarkdown: return std::make_unique<TGridWriter>(Out, NullText, NoHeader, kMarkdownStyle);
    case ofBox: return std::make_unique<TGridWriter>(Out, NullText, NoHeader, kBoxStyle);
    case ofLine: return std::make_unique<TLineWriter>(Out, NullText, NoHeader);
    case ofTable: break;
  }
  return std::make_unique<TGridWriter>(Out, NullText, NoHeader, kTableStyle);
}

}  // namespace vdbsql
