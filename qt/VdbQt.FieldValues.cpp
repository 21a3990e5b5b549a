/*
 * Converts between the dataset framework's field values and Qt's QVariant in both directions.
 * Reading picks the Qt type from the field's DataType. Integer kinds become qint64, floating and
 * decimal kinds double, dates and times go through DecodeDate and DecodeTime into QDate, QTime or
 * QDateTime, binary kinds become a QByteArray of AsString's bytes, and every other type becomes a
 * QString read as UTF-8. Writing maps the QVariant's metatype to a framework Variant and hands
 * that to the field's own SetAsVariant. The anonymous-namespace helpers do the date, time and
 * UTF-8 steps both ways.
 */
#include "qt/VdbQt.FieldValues.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include "db/DB.Field.h"
#include "db/DB.NumericFields.h"
#include "rtl/DateUtils.h"

namespace vdbqt {

namespace {

QDate DateOf(vcl::TDateTime Value) {
  uint16_t Y = 0, M = 0, D = 0;
  vcl::DecodeDate(Value, Y, M, D);
  return QDate(Y, M, D);
}

QTime TimeOf(vcl::TDateTime Value) {
  uint16_t H = 0, M = 0, S = 0, Ms = 0;
  vcl::DecodeTime(Value, H, M, S, Ms);
  return QTime(H, M, S, Ms);
}

// Year, month and day are narrowed to uint16_t, the types EncodeDate takes.
vcl::TDateTime DateValue(const QDate& D) {
  return vcl::EncodeDate(static_cast<uint16_t>(D.year()), static_cast<uint16_t>(D.month()),
                         static_cast<uint16_t>(D.day()));
}

vcl::TDateTime TimeValue(const QTime& T) {
  return vcl::EncodeTime(static_cast<uint16_t>(T.hour()), static_cast<uint16_t>(T.minute()),
                         static_cast<uint16_t>(T.second()), static_cast<uint16_t>(T.msec()));
}

std::string Utf8(const QString& Text) {
  const QByteArray Bytes = Text.toUtf8();
  return std::string(Bytes.constData(), static_cast<size_t>(Bytes.size()));
}

}  // namespace

// Booleans, dates and text are not counted, so only these eight types align right in views.
bool VdbIsNumericField(const vcl::TField& Field) {
  switch (Field.DataType()) {
    case vcl::ftSmallint:
    case vcl::ftInteger:
    case vcl::ftWord:
    case vcl::ftAutoInc:
    case vcl::ftLargeint:
    case vcl::ftFloat:
    case vcl::ftCurrency:
    case vcl::ftBCD:
      return true;
    default:
      return false;
  }
}

QVariant VdbFieldToQVariant(vcl::TField& Field) {
  // Null is tested before the type, so a NULL field of any type gives an invalid QVariant, never a
  // zero, false or empty string.
  if (Field.IsNull()) return QVariant();
  switch (Field.DataType()) {
    case vcl::ftSmallint:
    case vcl::ftInteger:
    case vcl::ftWord:
    case vcl::ftAutoInc:
      // Every integer kind is widened to qint64, so views see one integer type whatever the
      // field's size.
      return QVariant(static_cast<qint64>(Field.AsInteger()));
    case vcl::ftLargeint:
      // A TLargeintField hands over its 64-bit value directly; any other ftLargeint field goes
      // through its Variant's AsInt64 rather than AsInteger.
      if (auto* Large = dynamic_cast<vcl::TLargeintField*>(&Field)) return QVariant(static_cast<qint64>(Large->AsLargeInt()));
      return QVariant(static_cast<qint64>(Field.AsVariant().AsInt64()));
    case vcl::ftBoolean:
      return QVariant(Field.AsBoolean());
    case vcl::ftFloat:
    case vcl::ftCurrency:
    case vcl::ftBCD:
      // Currency and BCD values become double, so a decimal with more digits than a double holds
      // is rounded in the Qt value.
      return QVariant(Field.AsFloat());
    case vcl::ftDate:
      return QVariant(DateOf(Field.AsDateTime()));
    case vcl::ftTime:
      return QVariant(TimeOf(Field.AsDateTime()));
    case vcl::ftDateTime: {
      const vcl::TDateTime Value = Field.AsDateTime();
      uint16_t Y = 0, Mo = 0, D = 0, H = 0, Mi = 0, S = 0, Ms = 0;
      // One DecodeDateTime call splits the value into its date part and its time part.
      vcl::DecodeDateTime(Value, Y, Mo, D, H, Mi, S, Ms);
      return QVariant(QDateTime(QDate(Y, Mo, D), QTime(H, Mi, S, Ms)));
    }
    case vcl::ftBytes:
    case vcl::ftVarBytes:
    case vcl::ftBlob:
    case vcl::ftGraphic:
    case vcl::ftTypedBinary: {
      const std::string Bytes = Field.AsString();
      // The length comes from the string's size, so zero bytes inside binary values are kept.
      return QVariant(QByteArray(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
    }
    default: {
      const std::string Text = Field.AsString();
      return QVariant(QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())));
    }
  }
}

vcl::Variant VdbQVariantToVariant(const QVariant& Value) {
  if (!Value.isValid() || Value.isNull()) return vcl::Null();
  switch (Value.typeId()) {
    case QMetaType::Bool:
      return vcl::Variant(Value.toBool());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
      // Signed kinds go through toLongLong and unsigned kinds through toULongLong, so a quint64
      // above 2^63 keeps its value instead of turning negative.
      return vcl::Variant(static_cast<long long>(Value.toLongLong()));
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      return vcl::Variant(static_cast<unsigned long long>(Value.toULongLong()));
    case QMetaType::Float:
    case QMetaType::Double:
      return vcl::Variant(Value.toDouble());
    case QMetaType::QDate:
      return vcl::Variant(DateValue(Value.toDate()));
    case QMetaType::QTime:
      return vcl::Variant(TimeValue(Value.toTime()));
    case QMetaType::QDateTime: {
      const QDateTime DT = Value.toDateTime();
      // The date and time halves are encoded separately and joined by ComposeDateTime.
      return vcl::Variant(vcl::ComposeDateTime(DateValue(DT.date()), TimeValue(DT.time())));
    }
    case QMetaType::QByteArray: {
      const QByteArray Bytes = Value.toByteArray();
      return vcl::Variant(std::string(Bytes.constData(), static_cast<size_t>(Bytes.size())));
    }
    default:
      // QString and every type not listed go through toString and are stored as UTF-8 bytes.
      return vcl::Variant(Utf8(Value.toString()));
  }
}

void VdbQVariantToField(const QVariant& Value, vcl::TField& Field) {
  if (!Value.isValid() || Value.isNull()) {
    // A null value clears the field instead of writing a Null Variant through SetAsVariant.
    Field.Clear();
    return;
  }
  Field.SetAsVariant(VdbQVariantToVariant(Value));
}

}  // namespace vdbqt
