// The dataset engine of the frame: parameters and their lists, the dataset
// over a statement, the query and the stored-procedure datasets.
#pragma once

#include "core/VdbBasDS.BlobStream.h"
#include "core/VdbBasDS.CreateParams.h"
#include "core/VdbBasDS.CustomDataset.h"
#include "core/VdbBasDS.DataLink.h"
#include "core/VdbBasDS.Dataset.h"
#include "core/VdbBasDS.DatasetError.h"
#include "core/VdbBasDS.Param.h"
#include "core/VdbBasDS.Params.h"
#include "core/VdbBasDS.ProcName.h"
#include "core/VdbBasDS.Register.h"
#include "core/VdbBasDS.StoredProc.h"
