/*
 * Lets the user write an export template in which field names stand as tokens within free text.
 * prepare() empties the editor and lists the names, and a click or Space on a name calls
 * fieldNamesHit(). That inserts one placeholder character whose format holds the field's name and
 * identifier. The attachment cell, registered in setup(), measures and paints the name in its
 * place. freeformTextFormat() finally turns the document into a FreeformTemplate.
 */
#include "ExportAsFreeformSheetController.h"

#include "datafile/DatafileSettingsData.h"
#include "platform/HXUserDefaults.h"
#include "platform/HXWorkspace.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QPainter>
#include <QTextCursor>
#include <QTextEdit>

namespace {
// Measuring and painting both take their font from here, so the space reserved for a token fits
// the name drawn in it.
QFont tokenFont(const QTextFormat &format)
{
    Q_UNUSED(format);
    return ExportAsFreeformSheetController::font();
}
} // namespace

QColor ExportAsFreeformTextAttachmentCell::tokenColor()
{
    return QColor::fromRgbF(0.3f, 0.05f, 0.2f, 1.0f);
}

QSizeF ExportAsFreeformTextAttachmentCell::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    const QFontMetricsF metrics(tokenFont(format));
    const QString name = format.property(FreeformTemplate::FieldNameProperty).toString();
    // The height is four less than the font's, but at least 1: a font height of 15 gives 11.
    return QSizeF(metrics.horizontalAdvance(name), std::max(1.0, metrics.height() - 4));
}

void ExportAsFreeformTextAttachmentCell::drawObject(
    QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    // Saved and restored so that the token's font and colour do not carry over to whatever is
    // painted next.
    painter->save();
    painter->setFont(tokenFont(format));
    painter->setPen(tokenColor());
    // The name sits on the line's baseline, as the text around it.
    const QFontMetricsF metrics(painter->font());
    painter->drawText(QPointF(rect.left(), rect.bottom() - metrics.descent() + 2),
        format.property(FreeformTemplate::FieldNameProperty).toString());
    painter->restore();
}

QFont ExportAsFreeformSheetController::font()
{
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    QString name = defaults.stringForKey(QStringLiteral("DefaultFieldsFontName"));
    if (name.isEmpty())
        name = QStringLiteral("Helvetica");
    // The fraction is cut off, so 13.7 gives 13. An unset, unreadable or smaller value than 1 ends
    // up as 12.
    int size = int(defaults.objectForKey(QStringLiteral("DefaultFieldsFontSize")).toDouble());
    if (size < 1)
        size = 12;
    // A family that is not installed is replaced by the system's general font, keeping the chosen
    // size. That size is in pixels, not points.
    QFont result = QFontDatabase::families().contains(name, Qt::CaseInsensitive)
        ? QFont(name)
        : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    result.setPixelSize(size);
    return result;
}

void ExportAsFreeformSheetController::setup()
{
    m_fieldNameList = outlet<QListWidget>("fieldNameList");
    m_freeformText = outlet<QTextEdit>("freeformText");
    // Pasted text loses its formatting, so foreign fonts and objects do not get into the template.
    m_freeformText->setAcceptRichText(false);
    m_freeformText->setTabChangesFocus(true);
    // The handler belongs to this document's layout. Giving the editor another document would need
    // a new registration, so prepare() clears the text instead.
    m_freeformText->document()->documentLayout()->registerHandler(
        FreeformTemplate::TokenObjectType, new ExportAsFreeformTextAttachmentCell(this));
    // Reacts to clicks rather than to a change of the current row, so the same name can be
    // inserted twice in a row and the arrow keys insert nothing.
    connect(m_fieldNameList, &QListWidget::itemClicked, this, [this] { fieldNamesHit(); });
    m_fieldNameList->installEventFilter(this);
    setTabOrder(m_fieldNameList, m_freeformText);
    if (okayButton)
        setTabOrder(m_freeformText, okayButton);
}

bool ExportAsFreeformSheetController::eventFilter(QObject *watched, QEvent *event)
{
    // Space on a name inserts it, as a click does.
    if (watched == m_fieldNameList && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        fieldNamesHit();
        // Swallowed so that the list does not also act on the key.
        return true;
    }
    return HXSheetController::eventFilter(watched, event);
}

void ExportAsFreeformSheetController::beginSheetWithSettings(std::shared_ptr<DatafileSettingsData> settings,
    const QString &, QWidget *window, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo)
{
    // Stored before the sheet begins because prepare() reads the field names from it.
    m_settings = std::move(settings);
    beginSheetModalForWindow(window, delegate, std::move(didEnd), contextInfo);
}

bool ExportAsFreeformSheetController::prepare()
{
    m_freeformText->clear();
    m_freeformText->setFont(font());
    m_freeformText->document()->setDefaultFont(font());
    m_fieldNameList->clear();
    // Every field gets a row, even one without a name, because fieldNamesHit() uses the row number
    // as the index into the same list.
    if (m_settings)
        for (const QVariant &field : m_settings->fields())
            m_fieldNameList->addItem(field.toMap().value(QStringLiteral("Name")).toString());
    m_fieldNameList->clearSelection();
    m_fieldNameList->scrollToTop();
    m_freeformText->setFocus();
    return HXSheetController::prepare();
}

void ExportAsFreeformSheetController::fieldNamesHit()
{
    const int row = m_fieldNameList->currentRow();
    const QVariantList fields = m_settings ? m_settings->fields() : QVariantList();
    // Covers no current row, missing settings and a field list that has become shorter than the
    // rows shown.
    if (row < 0 || row >= fields.size())
        return;
    const QVariantMap field = fields.at(row).toMap();
    QTextCharFormat token;
    token.setObjectType(FreeformTemplate::TokenObjectType);
    token.setProperty(FreeformTemplate::FieldNameProperty, field.value(QStringLiteral("Name")).toString());
    token.setProperty(FreeformTemplate::FieldIdentifierProperty, field.value(QStringLiteral("Identifier")).toString());
    QTextCursor cursor = m_freeformText->textCursor();
    // Replaces any selected text. The token is a single character, so one Backspace removes it
    // whole.
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), token);
    // What is typed next is plain text again.
    cursor.setCharFormat(QTextCharFormat());
    // textCursor() returned a copy, so the new position and the plain format reach the editor only
    // through this call.
    m_freeformText->setTextCursor(cursor);
    m_freeformText->setFocus();
}

FreeformTemplate ExportAsFreeformSheetController::freeformTextFormat() const
{
    // Works from the document, not its plain text: the names and identifiers live in the character
    // formats, and plain text would hold just the placeholder characters.
    return FreeformTemplate::fromDocument(*m_freeformText->document());
}

void ExportAsFreeformSheetController::help()
{
    HXWorkspace::openHelpPage(QStringLiteral("FileExportFreeform.html"));
}
