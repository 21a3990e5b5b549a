// The dataset engine of the frame: parameters and their lists (the datasets
// come with their own headers).
#pragma once

#include "core/VdbBasDS.CreateParams.h"
#include "core/VdbBasDS.Param.h"
#include "core/VdbBasDS.Params.h"
