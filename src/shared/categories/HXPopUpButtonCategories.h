#pragma once

#include <QComboBox>
#include <QVariant>

/// Utilities on popup buttons (combo boxes): items with a tag and a represented object.
namespace HXPopUpButtonCategories {

/// The item data roles that hold an item's represented object and its tag.
constexpr int RepresentedObjectRole = Qt::UserRole;
constexpr int TagRole = Qt::UserRole + 1;

/// Appends an item with the title and tag (equal titles may repeat) and returns its index.
int addItemWithTitle(QComboBox *popup, const QString &title, int tag);
/// The same with a represented object.
int addItemWithTitle(QComboBox *popup, const QString &title, int tag, const QVariant &representedObject);
/// The index of the first item with the tag, or -1.
int itemWithTag(const QComboBox *popup, int tag);
int tagOfItem(const QComboBox *popup, int index);
QVariant representedObjectOfItem(const QComboBox *popup, int index);

} // namespace HXPopUpButtonCategories
