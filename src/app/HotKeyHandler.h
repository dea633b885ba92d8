#pragma once

#include "handlers/HXPopupSingleHandler.h"

#include <QPointer>

#include "views/FilePathField.h"

#include <QAbstractButton>
#include <QFileDialog>

/// One row of the Datafiles hot-keys sheet: a key slot 1 to 10 (unique among the rows), the
/// datafile's path (typed, dropped or chosen with Browse), add, remove and help. Its settings are a
/// `HotKeySetting`: {"Mode", "Path", "KeyEquivalent"}.
class HotKeyHandler : public HXPopupSingleHandler
{
    Q_OBJECT

public:
    void initForViewsListView(HXViewsListView *list, const QVariant &settings, const QVariant &userInfo) override;
    QVariantMap mutableSettings() override;
    void enableRemoveButtons(bool enable) override;
    QString nibName() const override { return QStringLiteral("HotKeyView"); }
    bool modesAreUnique() const override { return true; }
    int defaultMode() const override { return -1; }
    HXPopupHandler *makeHandlerOfSameClass() const override { return new HotKeyHandler; }
    /// Slots 1 to 10, each item tagged with its number.
    void buildModePopup() override;

    void path();
    /// A window-modal file dialog for one datafile, starting in the datafiles folder.
    void browse();
    void openPanelDidEnd(const QString &chosenPath, int returnCode);
    void help();

    FilePathField *pathField() const { return m_pathField; }
    QAbstractButton *browseButton() const { return m_browseButton; }
    /// The Browse dialog while it is up.
    QFileDialog *openPanel() const { return m_openPanel; }

    /// The key equivalent stored for a slot: "1" to "9", "0" for slot 10 and above.
    static QString keyEquivalentForMode(int mode);

protected:
    QWidget *createCustomWidget(const QString &className, QWidget *parent, const QString &name) override;

private:
    QPointer<FilePathField> m_pathField;
    QPointer<QAbstractButton> m_browseButton;
    QPointer<QAbstractButton> m_helpButton;
    QPointer<QFileDialog> m_openPanel;
};
