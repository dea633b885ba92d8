#pragma once

#include "controllers/HXInternProtocol.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QWidget>

class QSplitter;
class QStandardItem;
class QStandardItemModel;
class QTextEdit;
class QTreeView;

/// The kit's one assistant step: the user picks a line from a grouped list, with the line's
/// description below it. The chosen line names the next step's class ("Class") and is handed whole
/// to that step as its settings.
///
/// Settings and lines are dictionaries: "Name" (the prompt, or the line's text), "Items" (the lines,
/// or a group's lines), "IsGroup" (present: a bold heading that cannot be chosen), "Identifier",
/// "Class", "Description", and any further keys, which travel with the chosen line.
class HXChooserIntern : public QObject, public HXInternProtocol
{
    Q_OBJECT

public:
    /// New chooser settings named `name` (none: no "Name") with no lines yet.
    static QVariantMap settingsWithName(const QString &name);
    /// Appends a line to `settings`' "Items": a copy of `base` (none: empty) with the given keys set,
    /// each left as it was when its argument is null.
    static void addLineToSettings(QVariantMap &settings, const QVariantMap &base, const QString &name,
        const QVariant &identifier, const QString &className, const QString &description);

    explicit HXChooserIntern(const QVariantMap &settings);
    ~HXChooserIntern() override;

    void setName(const QString &name) { m_name = name; }
    QVariantList items() const { return m_items; }
    void setItems(const QVariantList &items);

    void setDelegate(QObject *delegate) override { m_delegate = delegate; }
    QObject *delegate() const override { return m_delegate; }
    QVariant settings() const override;
    QString operation() const override { return QStringLiteral("HXChooser"); }
    QString nextInternClass() const override;
    bool canProceed() const override;
    bool willFinish() const override;
    QWidget *containerView() const override { return m_containerView; }
    QString name() const override { return m_name; }

    static QString nibName() { return QStringLiteral("HXChooserIntern"); }

    QTreeView *listOutlineView() const { return m_listOutlineView; }
    QTextEdit *descriptionTextView() const { return m_descriptionTextView; }
    QSplitter *splitter() const { return m_splitter; }

    void outlineViewSelectionDidChange();
    void doubleClicked();

private:
    /// The selected line, or an empty map when none is selected.
    QVariantMap selectedLine(bool *found = nullptr) const;
    void reloadData();
    void expandAllItems();

    QString m_name;
    QVariantList m_items;
    QPointer<QObject> m_delegate;
    QPointer<QWidget> m_containerView;
    QTreeView *m_listOutlineView = nullptr;
    QTextEdit *m_descriptionTextView = nullptr;
    QSplitter *m_splitter = nullptr;
    QStandardItemModel *m_model = nullptr;
};
