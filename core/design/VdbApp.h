// Catalog helpers: the sessions of the application's forms and data
// modules by database name, and the table, stored-procedure and column
// names of a database read through such a session.
//
// A database is named by its file's bare name (no folder, no extension).
// Sessions on different files of the same bare name are listed once per
// file, each name carrying as much of its folder as tells them apart
// ("a/demo" and "b/demo"); a bare name that several such files share finds
// none of them.
#pragma once

#include <string>

#include "core/VdbBase.Session.h"
#include "rtl/ClassRegistry.h"
#include "rtl/Classes.h"

namespace vdb {

// Replaces List's contents with the database names of the sessions on the
// application's forms (in order) and then data modules whose LoginDatabase
// is not blank, sorted, each with its session as the entry's object. A
// database used by several sessions keeps the first one.
void VdbGetDatabaseNames(vcl::TStrings* List);

// The session of Name: first a session whose LoginDatabase is Name exactly
// (file names are case-sensitive); then the entry of VdbGetDatabaseNames
// that reads Name, and last the one session whose bare name is Name's
// bare name; letter case is ignored in both. Without one, nullptr.
TVantorSession* VdbFindDatabase(const std::string& Name);

// The catalog routines fill List (cleared first) from a query run through a
// new dataset of DatasetClass (a TVantorDataset descendant) on the session
// of DatabaseName; without such a session the list stays empty. The session
// connects when needed and disconnects again afterwards when its
// KeepConnection is false. Server errors propagate; the list keeps what was
// read until then.

// Base tables in owner and name order; only those of the user with the
// identifier 1 unless AllOwners; "owner.table" when WithOwner.
void VdbGetTableNames(const std::string& DatabaseName, bool AllOwners, bool WithOwner, vcl::TStrings* List,
                      const vcl::TComponentClass& DatasetClass);
// Stored procedures of every owner in owner and name order; "owner.proc"
// when WithOwner.
void VdbGetStoredProcNames(const std::string& DatabaseName, bool WithOwner, vcl::TStrings* List,
                           const vcl::TComponentClass& DatasetClass);
// Columns of TableName ("table" or "owner.table") in column order; a table
// part that is empty queries nothing.
void VdbGetFieldNames(const std::string& DatabaseName, const std::string& TableName, vcl::TStrings* List,
                      const vcl::TComponentClass& DatasetClass);

}  // namespace vdb
