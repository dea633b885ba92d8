#pragma once

#include <QString>
#include <QVariantList>

class QComboBox;

/// The field pop-up of the fill, replace and transfer sheets: one item per field definition in list
/// order, titled with its "Name", tagged with its position and carrying its "Identifier"; a datafile
/// without fields gets the single item "<none>" with the tag 99999 and the empty identifier.
namespace FieldNamesPopup {

inline constexpr int NoFieldTag = 99999;
/// The item data roles of the tag and of the identifier (the represented object).
inline constexpr int TagRole = 0x0100 + 1;
inline constexpr int IdentifierRole = 0x0100 + 2;

/// Refills `popup` from `fields` and selects its first item.
void addFieldsToPopup(QComboBox *popup, const QVariantList &fields);
/// The identifier of the selected item; "" for "<none>" or no item.
QString selectedFieldIdentifier(const QComboBox *popup);
/// The tag of the selected item; -1 for no item.
int selectedTag(const QComboBox *popup);

} // namespace FieldNamesPopup
