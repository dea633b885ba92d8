// The toolbar's images: at the pixel sizes rendered when the program is built they come from those
// images, loading neither Qt SVG nor an image plug-in, and at every size, mode and screen ratio they
// look exactly as Qt's SVG icon of the same file draws them.

#include "controllers/HXToolbarController.h"
#include "views/HXRenderedIconEngine.h"
#include "views/HXRenderedImage.h"

#include "MappedLibraries.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Sizes in device pixels. 24 and 32 at a ratio of 2 need 48 and 64, which are also listed, so
// those two are the sizes the tests ask for at 2x.
const QList<int> renderedSizes { 24, 32, 48, 64 };

QStringList imageNames()
{
    QStringList names;
    // The names come from the resource directory, so a new SVG file joins the tests by itself.
    // chopped(4) removes ".svg".
    for (const QString &file : QDir(u":/icons/toolbar"_s).entryList({ u"*.svg"_s }, QDir::Files))
        names.append(file.chopped(4));
    return names;
}

QString svgPath(const QString &name)
{
    return u":/icons/toolbar/"_s + name + u".svg"_s;
}

const char *modeName(QIcon::Mode mode)
{
    switch (mode) {
    case QIcon::Normal:
        return "normal";
    case QIcon::Disabled:
        return "disabled";
    case QIcon::Active:
        return "active";
    case QIcon::Selected:
        return "selected";
    }
    return "?";
}

/// What `icon` paints into a transparent `rect` on a device of `ratio`.
QImage painted(const QIcon &icon, const QRect &rect, qreal ratio, QIcon::Mode mode)
{
    // The image has the device's pixel count, while the painter goes on working in logical units:
    // a 24 x 24 rect at ratio 2 gives 48 x 48 pixels, still addressed as 24 x 24.
    QImage image(rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage has uninitialised pixels. Without the fill, two equal paintings could differ
    // wherever the icon leaves the background alone.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, rect, Qt::AlignCenter, mode);
    // Painting has to end before the image is returned, as the painter is still active on it until
    // then.
    painter.end();
    return image;
}
} // namespace

class TestToolbarImages : public QObject
{
    Q_OBJECT

private slots:
    // First: the tests after it load Qt's SVG engine to compare with.
    void renderedSizesLoadNoPlugin();
    void pixmapsMatchSvg_data();
    void pixmapsMatchSvg();
    void paintingMatchesSvg_data();
    void paintingMatchesSvg();
    void withoutRenderedImagesDrawsSvg();
    void missingImageIsNull();
    void imageFileRoundTrips();
    void damagedImageFileIsRefused_data();
    void damagedImageFileIsRefused();
};

void TestToolbarImages::renderedSizesLoadNoPlugin()
{
    const QStringList names = imageNames();
    // Guards against an empty list, with which the loops below would pass without testing a single
    // image.
    QVERIFY(names.contains(u"ToolbarArrowPrevious"_s));
    for (const QString &name : names) {
        const QIcon icon = HXToolbarController::imageNamed(name);
        QVERIFY2(!icon.isNull(), qPrintable(name));
        for (const int size : renderedSizes) {
            for (const QIcon::Mode mode : { QIcon::Normal, QIcon::Disabled, QIcon::Selected }) {
                const QPixmap pixmap = icon.pixmap(QSize(size, size), 1.0, mode);
                QCOMPARE(pixmap.size(), QSize(size, size));
                QCOMPARE(pixmap.devicePixelRatio(), 1.0);
            }
        }
        // At ratio 2 the pixmap must have twice the requested pixels and say so: 24 gives 48 x 48
        // with a device pixel ratio of 2.
        for (const int size : { 24, 32 }) {
            const QPixmap doubled = icon.pixmap(QSize(size, size), 2.0, QIcon::Disabled);
            QCOMPARE(doubled.size(), QSize(2 * size, 2 * size));
            QCOMPARE(doubled.devicePixelRatio(), 2.0);
            QVERIFY(!painted(icon, QRect(0, 0, size, size), 2.0, QIcon::Normal).isNull());
        }
    }
    // Read after the loops, because it is the requests in them that could bring a library into the
    // process.
    const QStringList mapped = MappedLibraries::of(QCoreApplication::applicationPid());
    QVERIFY2(MappedLibraries::imagePluginsAmong(mapped).isEmpty(),
        qPrintable(MappedLibraries::imagePluginsAmong(mapped).join(u' ')));
}

