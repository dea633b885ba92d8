#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QStringList>

class EditorWindowController;

/// The List table's rows: one per selected record, answered lazily (a row's record is looked up only
/// when the view asks for that row); a column per shown field, then the read-only "Text" column.
class EditorListTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static inline const QString TextColumn = QStringLiteral("Text");

    explicit EditorListTableModel(EditorWindowController *window, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setFieldFont(const QFont &font) { m_font = font; }
    /// Replaces the columns (a model reset: callers commit an open edit first).
    void setColumns(const QStringList &identifiers, const QStringList &titles);
    /// Field identifier of a column; "Text" for the last one.
    QString columnIdentifier(int column) const { return m_identifiers.value(column); }
    int columnOfIdentifier(const QString &identifier) const { return int(m_identifiers.indexOf(identifier)); }
    /// Follows the selection's size with row inserts and removals, then refreshes every shown cell.
    void reload();

    /// The first line of a free-form text (up to the first line feed), cut to 300 characters.
    static QString firstLine(const QString &text);

private:
    EditorWindowController *m_window;
    QFont m_font;
    QStringList m_identifiers;
    QStringList m_titles;
    int m_rows = 0;
};
