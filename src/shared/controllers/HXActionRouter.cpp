/*
 * Sends menu and shortcut commands to whichever object answers them at that moment. An action is
 * known by its object name; the search goes from the focus widget outwards to the window's
 * responder, its document and the window itself, then to the main window and last to the
 * application responder. It yields a target of two closures, one telling whether the command is
 * available and one carrying it out, and is repeated for each use instead of being stored. Changes
 * of focus, window or responder queue one validation pass, which refreshes the enabled state of
 * the routed actions.
 */
#include "HXActionRouter.h"

#include "HXDocument.h"
#include "HXDocumentController.h"
#include "HXSound.h"
#include "HXTextEditingKeys.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

HXResponder::~HXResponder()
{
    HXActionRouter &router = HXActionRouter::sharedRouter();
    // Clears the application slot alone. Registrations made with setResponder() end with their
    // widget or by passing a null responder.
    if (router.applicationResponder() == this)
        router.setApplicationResponder(nullptr);
}

bool HXResponder::respondsToAction(const QString &action) const
{
    return m_actionHandlers.contains(action);
}

bool HXResponder::validateUserInterfaceItem(QAction *)
{
    return true;
}

void HXResponder::performAction(QAction *item)
{
    auto it = m_actionHandlers.constFind(HXActionRouter::actionName(item));
    // A name registered with an empty function still counts as answered by the lookup above, so
    // the search stops here and the command does nothing.
    if (it != m_actionHandlers.cend() && it.value())
        it.value()(item);
}

bool HXResponder::allowsCommandInWindow(QAction *)
{
    return true;
}

void HXResponder::addActionHandler(const QString &action, ActionHandler handler)
{
    // A second handler for the same name replaces the first.
    m_actionHandlers.insert(action, std::move(handler));
}

void HXResponder::removeActionHandler(const QString &action)
{
    m_actionHandlers.remove(action);
}

namespace {

// The editing commands a text field answers by itself, as the original's field editor did.
bool textWidgetTarget(QWidget *widget, const QString &name, std::function<bool(QAction *)> *validate,
    std::function<void(QAction *)> *perform)
{
    // The three classes do not derive from one another, so at most one cast succeeds. The output
    // closures are written only when the result is true.
    auto *line = qobject_cast<QLineEdit *>(widget);
    auto *text = qobject_cast<QTextEdit *>(widget);
    auto *plain = qobject_cast<QPlainTextEdit *>(widget);
    if (!line && !text && !plain)
        return false;
    static const QStringList editing = { QStringLiteral("undo:"), QStringLiteral("redo:"), QStringLiteral("cut:"),
        QStringLiteral("copy:"), QStringLiteral("paste:"), QStringLiteral("delete:"), QStringLiteral("selectAll:") };
    if (!editing.contains(name))
        return false;
    // The widget can be deleted between the search and the use of the closures, so they hold a
    // guarded pointer and treat a lost widget as unavailable.
    QPointer<QWidget> guard(widget);
    *validate = [guard, name](QAction *) {
        QWidget *w = guard.data();
        if (!w)
            return false;
        bool readOnly = false, hasSelection = false, canUndo = false, canRedo = false;
        if (auto *l = qobject_cast<QLineEdit *>(w)) {
            readOnly = l->isReadOnly();
            hasSelection = l->hasSelectedText();
            canUndo = l->isUndoAvailable();
            canRedo = l->isRedoAvailable();
        } else if (auto *t = qobject_cast<QTextEdit *>(w)) {
            readOnly = t->isReadOnly();
            hasSelection = t->textCursor().hasSelection();
            canUndo = t->document()->isUndoAvailable();
            canRedo = t->document()->isRedoAvailable();
        } else if (auto *p = qobject_cast<QPlainTextEdit *>(w)) {
            readOnly = p->isReadOnly();
            hasSelection = p->textCursor().hasSelection();
            canUndo = p->document()->isUndoAvailable();
            canRedo = p->document()->isRedoAvailable();
        }
        if (name == QLatin1String("undo:"))
            return !readOnly && canUndo;
        if (name == QLatin1String("redo:"))
            return !readOnly && canRedo;
        // Copying needs a selection but not write access, so it stays available in a read-only
        // field.
        if (name == QLatin1String("copy:"))
            return hasSelection;
        if (name == QLatin1String("cut:") || name == QLatin1String("delete:"))
            return !readOnly && hasSelection;
        if (name == QLatin1String("paste:"))
            return !readOnly;
        return true; // selectAll:
    };
    *perform = [guard, name](QAction *) {
        QWidget *w = guard.data();
        if (!w)
            return;
        // The remaining command names are Qt slot names plus a colon: "selectAll:" loses its last
        // character and becomes selectAll.
        const QByteArray slot = name == QLatin1String("delete:") ? QByteArray("del") : name.chopped(1).toLatin1();
        if (auto *l = qobject_cast<QLineEdit *>(w); l && name == QLatin1String("delete:")) {
            l->del();
            return;
        }
        if (name == QLatin1String("delete:")) {
            // The text views have no del() slot. textCursor() returns a copy, but a cursor edits
            // the document itself, so the removal takes effect there and can be undone.
            if (auto *t = qobject_cast<QTextEdit *>(w))
                t->textCursor().removeSelectedText();
            else if (auto *p = qobject_cast<QPlainTextEdit *>(w))
                p->textCursor().removeSelectedText();
            return;
        }
        if (name == QLatin1String("paste:") && !qobject_cast<QLineEdit *>(w)) {
            // Qt 6.4's text views crash on a clipboard that holds nothing (X11 answers an empty one
            // when no program owns it): there is nothing to paste then.
            const QMimeData *data = QGuiApplication::clipboard()->mimeData();
            if (!data || data->formats().isEmpty())
                return;
        }
        // Invoking by name lets one line serve all three classes, whose slots have the same names
        // without a common base declaring them.
        QMetaObject::invokeMethod(w, slot.constData());
    };
    return true;
}

HXWindowController *windowControllerOf(const QWidget *window)
{
    // Walks all open documents on each call, so a window whose controller belongs to no open
    // document gives null.
    for (HXDocument *document : HXDocumentController::sharedDocumentController().documents())
        for (HXWindowController *controller : document->windowControllers())
            if (controller->window() == window)
                return controller;
    return nullptr;
}

} // namespace

