#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

/// The application's menus: File, Edit, Datafiles, Dial, Window and Help, one shared set of QActions
/// and QMenus installed in the menu bar of every top-level window (and of the window that carries
/// the menus while no datafile is open).
///
/// Each command is a QAction named by its action ("saveDocument:"), routed through HXActionRouter;
/// a command no responder takes yet shows disabled. Shortcuts work in every window
/// (Qt::ApplicationShortcut); Ctrl stands for the original Command key, Alt for Option.
class MainMenu : public QObject
{
    Q_OBJECT

public:
    explicit MainMenu(QObject *parent = nullptr);
    ~MainMenu() override;

    /// The command of that action name; none when the menus hold no such command.
    QAction *action(const QString &name) const;
    QList<QAction *> actions() const;
    QList<QMenu *> menus() const { return m_menus; }

    QMenu *fileMenu() const { return m_file; }
    QMenu *editMenu() const { return m_edit; }
    QMenu *fieldsMenu() const { return m_fields; }
    QMenu *datafilesMenu() const { return m_datafiles; }
    QMenu *dialMenu() const { return m_dial; }
    QMenu *windowMenu() const { return m_window; }
    QMenu *helpMenu() const { return m_help; }

    /// Puts the shared menus into `bar` (once per bar).
    void installInto(QMenuBar *bar);
    void installInto(QMainWindow *window);

    /// Makes a routed command; the shortcuts, when given, work application-wide (the first is shown).
    QAction *makeAction(const QString &title, const QString &name, const QList<QKeySequence> &shortcuts = {});
    /// The platform's bindings of a standard key, with `command` (the Ctrl form of the original
    /// Command key) first: the generic platform binds Close to Ctrl+F4 and Quit to nothing at all.
    static QList<QKeySequence> standardShortcuts(QKeySequence::StandardKey key, const QKeySequence &command);

private:
    QMenu *makeMenu(const QString &title);
    QAction *add(QMenu *menu, const QString &title, const char *name, const QList<QKeySequence> &shortcuts = {});

    QList<QMenu *> m_menus;
    QHash<QString, QAction *> m_actions;
    QMenu *m_file = nullptr;
    QMenu *m_edit = nullptr;
    QMenu *m_fields = nullptr;
    QMenu *m_datafiles = nullptr;
    QMenu *m_dial = nullptr;
    QMenu *m_window = nullptr;
    QMenu *m_help = nullptr;
};
