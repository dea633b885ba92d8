/*
 * Appends entries to a combo box and finds them again by tag, keeping the tag and the represented
 * object in separate item data roles so that neither overwrites the other.
 */
#include "categories/HXPopUpButtonCategories.h"

namespace HXPopUpButtonCategories {

int addItemWithTitle(QComboBox *popup, const QString &title, int tag)
{
    return addItemWithTitle(popup, title, tag, QVariant());
}

int addItemWithTitle(QComboBox *popup, const QString &title, int tag, const QVariant &representedObject)
{
    // Not QComboBox::addItem: with duplicates disallowed it would drop a repeated title.
    const int index = popup->count();
    popup->insertItem(index, title, representedObject);
    popup->setItemData(index, tag, TagRole);
    return index;
}

int itemWithTag(const QComboBox *popup, int tag)
{
    return popup->findData(tag, TagRole);
}

int tagOfItem(const QComboBox *popup, int index)
{
    // An untagged item or an index out of range also reads as 0.
    return popup->itemData(index, TagRole).toInt();
}

QVariant representedObjectOfItem(const QComboBox *popup, int index)
{
    return popup->itemData(index, RepresentedObjectRole);
}

} // namespace HXPopUpButtonCategories
