/*
 * Flattens the edited template into a list of characters and tokens, then walks that list once per
 * record to write its text. Looking values up by identifier happens in the second step, so one
 * template serves many records.
 */
#include "FreeformExport.h"

#include "datafile/RecordData.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFormat>

FreeformTemplate FreeformTemplate::fromDocument(const QTextDocument &document)
{
    FreeformTemplate result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The break is put before each block but the first: three paragraphs give two line feeds,
        // none at the end.
        if (block != document.begin())
            result.items.push_back({ false, QLatin1Char('\n'), QString(), QString() });
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString text = fragment.text();
            const bool tokens = format.objectType() == TokenObjectType;
            // One fragment can hold several tokens, so each character is examined and gives its
            // own item.
            for (QChar c : text) {
                if (tokens && c == QChar::ObjectReplacementCharacter)
                    result.items.push_back({ true, c, format.property(FieldNameProperty).toString(),
                        format.property(FieldIdentifierProperty).toString() });
                else
                    result.items.push_back({ false, c, QString(), QString() });
            }
        }
    }
    return result;
}

QString freeformTextBlockForRecord(const RecordData &record, const FreeformTemplate &format)
{
    QString output;
    bool lineStart = true;
    // Set while the current line has shown nothing but empty tokens. For [a][b], a line break and
    // [c], with a and b empty and c "x", the break is swallowed and the output is "x". A blank
    // line without tokens leaves it false and keeps its break.
    bool drop = false;
    const QVariantMap &values = record.fields();
    for (const FreeformTemplate::Item &item : format.items) {
        if (item.token) {
            const QString content = values.value(item.fieldIdentifier).toString();
            if (!content.isEmpty()) {
                output += content;
                lineStart = false;
                drop = false;
            } else if (lineStart) {
                drop = true;
            }
        } else if (item.character == QLatin1Char('\n')) {
            if (drop)
                drop = false;
            else
                output += item.character;
            lineStart = true;
        } else {
            output += item.character;
            lineStart = false;
            drop = false;
        }
    }
    return output;
}
