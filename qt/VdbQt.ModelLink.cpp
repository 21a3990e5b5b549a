#include "qt/VdbQt.ModelLink.h"

#include "qt/VdbQt.DatasetModel.h"

namespace vdbqt {

void TVdbModelLink::ActiveChanged() { FModel.LinkActiveChanged(); }
void TVdbModelLink::DataSetChanged() { FModel.LinkDataSetChanged(); }
void TVdbModelLink::DataSetScrolled(int32_t /*Distance*/) { FModel.LinkDataSetScrolled(); }
// Fields may have come or gone: the columns are read anew.
void TVdbModelLink::LayoutChanged() { FModel.LinkActiveChanged(); }
void TVdbModelLink::RecordChanged(vcl::TField* Field) { FModel.LinkRecordChanged(Field); }
void TVdbModelLink::EditingChanged() { FModel.LinkEditingChanged(); }

}  // namespace vdbqt
