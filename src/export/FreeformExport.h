#pragma once

#include <QString>

#include <vector>

class QTextDocument;
class RecordData;

/// A free-form export template: plain characters and field tokens, one object character (U+FFFC) each
/// in the template's text, whose format carries the field's name and identifier.
struct FreeformTemplate
{
    struct Item
    {
        bool token = false;
        QChar character; // plain characters; a paragraph break is a line feed
        QString fieldName;
        QString fieldIdentifier;
    };
    std::vector<Item> items;

    /// The text format object type of a token, and its two properties.
    static constexpr int TokenObjectType = 0x1000 + 1; // QTextFormat::UserObject + 1
    static constexpr int FieldNameProperty = 0x100000 + 1; // QTextFormat::UserProperty + 1
    static constexpr int FieldIdentifierProperty = 0x100000 + 2;

    static FreeformTemplate fromDocument(const QTextDocument &document);
};

/// The text of one record by the template: a token gives the record's value for its field (by the
/// field's identifier, so that two fields of one name each give their own); a line whose tokens are all
/// empty and which has no other character vanishes with its line break.
QString freeformTextBlockForRecord(const RecordData &record, const FreeformTemplate &format);
