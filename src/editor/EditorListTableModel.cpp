/*
 * Serves a table view with one row per record the catalog has selected, reading each cell from the
 * record when asked. setColumns() supplies the columns and must run before cells can appear;
 * reload() then follows changes in the number of records and refreshes the contents. Edits are
 * handed to the window's storeFieldValue(), and the column marked TextColumn is read-only.
 */
#include "EditorListTableModel.h"

#include "EditorWindowController.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"

EditorListTableModel::EditorListTableModel(EditorWindowController *window, QObject *parent)
    : QAbstractTableModel(parent)
    , m_window(window)
{
}

QString EditorListTableModel::firstLine(const QString &text)
{
    // Only the part before the first newline is kept, at most 300 UTF-16 units of it.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    QString line = end < 0 ? text : text.left(end);
    if (line.size() > 300)
        line.truncate(300);
    return line;
}

int EditorListTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int EditorListTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_identifiers.size());
}

QVariant EditorListTableModel::data(const QModelIndex &index, int role) const
{
    // Checked against the cached sizes, so an index from before a reload yields an empty cell.
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_identifiers.size())
        return QVariant();
    if (role == Qt::FontRole)
        return m_font;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const auto record = m_window->recordAtIndex(index.row());
    if (!record)
        return QVariant();
    const QString &identifier = m_identifiers.at(index.column());
    // Empty text gives an invalid variant rather than an empty string.
    if (identifier == TextColumn)
        return record->textString().isEmpty() ? QVariant() : QVariant(firstLine(record->textString()));
    return record->fieldValue(identifier);
}

bool EditorListTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Asking flags() keeps the editing rules in one place: it rules out invalid indexes, the text
    // column, clones and a running sync.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const QString identifier = m_identifiers.value(index.column());
    const auto record = m_window->recordAtIndex(index.row());
    if (!record)
        return false;
    // The result decides only whether the cell is announced as changed; the edit counts as
    // accepted either way.
    if (m_window->storeFieldValue(record, identifier, value.toString()))
        emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags EditorListTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid cell accepts drops, including those that cannot be edited.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (m_identifiers.value(index.column()) != TextColumn && index.row() < m_rows && !m_window->isClone()
        && !m_window->nowSyncing())
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant EditorListTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole && section >= 0 && section < m_rows ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= m_titles.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_titles.at(section);
    if (role == Qt::FontRole)
        return m_font;
    return QVariant();
}

void EditorListTableModel::setColumns(const QStringList &identifiers, const QStringList &titles)
{
    // Both lists must have the same order, since a column number indexes each of them.
    beginResetModel();
    m_identifiers = identifiers;
    m_titles = titles;
    m_rows = m_window->catalog() ? m_window->catalog()->countSelected() : 0;
    endResetModel();
}

void EditorListTableModel::reload()
{
    // Rows are added or removed at the end, whichever records came or went: going from 5 to 3
    // removes rows 3 and 4. The dataChanged below then corrects the contents of the rest. Unlike a
    // reset, this lets the view keep its state for the remaining rows.
    const int rows = m_window->catalog() ? m_window->catalog()->countSelected() : 0;
    if (rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        // The range is announced while m_rows still holds the old count, as Qt requires.
        beginRemoveRows(QModelIndex(), rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    // The view asks again only for the rows it shows.
    if (m_rows > 0 && !m_identifiers.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows - 1, int(m_identifiers.size()) - 1));
}
