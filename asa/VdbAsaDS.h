// The SQL Anywhere datasets: the query and stored-procedure datasets and
// their shipped components.
// The umbrella their users include.
#pragma once

#include "asa/VdbAsaDS.CustomDataset.h"
#include "asa/VdbAsaDS.CustomStoredProc.h"
#include "asa/VdbAsaDS.Dataset.h"
#include "asa/VdbAsaDS.StoredProc.h"
#include "core/VdbBasDS.h"
