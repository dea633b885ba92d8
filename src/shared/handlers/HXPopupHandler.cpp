/*
 * Manages the mode of one row in a views list and its dealings with the other rows. Initialisation
 * ties the row to its list and takes the mode from the settings; after that the row walks the
 * list's handlers to learn which modes are taken. A mode change may swap the row's view in the
 * list and ends in a posted notification. Changes to the list's handlers come back through an
 * observer, which updates the remove buttons.
 */
#include "handlers/HXPopupHandler.h"

#include "platform/HXNotificationCenter.h"
#include "platform/HXValue.h"

HXPopupHandler::HXPopupHandler()
    : m_changeNotificationName(defaultChangeNotificationName())
{
    // The list is compared when a notification arrives, because it is set only after construction
    // and can be replaced later.
    HXNotificationCenter::defaultCenter().addObserver(
        this, HXViewsListView::HandlersDidChangeNotification, nullptr, [this](const HXNotification &notification) {
            if (m_viewsListView && notification.object == m_viewsListView.data())
                viewsListViewHandlersDidChange();
        });
}

HXPopupHandler::~HXPopupHandler()
{
    // The observer captures `this`, so it must be gone before the object is.
    HXNotificationCenter::defaultCenter().removeObserver(this);
}

void HXPopupHandler::initForViewsListView(HXViewsListView *list, const QVariant &settings, const QVariant &userInfo)
{
    // The default comes first and a "Mode" entry overrides it. Settings that are not a map convert
    // to an empty one and leave the default.
    m_mode = defaultMode();
    m_viewsListView = list;
    m_userInfo = userInfo;
    const QVariantMap map = settings.toMap();
    if (map.contains(QStringLiteral("Mode")))
        m_mode = int(HXValue::toInteger(map.value(QStringLiteral("Mode"))));
}

QVariantMap HXPopupHandler::mutableSettings()
{
    return { { QStringLiteral("Mode"), qint64(m_mode) } };
}

QList<HXPopupHandler *> HXPopupHandler::handlersForMode(int mode, bool includingSelf) const
{
    QList<HXPopupHandler *> found;
    if (!m_viewsListView)
        return found;
    for (QObject *object : m_viewsListView->handlers()) {
        auto *handler = qobject_cast<HXPopupHandler *>(object);
        if (!handler || (handler == this && !includingSelf))
            continue;
        if (handler->mode() == mode)
            found.append(handler);
    }
    return found;
}

// Rows with modes 1, 1 and 2 give 1 → 2 and 2 → 1; rows of other handler classes are skipped.
QMap<int, int> HXPopupHandler::usedModesIncludingSelf(bool includingSelf) const
{
    QMap<int, int> used;
    if (!m_viewsListView)
        return used;
    for (QObject *object : m_viewsListView->handlers()) {
        auto *handler = qobject_cast<HXPopupHandler *>(object);
        if (handler && (handler != this || includingSelf))
            used[handler->mode()] += 1;
    }
    return used;
}

bool HXPopupHandler::validateMenuItem(int tag) const
{
    // Tag 0 may repeat across rows, and a row's own mode stays selectable. With unique modes and
    // rows on 1 and 2, the first row may pick 1 or 3 but not 2.
    if (tag == 0 || tag == m_mode || !modesAreUnique())
        return true;
    return handlersForMode(tag, false).isEmpty();
}

void HXPopupHandler::changeMode(int mode)
{
    // The view is read on both sides of modeDidChange(), since that hook may make containerView()
    // return another widget.
    QWidget *before = containerView();
    m_mode = mode;
    modeDidChange();
    QWidget *after = containerView();
    if (after != before) {
        containerViewDidChange();
        if (m_viewsListView && before && after)
            m_viewsListView->replaceView(before, after);
    }
    notifyOfChange();
}

void HXPopupHandler::add()
{
    if (!m_viewsListView)
        return;
    int mode = defaultMode();
    if (mode == -1)
        mode = firstUnusedMode();
    HXPopupHandler *row = makeHandlerOfSameClass();
    row->initForViewsListView(m_viewsListView, QVariantMap { { QStringLiteral("Mode"), qint64(mode) } }, m_userInfo);
    // The count shows whether the list took the row. If it did not grow, the new row still belongs
    // to this method and is deleted here.
    const int before = m_viewsListView->count();
    if (shouldAddAfter())
        m_viewsListView->insertHandlerAfter(row, this);
    else
        m_viewsListView->insertHandlerBefore(row, this);
    if (m_viewsListView->count() == before)
        delete row; // refused by the list
}

void HXPopupHandler::remove()
{
    if (m_viewsListView)
        m_viewsListView->removeHandler(this);
}

void HXPopupHandler::hit()
{
    notifyOfChange();
}

void HXPopupHandler::textDidChange()
{
    notifyOfChange();
}

void HXPopupHandler::notifyOfChange()
{
    // An empty name turns the announcements off.
    if (!m_changeNotificationName.isEmpty())
        HXNotificationCenter::defaultCenter().post(m_changeNotificationName, this);
}

void HXPopupHandler::viewsListViewHandlersDidChange()
{
    // Removal is enabled only while the list has more than one row, so the buttons cannot empty
    // it.
    enableRemoveButtons(m_viewsListView && m_viewsListView->count() > 1);
    notifyOfChange();
}

QWidget *HXPopupHandler::window() const
{
    return m_viewsListView ? m_viewsListView->window() : nullptr;
}
