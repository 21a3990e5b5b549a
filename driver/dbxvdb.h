// The driver library dbexpvdb: its entry point, driver and connection.
#pragma once

#include "driver/dbxvdb.Connection.h"
#include "driver/dbxvdb.Driver.h"
#include "driver/dbxvdb.Entry.h"
#include "driver/dbxvdb.Errors.h"
#include "driver/dbxvdb.ParamsParser.h"
