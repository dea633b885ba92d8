/*
 * Runs reusable dialogs, shown either as sheets on a window or as free windows for an object.
 * loadWindow() builds the content from an interface file, finds the named controls and connects
 * them, so it has to come before a controller is first shown. The two begin methods store the
 * callback and its context, let the subclass prepare, and return while the dialog is still open.
 * Closing goes through done(), which hides the dialog, frees it for its next use and then runs the
 * callback. A shared pool finds idle or visible controllers by type, and a shared counter records
 * which was brought up last.
 */
#include "HXSheetController.h"

#include "HXSharedController.h"

#include "categories/HXWindowCategories.h"
#include "interfaces/HXInterfaceLoader.h"
#include "platform/HXAssert.h"
#include "platform/HXModules.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXUserDefaults.h"
#include "platform/HXWorkspace.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Every sheet controller ever made, in the order made; never released.
QList<QPointer<HXSheetController>> &sharedSheetControllers()
{
    // Entries turn null when a controller is destroyed but stay in the list, so every loop over it
    // has to test for null.
    static QList<QPointer<HXSheetController>> controllers;
    return controllers;
}

quint64 orderCounter = 0;

} // namespace

HXSheetController::HXSheetController()
    : QDialog(nullptr)
{
}

HXSheetController::~HXSheetController()
{
    HXNotificationCenter::defaultCenter().removeObserver(this);
}

QList<HXSheetController *> HXSheetController::pool()
{
    QList<HXSheetController *> result;
    for (const auto &c : sharedSheetControllers())
        if (c)
            result.append(c.data());
    return result;
}

// A hidden controller counts as idle. The type must match exactly, so a controller of a derived
// class is never handed out for its base. Null means that none is free.
HXSheetController *HXSheetController::idleController(const std::type_info &type)
{
    for (const auto &c : sharedSheetControllers())
        if (HXSheetController *controller = c.data();
            controller && typeid(*controller) == type && !controller->isVisible())
            return controller;
    return nullptr;
}

HXSheetController *HXSheetController::findVisible(const std::type_info &type, const QVariant &object)
{
    // Qt keeps no stacking order of windows: the sheet shown or raised last counts as the front one.
    HXSheetController *front = nullptr;
    for (const auto &c : sharedSheetControllers()) {
        const HXSheetController *controller = c.data();
        if (!controller || !controller->isVisible() || typeid(*controller) != type)
            continue;
        // An invalid object matches any sheet of the type; a valid one must equal the object the
        // sheet was opened for.
        if (object.isValid() && c->m_object != object)
            continue;
        if (!front || c->m_orderStamp > front->m_orderStamp)
            front = c.data();
    }
    return front;
}

void HXSheetController::addToPool(HXSheetController *controller)
{
    sharedSheetControllers().append(controller);
}

// Builds the form from an interface file and, when there is an owner, lays it out to fill the
// owner. Null means that the file was not found or could not be loaded; the failure has been
// reported by then.
QWidget *HXSheetController::loadInterface(const QString &nibName, QWidget *owner,
    std::function<QWidget *(const QString &, QWidget *, const QString &)> custom)
{
    // The compiled-in interfaces first, then the folders of the "ui" search path (panes, tests).
    QFile file(QStringLiteral(":/ui/%1.ui").arg(nibName));
    if (!file.exists())
        file.setFileName(QStringLiteral("ui:%1.ui").arg(nibName));
    if (!file.open(QIODevice::ReadOnly)) {
        HX_FAIL(owner, QStringLiteral("No interface file \"%1\"").arg(nibName));
        return nullptr;
    }
    const auto load = HXModules::function<HXInterfaceLoader::LoadFunction>(
        QString::fromLatin1(HXInterfaceLoader::ModuleName), HXInterfaceLoader::LoadSymbol);
    // This text is reported if the loader function cannot be found; otherwise the loader is given
    // the variable to fill in.
    QString error = QStringLiteral("the interface loader is missing");
    QWidget *form = load ? load(&file, owner, custom, &error) : nullptr;
    if (!form) {
        HX_FAIL(owner, QStringLiteral("Interface file \"%1\" failed to load: %2").arg(nibName, error));
        return nullptr;
    }
    // A form whose top level is itself a dialog or window becomes plain content of the owner.
    form->setWindowFlags(Qt::Widget);
    if (owner) {
        auto *layout = new QVBoxLayout(owner);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(form);
        if (!form->windowTitle().isEmpty())
            owner->setWindowTitle(form->windowTitle());
        // Takes the larger value in each direction: a form of 300 by 200 with a hint of 320 by 180
        // gives 320 by 200.
        owner->resize(form->size().expandedTo(form->sizeHint()));
    }
    return form;
}

