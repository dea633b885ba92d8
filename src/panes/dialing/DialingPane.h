#pragma once

#include "PaneDefaults.h"
#include "controllers/HXPreferencePane.h"

#include <QPointer>
#include <QVariantList>

#include <memory>

class QButtonGroup;
class QWidget;

namespace Ui {
class DialingPane;
}

/// The dialing page of the preferences window: the dialing sets, the phone-number bracket and
/// templates, modem or speaker, and whether the number being dialled is shown. It meets the
/// application only through the user defaults and two notifications.
class DialingPane : public HXPreferencePane
{
    Q_OBJECT

public:
    static inline const QString PreferencesWindowNotification = QStringLiteral("PreferencesWindowNotification");
    static inline const QString DialingSetChanged = QStringLiteral("DialingSetChanged");

    explicit DialingPane(const HXPreferencePaneBundle &bundle);
    ~DialingPane() override;

    /// The five built-in templates, one a line.
    static QString builtInTemplates();

    void mainViewDidLoad() override;
    void willSelect() override;
    UnselectReply shouldUnselect() override { return UnselectNow; }
    void willUnselect() override;
    void didUnselect() override;
    QWidget *initialKeyView() const override;

    void windowCallback(const QVariantMap &userInfo);
    void prefHit();
    void phoneNumberTemplatesTextHit();
    void modemSpeakerMatrixHit(int tag);
    void helpButtonHit();
    void addItem();
    void makeDefault();
    void removeItem();
    void changeItem();
    void tableViewSelectionDidChange();
    void enableControls();
    QStringList preferenceKeys() const;

    const QVariantList &dialingSetList() const { return m_dialingSetList; }
    QObject *window() const { return m_window; }
    Ui::DialingPane *ui() const { return m_ui.get(); }

protected:
    QWidget *makeMainView() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void awakeFromNib();
    void reloadTable();
    int selectedRow() const;
    void selectRow(int row);
    void storeList();

    QVariantList m_dialingSetList;
    QString m_phoneNumberBracket;
    QString m_phoneNumberTemplates;
    bool m_useBracket = false;
    bool m_useSpeakerDialing = false;
    bool m_showNowDialing = false;
    QPointer<QObject> m_window;

    std::unique_ptr<Ui::DialingPane> m_ui;
    QButtonGroup *m_modemSpeakerMatrix = nullptr;
    bool m_filling = false;
    bool m_selectedBefore = false;
    PaneDefaults::ShownValues m_shown;
};
