#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QKeyEvent;
class QMenu;
#include <QWidget>

/// Something that can take commands: a window's controller, a view's controller, the application
/// controller. A command is a QAction whose object name is its action name ("saveDocument:").
///
/// Register handlers by action name with `addActionHandler`, and enable or disable them in
/// `validateUserInterfaceItem` (asked when a menu opens, when window state changes and again right
/// before the handler runs, since a shortcut fires without a menu).
class HXResponder
{
public:
    using ActionHandler = std::function<void(QAction *sender)>;

    virtual ~HXResponder();

    /// Whether this responder takes the action; by default: it has a handler for it.
    virtual bool respondsToAction(const QString &action) const;
    /// Whether the command is enabled now; every command this responder takes is, by default.
    virtual bool validateUserInterfaceItem(QAction *item);
    /// Runs the command; by default its registered handler.
    virtual void performAction(QAction *item);
    /// Asked, as a window's responder, for a command that a view of the window or the window's document
    /// takes: false disables it whatever that target says (a read-only or busy window). Yes by default.
    virtual bool allowsCommandInWindow(QAction *item);

protected:
    void addActionHandler(const QString &action, ActionHandler handler);
    void removeActionHandler(const QString &action);

private:
    QHash<QString, ActionHandler> m_actionHandlers;
};

/// Hands each command to the first responder that takes it, as a responder chain would: the focus
/// widget and its ancestors (each widget's registered responder; text fields take the editing
/// commands themselves), the key window's controller, the key window's document, the key window
/// itself (close, minimise, zoom); then the same for the main window when a sheet or panel is key;
/// then the application's responder (MainController).
///
/// A command taken by a view of a window or by its document is still refused when the window's
/// responder says no (`allowsCommandInWindow`): a busy window can disable the text fields' paste.
/// Commands without a responder are disabled. Validation runs when a routed menu is about to show,
/// when the focus or the active window changes, before a shortcut is matched, on
/// `setNeedsValidation()`, and again inside `perform()`: a refused command beeps and does nothing.
class HXActionRouter : public QObject
{
    Q_OBJECT

public:
    static HXActionRouter &sharedRouter();

    /// Set to true on a command that keeps its shortcut while a text field has the focus, even where
    /// the field would use that key itself. Every other shortcut that is one of a focused text field's
    /// editing keys (HXTextEditingKeys) goes to the field.
    static inline const char *const KeepsShortcutInTextFields = "HXKeepsShortcutInTextFields";

    /// The action name of a command (its object name).
    static QString actionName(const QAction *action);

    /// Connects `action` to the router (its triggered signal performs it through the chain).
    void route(QAction *action);
    /// Validates the commands of `menu` each time it is about to show.
    void routeMenu(QMenu *menu);

    /// The responder of a widget or window (none to remove). Not owned; a destroyed widget drops out.
    void setResponder(QWidget *widget, HXResponder *responder);
    HXResponder *responderForWidget(const QWidget *widget) const;
    /// The application's responder, last in the chain.
    void setApplicationResponder(HXResponder *responder);
    HXResponder *applicationResponder() const { return m_applicationResponder; }

    /// The window of the last active top-level (non-dialog) window that is still shown: sheets,
    /// alerts and panels do not take it away.
    QWidget *mainWindow() const;

    /// Whether some responder takes the command and enables it now.
    bool validate(QAction *action);
    void validateMenu(QMenu *menu);
    /// Validates every routed command now.
    void validateAll();
    /// Validates every routed command once the current event is done.
    void setNeedsValidation();
    /// Performs the command through the chain: validates it first, beeps when it is refused.
    bool perform(QAction *action);
    /// As `validate` and `perform`, for a command sent from a window's own controls (its toolbar):
    /// the chain of `window` (its focus widget, controller, document, the window), then the application.
    bool validateInWindow(QAction *action, QWidget *window);
    bool performInWindow(QAction *action, QWidget *window);

    /// Where the command would go now: a description of the responder, for tests and logs
    /// ("widget", "window", "document", "window-builtin", "application"), empty when nowhere.
    QString targetKind(QAction *action) const;

signals:
    /// Every routed command has just been validated (toolbars follow the menus' state with it).
    void commandsValidated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HXActionRouter();
    struct Target
    {
        QString kind;
        std::function<bool(QAction *)> validate;
        std::function<void(QAction *)> perform;
    };
    bool findTarget(QAction *action, Target *target) const;
    bool findTargetInWindow(QAction *action, QWidget *window, Target *target) const;
    bool findInWindow(QWidget *window, QWidget *focus, const QString &name, Target *target) const;
    bool findInWindowChain(QWidget *window, QWidget *focus, const QString &name, Target *target) const;
    void windowActivated(QWidget *window);
    bool commandKeepsKey(const QKeyEvent *event) const;

    QHash<const QWidget *, HXResponder *> m_responders;
    HXResponder *m_applicationResponder = nullptr;
    QList<QPointer<QAction>> m_actions;
    QPointer<QWidget> m_mainWindow;
    // The widget that had the focus before a menu bar took it for keyboard navigation.
    QPointer<QWidget> m_focusBeforeMenuBar;
    bool m_validationQueued = false;
    QPair<quint64, int> m_lastValidatedPress { 0, 0 };
    bool m_installed = false;
};
