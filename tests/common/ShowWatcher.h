#pragma once

// Waiting for a window to show without blocking the program: the watcher calls back as it shows.
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

/// Calls `shown` with a dialog of the given object name (a file panel when the name is empty) as soon
/// as it is shown.
class ShowWatcher : public QObject
{
public:
    ShowWatcher(const QString &name, std::function<void(QWidget *)> shown)
        : m_name(name)
        , m_shown(std::move(shown))
    {
        qApp->installEventFilter(this);
    }
    ~ShowWatcher() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool named = m_name.isEmpty() ? qobject_cast<QFileDialog *>(watched) != nullptr
                                            : watched->objectName() == m_name;
        if (event->type() == QEvent::Show && named && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow() && m_shown) {
            auto shown = std::exchange(m_shown, {});
            shown(static_cast<QWidget *>(watched));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_name;
    std::function<void(QWidget *)> m_shown;
};
