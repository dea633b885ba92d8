/*
 * Stores field tokens inside an ordinary QTextDocument and turns such a document into an
 * AddressBlockLayout and back. A token is one object replacement character whose char format
 * carries the name and identifier, so cursor, selection and deletion treat it as a single
 * character. setDocumentLayout writes tokens through insertToken, and layoutFromDocument recovers
 * them from the same format properties. Qt calls intrinsicSize and drawObject for them once
 * installOn has registered a handler with the document's layout.
 */
#include "SettingsTextAttachmentCell.h"

#include "datafile/DatafileSettingsData.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {
const char *const InstalledProperty = "SettingsTextAttachmentCellInstalled";
}

SettingsTextAttachmentCell::SettingsTextAttachmentCell(QObject *parent)
    : QObject(parent)
{
}

void SettingsTextAttachmentCell::installOn(QTextEdit *view)
{
    // The installed mark sits on the document, not the view: views sharing a document share one
    // handler, and a view given another document needs this call again.
    QTextDocument *document = view->document();
    if (document->property(InstalledProperty).toBool())
        return;
    // The document is the handler's parent, so the handler lives as long as the document that uses
    // it.
    document->documentLayout()->registerHandler(TokenFormat, new SettingsTextAttachmentCell(document));
    document->setProperty(InstalledProperty, true);
}

void SettingsTextAttachmentCell::insertToken(QTextCursor &cursor, const QString &name, const QString &identifier)
{
    QTextCharFormat format;
    format.setObjectType(TokenFormat);
    format.setProperty(NameProperty, name);
    format.setProperty(IdentifierProperty, identifier);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

QColor SettingsTextAttachmentCell::tokenColor()
{
    return QColor::fromRgbF(0.3f, 0.05f, 0.2f, 1.0f);
}

QFont SettingsTextAttachmentCell::tokenFont()
{
    // A settings object of its own has every default: the fields font of a new datafile.
    return DatafileSettingsData().fieldsFont();
}

AddressBlockLayout SettingsTextAttachmentCell::layoutFromDocument(const QTextDocument *document)
{
    AddressBlockLayout layout;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Line feeds go between blocks, not after them: paragraphs "a" and "b" give "a\nb".
        if (block != document->begin())
            layout.appendText(QStringLiteral("\n"));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString text = fragment.text();
            if (format.objectType() == TokenFormat) {
                // A fragment holds one object character per token of the same format.
                for (QChar c : text)
                    if (c == QChar::ObjectReplacementCharacter)
                        layout.appendToken(format.property(IdentifierProperty).toString(),
                            format.property(NameProperty).toString());
                continue;
            }
            QString plain = text;
            plain.replace(QChar::LineSeparator, QLatin1Char('\n'));
            // An object character without the token format, such as an inline image's, has no
            // field to name and is dropped.
            plain.remove(QChar::ObjectReplacementCharacter);
            layout.appendText(plain);
        }
    }
    return layout;
}

void SettingsTextAttachmentCell::setDocumentLayout(QTextDocument *document, const AddressBlockLayout &layout)
{
    document->clear();
    QTextCursor cursor(document);
    // Text runs pass this empty format explicitly; otherwise text inserted after a token would
    // inherit the token's format and be read back as a token.
    QTextCharFormat plain;
    for (const AddressBlockLayout::Run &run : layout.runs) {
        if (run.isToken)
            insertToken(cursor, run.fieldName, run.fieldIdentifier);
        else
            cursor.insertText(run.text, plain);
    }
}

QSizeF SettingsTextAttachmentCell::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    // Must measure with the same font drawObject uses, or names would overlap their neighbours. A
    // font height of 16 gives a frame of 12; the floor of 1 keeps very small fonts from giving
    // zero or less.
    const QFontMetricsF metrics(tokenFont());
    const QString name = format.property(NameProperty).toString();
    return QSizeF(metrics.horizontalAdvance(name), std::max<qreal>(1.0, metrics.height() - 4.0));
}

void SettingsTextAttachmentCell::drawObject(
    QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    const QFont font = tokenFont();
    const QFontMetricsF metrics(font);
    // The painter is shared with the rest of the document's drawing, so its font and pen are put
    // back afterwards. With rect.top() 100 and an ascent of 12 the baseline falls at 110.
    painter->save();
    painter->setFont(font);
    painter->setPen(tokenColor());
    // The name's top at the frame's top: the frame is 4 points shorter than the text, below.
    painter->drawText(QPointF(rect.left(), rect.top() + metrics.ascent() - 2.0), format.property(NameProperty).toString());
    painter->restore();
}