HXActionRouter &HXActionRouter::sharedRouter()
{
    // Allocated and never deleted, so responders destroyed while the program exits can still reach
    // the router.
    static HXActionRouter *router = new HXActionRouter;
    return *router;
}

HXActionRouter::HXActionRouter()
    : QObject(nullptr)
{
}

QString HXActionRouter::actionName(const QAction *action)
{
    return action ? action->objectName() : QString();
}

void HXActionRouter::route(QAction *action)
{
    // An action routed twice is connected once; a second connection would run its command twice
    // per trigger.
    if (!action || m_actions.contains(action))
        return;
    // The application-wide hooks need the application object. Actions routed before it exists are
    // still recorded, and a later new one installs the hooks.
    if (!m_installed && qApp) {
        m_installed = true;
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
            // Remembers the widget the user was in when the focus enters a menu bar, for
            // findTarget() to use. Moving from one menu bar to another keeps the earlier widget.
            if (qobject_cast<QMenuBar *>(now) && old && !qobject_cast<QMenuBar *>(old))
                m_focusBeforeMenuBar = old;
            // The new focus widget is null when the application loses the focus; the last main
            // window is then kept.
            if (now)
                windowActivated(now->window());
            setNeedsValidation();
        });
    }
    m_actions.append(action);
    connect(action, &QAction::triggered, this, [this, action] { perform(action); });
    // Qt clears guarded pointers before it emits destroyed(), so the dead action is found in the
    // list as a null entry.
    connect(action, &QObject::destroyed, this, [this] { m_actions.removeAll(QPointer<QAction>()); });
}

void HXActionRouter::routeMenu(QMenu *menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
    // Submenus are not entered, so each needs its own call. Actions without an object name have no
    // command to look up and are left out.
    for (QAction *action : menu->actions())
        if (!action->objectName().isEmpty() && !action->menu() && !action->isSeparator())
            route(action);
}

void HXActionRouter::setResponder(QWidget *widget, HXResponder *responder)
{
    if (!widget)
        return;
    if (!responder) {
        m_responders.remove(widget);
        return;
    }
    // Connected for a widget not yet in the table, so replacing its responder adds no further
    // connection. After destruction the pointer serves merely as a key and is not dereferenced.
    if (!m_responders.contains(widget))
        connect(widget, &QObject::destroyed, this, [this, widget] { m_responders.remove(widget); });
    m_responders.insert(widget, responder);
    setNeedsValidation();
}

HXResponder *HXActionRouter::responderForWidget(const QWidget *widget) const
{
    return m_responders.value(widget);
}

