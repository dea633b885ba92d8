/*
 * Shows a tree of lines built from nested dictionaries and answers the assistant's questions from
 * the row selected in it. Each row carries its complete dictionary, so the description, the
 * settings for the next step and the next class are read from the selection and not kept
 * separately. A selection change updates the description and posts a state change, which makes the
 * assistant ask canProceed() and willFinish() again. A double click posts a request to go on,
 * which the assistant handles like Next.
 */
#include "controllers/HXChooserIntern.h"

#include "controllers/HXAssistantController.h"
#include "controllers/HXSheetController.h"
#include "platform/HXNotificationCenter.h"

#include <QSplitter>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const QString NameKey = QStringLiteral("Name");
const QString ItemsKey = QStringLiteral("Items");
const QString IsGroupKey = QStringLiteral("IsGroup");
constexpr int LineRole = Qt::UserRole + 1;

// The key's presence decides, whatever its value: a line with "IsGroup" set to "NO" is still a
// group.
bool isGroup(const QVariantMap &line)
{
    return line.contains(IsGroupKey);
}

} // namespace

// The result serves as a chooser's settings or, passed as base to addLineToSettings(), as a group
// inside another list. A null name leaves the key out, while an empty but non-null one is stored.
QVariantMap HXChooserIntern::settingsWithName(const QString &name)
{
    QVariantMap settings;
    if (!name.isNull())
        settings.insert(NameKey, name);
    settings.insert(ItemsKey, QVariantList());
    settings.insert(IsGroupKey, QStringLiteral("YES"));
    return settings;
}

// The base is copied, so a group must receive its own lines before it is added to its parent;
// lines added to the caller's map later do not reach the copy.
void HXChooserIntern::addLineToSettings(QVariantMap &settings, const QVariantMap &base, const QString &name,
    const QVariant &identifier, const QString &className, const QString &description)
{
    QVariantMap line = base;
    if (!name.isNull())
        line.insert(NameKey, name);
    if (identifier.isValid())
        line.insert(QStringLiteral("Identifier"), identifier);
    if (!className.isNull())
        line.insert(QStringLiteral("Class"), className);
    if (!description.isNull())
        line.insert(QStringLiteral("Description"), description);
    // toList() returns a copy, so the longer list has to be written back. Without "Items" it
    // starts empty, and the first line makes a list of 1.
    QVariantList items = settings.value(ItemsKey).toList();
    items.append(line);
    settings.insert(ItemsKey, items);
}

HXChooserIntern::HXChooserIntern(const QVariantMap &settings)
    : m_name(settings.value(NameKey).toString())
    , m_items(settings.value(ItemsKey).toList())
{
    // Created without a parent; the assistant's stack adopts it when the step is added.
    m_containerView = new QWidget;
    m_containerView->setObjectName(nibName());
    QWidget *content = HXSheetController::loadInterface(nibName(), m_containerView);
    if (content) {
        m_listOutlineView = content->findChild<QTreeView *>(QStringLiteral("listOutlineView"));
        m_descriptionTextView = content->findChild<QTextEdit *>(QStringLiteral("descriptionTextView"));
        m_splitter = content->findChild<QSplitter *>(QStringLiteral("splitter"));
    }
    // These three views are used without further checks, so the interface must provide them under
    // exactly these names and types.
    Q_ASSERT(m_listOutlineView && m_descriptionTextView && m_splitter);

    // Either pane may be collapsed, but a shown pane keeps 75 pixels.
    for (int i = 0; i < m_splitter->count(); ++i) {
        m_splitter->widget(i)->setMinimumHeight(75);
        m_splitter->setCollapsible(i, true);
    }
    m_descriptionTextView->setReadOnly(true);

    // Parented to the container, so the model goes when the view does.
    m_model = new QStandardItemModel(m_containerView);
    m_listOutlineView->setModel(m_model);
    m_listOutlineView->setHeaderHidden(true);
    m_listOutlineView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listOutlineView->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click means Next here, so it must not also fold a group.
    m_listOutlineView->setExpandsOnDoubleClick(false);
    // Connected after setModel(), which gives the view a new selection model; an earlier
    // connection would be to the old one.
    connect(m_listOutlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { outlineViewSelectionDidChange(); });
    connect(m_listOutlineView, &QTreeView::doubleClicked, this, [this] { doubleClicked(); });
    reloadData();
}

