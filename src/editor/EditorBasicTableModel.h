#pragma once

#include <QAbstractTableModel>
#include <QFont>

class EditorWindowController;

/// The Basic table's rows: one per field definition (hidden fields included) of the shown record;
/// column 0 ("Field") the field's name, column 1 its value.
class EditorBasicTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit EditorBasicTableModel(EditorWindowController *window, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setFieldFont(const QFont &font) { m_font = font; }
    /// Follows the field definitions and the shown record without a reset, so an open editor and the
    /// selection survive.
    void reload();

private:
    EditorWindowController *m_window;
    QFont m_font;
    int m_rows = 0;
};
