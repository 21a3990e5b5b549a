// Declared widths and ranges kept on write. SQLite stores any value in any
// column; the server's types do not: text longer than varchar(n) is refused
// with the right-truncation error, an integer outside int, smallint, tinyint
// and their unsigned kinds with "value out of range". Each column whose type
// limits its values gets a named CHECK constraint when its table is created
// or the column added, so that what is stored is always what a describe of
// the column lets a client read.
#pragma once

#include <string>
#include <string_view>

#include "dbsrv/TypeMap.h"

namespace vdbsrv {

// The SQLite text of a CREATE TABLE or ALTER TABLE ... ADD COLUMN with the
// constraints added; any other statement unchanged.
std::string WithDeclaredChecks(const std::string& sql);

// The PostgreSQL text of a CREATE TABLE or ALTER TABLE ... ADD COLUMN: the
// server's type names written as PostgreSQL's ("long binary" as bytea,
// "double" as double precision), the unsigned kinds, tinyint and bit in a
// wider integer with a range check, binary(n) with a width check; any other
// statement unchanged.
std::string WithPostgresTypes(const std::string& sql);

// PostgreSQL's name for a server type it does not know by that name, or
// knows as another type ("double precision" for "double", "real" for
// "float", "bytea" for "long binary", "bigint" for "unsigned int"); empty
// when the name stays as written.
std::string PostgresTypeName(std::string_view declared);

// A PostgreSQL type that holds every value of a server type without cutting
// one (text for every string kind, bigint for the integer kinds up to 32
// bits unsigned, numeric for decimals and unsigned bigint); empty when
// there is none to name.
std::string PostgresHoldingType(const SqlType& type);

// A cast to a kind PostgreSQL holds in a wider type (tinyint, bit, the
// unsigned kinds) kept to the kind's range, as a column of it is: before and
// after go around the cast, whose type becomes "numeric"; a value outside
// the range fails with PostgreSQL's value-out-of-range error. False for any
// other type.
bool PostgresRangedCast(std::string_view declared, std::string& before, std::string& after);
// The same for SQLite, whose cast keeps any integer: the cast's value goes
// through vdb_in_range(value, lo, hi), which the embedded engine provides.
bool SqliteRangedCast(std::string_view declared, std::string& before, std::string& after);

// Prefixes of the constraint names, by which a failed check is reported as
// the server's error for it.
inline constexpr std::string_view kWidthCheckPrefix = "vdb_width_";
inline constexpr std::string_view kRangeCheckPrefix = "vdb_range_";

}  // namespace vdbsrv
