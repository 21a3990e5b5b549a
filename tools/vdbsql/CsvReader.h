// Reads the records of a CSV file (RFC 4180: quoted fields with doubled
// quotes and line breaks inside, CR LF or LF) or of a TSV file (the
// backslash escapes the tsv format writes), one at a time.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace vdbsql {

class TCsvReader {
 public:
  TCsvReader(std::istream& In, bool Tsv) : FIn(In), FTsv(Tsv) {}

  // The next record's fields; an empty CSV field that was not quoted, and
  // a TSV field \N, are no value (NULL). False at the end of the file, or with Error set when the
  // file ends inside a quoted field.
  bool Next(std::vector<std::optional<std::string>>& Fields, std::string& Error);
  // The line the last record began on (from 1).
  int64_t Line() const { return FRecordLine; }

 private:
  int Get();
  int Peek();
  // Sets Fields[Count] to Value (no value when null) and counts it.
  static void Put(std::vector<std::optional<std::string>>& Fields, size_t& Count, const std::string* Value);
  bool NextTsv(std::vector<std::optional<std::string>>& Fields);

  std::istream& FIn;
  bool FTsv;
  int64_t FLine = 1;
  int64_t FRecordLine = 0;
  std::string FField;  // the field being read, reused
};

}  // namespace vdbsql
