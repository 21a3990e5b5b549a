// String-property editors with file and folder dialogs for the session's
// database and client-library properties.
#pragma once

#include "core/design/VdbProps.DBFileProperty.h"
#include "core/design/VdbProps.LibFileProperty.h"
#include "core/design/VdbProps.PathProperty.h"
