#pragma once

#include "handlers/HXPopupHandler.h"

#include <QPointer>

#include <QAbstractButton>
#include <QComboBox>

/// A popup row whose view comes from an interface file of its own (`nibName()`), with the outlets
/// "containerView" (the file's top-level widget), "modePopup" (items tagged by their data),
/// "addButton" and "removeButton".
class HXPopupSingleHandler : public HXPopupHandler
{
    Q_OBJECT

public:
    ~HXPopupSingleHandler() override;

    void initForViewsListView(HXViewsListView *list, const QVariant &settings, const QVariant &userInfo) override;
    virtual void completeInitializationWithSettings(const QVariant &) { }
    virtual QString nibName() const = 0;
    virtual void buildModePopup() { }

    QList<int> unusedModes() const override;
    /// The first tag, in the popup's order, that is not 0 and that no row uses; 0 when all are used.
    int firstUnusedMode() const override;
    void containerViewDidChange() override { }
    void enableRemoveButtons(bool enable) override;
    QWidget *containerView() override { return m_containerView; }

    QComboBox *modePopup() const { return m_modePopup; }
    QAbstractButton *addButton() const { return m_addButton; }
    QAbstractButton *removeButton() const { return m_removeButton; }
    /// Enables the popup's items as `validateMenuItem` says (run as the popup opens, too).
    void validateModePopup();

protected:
    /// Makes a widget of a class the interface loader does not know; none to let it decide.
    virtual QWidget *createCustomWidget(const QString &className, QWidget *parent, const QString &name);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_containerView;
    QPointer<QComboBox> m_modePopup;
    QPointer<QAbstractButton> m_addButton;
    QPointer<QAbstractButton> m_removeButton;
};
