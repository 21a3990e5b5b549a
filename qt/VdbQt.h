// VdbQt: the datasets in Qt applications. A table model over any dataset
// of a data source, the conversions between field values and Qt's types,
// and a presenter that shows the components' dialogs (the login dialog) as
// Qt dialogs.
#pragma once

#include "qt/VdbQt.DatasetModel.h"
#include "qt/VdbQt.FieldValues.h"
#include "qt/VdbQt.FormPresenter.h"
