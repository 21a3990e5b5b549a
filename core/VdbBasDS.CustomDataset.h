// TVantorCustomDataset: the query dataset. It runs its SQL text as a cursor
// (Open) or as a statement without result set (ExecSQL), and answers a
// provider's questions about its command.
#pragma once

#include <memory>
#include <string>

#include "core/VdbBasDS.Dataset.h"

namespace vdb {

class TVantorCustomDataset : public TVantorDataset {
 public:
  using TVantorDataset::TVantorDataset;
  std::string ClassName() const override { return "TVantorCustomDataset"; }

  // Runs the SQL without opening a cursor; RowsAffected tells the rows it
  // changed. The statement is unprepared afterwards unless it was prepared
  // explicitly.
  void ExecSQL();

  void PSExecute() override { ExecSQL(); }
  std::string PSGetTableName() override;
  void PSSetCommandText(const std::string& CommandText) override;
};

}  // namespace vdb
