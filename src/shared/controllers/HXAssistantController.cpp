/*
 * Runs a sheet as a stack of steps: the last element of m_interns is the current step, and the
 * earlier ones stay alive behind it, so going back finds them as they were left. Starting a run
 * empties the stack, adds the first step and subscribes to the steps' notifications. Next asks the
 * current step for a class name, then either pushes a step made from its settings or, when the
 * registry does not know the name, lets the base sheet finish. After a push or a pop, the prompt,
 * focus and buttons follow the new top.
 */
#include "controllers/HXAssistantController.h"

#include "categories/HXWindowCategories.h"
#include "platform/HXNotificationCenter.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QStackedWidget>

const QString HXAssistantController::InternStateChangedNotification =
    QStringLiteral("HXAssistantInternStateChangedNotification");
const QString HXAssistantController::WantNextInternNotification =
    QStringLiteral("HXAssistantWantNextInternNotification");

HXAssistantController::HXAssistantController() = default;

HXAssistantController::~HXAssistantController()
{
    // The observers capture this, so they go before the steps do; a step being destroyed can then
    // no longer call back into the controller.
    HXNotificationCenter::defaultCenter().removeObserver(this);
    // The steps own their views: take them out of the stack before they go.
    removeAllInterns();
}

void HXAssistantController::setup()
{
    m_previousButton = outlet<QPushButton>("previousButton");
    m_internTabView = outlet<QStackedWidget>("internTabView");
    if (m_previousButton)
        connect(m_previousButton, &QPushButton::clicked, this, [this] { previous(); });
}

HXSheetController *HXAssistantController::beginSheetWithTitle(const QString &title, const QString &internClass,
    const QVariantMap &settings, QWidget *window, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo)
{
    // Set before the first step is added, because a step without a name shows the window title as
    // its prompt.
    if (!title.isEmpty())
        setSheetWindowTitle(title);
    // Must precede addInternWithClass(), which hands this delegate to the new step.
    m_internDelegate = delegate;
    removeAllInterns();
    addInternWithClass(internClass, settings);

    auto &center = HXNotificationCenter::defaultCenter();
    // Drops the observers of an earlier run, which would otherwise pile up with each new one.
    center.removeObserver(this);
    center.addObserver(this, InternStateChangedNotification, nullptr, [this](const HXNotification &) {
        maintainButtons();
    });
    center.addObserver(this, WantNextInternNotification, nullptr, [this](const HXNotification &n) {
        nextNotification(n);
    });
    return beginSheetModalForWindow(window, delegate, std::move(didEnd), contextInfo);
}

void HXAssistantController::addInternWithClass(const QString &internClass, const QVariantMap &settings)
{
    std::unique_ptr<HXInternProtocol> step = HXInternRegistry::make(internClass, settings);
    if (!step)
        return;
    step->setDelegate(m_internDelegate);
    HXInternProtocol *shown = step.get();
    // Pushed before the calls below because maintainButtons() looks up the current step in the
    // vector. The pointer in shown stays good: growing the vector moves the unique_ptr, not the
    // step.
    m_interns.push_back(std::move(step));
    if (QWidget *view = shown->containerView()) {
        m_internTabView->addWidget(view);
        m_internTabView->setCurrentWidget(view);
    }
    showPromptOf(shown);
    focusStep(shown);
    maintainButtons();
}

void HXAssistantController::removeCurrentIntern()
{
    if (m_interns.empty())
        return;
    // The view leaves the stack while its step still exists; pop_back() then destroys the step, so
    // a later Next builds a new one.
    if (QWidget *view = m_interns.back()->containerView())
        m_internTabView->removeWidget(view);
    m_interns.pop_back();
    if (HXInternProtocol *step = intern()) {
        if (step->containerView())
            m_internTabView->setCurrentWidget(step->containerView());
        showPromptOf(step);
        focusStep(step);
    }
    maintainButtons();
}

void HXAssistantController::removeAllInterns()
{
    while (!m_interns.empty()) {
        // The tab view is null until setup() has run, and the destructor comes through here as
        // well.
        if (QWidget *view = m_interns.front()->containerView(); view && m_internTabView)
            m_internTabView->removeWidget(view);
        m_interns.erase(m_interns.begin());
    }
    if (okayButton)
        maintainButtons();
}

HXInternProtocol *HXAssistantController::intern() const
{
    return m_interns.empty() ? nullptr : m_interns.back().get();
}

QString HXAssistantController::internOperation() const
{
    return intern() ? intern()->operation() : QString();
}

QVariant HXAssistantController::internSettings() const
{
    return intern() ? intern()->settings() : QVariant();
}

void HXAssistantController::focusStep(HXInternProtocol *step)
{
    // The keyboard follows the step shown, so that a user can go on choosing without the mouse.
    QWidget *view = step->containerView();
    if (!view || !isVisible())
        return;
    // The first control of the step in the key order.
    for (QWidget *w = view->nextInFocusChain(); w && w != view; w = w->nextInFocusChain()) {
        // The focus chain is a ring that also passes through controls outside the step, so those
        // are skipped. Arriving back at the view ends the search and leaves the focus alone.
        if (view->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(view) && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void HXAssistantController::showPromptOf(HXInternProtocol *step)
{
    const QString name = step->name();
    setPrompt(name.isEmpty() ? windowTitle() : name);
}

bool HXAssistantController::maintainButtons()
{
    HXInternProtocol *step = intern();
    const bool finish = step && step->willFinish();
    // The base class is asked first, so its own maintainButtons() runs even when there is no step.
    const bool enabled = HXSheetController::maintainButtons() && step && step->canProceed();
    if (okayButton) {
        okayButton->setText(finish ? QCoreApplication::translate("", "Finish") : QCoreApplication::translate("", "Next"));
        okayButton->setAccessibleName(okayButton->text());
        okayButton->setEnabled(enabled);
    }
    if (m_previousButton)
        m_previousButton->setEnabled(m_interns.size() > 1);
    return enabled;
}

void HXAssistantController::okay()
{
    HXWindowCategories::forceEndEditingForView(this, nullptr);
    HXInternProtocol *step = intern();
    if (!step || !step->canProceed())
        return; // a disabled Next does nothing, whatever pressed it
    const QString next = step->nextInternClass();
    // A registered name pushes one more step, so a stack of 1 becomes 2 and Previous is enabled;
    // otherwise the sheet ends with this step still on top for the did-end to read.
    if (HXInternRegistry::contains(next)) {
        addInternWithClass(next, step->settings().toMap());
        return;
    }
    HXSheetController::okay();
}

void HXAssistantController::previous()
{
    if (m_interns.size() > 1)
        removeCurrentIntern();
}

void HXAssistantController::nextNotification(const HXNotification &notification)
{
    // Compares addresses as HXInternProtocol pointers, so a step must post itself cast to that
    // type. A request from a step that is no longer on top is ignored.
    if (intern() && notification.object == static_cast<const void *>(intern()))
        okay();
}