// The order matters: controls are looked up before they are connected, and setup() runs on a
// connected interface, so text it sets in the interface's own fields already reaches
// controlTextDidChange(). recycle() comes last, so the controller starts without an object,
// callback or delegate.
void HXSheetController::loadWindow()
{
    setObjectName(nibName());
    m_content = loadInterface(nibName(), this, [this](const QString &className, QWidget *parent, const QString &name) {
        return createCustomWidget(className, parent, name);
    });
    iconImageView = findOutlet<QLabel>("iconImageView");
    promptStat = findOutlet<QLabel>("promptStat");
    okayButton = findOutlet<QPushButton>("okayButton");
    cancelButton = findOutlet<QPushButton>("cancelButton");
    helpButton = findOutlet<QAbstractButton>("helpButton");
    // Plain text keeps a prompt that contains something like <b> from being taken for markup,
    // which a QLabel would otherwise detect by itself.
    if (promptStat)
        promptStat->setTextFormat(Qt::PlainText);
    if (!windowTitle().isEmpty())
        setAccessibleName(windowTitle());
    wireControls();
    restoreSavedFrame();
    setup();
    recycle();
}

QString HXSheetController::frameDefaultsKey(const QString &nibName)
{
    // The key is built from the interface name alone, so controllers that use the same interface
    // share one saved size.
    return QStringLiteral("HXWindowFrame ") + nibName;
}

void HXSheetController::restoreSavedFrame()
{
    // Anything but two positive whole numbers is ignored: the interface's own size stays.
    const QStringList parts
        = HXUserDefaults::standardUserDefaults().stringForKey(frameDefaultsKey(nibName())).split(QLatin1Char(' '));
    // A missing entry is an empty string, which splits into one part and ends here.
    if (parts.size() != 2)
        return;
    bool widthOk = false, heightOk = false;
    QSize saved(parts[0].toInt(&widthOk), parts[1].toInt(&heightOk));
    if (!widthOk || !heightOk || saved.width() <= 0 || saved.height() <= 0)
        return;
    // Never smaller than the controls need, never larger than the screen.
    saved = saved.expandedTo(minimumSizeHint());
    // The screen limit is applied last and wins. A saved 200 by 900, with a minimum of 300 by 150
    // and a screen of 1280 by 800, becomes 300 by 900 and then 300 by 800.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        saved = saved.boundedTo(screen->availableSize());
    resize(saved);
}

void HXSheetController::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Only a shown window's size is the user's; loading and restoring happen while hidden.
    if (!isVisible() || nibName().isEmpty())
        return;
    const QSize size = event->size();
    HXUserDefaults::standardUserDefaults().setString(
        QStringLiteral("%1 %2").arg(size.width()).arg(size.height()), frameDefaultsKey(nibName()));
}

QWidget *HXSheetController::createCustomWidget(const QString &, QWidget *, const QString &)
{
    return nullptr;
}

void HXSheetController::reportMissingOutlet(const char *name) const
{
    HX_FAIL(this, QStringLiteral("Interface \"%1\" has no outlet \"%2\"").arg(nibName(), QString::fromLatin1(name)));
}

