#pragma once

#include <QByteArray>
#include <QString>
#include <QTextDocumentFragment>

class QTextEdit;

/// The value interface of a control on text views: the whole or selected text, plain or with its
/// attributes, and the text as RTF. On an HXTextEdit the plain value is the string as it was set.
///
/// RTF is read and written in its common core: text, paragraphs, line breaks, tabs, Unicode and
/// code-page characters, bold, italic and underline. RTFD here is the RTF of its text: images and
/// attachments are neither read nor written.
namespace HXTextViewCategories {

struct TextRange
{
    qsizetype location = 0;
    qsizetype length = 0;
};

qsizetype length(const QTextEdit *view);
TextRange allRange(const QTextEdit *view);
QString stringValue(const QTextEdit *view);
QTextDocumentFragment attributedStringValue(const QTextEdit *view);
/// A null string changes nothing.
void setStringValue(QTextEdit *view, const QString &string);
void setAttributedStringValue(QTextEdit *view, const QTextDocumentFragment &fragment);
/// Replaces the whole text with the RTF document; data that is not RTF leaves the view empty.
void setRTFValue(QTextEdit *view, const QByteArray &rtf);
void setRTFDValue(QTextEdit *view, const QByteArray &rtfd);
/// Sets the first non-empty of the four; all empty empties the view.
void setRTFDValue(QTextEdit *view, const QByteArray &rtfd, const QByteArray &rtf,
    const QTextDocumentFragment &attributedString, const QString &string);
QByteArray RTFValue(const QTextEdit *view);
QByteArray RTFDValue(const QTextEdit *view);
void appendStringValue(QTextEdit *view, const QString &string);
void appendAttributedStringValue(QTextEdit *view, const QTextDocumentFragment &fragment);
QString selectedStringValue(const QTextEdit *view);
QString selectedOrAllStringValue(const QTextEdit *view);
QTextDocumentFragment selectedAttributedStringValue(const QTextEdit *view);
QTextDocumentFragment selectedOrAllAttributedStringValue(const QTextEdit *view);

/// RTF of a document's whole text and its character attributes.
QByteArray rtfFromDocument(const QTextDocument *document);
/// The text and attributes of an RTF document, inserted at @p cursor. False when @p rtf is not RTF.
bool insertRTF(QTextCursor &cursor, const QByteArray &rtf);

} // namespace HXTextViewCategories
