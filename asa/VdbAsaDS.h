// The SQL Anywhere datasets: the query dataset and its shipped component.
// The umbrella their users include.
#pragma once

#include "asa/VdbAsaDS.CustomDataset.h"
#include "asa/VdbAsaDS.Dataset.h"
#include "core/VdbBasDS.h"