// Meant to run once per loaded interface: a second run would connect everything twice and call
// each handler twice.
void HXSheetController::wireControls()
{
    if (!m_content)
        return;
    if (okayButton) {
        okayButton->setDefault(true);
        connect(okayButton, &QAbstractButton::clicked, this, [this] { okay(); });
    }
    if (cancelButton)
        connect(cancelButton, &QAbstractButton::clicked, this, [this] { cancel(); });
    if (helpButton)
        connect(helpButton, &QAbstractButton::clicked, this, [this] { help(); });

    // Only the interface's own named controls: the internals of composite widgets are named "qt_...".
    auto ownControl = [](const QObject *o) {
        // This leaves out, for example, the line edit inside a spin box, whose changes already
        // arrive through the spin box itself.
        return !o->objectName().isEmpty() && !o->objectName().startsWith(QLatin1String("qt_"));
    };
    for (QAbstractButton *button : m_content->findChildren<QAbstractButton *>()) {
        // The three standard buttons have their own connections above and would otherwise call
        // hit() as well.
        if (!ownControl(button) || button == okayButton || button == cancelButton || button == helpButton)
            continue;
        connect(button, &QAbstractButton::clicked, this, [this] { hit(); });
    }
    // activated is sent only for a choice by the user, whereas the spin box and text signals below
    // are also sent when code changes the value.
    for (QComboBox *combo : m_content->findChildren<QComboBox *>())
        if (ownControl(combo))
            connect(combo, &QComboBox::activated, this, [this] { hit(); });
    for (QSpinBox *spin : m_content->findChildren<QSpinBox *>())
        if (ownControl(spin))
            connect(spin, &QSpinBox::valueChanged, this, [this] { hit(); });
    for (QLineEdit *field : m_content->findChildren<QLineEdit *>())
        if (ownControl(field))
            connect(field, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    for (QTextEdit *text : m_content->findChildren<QTextEdit *>())
        if (ownControl(text))
            connect(text, &QTextEdit::textChanged, this, [this] { controlTextDidChange(); });
    for (QPlainTextEdit *text : m_content->findChildren<QPlainTextEdit *>())
        if (ownControl(text))
            connect(text, &QPlainTextEdit::textChanged, this, [this] { controlTextDidChange(); });
}

// Clears what belongs to a single use, so that a pooled controller does not pass an old object,
// callback or context on to the next caller. Texts and control values are not touched.
void HXSheetController::recycle()
{
    m_isModal = true;
    m_identifier.clear();
    m_object = QVariant();
    m_userInfo.clear();
    m_hasDelegate = false;
    m_delegate = nullptr;
    m_contextInfo = QVariant();
    m_isAltering = false;
    m_didEnd = nullptr;
}

void HXSheetController::placeOn(QWidget *window)
{
    // Any widget inside the window will do, as its top-level window becomes the parent.
    QWidget *parent = window ? window->window() : nullptr;
    // The Dialog flag keeps this a window of its own; without it, a parent would turn it into an
    // embedded child. Changing the parent also hides a widget, so this comes before showing.
    if (parentWidget() != parent)
        setParent(parent, windowFlags() | Qt::Dialog);
}

// Returns at once, and the result comes through didEnd. Without a window, the dialog blocks the
// whole application instead of a single window.
HXSheetController *HXSheetController::beginSheetModalForWindow(
    QWidget *window, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo)
{
    m_isModal = true;
    m_hasDelegate = delegate != nullptr;
    m_delegate = delegate;
    m_didEnd = std::move(didEnd);
    m_contextInfo = contextInfo;
    // Delegate, callback and context are stored by now, so an override of prepare() can rely on
    // them.
    prepare();
    maintainButtons();
    placeOn(window);
    m_orderStamp = ++orderCounter;
    if (parentWidget()) {
        open(); // window-modal, no nested loop
    } else {
        // open() forces window modality, which blocks nothing without a parent.
        setWindowModality(Qt::ApplicationModal);
        show();
    }
    return this;
}

HXSheetController *HXSheetController::beginWindowForObject(
    const QVariant &object, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo)
{
    m_isModal = false;
    // A valid object means that an existing one is being altered, an invalid one that something is
    // being added; setAddWindowTitle() chooses its texts by this flag.
    m_isAltering = object.isValid();
    m_object = object;
    m_hasDelegate = delegate != nullptr;
    m_delegate = delegate;
    m_didEnd = std::move(didEnd);
    m_contextInfo = contextInfo;
    prepare();
    maintainButtons();
    placeOn(nullptr);
    // Clears the modality that an earlier use as a sheet may have left behind.
    setWindowModality(Qt::NonModal);
    showWindow();
    return this;
}

void HXSheetController::showWindow()
{
    m_orderStamp = ++orderCounter;
    show();
    raise();
    activateWindow();
}

void HXSheetController::endWithReturnCode(int returnCode)
{
    done(returnCode);
}

// The common end of every closing: okay(), cancel() and also QDialog's own reject, which Escape
// and the window's close button use.
void HXSheetController::done(int returnCode)
{
    // Ignores a second request that arrives while the first is still committing edits or hiding
    // the window.
    if (m_ending)
        return;
    m_ending = true;
    // An edit in progress (a field, an open cell editor) is committed before the values are read.
    HXWindowCategories::forceEndEditingForView(this, nullptr);
    QDialog::done(returnCode); // hides the window: the controller is idle from here on
    // Lets go of the parent window; otherwise Qt would delete this pooled controller together with
    // that window.
    placeOn(nullptr);
    // Callback and context are taken out first, because the callback may show this same controller
    // again and so overwrite both members.
    DidEnd didEnd = std::move(m_didEnd);
    m_didEnd = nullptr;
    const QVariant context = m_contextInfo;
    // A delegate that was given but no longer exists cancels the callback. If none was given, the
    // callback still runs.
    const bool delegateGone = m_hasDelegate && !m_delegate;
    // Reset before the callback, so that a sheet shown again from there can also be ended.
    m_ending = false;
    if (didEnd && !delegateGone)
        didEnd(this, returnCode, context);
}

void HXSheetController::okay()
{
    // A failed validation leaves the sheet open and the callback waiting.
    if (validate())
        endWithReturnCode(OkayReturn);
}

void HXSheetController::cancel()
{
    endWithReturnCode(CancelReturn);
}

void HXSheetController::help()
{
    HXSharedController::showHelpPage(QString(), this);
}

// The common reaction to buttons, combo boxes and spin boxes: the button states are worked out
// again. An override that drops this call has to do so itself.
void HXSheetController::hit()
{
    maintainButtons();
}

void HXSheetController::controlTextDidChange()
{
    maintainButtons();
}

QUrl HXSheetController::helpURL()
{
    return HXWorkspace::helpPageURL();
}

QIcon HXSheetController::icon() const
{
    if (!iconImageView)
        return QIcon();
    return QIcon(iconImageView->pixmap());
}

void HXSheetController::setIcon(const QIcon &icon)
{
    if (icon.isNull() || !iconImageView)
        return;
    // The icon is square, fitted to the shorter side of the label but never under 32: a label of
    // 64 by 48 gives 48, one of 16 by 16 gives 32.
    const int side = qMax(32, qMin(iconImageView->width(), iconImageView->height()));
    iconImageView->setPixmap(icon.pixmap(side, side));
}

QString HXSheetController::prompt() const
{
    return promptStat ? promptStat->text() : QString();
}

// A null string means no change, while an empty but non-null one clears the text. The button and
// window titles below follow the same rule.
void HXSheetController::setPrompt(const QString &prompt)
{
    if (!prompt.isNull() && promptStat)
        promptStat->setText(prompt);
}

QString HXSheetController::okayTitle() const
{
    return okayButton ? okayButton->text() : QString();
}

void HXSheetController::setOkayTitle(const QString &title)
{
    if (!title.isNull() && okayButton)
        okayButton->setText(title);
}

QString HXSheetController::cancelTitle() const
{
    return cancelButton ? cancelButton->text() : QString();
}

void HXSheetController::setCancelTitle(const QString &title)
{
    if (!title.isNull() && cancelButton)
        cancelButton->setText(title);
}

void HXSheetController::setSheetWindowTitle(const QString &title)
{
    if (title.isNull())
        return;
    setWindowTitle(title);
    // Kept equal to the title, so that assistive technology does not go on announcing the name set
    // at loading.
    setAccessibleName(title);
}

// Chooses between the two sets of texts by m_isAltering, so it belongs after that flag is set, for
// instance in prepare(). A null text leaves what the controller already shows, which may come from
// its previous use.
void HXSheetController::setAddWindowTitle(const QString &addWindowTitle, const QString &addPrompt,
    const QString &addOkayTitle, const QString &addIconNamed, const QString &alterWindowTitle,
    const QString &alterPrompt, const QString &alterOkayTitle, const QString &alterIconNamed)
{
    setSheetWindowTitle(m_isAltering ? alterWindowTitle : addWindowTitle);
    setPrompt(m_isAltering ? alterPrompt : addPrompt);
    setOkayTitle(m_isAltering ? alterOkayTitle : addOkayTitle);
    const QString iconName = m_isAltering ? alterIconNamed : addIconNamed;
    if (!iconName.isEmpty())
        setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(iconName)));
}
