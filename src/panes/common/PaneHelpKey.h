#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QWidget;

/// F1 inside a pane presses the pane's Help button, before the application's own F1 (the help book's
/// front page) takes the key. Installed on the application; it acts only while the key goes to a
/// widget of the pane's shown view.
class PaneHelpKey : public QObject
{
    Q_OBJECT

public:
    PaneHelpKey(QWidget *view, QAbstractButton *helpButton);
    ~PaneHelpKey() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_view;
    QPointer<QAbstractButton> m_helpButton;
};
