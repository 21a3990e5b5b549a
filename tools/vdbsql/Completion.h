// What Tab completes at the prompt, read from the line typed so far.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vdbsql {

enum TCompletionKind : uint8_t {
  ckCommand,  // a backslash command's name
  ckTable,    // a table or view name
  ckFile,     // a file name
  ckSql,      // SQL keywords and the columns of the tables the statement names
};

struct TCompletionContext {
  TCompletionKind Kind = ckSql;
  std::vector<std::string> Tables;  // ckSql: the tables named after FROM, JOIN, INTO or UPDATE
};

// The kind of word that begins at Start of Line.
TCompletionContext CompletionContext(std::string_view Line, size_t Start);
// The SQL keywords Tab offers.
const std::vector<std::string>& SqlKeywords();
// Those of Candidates that begin with Prefix (case-insensitively), sorted,
// each once.
std::vector<std::string> Matching(std::vector<std::string> Candidates, std::string_view Prefix);

}  // namespace vdbsql