void HXActionRouter::setApplicationResponder(HXResponder *responder)
{
    m_applicationResponder = responder;
}

void HXActionRouter::windowActivated(QWidget *window)
{
    // Dialogs, tool windows and popups have other window types and do not become the main window,
    // so commands can still reach the window behind them.
    if (window && window->windowType() == Qt::Window)
        m_mainWindow = window;
}

QWidget *HXActionRouter::mainWindow() const
{
    // A hidden main window is not forgotten: it is reported again once it is visible.
    if (m_mainWindow && m_mainWindow->isVisible())
        return m_mainWindow.data();
    return nullptr;
}

bool HXActionRouter::findInWindow(QWidget *window, QWidget *focus, const QString &name, Target *target) const
{
    // The chain search fills the target first; the rest of this method may only narrow its
    // validation. A command answered by the window's own responder or by the window itself needs
    // no such second opinion.
    if (!findInWindowChain(window, focus, name, target))
        return false;
    // The window's responder may still refuse what a view or the document of its window would take.
    if (target->kind != QLatin1String("widget") && target->kind != QLatin1String("document"))
        return true;
    HXResponder *r = m_responders.value(window);
    if (!r)
        r = dynamic_cast<HXResponder *>(windowControllerOf(window));
    if (!r)
        return true;
    // Copied because the target's own closure is overwritten just below, and the new one still has
    // to call the old.
    const std::function<bool(QAction *)> validate = target->validate;
    QPointer<QWidget> guard(window);
    target->validate = [this, guard, r, validate](QAction *a) {
        // The responder is looked up again: it may have gone with its window since.
        HXResponder *now = guard ? m_responders.value(guard) : nullptr;
        if (!now && guard)
            now = dynamic_cast<HXResponder *>(windowControllerOf(guard));
        // The stored pointer is compared first and used only if the fresh lookup returns the same
        // responder. If it has changed or gone, the original validation decides alone.
        if (now == r && !r->allowsCommandInWindow(a))
            return false;
        return validate(a);
    };
    return true;
}

bool HXActionRouter::findInWindowChain(QWidget *window, QWidget *focus, const QString &name, Target *target) const
{
    // The focus widget and its ancestors.
    for (QWidget *w = focus; w && w != window; w = w->parentWidget()) {
        // A responder without a handler for the name is passed over and the climb continues. On
        // the focus widget it comes before the built-in editing commands, so a responder there can
        // take over "copy:". The loop stops short of the window, whose responder is asked below.
        if (HXResponder *r = m_responders.value(w); r && r->respondsToAction(name)) {
            *target = { QStringLiteral("widget"), [r](QAction *a) { return r->validateUserInterfaceItem(a); },
                [r](QAction *a) { r->performAction(a); } };
            return true;
        }
        // The built-in editing commands belong to the focused widget itself; a text view further
        // up does not answer for a child that has the focus.
        if (w == focus && textWidgetTarget(w, name, &target->validate, &target->perform)) {
            target->kind = QStringLiteral("widget");
            return true;
        }
    }
    // The window's controller.
    HXWindowController *windowController = windowControllerOf(window);
    // A responder registered for the window takes the controller's place entirely: the controller
    // is not asked even for a command that responder does not handle.
    HXResponder *r = m_responders.value(window);
    // Gives null when there is no controller or when its class is not also a responder.
    if (!r)
        r = dynamic_cast<HXResponder *>(windowController);
    if (r && r->respondsToAction(name)) {
        *target = { QStringLiteral("window"), [r](QAction *a) { return r->validateUserInterfaceItem(a); },
            [r](QAction *a) { r->performAction(a); } };
        return true;
    }
    // The window's document: its own commands.
    if (windowController && windowController->document()) {
        QPointer<HXDocument> document = windowController->document();
        // Asked before the built-in document commands, so a document that is also a responder can
        // handle "saveDocument:" in its own way.
        if (auto *dr = dynamic_cast<HXResponder *>(document.data()); dr && dr->respondsToAction(name)) {
            *target = { QStringLiteral("document"), [dr](QAction *a) { return dr->validateUserInterfaceItem(a); },
                [dr](QAction *a) { dr->performAction(a); } };
            return true;
        }
        static const QStringList documentActions = { QStringLiteral("saveDocument:"), QStringLiteral("saveDocumentAs:"),
            QStringLiteral("revertDocumentToSaved:") };
        if (documentActions.contains(name)) {
            target->kind = QStringLiteral("document");
            // The document may close while the closure is still held; the guarded pointer then
            // makes the command unavailable.
            target->validate = [document, name](QAction *) { return document && document->validateMenuItem(name); };
            target->perform = [document, name](QAction *) {
                if (!document)
                    return;
                if (name == QLatin1String("saveDocument:"))
                    document->saveDocument();
                else if (name == QLatin1String("saveDocumentAs:"))
                    document->saveDocumentAs();
                else
                    document->revertDocumentToSaved();
            };
            return true;
        }
    }
    // The window itself.
    QPointer<QWidget> guard(window);
    if (name == QLatin1String("performClose:")) {
        target->kind = QStringLiteral("window-builtin");
        target->validate = [guard](QAction *) { return guard != nullptr; };
        target->perform = [guard](QAction *) {
            if (!guard)
                return;
            // The controller is looked up when the command runs, as it may have changed since the
            // search.
            if (HXWindowController *controller = windowControllerOf(guard))
                controller->performClose();
            else
                guard->close();
        };
        return true;
    }
    if (name == QLatin1String("performMiniaturize:") || name == QLatin1String("performZoom:")) {
        target->kind = QStringLiteral("window-builtin");
        // Limited to ordinary windows, so a dialog leaves these two commands disabled. Because the
        // name is matched here, the search does not go on to the main window.
        target->validate = [guard](QAction *) { return guard && guard->windowType() == Qt::Window; };
        const bool minimise = name == QLatin1String("performMiniaturize:");
        target->perform = [guard, minimise](QAction *) {
            if (!guard)
                return;
            if (minimise)
                guard->showMinimized();
            else if (guard->isMaximized())
                guard->showNormal();
            else
                guard->showMaximized();
        };
        return true;
    }
    return false;
}

