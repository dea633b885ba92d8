#pragma once

#include "controllers/HXSheetController.h"

#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

class EditorWindowController;
class HXDragDeleteTableView;
class QMimeData;

/// The field-list sheet: insert, delete, rename, show or hide and reorder a datafile's fields. It edits
/// a deep copy of the field list; nothing reaches the datafile before OK and the window's did-end.
/// While the datafile is paired for synchronisation, fields can only be renamed and shown or hidden.
class ModifyFieldsSheetController : public HXSheetController
{
    Q_OBJECT

public:
    /// The private drag type of the field table: a property list, the dragged definitions in row order.
    static inline const QString FieldsPasteboardType = QStringLiteral("DatafileFieldsPboard");

    ModifyFieldsSheetController();
    ~ModifyFieldsSheetController() override;
    QString nibName() const override { return QStringLiteral("ModifyFieldsSheet"); }

    /// `settings` holds "Fields" (the datafile's field list) and "SyncID" ("" when unpaired).
    void beginModifyFieldsForWindow(QWidget *window, const QVariantMap &settings, QObject *delegate, DidEnd didEnd,
        const QVariant &contextInfo = QVariant());

    void setupCheckboxColumn();
    void insertField();
    void deleteField();
    void deleteFieldDidEnd(int returnCode);
    /// Commits the name being edited in the field table.
    void forceEndEditing();
    void okay() override;

    /// The drop of dragged definitions at `row` (between rows); refused while paired.
    bool acceptDrop(const QMimeData *data, int row);
    /// The drag data of the definitions at `rows`, in row order.
    QMimeData *writeRows(const QList<int> &rows) const;

    const QVariantList &fields() const { return m_fields; }
    void setFields(const QVariantList &fields);
    bool hasSyncID() const { return m_hasSyncID; }
    void setHasSyncID(bool paired) { m_hasSyncID = paired; }

    HXDragDeleteTableView *fieldTableView() const { return m_fieldTableView; }
    QPushButton *insertFieldButton() const { return m_insertFieldButton; }
    QPushButton *deleteFieldButton() const { return m_deleteFieldButton; }

    // The field table's model reads and writes the working copy through these.
    int fieldCount() const { return int(m_fields.size()); }
    bool fieldShown(int row) const;
    QString fieldName(int row) const;
    void setFieldShown(int row, bool shown);
    /// Names the field of @p row, each character XML 1.0 forbids made U+FFFD (RecordData::storableText).
    void setFieldName(int row, const QString &name);

protected:
    void setup() override;
    QWidget *createCustomWidget(const QString &className, QWidget *parent, const QString &name) override;
    /// Shared with the new-datafile sheet: begins on `fields` with the pairing rule given.
    void beginWithFields(QWidget *window, const QVariantList &fields, bool paired, QObject *delegate, DidEnd didEnd,
        const QVariant &contextInfo);

private:
    void tableViewSelectionDidChange();
    void reloadTable();
    QList<int> selectedRows() const;
    void editNameAtRow(int row);

    QVariantList m_fields;
    bool m_hasSyncID = false;
    bool m_reselecting = false;
    QPointer<QObject> m_fieldsDelegate;
    HXDragDeleteTableView *m_fieldTableView = nullptr;
    QPushButton *m_insertFieldButton = nullptr;
    QPushButton *m_deleteFieldButton = nullptr;
    class FieldTableModel *m_model = nullptr;
};

/// The same sheet for a new datafile: it starts from an empty list and is never paired.
class NewDatafileSheetController : public ModifyFieldsSheetController
{
    Q_OBJECT

public:
    NewDatafileSheetController() = default;
    QString nibName() const override { return QStringLiteral("NewDatafileSheet"); }
    /// `settings` is not used; with no window the sheet runs application-modally on its own.
    void beginNewDatafileForWindow(QWidget *window, const QVariantMap &settings, QObject *delegate, DidEnd didEnd,
        const QVariant &contextInfo = QVariant());
};
