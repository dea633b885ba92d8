#pragma once

#include "FreeformExport.h"

#include "controllers/HXSheetController.h"

#include <QFont>
#include <QTextObjectInterface>

#include <memory>

class DatafileSettingsData;
class QListWidget;
class QTextEdit;

/// Draws a field token of the free-form template: the field's name in the token font and colour, 4
/// points less tall than the name's text.
class ExportAsFreeformTextAttachmentCell : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;
    static QColor tokenColor();
    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
        const QTextFormat &format) override;
};

/// The template sheet of the free-form export: a list of the field names beside a text area. Typing
/// gives plain text; clicking a name (or Space on it) inserts that field's token at the insertion point.
class ExportAsFreeformSheetController : public HXSheetController
{
    Q_OBJECT

public:
    ExportAsFreeformSheetController() = default;
    QString nibName() const override { return QStringLiteral("ExportAsFreeformSheet"); }

    void beginSheetWithSettings(std::shared_ptr<DatafileSettingsData> settings, const QString &path,
        QWidget *window, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo = QVariant());

    bool prepare() override;
    void help() override;
    void hit() override { }
    /// Inserts the token of the field at the list's selected row, as typing would, and focuses the template.
    void fieldNamesHit();

    /// The template font: `DefaultFieldsFontName` (else Helvetica) at `DefaultFieldsFontSize` (12 below 1),
    /// the user font of that size when no font has the name.
    static QFont font();
    /// The template as typed.
    FreeformTemplate freeformTextFormat() const;

    QListWidget *fieldNameList() const { return m_fieldNameList; }
    QTextEdit *freeformText() const { return m_freeformText; }

protected:
    void setup() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::shared_ptr<DatafileSettingsData> m_settings;
    QListWidget *m_fieldNameList = nullptr;
    QTextEdit *m_freeformText = nullptr;
};
