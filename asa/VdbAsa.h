// The SQL Anywhere layer: the session (TAsaSession) and the statement
// (TAsaSQL) over the embedded-SQL client library, with their types, the
// statement pool and the long-value stream. The umbrella its users include.
#pragma once

#include "asa/VdbAsa.BlobStream.h"
#include "asa/VdbAsa.Exception.h"
#include "asa/VdbAsa.Register.h"
#include "asa/VdbAsa.SQL.h"
#include "asa/VdbAsa.SQLProcs.h"
#include "asa/VdbAsa.Session.h"
#include "asa/VdbAsa.SessionProcs.h"
#include "asa/VdbAsa.StatementPool.h"
#include "asa/VdbAsa.TimeStamp.h"
#include "asa/VdbAsa.Types.h"
#include "core/VdbBase.h"
