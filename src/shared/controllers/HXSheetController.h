#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <typeindex>
#include <typeinfo>

class QAbstractButton;
class QLabel;
class QPushButton;

/// Base of every option sheet: a dialog built from the interface file its `nibName()` names,
/// shown window-modally on a window (application-modally when there is none) and ended with a
/// return code that is handed to the opener's did-end callback.
///
/// Controllers are pooled for the whole process, per exact class: `controller<T>()` hands out an
/// idle (hidden) controller of exactly T, made earliest first, and makes a new one only while every
/// pooled controller of T is on screen. A controller's controls keep their values between uses.
///
/// The interface file is ":/ui/<nibName>.ui" (else "<nibName>.ui" in a folder of the "ui" search path,
/// QDir::addSearchPath), loaded with QUiLoader; its top-level widget becomes the
/// dialog's content and its title the window title. The outlets "okayButton", "cancelButton",
/// "helpButton", "promptStat" and "iconImageView" are wired when present; every other named button,
/// combo box or spin box runs `hit()`, and every text field runs `maintainButtons()` as it changes.
///
/// The window's size is remembered per interface name in the user defaults (`frameDefaultsKey()`):
/// saved whenever the shown window is resized, and restored when any controller of that interface
/// is made. The position is not kept: a sheet is placed on its window.
class HXSheetController : public QDialog
{
    Q_OBJECT

public:
    enum ReturnCode { CancelReturn = 0, OkayReturn = 1 };

    /// The opener's did-end: the controller that has just ended (read the chosen values from it,
    /// never from a controller fetched again), the return code and the opener's context.
    using DidEnd = std::function<void(HXSheetController *sheet, int returnCode, const QVariant &contextInfo)>;

    ~HXSheetController() override;

    /// The controller to use for class T (the pool rule above); it is reset with `recycle()`.
    template <class T> static T *controller()
    {
        static_assert(std::is_base_of_v<HXSheetController, T>, "a sheet controller class");
        if (HXSheetController *idle = idleController(typeid(T))) {
            idle->recycle();
            return static_cast<T *>(idle);
        }
        auto *made = new T();
        made->loadWindow();
        addToPool(made);
        return made;
    }

    /// The first visible pooled controller of exactly class T whose object equals `object` (any
    /// object when `object` is invalid), front-most first (the one shown last); none when there is none.
    template <class T> static T *findControllerForObject(const QVariant &object = QVariant())
    {
        return static_cast<T *>(findVisible(typeid(T), object));
    }
    template <class T> static T *topmostController() { return findControllerForObject<T>(); }
    /// The visible controller already open on `object`, brought to the front; otherwise `controller<T>()`
    /// begun as a modeless window on `object`.
    template <class T>
    static T *controllerForObject(const QVariant &object, QObject *delegate = nullptr, DidEnd didEnd = {},
        const QVariant &contextInfo = QVariant())
    {
        if (T *open = findControllerForObject<T>(object)) {
            open->showWindow();
            return open;
        }
        T *sheet = controller<T>();
        sheet->beginWindowForObject(object, delegate, std::move(didEnd), contextInfo);
        return sheet;
    }

    /// Every pooled controller, in the order they were made.
    static QList<HXSheetController *> pool();

    /// Loads ":/ui/<nibName>.ui" into `owner` as its content (laid out to fill it) and answers the
    /// loaded top-level widget; none, with an assertion failure, when the file cannot be loaded.
    static QWidget *loadInterface(const QString &nibName, QWidget *owner,
        std::function<QWidget *(const QString &, QWidget *, const QString &)> custom = {});

    /// The name of the interface file, also the name the window is known by.
    virtual QString nibName() const = 0;

    /// Shows the sheet on `window` (none: a window of its own) and returns at once. `prepare()` and
    /// `maintainButtons()` run first. When `delegate` is given and destroyed before the end, the
    /// did-end is not called.
    HXSheetController *beginSheetModalForWindow(
        QWidget *window, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo = QVariant());
    /// Shows the controller's window as a modeless window editing `object`.
    HXSheetController *beginWindowForObject(
        const QVariant &object, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo = QVariant());

    /// Commits an edit in progress, hides the window, then calls the did-end with this controller.
    void endWithReturnCode(int returnCode);
    void showWindow();

