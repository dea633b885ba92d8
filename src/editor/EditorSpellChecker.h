#pragma once

#include <QString>
#include <QSyntaxHighlighter>

#include <memory>

class Hunspell;
class QTextDocument;

/// Continuous spell checking of a text view: misspelt words get a red wavy underline.
///
/// The dictionary is the Hunspell one of the user's language (found in the system's hunspell folders);
/// without one the checker is a null checker that accepts every word. Marks are formats of the view's
/// layout only: they never change the text.
class EditorSpellChecker : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    /// `affPath` and `dicPath` name a dictionary; empty: the user's language's in the system folders.
    explicit EditorSpellChecker(
        QTextDocument *document, const QString &affPath = QString(), const QString &dicPath = QString());
    ~EditorSpellChecker() override;

    bool hasDictionary() const { return m_hunspell != nullptr; }
    bool isContinuousSpellCheckingEnabled() const { return m_enabled; }
    void setContinuousSpellCheckingEnabled(bool enabled);
    /// True for a correctly spelt word, and for every word without a dictionary.
    bool isCorrect(const QString &word) const;

protected:
    void highlightBlock(const QString &text) override;

private:
    std::unique_ptr<Hunspell> m_hunspell;
    bool m_enabled = false;
};
