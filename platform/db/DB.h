// The dataset framework: include this to use datasets, fields, data
// sources and data links.
#pragma once

#include "db/DB.BinaryFields.h"
#include "db/DB.BlobFields.h"
#include "db/DB.BooleanField.h"
#include "db/DB.Consts.h"
#include "db/DB.DataLink.h"
#include "db/DB.DataSet.h"
#include "db/DB.DataSource.h"
#include "db/DB.DateTimeFields.h"
#include "db/DB.Error.h"
#include "db/DB.Field.h"
#include "db/DB.FieldDefs.h"
#include "db/DB.Fields.h"
#include "db/DB.IndexDefs.h"
#include "db/DB.NumericFields.h"
#include "db/DB.Params.h"
#include "db/DB.StringField.h"
#include "db/DB.Types.h"
#include "db/DB.UpdateError.h"

namespace vcl {

// Registers the framework's streamable classes (TDataSource, and TDataSet
// as the parent of datasets) for form files. Idempotent; datasets and data
// sources call it when they are created.
void DBRegisterClasses();

}  // namespace vcl