void TestToolbarImages::pixmapsMatchSvg_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("ratio");
    // The mode travels as an int, and the test function casts it back to QIcon::Mode.
    QTest::addColumn<int>("mode");
    // The rendered sizes, sizes drawn from the SVG, a request the rendered image fits (32 x 24 holds
    // the 24 px image), and the rendered sizes asked for on a screen of ratio 2.
    const QList<QSize> sizes { { 24, 24 }, { 32, 32 }, { 48, 48 }, { 64, 64 }, { 16, 16 }, { 20, 20 }, { 32, 24 } };
    for (const QString &name : imageNames()) {
        for (const QIcon::Mode mode : { QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected }) {
            for (const QSize &size : sizes)
                QTest::addRow("%s %dx%d %s", qPrintable(name), size.width(), size.height(), modeName(mode))
                    << name << size << 1.0 << int(mode);
            for (const int size : { 24, 32 })
                QTest::addRow("%s %d at 2x %s", qPrintable(name), size, modeName(mode))
                    << name << QSize(size, size) << 2.0 << int(mode);
        }
    }
}

void TestToolbarImages::pixmapsMatchSvg()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(qreal, ratio);
    QFETCH(int, mode);
    const auto iconMode = QIcon::Mode(mode);
    const QIcon icon = HXToolbarController::imageNamed(name);
    const QIcon svg(svgPath(name));

    // The expected pixmap is checked first. If Qt could not draw the SVG, two null pixmaps would
    // match and the comparison would prove nothing.
    const QPixmap expected = svg.pixmap(size, ratio, iconMode);
    QVERIFY(!expected.isNull());
    const QPixmap pixmap = icon.pixmap(size, ratio, iconMode);
    // Size and ratio are compared ahead of the pixels, so a failure tells a wrong size from a
    // wrong drawing.
    QCOMPARE(pixmap.size(), expected.size());
    QCOMPARE(pixmap.devicePixelRatio(), expected.devicePixelRatio());
    QCOMPARE(pixmap.toImage(), expected.toImage());
    QCOMPARE(icon.actualSize(size, iconMode), svg.actualSize(size, iconMode));
}

void TestToolbarImages::paintingMatchesSvg_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("mode");
    // Three kinds of rect: 24 x 24 is a rendered size, 40 x 32 leaves spare width in which the
    // icon must be centred, and 20 x 20 at 2,3 is offset and matches no rendered size, being 20 or
    // 40 pixels wide at the two ratios.
    for (const QString &name : imageNames())
        for (const QIcon::Mode mode : { QIcon::Normal, QIcon::Disabled })
            for (const qreal ratio : { 1.0, 2.0 })
                for (const QRect &rect : { QRect(0, 0, 24, 24), QRect(0, 0, 40, 32), QRect(2, 3, 20, 20) })
                    QTest::addRow("%s %dx%d+%d+%d at %gx %s", qPrintable(name), rect.width(), rect.height(), rect.x(),
                        rect.y(), ratio, modeName(mode))
                        << name << rect << ratio << int(mode);
}

void TestToolbarImages::paintingMatchesSvg()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    QFETCH(qreal, ratio);
    QFETCH(int, mode);
    const auto iconMode = QIcon::Mode(mode);
    // Both icons go through painted() with the same arguments, so any difference comes from the
    // icons themselves.
    QCOMPARE(painted(HXToolbarController::imageNamed(name), rect, ratio, iconMode),
        painted(QIcon(svgPath(name)), rect, ratio, iconMode));
}

