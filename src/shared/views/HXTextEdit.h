#pragma once

#include <QTextEdit>

class QTextDocumentFragment;

/// The program's text view. A string set as its value is kept as given and answered back unchanged
/// until the user edits the text: the document itself would turn CR and CRLF into line feeds and
/// no-break spaces into spaces. textDidChange() reports the user's edits only, not values set.
class HXTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit HXTextEdit(QWidget *parent = nullptr);

    /// The whole text: the string last set while the user has not edited since, else the document's
    /// text with its paragraph breaks as line feeds.
    QString stringValue() const;
    /// Replaces the whole text with @p string, keeping the view's typing attributes.
    void setStringValue(const QString &string);
    /// Replaces the whole contents with a copy of @p fragment, attributes included.
    void setAttributedStringValue(const QTextDocumentFragment &fragment);
    /// Appends @p string without attributes; a kept string value stays exact.
    void appendStringValue(const QString &string);
    /// Runs @p change on the document without reporting it as the user's edit.
    void changeWithoutNotice(const std::function<void()> &change);

    /// The document's own text, paragraph breaks as line feeds, other characters untouched.
    static QString documentString(const QTextDocument *document);

signals:
    void textDidChange();

private:
    void documentChanged();

    QString m_stringValue;
    bool m_stringValueIsCurrent = false;
    bool m_settingValue = false;
};
