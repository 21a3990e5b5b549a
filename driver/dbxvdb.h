// The driver library dbexpvdb: its entry point, driver, connection,
// commands, cursors and metadata.
#pragma once

#include "driver/dbxvdb.Column.h"
#include "driver/dbxvdb.Command.h"
#include "driver/dbxvdb.Connection.h"
#include "driver/dbxvdb.Cursor.h"
#include "driver/dbxvdb.DataItem.h"
#include "driver/dbxvdb.Driver.h"
#include "driver/dbxvdb.Entry.h"
#include "driver/dbxvdb.Errors.h"
#include "driver/dbxvdb.Items.h"
#include "driver/dbxvdb.MetaData.h"
#include "driver/dbxvdb.MetaDataCursor.h"
#include "driver/dbxvdb.MetaLayout.h"
#include "driver/dbxvdb.ObjectName.h"
#include "driver/dbxvdb.Param.h"
#include "driver/dbxvdb.ParamsParser.h"
#include "driver/dbxvdb.Values.h"