HXChooserIntern::~HXChooserIntern()
{
    // The QPointer is null if a parent widget has already destroyed the container, and deleting
    // null does nothing.
    delete m_containerView;
}

void HXChooserIntern::setItems(const QVariantList &items)
{
    m_items = items;
    reloadData();
}

void HXChooserIntern::reloadData()
{
    m_model->clear();
    const QFont plain = m_listOutlineView->font();
    QFont bold = plain;
    bold.setBold(true);
    // A std::function held by reference lets the lambda call itself for nested groups. A group "A"
    // holding lines "B" and "C" gives one bold top row with two plain child rows.
    std::function<void(QStandardItem *, const QVariantList &)> fill = [&](QStandardItem *parent,
                                                                         const QVariantList &lines) {
        for (const QVariant &value : lines) {
            const QVariantMap line = value.toMap();
            auto *item = new QStandardItem(line.value(NameKey).toString());
            item->setData(line, LineRole);
            item->setEditable(false);
            item->setFont(isGroup(line) ? bold : plain);
            parent->appendRow(item);
            // Only groups are descended into; "Items" on an ordinary line adds no rows but still
            // travels in its dictionary.
            if (isGroup(line))
                fill(item, line.value(ItemsKey).toList());
        }
    };
    fill(m_model->invisibleRootItem(), m_items);
    expandAllItems();
}

void HXChooserIntern::expandAllItems()
{
    m_listOutlineView->expandAll();
}

// An empty map may also be a selected line without keys, so callers that must tell the two apart
// pass found.
QVariantMap HXChooserIntern::selectedLine(bool *found) const
{
    const QModelIndexList rows = m_listOutlineView->selectionModel()->selectedRows();
    if (found)
        *found = !rows.isEmpty();
    if (rows.isEmpty())
        return {};
    return rows.first().data(LineRole).toMap();
}

// Returns an invalid variant when nothing is selected, otherwise the whole line, extra keys
// included.
QVariant HXChooserIntern::settings() const
{
    bool found = false;
    const QVariantMap line = selectedLine(&found);
    return found ? QVariant(line) : QVariant();
}

// Uses the same registry test as the assistant's okay(), so an unregistered class counts as no
// next step.
QString HXChooserIntern::nextInternClass() const
{
    const QString className = selectedLine().value(QStringLiteral("Class")).toString();
    return HXInternRegistry::contains(className) ? className : QString();
}

bool HXChooserIntern::canProceed() const
{
    bool found = false;
    const QVariantMap line = selectedLine(&found);
    return found && !isGroup(line);
}

// A selected line without "Class" makes the button read Finish, one with a registered class keeps
// Next, and so does having no selection.
bool HXChooserIntern::willFinish() const
{
    bool found = false;
    selectedLine(&found);
    return found && nextInternClass().isEmpty();
}

void HXChooserIntern::outlineViewSelectionDidChange()
{
    // With no selection this sets an empty text, which clears the previous description.
    m_descriptionTextView->setPlainText(selectedLine().value(QStringLiteral("Description")).toString());
    HXNotificationCenter::defaultCenter().post(HXAssistantController::InternStateChangedNotification,
        static_cast<const HXInternProtocol *>(this));
}

void HXChooserIntern::doubleClicked()
{
    // Only a line that may be chosen goes on; a group row or a disabled Next does nothing.
    if (canProceed())
        HXNotificationCenter::defaultCenter().post(HXAssistantController::WantNextInternNotification,
            static_cast<const HXInternProtocol *>(this));
}
