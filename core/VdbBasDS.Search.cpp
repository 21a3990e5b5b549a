// TVantorDataset: the index from the ORDER BY clause and the searches. The
// dataset keeps no rows of its own, so every search is a scan of the
// statement's cursor comparing key values with the raw row buffers.
#include <cmath>
#include <cstring>
#include <limits>
#include <regex>

#include "core/VdbBasDS.Dataset.h"
#include "core/VdbBase.Exception.h"
#include "core/VdbBase.Unaligned.h"
#include "core/VdbUtil.h"
#include "db/DB.Consts.h"
#include "db/DB.Error.h"
#include "db/DB.IndexDefs.h"
#include "db/DB.NumericFields.h"
#include "rtl/StrUtils.h"

namespace vdb {

namespace {

// The entries of a ";"-separated list, blanks around them removed.
std::vector<std::string> SplitList(const std::string& List) {
  std::vector<std::string> Items;
  size_t Start = 0;
  while (Start <= List.size()) {
    size_t End = List.find(';', Start);
    if (End == std::string::npos) End = List.size();
    Items.push_back(vcl::Trim(List.substr(Start, End - Start)));
    Start = End + 1;
  }
  return Items;
}

template <class T>
int32_t Order(T A, T B) {
  return A < B ? -1 : (B < A ? 1 : 0);
}

bool IsTextField(vcl::TFieldType Type) { return Type == vcl::ftString || Type == vcl::ftWideString; }

// Whether the server's ORDER BY sorts values of Type the way CompareValues
// does. Text does not: the server sorts it by bytes ("B" before "a"), the
// comparison by the locale.
bool OrderAgrees(vcl::TFieldType Type) {
  switch (Type) {
    case vcl::ftSmallint:
    case vcl::ftInteger:
    case vcl::ftWord:
    case vcl::ftAutoInc:
    case vcl::ftLargeint:
    case vcl::ftBoolean:
    case vcl::ftFloat:
    case vcl::ftCurrency:
    case vcl::ftBCD:
    case vcl::ftDate:
    case vcl::ftTime:
    case vcl::ftDateTime: return true;
    default: return false;
  }
}

// Text of at most Size bytes up to its terminating zero.
size_t BoundedLength(const uint8_t* Text, int32_t Size) {
  const void* Zero = std::memchr(Text, 0, static_cast<size_t>(Size));
  return Zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(Zero) - Text) : static_cast<size_t>(Size);
}

// The server's order of text: by bytes, a prefix before the longer text.
int32_t CompareBytes(const uint8_t* Key, size_t KeyLength, const uint8_t* Row, size_t RowLength) {
  const int R = std::memcmp(Key, Row, std::min(KeyLength, RowLength));
  if (R != 0) return R < 0 ? -1 : 1;
  return Order(KeyLength, RowLength);
}

// The items of the last ORDER BY clause of SQL, split at the commas outside
// parentheses and quotes; empty when there is none or it does not parse.
std::vector<std::string> OrderByItems(const std::string& SQL) {
  static const std::regex OrderBy(R"(\border\s+by\b)", std::regex::icase);
  std::vector<std::string> Items;
  size_t Start = std::string::npos;
  for (auto It = std::sregex_iterator(SQL.begin(), SQL.end(), OrderBy); It != std::sregex_iterator(); ++It)
    Start = static_cast<size_t>(It->position() + It->length());
  if (Start == std::string::npos) return Items;
  int Depth = 0;
  char Quote = 0;
  std::string Item;
  for (size_t I = Start; I < SQL.size(); ++I) {
    const char C = SQL[I];
    if (Quote != 0) {
      if (C == Quote) Quote = 0;
    } else if (C == '\'' || C == '"' || C == '[') {
      Quote = C == '[' ? ']' : C;
    } else if (C == '(') {
      ++Depth;
    } else if (C == ')') {
      if (--Depth < 0) return {};
    } else if (C == ',' && Depth == 0) {
      Items.push_back(Item);
      Item.clear();
      continue;
    }
    Item += C;
  }
  Items.push_back(Item);
  return Items;
}

// The column an ORDER BY item names when it is nothing but a (qualified)
// column name with an optional direction; empty for anything else.
std::string PlainColumn(const std::string& Item) {
  static const std::regex Plain(
      R"(^\s*(?:(?:[A-Za-z_][A-Za-z0-9_$#]*|"[^"]+")\s*\.\s*)*([A-Za-z_][A-Za-z0-9_$#]*|"[^"]+")\s*(?:asc|desc)?\s*;?\s*$)",
      std::regex::icase);
  std::smatch Match;
  if (!std::regex_match(Item, Match, Plain)) return std::string();
  std::string Name = Match[1].str();
  if (Name.size() >= 2 && Name.front() == '"') Name = Name.substr(1, Name.size() - 2);
  return Name;
}

}  // namespace

// ---------------------------------------------------------------------------
// The index

void TVantorDataset::UpdateIndexFields() {
  FIndexDefs->Clear();
  FOrderedEntries = 0;
  std::string Directions;
  const std::string Columns = VdbGetOrderByFromSQL(TrimSQL(FText), Directions);
  if (Columns.empty()) return;
  const std::vector<std::string> Names = SplitList(Columns);
  const std::vector<std::string> Dirs = SplitList(Directions);
  for (size_t I = 0; I < Names.size(); ++I) {
    if (Names[I].empty() || FindField(Names[I]) == nullptr) continue;
    FIndexDefs->Add(Names[I], I < Dirs.size() && vcl::AnsiSameText(Dirs[I], "DESC"));
  }
  // The index names columns; the clause may sort by expressions of them or
  // by columns that are no fields first. Searches stop early only on the
  // entries the rows are certainly sorted by.
  const std::vector<std::string> Items = OrderByItems(TrimSQL(FText));
  while (FOrderedEntries < FIndexDefs->Count() && static_cast<size_t>(FOrderedEntries) < Items.size() &&
         vcl::AnsiSameText(PlainColumn(Items[static_cast<size_t>(FOrderedEntries)]),
                           FIndexDefs->Items(FOrderedEntries)->FieldName()))
    ++FOrderedEntries;
}

bool TVantorDataset::MapsToIndex(const std::vector<vcl::TField*>& Fields) const {
  if (!FUseIndexOrder || FIndexDefs->Count() < static_cast<int32_t>(Fields.size())) return false;
  for (size_t I = 0; I < Fields.size(); ++I)
    if (!vcl::AnsiSameText(Fields[I]->FieldName(), FIndexDefs->Items(static_cast<int32_t>(I))->FieldName())) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Comparing one field

int32_t TVantorDataset::CompareNulls(const uint8_t* KeyIndicators, const uint8_t* RowIndicators,
                                     const TVantorFieldDef* FieldDef, bool& KeyPresent, bool& RowPresent) {
  KeyPresent = !FStatement->GetNullIndicator(KeyIndicators, FieldDef->FieldNo);
  RowPresent = !FStatement->GetNullIndicator(RowIndicators, FieldDef->FieldNo);
  if (KeyPresent && !RowPresent) return 1;
  if (!KeyPresent && RowPresent) return -1;
  return 0;
}

int32_t TVantorDataset::CompareStringValue(const char* Key, int32_t KeyLength, const char* Row, int32_t RowLength,
                                          bool CaseInsensitive) {
  const uint32_t Flags = CaseInsensitive ? (vcl::SORT_STRINGSORT | vcl::NORM_IGNORECASE) : vcl::SORT_STRINGSORT;
  TVantorSession* S = Session();
  if (CaseInsensitive && S != nullptr && S->OEMConvert()) {
    // Only this rare setting pays for copies.
    std::string K(Key, static_cast<size_t>(KeyLength)), R(Row, static_cast<size_t>(RowLength));
    S->TranslateChar(K.data(), K.data(), KeyLength, false);
    S->TranslateChar(R.data(), R.data(), RowLength, false);
    return vcl::CompareString(0, Flags, K.data(), KeyLength, R.data(), RowLength) - 2;
  }
  return vcl::CompareString(0, Flags, Key, KeyLength, Row, RowLength) - 2;
}

int32_t TVantorDataset::CompareValues(const uint8_t* KeyValue, const uint8_t* RowValue, int32_t Length,
                                      const TVantorFieldDef* FieldDef, vcl::TFieldType FieldType,
                                      bool CaseInsensitive) {
  switch (FieldType) {
    case vcl::ftString:
    case vcl::ftWideString: {
      // Both texts are bounded by the column's size; a partial key compares
      // with as much of the row text as there is.
      const size_t KeyLength = BoundedLength(KeyValue, FieldDef->Size);
      const size_t RowLength = BoundedLength(RowValue, FieldDef->Size);
      size_t KeyPart = KeyLength, RowPart = RowLength;
      if (Length >= 0) {
        KeyPart = std::min(static_cast<size_t>(Length), KeyLength);
        RowPart = std::min(RowLength, KeyPart);
      }
      const int32_t Result =
          CompareStringValue(reinterpret_cast<const char*>(KeyValue), static_cast<int32_t>(KeyPart),
                             reinterpret_cast<const char*>(RowValue), static_cast<int32_t>(RowPart), CaseInsensitive);
      return Result < 0 ? -1 : (Result > 0 ? 1 : 0);
    }
    case vcl::ftSmallint:
    case vcl::ftInteger:
    case vcl::ftWord:
    case vcl::ftAutoInc: return Order(Load<int32_t>(KeyValue), Load<int32_t>(RowValue));
    case vcl::ftLargeint: return Order(Load<int64_t>(KeyValue), Load<int64_t>(RowValue));
    case vcl::ftBoolean: return Order(KeyValue[0], RowValue[0]);
    case vcl::ftFloat:
    case vcl::ftCurrency:
    case vcl::ftBCD: {
      const double K = Load<double>(KeyValue), R = Load<double>(RowValue);
      if (std::isnan(K) || std::isnan(R)) return -1;
      return Order(K, R);
    }
    case vcl::ftDate:
    case vcl::ftTime:
    case vcl::ftDateTime: {
      alignas(8) uint8_t K[8] = {}, R[8] = {};
      RecBufToField(FieldDef, KeyValue, K);
      RecBufToField(FieldDef, RowValue, R);
      if (FieldType == vcl::ftDateTime) return Order(Load<double>(K), Load<double>(R));
      return Order(Load<int32_t>(K), Load<int32_t>(R));
    }
    case vcl::ftBytes:
    case vcl::ftVarBytes:
      return std::memcmp(KeyValue + 2, RowValue + 2, static_cast<size_t>(std::max(Length - 2, 0))) == 0 ? 0 : 1;
    case vcl::ftBlob:
    case vcl::ftMemo:
    case vcl::ftGraphic:
      return std::memcmp(KeyValue, RowValue, static_cast<size_t>(std::max(Length, 0))) == 0 ? 0 : 1;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// The search routine

bool TVantorDataset::LocateRecordForKey(const std::vector<vcl::TField*>& KeyFields, uint8_t* KeyBuffer,
                                        TVantorSearchOptions Options) {
  if (KeyFields.empty() || KeyBuffer == nullptr) return false;
  TVantorSQL& S = *FStatement;
  TVantorFieldDefs* Defs = S.FieldDefs();
  const bool Ordered = !Options.CheckIndex || MapsToIndex(KeyFields);
  // Stopping at the first row past the key is sound only where the
  // comparison sorts as the server does; elsewhere the scan goes on, so no
  // row that exists is reported missing.
  size_t StopDepth = 0;  // key fields 0..StopDepth-1 allow the stop
  while (Ordered && StopDepth < KeyFields.size() && StopDepth < static_cast<size_t>(FOrderedEntries) &&
         OrderAgrees(KeyFields[StopDepth]->DataType()))
    ++StopDepth;
  const uint8_t* KeyIndicators = KeyBuffer + FIndicatorOffset;
  int32_t KeyLength = 0;
  bool Restarted = false;
  const bool Filtering = Filtered() && OnFilterRecord();
  // A record for the filter's look at a matching row (blob cache empty).
  std::vector<uint8_t> Scratch(Filtering ? static_cast<size_t>(FRecordBufferSize) : 0, 0);

  bool Fetched = false;
  if (Options.StartAtCurrent) Fetched = S.Curr();
  if (!Fetched) {
    Options.StartAtCurrent = false;
    if (!Options.NoRestart) {
      if (!S.MoveToFirst()) return false;
      Restarted = true;
    }
    Fetched = S.Next();
  }
  int32_t FoundRow = -1;
  bool Found = false;
  while (Fetched && !Found) {
    bool Ended = false;
    for (size_t I = 0; I < KeyFields.size(); ++I) {
      vcl::TField* Field = KeyFields[I];
      const int32_t FieldNo = Field->FieldNo();
      const TVantorFieldDef* Def = FieldNo > 0 && FieldNo <= Defs->Count() ? Defs->Items(FieldNo - 1) : nullptr;
      if (Def == nullptr) return false;
      bool KeyPresent = false, RowPresent = false;
      int32_t Result = CompareNulls(KeyIndicators, S.IndicatorBuffer(), Def, KeyPresent, RowPresent);
      if (KeyPresent && RowPresent) {
        const uint8_t* Key = KeyBuffer + Def->Offset;
        const uint8_t* Row = S.RowBuffer() + Def->Offset;
        if (Options.Nearest && IsTextField(Field->DataType())) {
          // "Nearest" is the server's order, which sorts text by bytes.
          Result = CompareBytes(Key, BoundedLength(Key, Def->Size), Row, BoundedLength(Row, Def->Size));
        } else {
          KeyLength = Def->Size;
          if (IsTextField(Field->DataType()))
            KeyLength = Options.PartialKey ? static_cast<int32_t>(BoundedLength(Key, Def->Size)) : -1;
          Result = CompareValues(Key, Row, KeyLength, Def, Field->DataType(), Options.CaseInsensitive);
        }
      }
      if (Ordered && I < static_cast<size_t>(FIndexDefs->Count()) &&
          FIndexDefs->Items(static_cast<int32_t>(I))->Descending())
        Result = -Result;
      if (Result < 0 && RowPresent) {
        if (Options.Nearest) {
          Found = true;
        } else if (I < StopDepth && !Options.StartAtCurrent) {
          Ended = true;
        }
        break;
      }
      if (Result != 0) break;
      if (I + 1 == KeyFields.size()) Found = true;
    }
    // Rows the filter hides are no search results either.
    if (Found && Filtering) {
      std::memcpy(Scratch.data(), S.RowBuffer(), static_cast<size_t>(S.RecordSize()));
      if (S.IndicatorSize() > 0)
        std::memcpy(Scratch.data() + FIndicatorOffset, S.IndicatorBuffer(), static_cast<size_t>(S.IndicatorSize()));
      GetCalcFields(Scratch.data());
      Found = RecordFilter(Scratch.data());
    }
    if (Found) {
      FoundRow = S.RecNo();
      break;
    }
    if (Ended) break;
    if (Options.StartAtCurrent) {
      // The current row did not match: scan from the first row on.
      Options.StartAtCurrent = false;
      if (!S.MoveToFirst()) return false;
      Restarted = true;
    }
    Fetched = S.Next();
  }
  // A scan that started again numbers rows from the start.
  if (Restarted) FAtEnd = false;
  if (!Found) return false;
  if (Options.MoveToRow) return S.MoveTo(FoundRow);
  std::memcpy(KeyBuffer, S.RowBuffer(), static_cast<size_t>(S.RecordSize()));
  if (S.IndicatorSize() > 0)
    std::memcpy(KeyBuffer + FIndicatorOffset, S.IndicatorBuffer(), static_cast<size_t>(S.IndicatorSize()));
  return true;
}

// ---------------------------------------------------------------------------
// Locate, LocateNext, Lookup

bool TVantorDataset::LocateRecord(const std::string& KeyFields, const vcl::Variant& KeyValues, bool Next,
                                  bool SyncCursor, vcl::TLocateOptions Options) {
  CheckBrowseMode();
  if (SyncCursor) UpdateCursorPos();
  // The scan moves the statement away from the active record.
  CursorPosChanged();
  std::vector<vcl::TField*> Fields;
  GetFieldList(Fields, KeyFields);
  uint8_t* Buffer = TempBuffer();
  FFilterBuffer = Buffer;
  const vcl::TDataSetState Saved = SetTempState(vcl::dsFilter);
  try {
    InitRecord(Buffer);
    for (size_t I = 0; I < Fields.size(); ++I) {
      vcl::TField* Field = Fields[I];
      const vcl::Variant Value =
          Fields.size() == 1 ? KeyValues
                             : KeyValues.GetElement(vcl::VarArrayLowBound(KeyValues, 1) + static_cast<int32_t>(I));
      if (Field->DataType() == vcl::ftLargeint && !vcl::VarIsNull(Value) && !vcl::VarIsEmpty(Value)) {
        // Exactly: a double holds integers only up to 2^53.
        int64_t Exact = 0;
        try {
          if (vcl::VarIsFloat(Value)) {
            const double D = Value.AsDouble();
            if (!(D >= -0x1p63 && D < 0x1p63) || std::trunc(D) != D) throw vcl::EVariantTypeCastError("");
          }
          Exact = Value.AsInt64();
        } catch (const vcl::EVariantError&) {
          vcl::DatabaseErrorFmt(vcl::dbconsts::SFieldValueError, this, Field->DisplayName());
        }
        static_cast<vcl::TLargeintField*>(Field)->SetAsLargeInt(Exact);
      } else {
        Field->SetValue(Value);
      }
    }
  } catch (...) {
    RestoreState(Saved);
    throw;
  }
  RestoreState(Saved);
  TVantorSearchOptions Search;
  Search.CaseInsensitive = Options.Contains(vcl::loCaseInsensitive);
  Search.PartialKey = Options.Contains(vcl::loPartialKey);
  Search.MoveToRow = SyncCursor;    // Lookup takes the row into the buffer
  Search.StartAtCurrent = !Next;
  Search.NoRestart = Next;
  return LocateRecordForKey(Fields, Buffer, Search);
}

bool TVantorDataset::LocateAndShow(const std::string& KeyFields, const vcl::Variant& KeyValues, bool Next,
                                   vcl::TLocateOptions Options) {
  DoBeforeScroll();
  const bool Found = LocateRecord(KeyFields, KeyValues, Next, true, Options);
  if (Found) {
    Resync({vcl::rmExact, vcl::rmCenter});
    DoAfterScroll();
  } else if (FAtEnd) {
    FStatement->MoveToLast();
  }
  return Found;
}

bool TVantorDataset::Locate(const std::string& KeyFields, const vcl::Variant& KeyValues,
                            vcl::TLocateOptions Options) {
  return LocateAndShow(KeyFields, KeyValues, false, Options);
}

bool TVantorDataset::LocateNext(const std::string& KeyFields, const vcl::Variant& KeyValues,
                                vcl::TLocateOptions Options) {
  return LocateAndShow(KeyFields, KeyValues, true, Options);
}

vcl::Variant TVantorDataset::Lookup(const std::string& KeyFields, const vcl::Variant& KeyValues,
                                    const std::string& ResultFields) {
  vcl::Variant Result = vcl::Null();
  if (LocateRecord(KeyFields, KeyValues, false, false, {})) {
    const vcl::TDataSetState Saved = SetTempState(vcl::dsCalcFields);
    try {
      CalculateFields(TempBuffer());
      Result = FieldValues(ResultFields);
    } catch (...) {
      RestoreState(Saved);
      throw;
    }
    RestoreState(Saved);
  }
  if (FAtEnd) FStatement->MoveToLast();
  return Result;
}

// ---------------------------------------------------------------------------
// Key searches on the index

void TVantorDataset::SetKeyFields(const std::vector<vcl::Variant>& Values) {
  if (FIndexDefs->Count() == 0) vcl::DatabaseError(VDB_ERR_DS_NO_INDEX, this);
  FKeyBuffer = TempBuffer();
  FFilterBuffer = FKeyBuffer;
  const vcl::TDataSetState Saved = SetTempState(vcl::dsFilter);
  try {
    InitRecord(FKeyBuffer);
    const size_t Count = std::min(Values.size(), static_cast<size_t>(FIndexDefs->Count()));
    for (size_t I = 0; I < Count; ++I)
      FieldByName(FIndexDefs->Items(static_cast<int32_t>(I))->FieldName())->SetValue(Values[I]);
  } catch (...) {
    RestoreState(Saved);
    throw;
  }
  RestoreState(Saved);
}

namespace {

std::vector<vcl::TField*> IndexFields(const TVantorIndexDefs& Index) {
  std::vector<vcl::TField*> Fields;
  for (int32_t I = 0; I < Index.Count(); ++I) Fields.push_back(Index.Fields(I));
  return Fields;
}

}  // namespace

bool TVantorDataset::GotoKey() {
  CheckBrowseMode();
  CursorPosChanged();
  TVantorSearchOptions Search;
  Search.CheckIndex = false;
  const bool Found = LocateRecordForKey(IndexFields(*FIndexDefs), FKeyBuffer, Search);
  if (Found)
    Resync({vcl::rmExact, vcl::rmCenter});
  else if (FAtEnd)
    FStatement->MoveToLast();
  return Found;
}

bool TVantorDataset::GotoNearest() {
  CheckBrowseMode();
  CursorPosChanged();
  TVantorSearchOptions Search;
  Search.CheckIndex = false;
  Search.Nearest = true;
  const bool Found = LocateRecordForKey(IndexFields(*FIndexDefs), FKeyBuffer, Search);
  if (!Found && FAtEnd) FStatement->MoveToLast();
  // Past the last row the scan ended after it: show the last record.
  if (!Found && !FStatement->Curr()) {
    Last();
    return Found;
  }
  Resync({vcl::rmCenter});
  return Found;
}

bool TVantorDataset::FindKey(const std::vector<vcl::Variant>& Values) {
  CheckBrowseMode();
  SetKeyFields(Values);
  return GotoKey();
}

bool TVantorDataset::FindNearest(const std::vector<vcl::Variant>& Values) {
  CheckBrowseMode();
  SetKeyFields(Values);
  return GotoNearest();
}

// ---------------------------------------------------------------------------
// The order for providers

std::unique_ptr<vcl::TIndexDef> TVantorDataset::PSGetDefaultOrder() {
  std::unique_ptr<vcl::TIndexDef> Default = vcl::TDataSet::PSGetDefaultOrder();
  if (Default || FIndexDefs->Count() == 0) return Default;
  auto Def = std::make_unique<vcl::TIndexDef>();
  std::string Fields, DescFields;
  for (int32_t I = 0; I < FIndexDefs->Count(); ++I) {
    const TVantorIndexDef* Item = FIndexDefs->Items(I);
    VdbConcateField(Item->Descending() ? DescFields : Fields, ";", Item->FieldName());
  }
  Def->SetFields(Fields);
  Def->SetDescFields(DescFields);
  return Def;
}

}  // namespace vdb
