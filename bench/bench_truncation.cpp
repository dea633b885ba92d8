// Truncating cell texts to a column width, as table cells do on every paint: a first pass over
// distinct texts (nothing cached) and a repaint pass over a screenful of them.
#include "categories/HXStringCategories.h"

#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QFont font;
    font.setPixelSize(12);

    const QString words = u"Alexandra Quillfeather, 42 Long Meadow Road, Little Snoring, Norfolk NR21 0AB; "
                          "telephone and notes about the next meeting and the garden "_s;
    const int rows = 2000;
    const int screenful = 300;
    QStringList texts;
    for (int i = 0; i < rows; ++i)
        texts.append(QString::number(i) + u' ' + words.repeated(1 + i % 4));
    // A long free-form text, shown in its column on one line.
    const QString note = words.repeated(2000);

    const int widths[] = { 60, 150, 400 };
    for (const int width : widths) {
        QElapsedTimer timer;
        timer.start();
        qsizetype total = 0;
        for (const QString &text : texts)
            total += HXStringCategories::truncatedStringWithIndicator(text, QString(), font, width).size();
        const double first = timer.nsecsElapsed() / 1e3 / rows;

        // A screenful of cells painted again.
        const QStringList screen = texts.mid(rows - screenful);
        timer.restart();
        for (const QString &text : screen)
            total += HXStringCategories::truncatedStringWithIndicator(text, QString(), font, width).size();
        const double repaint = timer.nsecsElapsed() / 1e3 / screenful;

        timer.restart();
        total += HXStringCategories::truncatedStringWithIndicator(note, QString(), font, width, true).size();
        const double longText = timer.nsecsElapsed() / 1e3;

        std::printf("width %3d px: first truncation %6.1f us/cell, repaint %5.2f us/cell, "
                    "%lld-unit text %7.1f us (%lld)\n",
            width, first, repaint, static_cast<long long>(note.size()), longText, static_cast<long long>(total));
    }
    return 0;
}
