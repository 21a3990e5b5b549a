// The database-independent access frame: column and host-variable
// descriptors, the frame's exception and message table, the fallbacks used
// when binding client-library entry points, the abstract session that owns
// the library, one connection and the register of its statements, and the
// abstract statement with its blob streams. The umbrella its users include.
#pragma once

#include "core/VdbBase.BlobManager.h"
#include "core/VdbBase.BlobStream.h"
#include "core/VdbBase.Exception.h"
#include "core/VdbBase.FieldDef.h"
#include "core/VdbBase.FieldDefs.h"
#include "core/VdbBase.Module.h"
#include "core/VdbBase.Session.h"
#include "core/VdbBase.Statement.h"
#include "core/VdbBase.Types.h"
#include "core/VdbBase.VariableDefs.h"
#include "core/VdbUtil.h"
