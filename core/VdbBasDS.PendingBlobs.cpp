/*
 * Moves the written values of a statement's modified blob streams aside, keyed by column name, and
 * puts them back by name on Restore or on destruction. Restore clears what it held, so each value
 * goes back at most once and the destructor then has nothing left to restore.
 */
#include "core/VdbBasDS.PendingBlobs.h"

#include "core/VdbBase.BlobManager.h"
#include "core/VdbBase.Statement.h"
#include "rtl/StrUtils.h"

namespace vdb {

TVantorPendingBlobs::TVantorPendingBlobs(TVantorSQL* Statement, bool Keep) : FStatement(Statement) {
  if (!Keep || Statement == nullptr) return;
  TVantorBlobManager* Manager = Statement->BlobManager();
  for (int32_t I = 0; I < Manager->Count(); ++I) {
    TVantorBlobStream* Stream = Manager->GetBlob(static_cast<uint16_t>(I));
    // Only modified streams are taken; unmodified ones keep their contents.
    if (Stream->Modified()) FValues.emplace_back(Stream->FieldName(), Stream->TakePending());
  }
}

TVantorPendingBlobs::~TVantorPendingBlobs() { Restore(); }

bool TVantorPendingBlobs::Holds(const std::string& Name) const {
  for (const auto& Value : FValues)
    if (vcl::AnsiSameText(Value.first, Name)) return true;
  return false;
}

void TVantorPendingBlobs::Restore() noexcept {
  TVantorBlobManager* Manager = FStatement != nullptr ? FStatement->BlobManager() : nullptr;
  for (auto& Value : FValues) {
    // Without a statement nothing can go back, and the values are dropped by the clear below.
    if (Manager == nullptr) break;
    for (int32_t I = 0; I < Manager->Count(); ++I) {
      TVantorBlobStream* Stream = Manager->GetBlob(static_cast<uint16_t>(I));
      // The first stream whose column name matches, ignoring case, gets the value.
      if (!vcl::AnsiSameText(Stream->FieldName(), Value.first)) continue;
      Stream->PutPending(std::move(Value.second));
      break;
    }
  }
  FValues.clear();
}

}  // namespace vdb
