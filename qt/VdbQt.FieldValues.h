// Field values in Qt's types: text as QString (the bytes read as UTF-8),
// integers as qint64, floating and decimal values as double, dates and
// times as QDate, QTime and QDateTime, binary values as QByteArray, and
// NULL as an invalid QVariant.
#pragma once

#include <QVariant>

#include "rtl/Variants.h"

namespace vcl {
class TField;
}  // namespace vcl

namespace vdbqt {

// The field's value of the dataset's active record.
QVariant VdbFieldToQVariant(vcl::TField& Field);
// A Qt value as a framework Variant; an invalid or null QVariant is Null.
vcl::Variant VdbQVariantToVariant(const QVariant& Value);
// Writes Value to the field through the field's own conversion, which
// raises on a value the field cannot hold (nothing is cut or rounded
// here); an invalid or null QVariant clears it.
void VdbQVariantToField(const QVariant& Value, vcl::TField& Field);
// Whether the field's values are numbers (right-aligned in views).
bool VdbIsNumericField(const vcl::TField& Field);

}  // namespace vdbqt
