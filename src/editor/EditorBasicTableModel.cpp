/*
 * Shows the window's current record as a table with one row per field, the name on the left and
 * the value on the right. Definitions and values are fetched from the window at each request; only
 * the row count is held here, so reload has to run when the record or its fields change. Edits go
 * through setData to the window's storeFieldValue.
 */
#include "EditorBasicTableModel.h"

#include "EditorWindowController.h"
#include "datafile/RecordData.h"

#include <QCoreApplication>

namespace {
const QString IdentifierKey = QStringLiteral("Identifier");
}

EditorBasicTableModel::EditorBasicTableModel(EditorWindowController *window, QObject *parent)
    : QAbstractTableModel(parent)
    , m_window(window)
{
}

int EditorBasicTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells in a flat table have no children.
    return parent.isValid() ? 0 : m_rows;
}

int EditorBasicTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant EditorBasicTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return QVariant();
    if (role == Qt::FontRole)
        return m_font;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const QVariantMap definition = m_window->fieldInformationAtIndex(index.row());
    if (index.column() == 0)
        return definition.value(QStringLiteral("Name")).toString();
    const auto &record = m_window->currentRecord();
    // Without a current record the names still show, beside empty values.
    return record ? record->fieldValue(definition.value(IdentifierKey).toString()) : QString();
}

bool EditorBasicTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Asking flags again also refuses edits that reach the model from code, not just from a view.
    if (role != Qt::EditRole || index.column() != 1 || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const auto &record = m_window->currentRecord();
    const QString identifier = m_window->fieldInformationAtIndex(index.row()).value(IdentifierKey).toString();
    if (!record || identifier.isEmpty())
        return false;
    // The edit counts as handled either way; a false result only skips the refresh.
    if (m_window->storeFieldValue(record, identifier, value.toString()))
        emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags EditorBasicTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (index.column() == 1 && m_window->currentRecord() && !m_window->isClone() && !m_window->nowSyncing())
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant EditorBasicTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    return section == 0 ? QCoreApplication::translate("Localizable", "Field")
                        : QCoreApplication::translate("Localizable", "Value");
}

void EditorBasicTableModel::reload()
{
    const int rows = m_window->currentRecordNumberOfFields();
    // Rows change at the end, inside begin and end calls, so views can keep their selection, which
    // a model reset would drop. Going from 5 to 8 fields inserts rows 5 to 7.
    if (rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows(QModelIndex(), rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    // Rows that stayed may now belong to another record, so the whole grid is announced as
    // changed.
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, 1));
}