bool HXActionRouter::findTarget(QAction *action, Target *target) const
{
    const QString name = actionName(action);
    if (name.isEmpty())
        return false;
    // Null while no window of the application is active; the search then starts at the main
    // window.
    QWidget *key = QApplication::activeWindow();
    QWidget *focus = QApplication::focusWidget();
    // A menu bar opened from the keyboard holds the focus only while it is navigated: the commands
    // are meant for the widget the user was in.
    if (qobject_cast<QMenuBar *>(focus) && m_focusBeforeMenuBar && m_focusBeforeMenuBar->window() == key)
        focus = m_focusBeforeMenuBar;
    if (key && findInWindow(key, focus, name, target))
        return true;
    QWidget *main = mainWindow();
    // Without a visible main window, an active dialog falls back to the window of its parent, so a
    // command the dialog does not answer can still reach it.
    if (!main && key && key->parentWidget())
        main = key->parentWidget()->window(); // a sheet's window
    // This window is not the active one, so its own remembered focus widget is used instead of the
    // application's. Comparing with the active window avoids searching the same chain twice.
    if (main && main != key && findInWindow(main, main->focusWidget(), name, target))
        return true;
    if (HXResponder *app = m_applicationResponder; app && app->respondsToAction(name)) {
        *target = { QStringLiteral("application"), [app](QAction *a) { return app->validateUserInterfaceItem(a); },
            [app](QAction *a) { app->performAction(a); } };
        return true;
    }
    return false;
}

QString HXActionRouter::targetKind(QAction *action) const
{
    Target target;
    return findTarget(action, &target) ? target.kind : QString();
}

bool HXActionRouter::validate(QAction *action)
{
    Target target;
    // A command without a target ends up disabled, just as one whose target refuses it.
    const bool enabled = findTarget(action, &target) && target.validate(action);
    action->setEnabled(enabled);
    return enabled;
}

void HXActionRouter::validateMenu(QMenu *menu)
{
    for (QAction *action : menu->actions())
        if (m_actions.contains(action))
            validate(action);
}

void HXActionRouter::validateAll()
{
    // Cleared before the work, so that a request made during validation queues another pass
    // instead of being lost.
    m_validationQueued = false;
    // Validators run foreign code that may route or delete actions. Looping over a copy keeps the
    // iteration valid, and the guarded entries show which actions are gone.
    const auto actions = m_actions;
    for (const QPointer<QAction> &action : actions)
        if (action)
            validate(action);
    emit commandsValidated();
}

