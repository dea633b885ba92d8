#pragma once

#include <QDialog>
#include <QPointer>

class HXToolbarController;
class QListWidget;
class QPushButton;

/// The customisation palette of a toolbar: every allowed item (icon and palette label) above the set
/// the toolbar shows. Items are dragged from the palette into the set, moved within it, and dragged
/// out of it (or deleted with the Delete key) to remove them; "Use Default Set" puts back the default.
/// Every change goes to the toolbar at once and is saved.
class HXToolbarCustomizationDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HXToolbarCustomizationDialog(HXToolbarController *controller, QWidget *window);

    QListWidget *paletteList() const { return m_palette; }
    QListWidget *setList() const { return m_set; }
    QPushButton *defaultSetButton() const { return m_defaultSet; }
    QPushButton *doneButton() const { return m_done; }

    /// Inserts the item at `row` of the set (the end for -1); an item that shows once moves there.
    void insertIntoSet(const QString &identifier, int row);
    void removeFromSet(int row);
    void moveInSet(int from, int to);
    void useDefaultSet();

private:
    void fillSet(const QStringList &identifiers);
    void apply();
    QStringList setIdentifiers() const;

    QPointer<HXToolbarController> m_controller;
    QListWidget *m_palette = nullptr;
    QListWidget *m_set = nullptr;
    QPushButton *m_defaultSet = nullptr;
    QPushButton *m_done = nullptr;
};