void TestToolbarImages::withoutRenderedImagesDrawsSvg()
{
    const QString name = u"ToolbarArrowPrevious"_s;
    // The engine is built directly to give it a path with no rendered images behind it. QIcon
    // takes ownership of the engine.
    const QIcon icon(new HXRenderedIconEngine(svgPath(name), u":/icons/toolbar/rendered/NoSuchImage"_s));
    const QIcon svg(svgPath(name));
    QVERIFY(!icon.isNull());
    for (const QIcon::Mode mode : { QIcon::Normal, QIcon::Disabled }) {
        QCOMPARE(icon.pixmap(QSize(24, 24), 1.0, mode).toImage(), svg.pixmap(QSize(24, 24), 1.0, mode).toImage());
        // The drawing is square, so the shorter side decides: 40 x 32 leaves room for 32 x 32.
        QCOMPARE(icon.actualSize(QSize(40, 32), mode), QSize(32, 32));
    }
}

void TestToolbarImages::missingImageIsNull()
{
    QVERIFY(HXToolbarController::imageNamed(u"NoSuchImage"_s).isNull());
    QVERIFY(HXToolbarController::imageNamed(QString()).isNull());
    // Without the SVG file the icon is null. withoutRenderedImagesDrawsSvg() covers the opposite
    // case, where the SVG exists and the rendered images do not.
    const QIcon missing(new HXRenderedIconEngine(svgPath(u"NoSuchImage"_s), u":/icons/toolbar/rendered/plus"_s));
    QVERIFY(missing.isNull());
}

void TestToolbarImages::imageFileRoundTrips()
{
    // Width and height differ, and the colours change with x and y, so swapped sides or shuffled
    // pixels would show. Alpha runs through 60, 150 and 240, hence the premultiplying for this
    // format.
    QImage image(3, 2, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qPremultiply(qRgba(40 * x, 100 * y, 7, 60 + 90 * x)));
    const QByteArray file = HXRenderedImage::encode(image, QSize(30, 20));
    // Four bytes per pixel without compression or row padding: 3 * 2 * 4 = 24 bytes after the
    // header.
    QCOMPARE(file.size(), HXRenderedImage::HeaderSize + 3 * 2 * 4);
    QSize svgSize;
    QCOMPARE(HXRenderedImage::decode(file, &svgSize), image);
    // 30 x 20 is unlike the image's own 3 x 2, so returning the wrong size would be noticed.
    QCOMPARE(svgSize, QSize(30, 20));
}

void TestToolbarImages::damagedImageFileIsRefused_data()
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(10, 20, 30, 255));
    const QByteArray good = HXRenderedImage::encode(image, QSize(24, 24));
    // Overwrites one 32-bit little-endian number behind the 4-byte magic: index 0, the width, is
    // at byte 4, index 1, the height, at byte 8, and index 3 at byte 16. It changes a copy, so
    // `good` stays intact for the other rows.
    const auto withNumber = [&good](int index, quint32 value) {
        QByteArray bytes = good;
        qToLittleEndian(value, bytes.data() + 4 + 4 * index);
        return bytes;
    };

    QTest::addColumn<QByteArray>("file");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header cut short") << good.left(HXRenderedImage::HeaderSize - 1);
    QTest::newRow("other magic") << QByteArray(good).replace(0, 4, "PNG!");
    QTest::newRow("pixels cut short") << good.chopped(1);
    // Four bytes would make exactly one more pixel. The length has to match the header, not merely
    // suffice.
    QTest::newRow("bytes after the pixels") << good + QByteArray(4, '\0');
    QTest::newRow("no width") << withNumber(0, 0);
    // Five rows of four pixels need 80 bytes, but the file carries 64.
    QTest::newRow("taller than its pixels") << withNumber(1, 5);
    QTest::newRow("no svg size") << withNumber(3, 0);
    // Claims 1048576 pixels per row, far more than the 64 bytes of pixels present.
    QTest::newRow("wider than any image") << withNumber(0, 1u << 20);
}

void TestToolbarImages::damagedImageFileIsRefused()
{
    QFETCH(QByteArray, file);
    // A preset value that decode() would hardly produce. On refusal it must return a null image
    // and leave the caller's size untouched.
    QSize svgSize(-7, -7);
    QVERIFY(HXRenderedImage::decode(file, &svgSize).isNull());
    QCOMPARE(svgSize, QSize(-7, -7));
}

QTEST_MAIN(TestToolbarImages)
#include "tst_toolbarimages.moc"
