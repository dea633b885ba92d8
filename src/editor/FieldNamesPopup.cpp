/*
 * Stores each field's list position and identifier in an item under two data roles and reads the
 * selected item back through them, so a choice does not depend on the visible title.
 */
#include "FieldNamesPopup.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QVariantMap>

namespace FieldNamesPopup {

void addFieldsToPopup(QComboBox *popup, const QVariantList &fields)
{
    if (!popup)
        return;
    popup->clear();
    for (int i = 0; i < fields.size(); ++i) {
        const QVariantMap definition = fields.at(i).toMap();
        popup->addItem(definition.value(QStringLiteral("Name")).toString());
        // The box was just cleared and gains one item per pass, so index i is the item added
        // above.
        popup->setItemData(i, i, TagRole);
        popup->setItemData(i, definition.value(QStringLiteral("Identifier")).toString(), IdentifierRole);
    }
    if (fields.isEmpty()) {
        popup->addItem(QCoreApplication::translate("Localizable", "<none>"));
        popup->setItemData(0, NoFieldTag, TagRole);
        popup->setItemData(0, QString(QLatin1String("")), IdentifierRole);
    }
    popup->setCurrentIndex(0);
}

QString selectedFieldIdentifier(const QComboBox *popup)
{
    if (!popup || popup->currentIndex() < 0)
        return QString(QLatin1String(""));
    return popup->currentData(IdentifierRole).toString();
}

int selectedTag(const QComboBox *popup)
{
    // Without this test an invalid variant would convert to 0, the tag of the first field.
    if (!popup || popup->currentIndex() < 0)
        return -1;
    return popup->currentData(TagRole).toInt();
}

} // namespace FieldNamesPopup
