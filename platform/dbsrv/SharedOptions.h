// PUBLIC option settings of a database on a network server: kept in the
// table vdbsys.public_options (made with the catalog views, see PgCatalog.h),
// so that every connection to the database, from any machine, shares them.
// A connection reads them when it connects; a PUBLIC setting it makes is
// written there and kept in its own memory at once.
#pragma once

#include <string_view>

namespace vdbsrv {

class PublicOptions;
class Store;

// Copies the stored settings into options. A database without the table (a
// role that could not make the catalog) keeps the defaults. Never throws.
void LoadSharedOptions(Store& store, PublicOptions& options);

// Stores a PUBLIC setting (name in lower case, value normalised). The server
// checks the right: only the database's owner, its members and superusers
// may write the table. Inside a transaction the setting is part of it.
// Throws ServerError with the server's code and text.
void WriteSharedOption(Store& store, std::string_view name, std::string_view value);

}  // namespace vdbsrv