void HXActionRouter::setNeedsValidation()
{
    // Many requests in one turn of the event loop, such as a focus change together with a window
    // activation, end in a single pass.
    if (m_validationQueued)
        return;
    m_validationQueued = true;
    QTimer::singleShot(0, this, [this] {
        // A direct validateAll() in the meantime has cleared the flag, and the queued pass then
        // does nothing.
        if (m_validationQueued)
            validateAll();
    });
}

bool HXActionRouter::perform(QAction *action)
{
    Target target;
    // Searched and validated anew, since the enabled state on show may be out of date. On refusal
    // the action is disabled at once, so the menu agrees with the beep.
    if (!findTarget(action, &target) || !target.validate(action)) {
        action->setEnabled(false);
        HXSound::beep();
        return false;
    }
    target.perform(action);
    // The command may have changed what other commands can do.
    setNeedsValidation();
    return true;
}

bool HXActionRouter::eventFilter(QObject *watched, QEvent *event)
{
    // Shortcuts are matched right after the focus widget declines the override: bring every
    // command's enabled state up to date first, so a stale state neither blocks nor lets one through.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A focused text field gets its editing keys before any command: Ctrl+Backspace deletes a word
        // in the find box, never the record.
        QWidget *focus = QApplication::focusWidget();
        if (HXTextEditingKeys::isEditableTextField(focus) && HXTextEditingKeys::isEditingKey(key, focus)
            && !commandKeepsKey(key)) {
            // Accepting a shortcut override makes Qt deliver the key to the widget as an ordinary
            // key press instead of matching shortcuts. Actions marked to keep their shortcut in
            // text fields are exempt through commandKeepsKey().
            key->accept();
            return true;
        }
        // Delivered to the focus object and on up its parents: validate once per key press.
        const bool commandKey = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            || (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35);
        // The same press reaching a parent has the same time stamp and key, while a repeat of a
        // held key has a new time stamp and is validated again. Keys without Ctrl, Alt or Meta,
        // apart from the function keys, skip the pass, so ordinary typing does not pay for it.
        const QPair<quint64, int> press(key->timestamp(), key->key());
        if (commandKey && press != m_lastValidatedPress) {
            m_lastValidatedPress = press;
            validateAll();
        }
    } else if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // Qt sends the activation to the child widgets as well; only the one for the window itself
        // counts.
        if (widget->isWindow()) {
            windowActivated(widget);
            setNeedsValidation();
        }
    } else if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()) {
        setNeedsValidation();
    }
    return QObject::eventFilter(watched, event);
}

bool HXActionRouter::commandKeepsKey(const QKeyEvent *event) const
{
    // Shortcuts are normally written without the keypad modifier, so it is dropped: Ctrl with the
    // keypad's 5 is compared as Ctrl+5.
    const QKeySequence pressed(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
    // An action counts when it carries the property and has the pressed keys among its shortcuts,
    // whether or not it is enabled.
    for (const QPointer<QAction> &action : m_actions)
        if (action && action->property(KeepsShortcutInTextFields).toBool() && action->shortcuts().contains(pressed))
            return true;
    return false;
}

bool HXActionRouter::findTargetInWindow(QAction *action, QWidget *window, Target *target) const
{
    const QString name = actionName(action);
    if (name.isEmpty())
        return false;
    // Unlike findTarget(), this ignores which window is active and does not fall back to the main
    // window. With a null window, only the application responder remains.
    if (window && findInWindow(window, window->focusWidget(), name, target))
        return true;
    if (HXResponder *app = m_applicationResponder; app && app->respondsToAction(name)) {
        *target = { QStringLiteral("application"), [app](QAction *a) { return app->validateUserInterfaceItem(a); },
            [app](QAction *a) { app->performAction(a); } };
        return true;
    }
    return false;
}

bool HXActionRouter::validateInWindow(QAction *action, QWidget *window)
{
    Target target;
    const bool enabled = findTargetInWindow(action, window, &target) && target.validate(action);
    // If the action is routed too, the next general pass sets this state again, judged from the
    // active window instead of the given one.
    action->setEnabled(enabled);
    return enabled;
}

bool HXActionRouter::performInWindow(QAction *action, QWidget *window)
{
    Target target;
    // Checked again at the moment of the hit, as in perform(), but against the given window, so an
    // item acts on its own window even when another is active.
    if (!findTargetInWindow(action, window, &target) || !target.validate(action)) {
        action->setEnabled(false);
        HXSound::beep();
        return false;
    }
    target.perform(action);
    setNeedsValidation();
    return true;
}
