// The driver interface: everything a driver implements and a consumer calls.
#pragma once

#include "dbx/IInterface.h"
#include "dbx/ISQLCommand.h"
#include "dbx/ISQLConnection.h"
#include "dbx/ISQLCursor.h"
#include "dbx/ISQLDriver.h"
#include "dbx/ISQLMetaData.h"
#include "dbx/TRef.h"
#include "dbx/Types.h"
