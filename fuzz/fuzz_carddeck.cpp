// The card program's deck splitter on any Mac OS Roman text: after the six-character header the cards,
// joined again by "*\rN", give back the rest of the text with each "*\rP" or "*\rp" read as "*\rN".
#include "FuzzAbort.h"

#include "import/formats/PlusFormat.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = PlusFormat::fromMacRoman(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QString separator = QStringLiteral("*\rN");
    QString body = text.size() > 6 ? text.mid(6) : QString();
    for (qsizetype at = body.indexOf(QLatin1String("*\r")); at >= 0 && at + 2 < body.size();
         at = body.indexOf(QLatin1String("*\r"), at + 1)) {
        if (body.at(at + 2) == QLatin1Char('P') || body.at(at + 2) == QLatin1Char('p'))
            body[at + 2] = QLatin1Char('N');
    }

    const std::optional<QStringList> cards = CardDeck::split(text);
    FUZZ_REQUIRE(cards.has_value() == body.contains(separator), "a deck taken without a separator, or refused with one");
    if (!cards)
        return 0;
    FUZZ_REQUIRE(!cards->isEmpty(), "a deck of no cards");
    for (const QString &card : *cards)
        FUZZ_REQUIRE(!card.contains(separator), "a card holds the separator");
    const QString joined = cards->join(separator);
    FUZZ_REQUIRE(joined == body || joined + separator == body, "the cards do not make up the deck");
    return 0;
}
