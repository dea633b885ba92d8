/*
 * Holds the text twice: in the document, and as the exact string last set. m_stringValueIsCurrent
 * tells which one stringValue() answers with, and m_settingValue tells documentChanged() whether a
 * change came from the program or from the user.
 */
#include "views/HXTextEdit.h"

#include <QTextCursor>
#include <QTextDocumentFragment>

HXTextEdit::HXTextEdit(QWidget *parent)
    : QTextEdit(parent)
{
    connect(document(), &QTextDocument::contentsChanged, this, &HXTextEdit::documentChanged);
}

QString HXTextEdit::documentString(const QTextDocument *document)
{
    QString text = document->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

QString HXTextEdit::stringValue() const
{
    return m_stringValueIsCurrent ? m_stringValue : documentString(document());
}

void HXTextEdit::setStringValue(const QString &string)
{
    changeWithoutNotice([&] {
        QTextCursor cursor(document());
        cursor.select(QTextCursor::Document);
        cursor.insertText(string);
    });
    // This must follow the change, because changeWithoutNotice() ends by marking the kept string
    // as out of date.
    m_stringValue = string;
    m_stringValueIsCurrent = true;
}

void HXTextEdit::setAttributedStringValue(const QTextDocumentFragment &fragment)
{
    changeWithoutNotice([&] {
        QTextCursor cursor(document());
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        cursor.insertFragment(fragment);
    });
}

void HXTextEdit::appendStringValue(const QString &string)
{
    // Read before the change clears the flag; a string that was already outdated must not be
    // revived.
    const bool kept = m_stringValueIsCurrent;
    changeWithoutNotice([&] {
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(string, QTextCharFormat());
    });
    if (kept) {
        m_stringValue += string;
        m_stringValueIsCurrent = true;
    }
}

void HXTextEdit::changeWithoutNotice(const std::function<void()> &change)
{
    // Restoring the earlier value keeps an outer call silent after a nested one returns.
    const bool wasSetting = m_settingValue;
    m_settingValue = true;
    change();
    m_settingValue = wasSetting;
    m_stringValueIsCurrent = false;
}

void HXTextEdit::documentChanged()
{
    if (m_settingValue)
        return;
    m_stringValueIsCurrent = false;
    emit textDidChange();
}
