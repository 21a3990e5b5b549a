/*
 * Reads the name and value rows of vdbsys.public_options into a PublicOptions, and writes one
 * setting back through a Store.
 */
#include "dbsrv/SharedOptions.h"

#include "dbsrv/Options.h"
#include "dbsrv/Store.h"

#include <string>

namespace vdbsrv {

void LoadSharedOptions(Store& store, PublicOptions& options) {
  StatementPtr st;
  if (store.Prepare("SELECT name, value FROM vdbsys.public_options", st) != kStoreOk || !st) return;
  while (st->Step() == kStoreRow) {
    SqlValue name = st->Column(0), value = st->Column(1);
    // A row whose name or value is not text is skipped.
    if (name.kind == svText && value.kind == svText) options.Set(name.Bytes(), std::string(value.Bytes()));
  }
}

void WriteSharedOption(Store& store, std::string_view name, std::string_view value) {
  StatementPtr st;
  // An upsert, so writing a name again replaces its value and leaves one row per name.
  int rc = store.Prepare(
      "INSERT INTO vdbsys.public_options(name, value) VALUES(?1, ?2)"
      " ON CONFLICT (name) DO UPDATE SET value = excluded.value",
      st);
  if (rc == kStoreOk && st) {
    st->Bind(1, SqlValue::Text(name));
    st->Bind(2, SqlValue::Text(value));
    rc = st->Step();
    if (rc == kStoreDone) return;
  }
  // A failed prepare and a step that does not finish both throw the store's error for rc.
  throw ServerError(store.ErrorOf(rc));
}

}  // namespace vdbsrv
