#pragma once

#include "controllers/HXToolbarController.h"

class EditorWindowController;
class QMenu;
class QToolButton;
class QWidget;

/// The toolbar of a datafile window, "DatafileEditor": twenty items shown as icons only, and a dial
/// pop-up whose menu mirrors the stored dialing sets.
class EditorToolbarController : public HXToolbarController
{
    Q_OBJECT

public:
    explicit EditorToolbarController(EditorWindowController *window);
    ~EditorToolbarController() override;

    QString identifier() const override { return QStringLiteral("DatafileEditor"); }
    void addToolbarItems() override;
    QStringList toolbarDefaultItemIdentifiers() const override;

    /// Rebuilds the dial menu from `DialingSetList`: one entry per set, tagged with its index, the
    /// default set's entry showing the dial key; a copy of the application's Dial menu when no list is
    /// stored.
    void updataPhoneMenu();

    QMenu *phoneMenu() const { return m_phoneMenu; }
    QWidget *phoneView() const { return m_phoneView; }
    QToolButton *dialPopup() const { return m_dialPopup; }

private:
    QMenu *m_phoneMenu = nullptr;
    QWidget *m_phoneView = nullptr;
    QToolButton *m_dialPopup = nullptr;
};
