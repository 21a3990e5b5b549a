// The enumerations of the dataset framework. Their values keep the
// framework's order: descendants and stored forms map them by ordinal.
#pragma once

#include <cstdint>
#include <functional>

#include "rtl/System.h"

namespace vcl {

enum TDataSetState : uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening,
};

// States in which field values may be written.
constexpr Set<TDataSetState> dsWriteModes{dsEdit,    dsInsert,   dsSetKey,      dsCalcFields,
                                          dsFilter,  dsNewValue, dsInternalCalc};
// States in which a data link counts as editing.
constexpr Set<TDataSetState> dsEditModes{dsEdit, dsInsert, dsSetKey};

enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };

enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };

enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TFieldType : uint8_t {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftOraBlob,
  ftOraClob,
  ftVariant,
  ftInterface,
  ftIDispatch,
  ftGuid,
  ftTimeStamp,
  ftFMTBcd,
};

// The framework's display names of the field types, by ordinal.
const char* FieldTypeName(TFieldType Type);

// Field types whose values live outside the record buffer.
constexpr bool IsBlobType(TFieldType Type) {
  return Type >= ftBlob && Type <= ftTypedBinary;
}

enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TDataEvent : uint8_t {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
  deFocusControl,
  deParentScroll,
  deConnectChange,
  deReconcileError,
  deDisabledStateChange,
};

enum TResyncModeFlag : uint8_t { rmExact, rmCenter };
using TResyncMode = Set<TResyncModeFlag>;

enum TLocateOption : uint8_t { loCaseInsensitive, loPartialKey };
using TLocateOptions = Set<TLocateOption>;

enum TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };

enum TDataAction : uint8_t { daFail, daAbort, daRetry };

enum TUpdateKind : uint8_t { ukModify, ukInsert, ukDelete };

enum TUpdateAction : uint8_t { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };

class TDataSet;
class TField;
class EDatabaseError;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;
using TUpdateRecordEvent =
    std::function<void(TDataSet* DataSet, TUpdateKind UpdateKind, TUpdateAction& UpdateAction)>;
using TFieldNotifyEvent = std::function<void(TField* Sender)>;

}  // namespace vcl
