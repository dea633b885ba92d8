// Links in the free-form text: the detector over a 1 MB text holding 10,000 addresses, marking them
// all in a shown text view, and what marking adds to showing a usual record of a few kB.
#include "editor/EditorFreeformTextView.h"
#include "editor/EditorLinks.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {
// Builds texts with a known number of addresses, times work on them and keeps the fastest of
// several runs, so that a busy moment of the machine counts for little. main widens the scope step
// by step: the bare scan, the scan with its URLs, marking in a view, and last the difference
// between two small loads. Judged figures go through one closure that clears a shared flag when a
// limit is passed. The flag becomes the exit status, so a slow step does not stop the later ones.
double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

/// `count` pieces of `pieceSize` characters, each an address in ordinary words.
QString makeText(int count, int pieceSize)
{
    const QString words
        = QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                         "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis. ");
    const QStringList addresses = { QStringLiteral("http://example.com/page?id=%1."),
        QStringLiteral("mail joe%1@example.org,"), QStringLiteral("www.site%1.net/a/b"),
        QStringLiteral("uuid://A0000000-0000-4000-8000-%1"), QStringLiteral("file:///home/u/doc%1.txt!") };
    QString text;
    text.reserve(qsizetype(count) * pieceSize);
    for (int n = 0; n < count; ++n) {
        QString piece = addresses.at(n % addresses.size()).arg(n, 12, 10, QLatin1Char('0'));
        piece += (n % 7 == 0) ? QStringLiteral("\n") : QStringLiteral(" ");
        // The filler is cut to the room left, so a piece ends at exactly pieceSize as long as its
        // address is shorter: 10,000 pieces of 100 give 1,000,000 characters.
        while (piece.size() < pieceSize)
            piece += words.left(pieceSize - piece.size());
        text += piece;
    }
    return text;
}

// step returns its own milliseconds, which lets it prepare things untimed before it starts its
// timer.
template <class F> double best(int runs, F step)
{
    double fastest = 1e9;
    for (int i = 0; i < runs; ++i)
        fastest = std::min(fastest, step());
    return fastest;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    bool ok = true;
    const auto report = [&ok](const char *what, double ms, double limit) {
        std::printf("  %-48s %8.2f ms (limit %.0f ms): %s\n", what, ms, limit, ms <= limit ? "ok" : "TOO SLOW");
        ok = ok && ms <= limit;
    };

    const QString big = makeText(10000, 100);
    int found = 0;
    const double detect = best(5, [&] {
        QElapsedTimer timer;
        timer.start();
        EditorLinks::Scanner scanner(big, EditorLinks::freeformAllowedCharacters());
        // Reset in each run; otherwise the five runs would add up to five times the count.
        found = 0;
        for (int p = 0; p < big.size();) {
            bool http = false, mailto = false;
            const EditorLinks::Range r = scanner.next(p, &http, &mailto);
            found += r.length > 0;
            // Goes on behind the match, but by at least one character: an empty range that ends at
            // p would otherwise repeat the loop forever.
            p = std::max(r.location + r.length, p + 1);
        }
        return msSince(timer);
    });
    std::printf("Links in a %lld-character text with %d addresses\n", qlonglong(big.size()), found);
    report("detector alone", detect, 20);
    const double urls = best(5, [&] {
        QElapsedTimer timer;
        timer.start();
        EditorLinks::findLinks(big, EditorLinks::freeformAllowedCharacters());
        return msSince(timer);
    });
    report("detector with the URLs made and checked", urls, 300);

    EditorFreeformTextView view;
    view.resize(700, 400);
    view.show();
    const double activate = best(3, [&] {
        view.clearLinks();
        view.setPlainText(big);
        // Pending events from the new text run here, before the timer starts.
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        view.addLinks(EditorLinks::findLinks(view.document()->toRawText(), EditorLinks::freeformAllowedCharacters()));
        // repaint() paints before it returns, so the painting falls inside the measured time;
        // update() would leave it to the event loop.
        view.repaint();
        return msSince(timer);
    });
    report("marking every address, with the repaint", activate, 300);

    // A record load shows the text and paints it; marking its links is what comes on top.
    const QString usual = makeText(4, 1000);
    const auto load = [&](bool mark) {
        return best(30, [&] {
            view.clearLinks();
            view.setPlainText(QString());
            view.repaint();
            QElapsedTimer timer;
            timer.start();
            view.setPlainText(usual);
            if (mark)
                view.addLinks(
                    EditorLinks::findLinks(view.document()->toRawText(), EditorLinks::freeformAllowedCharacters()));
            view.repaint();
            return msSince(timer);
        });
    };
    const double plain = load(false);
    const double marked = load(true);
    std::printf("  a usual record (4 kB, 4 links) shows in %.2f ms, %.2f ms with its links\n", plain, marked);
    // Two best times differ by noise as well, so a marked load that happens to be faster counts as
    // 0.
    report("what marking adds to a usual record's load", std::max(0.0, marked - plain), 2);
    return ok ? 0 : 1;
}