    /// Hooks. `setup` runs once, after the interface is loaded; `prepare` at each begin, before the
    /// window shows; `maintainButtons` at begin and after every control change; `validate` is asked
    /// by `okay()` (false keeps the sheet open; the subclass tells the user why).
    virtual void setup() { }
    virtual bool prepare() { return true; }
    virtual bool maintainButtons() { return true; }
    virtual bool validate() { return true; }

    /// Resets the controller for a new use; the controls keep their values.
    virtual void recycle();

    /// Actions.
    virtual void okay();
    virtual void cancel();
    virtual void help();
    virtual void hit();
    void controlTextDidChange();

    /// The help book's front page as a file address.
    static QUrl helpURL();

    QIcon icon() const;
    void setIcon(const QIcon &icon);
    QString prompt() const;
    void setPrompt(const QString &prompt);
    QString okayTitle() const;
    void setOkayTitle(const QString &title);
    QString cancelTitle() const;
    void setCancelTitle(const QString &title);
    QString sheetWindowTitle() const { return windowTitle(); }
    void setSheetWindowTitle(const QString &title);
    /// Window title, prompt and OK title from the "alter" texts while altering, else the "add" ones;
    /// then the named icon when a name is given.
    void setAddWindowTitle(const QString &addWindowTitle, const QString &addPrompt, const QString &addOkayTitle,
        const QString &addIconNamed, const QString &alterWindowTitle, const QString &alterPrompt,
        const QString &alterOkayTitle, const QString &alterIconNamed);

    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier) { m_identifier = identifier; }
    QVariant object() const { return m_object; }
    void setObject(const QVariant &object) { m_object = object; }
    QVariantMap &userInfo() { return m_userInfo; }
    void setUserInfo(const QVariantMap &userInfo) { m_userInfo = userInfo; }
    QVariant contextInfo() const { return m_contextInfo; }
    void setContextInfo(const QVariant &contextInfo) { m_contextInfo = contextInfo; }
    bool isAltering() const { return m_isAltering; }
    void setAltering(bool altering) { m_isAltering = altering; }
    bool isModal() const { return m_isModal; }

    /// The user-defaults key under which the window size of the interface `nibName` is kept, as the
    /// text "<width> <height>".
    static QString frameDefaultsKey(const QString &nibName);

    /// The loaded interface's top-level widget.
    QWidget *contentWidget() const { return m_content; }

    /// The named control of the interface; a missing one is a programming error (assertion handler).
    template <class W> W *outlet(const char *name) const
    {
        W *found = findOutlet<W>(name);
        if (!found)
            reportMissingOutlet(name);
        return found;
    }
    /// The named control when the interface has it, else none (no error).
    template <class W> W *findOutlet(const char *name) const
    {
        return m_content ? m_content->findChild<W *>(QString::fromLatin1(name)) : nullptr;
    }

    // The dialog's own ways out go through the sheet's actions: Return presses OK, Escape and the
    // window's close button press Cancel.
    void accept() override { okay(); }
    void reject() override { cancel(); }
    void done(int returnCode) override;

protected:
    HXSheetController();
    /// Makes a widget of a class QUiLoader does not know (promoted widgets); none to let it decide.
    virtual QWidget *createCustomWidget(const QString &className, QWidget *parent, const QString &name);
    void resizeEvent(QResizeEvent *event) override;

    QLabel *iconImageView = nullptr;
    QLabel *promptStat = nullptr;
    QPushButton *okayButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QAbstractButton *helpButton = nullptr;

private:
    void loadWindow();
    void reportMissingOutlet(const char *name) const;
    void wireControls();
    void placeOn(QWidget *window);
    void restoreSavedFrame();
    static HXSheetController *idleController(const std::type_info &type);
    static HXSheetController *findVisible(const std::type_info &type, const QVariant &object);
    static void addToPool(HXSheetController *controller);

    QWidget *m_content = nullptr;
    QString m_identifier;
    QVariant m_object;
    QVariantMap m_userInfo;
    bool m_isAltering = false;
    bool m_isModal = true;
    bool m_hasDelegate = false;
    QPointer<QObject> m_delegate;
    DidEnd m_didEnd;
    QVariant m_contextInfo;
    bool m_ending = false;
    quint64 m_orderStamp = 0;
};
