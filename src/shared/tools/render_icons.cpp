// Renders SVG images, when the program is built, into the raw images HXRenderedIconEngine shows:
//
//   render_icons <output folder> <pixel sizes, comma-separated> <svg>...
//
// writes <output folder>/<svg's base name>/<size>.argb for each size, each rendered as Qt's SVG icon
// engine renders a pixmap of size x size: the SVG's default size scaled into it, keeping its aspect
// ratio, on a transparent premultiplied ARGB32 image.
#include "views/HXRenderedImage.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>

namespace {
int fail(const QString &message)
{
    std::fprintf(stderr, "render_icons: %s\n", qPrintable(message));
    return 1;
}
} // namespace

int main(int argc, char *argv[])
{
    // Rendering needs no screen: the build may run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4)
        return fail(QStringLiteral("usage: render_icons <output folder> <sizes> <svg>..."));

    QList<int> sizes;
    for (const QString &field : arguments.at(2).split(QLatin1Char(','))) {
        bool ok = false;
        const int size = field.toInt(&ok);
        if (!ok || size <= 0 || size > HXRenderedImage::LargestSide)
            return fail(QStringLiteral("bad size \"%1\"").arg(field));
        sizes.append(size);
    }

    const QDir output(arguments.at(1));
    for (const QString &svg : arguments.mid(3)) {
        QSvgRenderer renderer(svg);
        if (!renderer.isValid())
            return fail(QStringLiteral("cannot read %1").arg(svg));
        const QSize svgSize = renderer.defaultSize();
        if (svgSize.isEmpty() || svgSize.width() > HXRenderedImage::LargestSide
            || svgSize.height() > HXRenderedImage::LargestSide)
            return fail(QStringLiteral("%1 has no usable size").arg(svg));
        const QString name = QFileInfo(svg).completeBaseName();
        if (!output.mkpath(name))
            return fail(QStringLiteral("cannot make %1").arg(output.filePath(name)));
        for (const int size : sizes) {
            const QSize imageSize = svgSize.scaled(size, size, Qt::KeepAspectRatio);
            if (imageSize.isEmpty())
                return fail(QStringLiteral("%1 is empty at %2 px").arg(svg).arg(size));
            QImage image(imageSize, QImage::Format_ARGB32_Premultiplied);
            image.fill(0x00000000);
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();

            QSaveFile file(output.filePath(QStringLiteral("%1/%2.argb").arg(name).arg(size)));
            if (!file.open(QIODevice::WriteOnly) || file.write(HXRenderedImage::encode(image, svgSize)) < 0
                || !file.commit())
                return fail(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
        }
    }
    return 0;
}
