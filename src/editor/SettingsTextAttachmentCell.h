#pragma once

#include "datafile/AddressBlock.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QTextObjectInterface>

class QTextCursor;
class QTextDocument;
class QTextEdit;

/// A field token of the address layout: one object character in the layout view, holding the field's
/// name (its text) and identifier, drawn as the name in the default fields font, in a dark red.
class SettingsTextAttachmentCell : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    enum { TokenFormat = QTextFormat::UserObject + 1 };
    enum { NameProperty = QTextFormat::UserProperty + 1, IdentifierProperty };

    explicit SettingsTextAttachmentCell(QObject *parent = nullptr);

    /// Makes `view` draw tokens (once per view).
    static void installOn(QTextEdit *view);
    /// Inserts a token at the cursor.
    static void insertToken(QTextCursor &cursor, const QString &name, const QString &identifier);
    /// Red 0.3, green 0.05, blue 0.2.
    static QColor tokenColor();
    /// The default fields font of new datafiles (user defaults), the user font when none has that name.
    static QFont tokenFont();

    /// The layout a document holds: its text with paragraph and line breaks as line feeds, and its tokens.
    static AddressBlockLayout layoutFromDocument(const QTextDocument *document);
    /// Replaces the document's content with `layout`.
    static void setDocumentLayout(QTextDocument *document, const AddressBlockLayout &layout);

    QSizeF intrinsicSize(QTextDocument *document, int positionInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int positionInDocument,
        const QTextFormat &format) override;
};
