/*
 * Underlines misspelt words as Qt's highlighter visits the blocks of a text document, asking
 * Hunspell about each word. The dictionary is loaded once, in the constructor; without one, every
 * word counts as correct and nothing is underlined. Switching checking on or off runs the
 * highlighter over the whole document again.
 */
#include "EditorSpellChecker.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTextCharFormat>

#include <hunspell/hunspell.hxx>

namespace {
// Leaves both outputs untouched unless one folder holds both files: for de_DE, de_DE.aff and
// de_DE.dic.
void findDictionary(QString *aff, QString *dic)
{
    const QString language = QLocale::system().name();
    for (const QString &folder : { QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell") }) {
        const QString base = folder + QLatin1Char('/') + language;
        if (QFileInfo::exists(base + QStringLiteral(".aff")) && QFileInfo::exists(base + QStringLiteral(".dic"))) {
            *aff = base + QStringLiteral(".aff");
            *dic = base + QStringLiteral(".dic");
            return;
        }
    }
}
} // namespace

EditorSpellChecker::EditorSpellChecker(QTextDocument *document, const QString &affPath, const QString &dicPath)
    : QSyntaxHighlighter(document)
{
    QString aff = affPath;
    QString dic = dicPath;
    // One empty path is enough to start the search, and a pair found replaces both paths.
    if (aff.isEmpty() || dic.isEmpty())
        findDictionary(&aff, &dic);
    if (!aff.isEmpty() && QFileInfo::exists(aff) && QFileInfo::exists(dic))
        m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
}

EditorSpellChecker::~EditorSpellChecker() = default;

void EditorSpellChecker::setContinuousSpellCheckingEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (m_hunspell)
        rehighlight();
}

bool EditorSpellChecker::isCorrect(const QString &word) const
{
    return !m_hunspell || m_hunspell->spell(word.toStdString());
}

void EditorSpellChecker::highlightBlock(const QString &text)
{
    // Returning early also removes old underlines, since Qt applies only the formats set during
    // this call.
    if (!m_enabled || !m_hunspell)
        return;
    // Apostrophes count as letters, so "don't" is one word; digits separate words.
    static const QRegularExpression words(QStringLiteral("[\\p{L}']+"));
    QTextCharFormat misspelt;
    misspelt.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    misspelt.setUnderlineColor(Qt::red);
    for (auto it = words.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (!isCorrect(match.captured()))
            setFormat(int(match.capturedStart()), int(match.capturedLength()), misspelt);
    }
}
