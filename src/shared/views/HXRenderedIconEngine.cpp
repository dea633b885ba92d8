/*
 * Draws an icon from pre-rendered images in a resource folder, falling back to a QIcon of the SVG
 * for sizes without a usable image. paint() goes through pixmap(), which lists the folder on first
 * use, scales the SVG's default size into the request and looks the result up by exact size.
 * Decoded pixmaps are kept by size and mode, and the other modes are derived from the Normal one.
 */
#include "HXRenderedIconEngine.h"

#include "HXRenderedImage.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QResource>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace {
// QResource lists a folder's entries only to its subclasses.
class ResourceFolder : public QResource
{
public:
    using QResource::children;
    using QResource::isDir;
    using QResource::QResource;
};

QImage decodeResource(const QString &path, QSize *svgSize)
{
    const QResource resource(path);
    if (!resource.isValid())
        return {};
    return HXRenderedImage::decode(resource.uncompressedData(), svgSize);
}

// What Qt's icon engines do for a mode they have no image of: ask the application's style, with the
// application's palette (a plain QGuiApplication has no style and keeps the Normal pixmap).
QPixmap styled(QIcon::Mode mode, const QPixmap &pixmap)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return pixmap;
    QStyleOption option(0);
    option.palette = QGuiApplication::palette();
    const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
    return generated.isNull() ? pixmap : generated;
}
} // namespace

// Whether the icon is null is settled here by the SVG's existence alone. Without the SVG the
// rendered folder is never listed, even if it holds images.
HXRenderedIconEngine::HXRenderedIconEngine(const QString &svgPath, const QString &renderedFolder)
    : m_svgPath(svgPath)
    , m_renderedFolder(renderedFolder)
    , m_null(!QFile::exists(svgPath))
{
}

void HXRenderedIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    // The request is in device pixels: a 16 x 16 rect on a device of ratio 2 asks for 32 x 32 and
    // is drawn back into the 16 x 16 rect.
    QSize pixmapSize = rect.size();
    if (painter->device())
        pixmapSize *= painter->device()->devicePixelRatio();
    painter->drawPixmap(rect, pixmap(pixmapSize, mode, state));
}

QSize HXRenderedIconEngine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    if (!m_listed)
        listRendered();
    // With no default size known from a rendered image, the size has to come from a real pixmap.
    if (m_svgSize.isEmpty()) {
        const QPixmap fromSvg = pixmap(size, mode, state);
        return fromSvg.isNull() ? QSize() : fromSvg.size();
    }
    // Integer scaling can bring a side to 0: 100 x 10 into 5 x 5 gives 5 x 0, which is reported as
    // an invalid size.
    const QSize scaled = m_svgSize.scaled(size, Qt::KeepAspectRatio);
    return scaled.isEmpty() ? QSize() : scaled;
}

QPixmap HXRenderedIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    if (!m_listed)
        listRendered();
    if (!m_svgSize.isEmpty()) {
        // A 24 x 24 SVG asked for 40 x 32 gives 32 x 32, so 32.argb serves it. Images are never
        // rescaled to fit, and the state plays no part in choosing one.
        const QSize imageSize = m_svgSize.scaled(size, Qt::KeepAspectRatio);
        if (m_renderedFiles.contains(imageSize)) {
            const QPixmap rendered = renderedPixmap(imageSize, mode);
            if (!rendered.isNull())
                return rendered;
        }
    }
    // The ratio 1 hands the request to the SVG engine's own pixmap(), size for size.
    return svgIcon().pixmap(size, 1.0, mode, state);
}

QString HXRenderedIconEngine::key() const
{
    return QStringLiteral("HXRenderedIconEngine");
}

QIconEngine *HXRenderedIconEngine::clone() const
{
    return new HXRenderedIconEngine(*this);
}

bool HXRenderedIconEngine::isNull()
{
    return m_null;
}

void HXRenderedIconEngine::listRendered()
{
    // Set before the early returns, so a null icon or a missing folder is not examined again at
    // each request.
    m_listed = true;
    if (m_null)
        return;
    const ResourceFolder folder(m_renderedFolder);
    if (!folder.isValid() || !folder.isDir())
        return;
    QList<int> sizes;
    for (const QString &entry : folder.children()) {
        bool ok = false;
        // "32.argb" loses its 5-character ending and gives 32; other names give 0 or fail to
        // convert and are skipped.
        const int size = entry.endsWith(QLatin1String(".argb")) ? entry.chopped(5).toInt(&ok) : 0;
        if (ok && size > 0)
            sizes.append(size);
    }
    std::sort(sizes.begin(), sizes.end());
    // The first image that reads gives the SVG's default size, and so the size of each other image.
    for (const int size : std::as_const(sizes)) {
        const QString file = m_renderedFolder + QLatin1Char('/') + QString::number(size) + QLatin1String(".argb");
        if (m_svgSize.isEmpty()) {
            QSize svgSize;
            QImage image = decodeResource(file, &svgSize);
            // The file name must agree with the content: 32.argb of a 24 x 12 SVG has to be 32 x
            // 16. A mismatch leaves the default size unset, and the next larger file is tried.
            if (image.isNull() || image.size() != svgSize.scaled(size, size, Qt::KeepAspectRatio))
                continue;
            m_svgSize = svgSize;
            const QSize imageSize = image.size();
            m_renderedFiles.insert(imageSize, file);
            m_pixmaps.insert({ imageSize, QIcon::Normal }, QPixmap::fromImage(std::move(image)));
        } else {
            // Recorded by expected size without decoding; renderedPixmap() checks the content when
            // that size is first wanted.
            m_renderedFiles.insert(m_svgSize.scaled(size, size, Qt::KeepAspectRatio), file);
        }
    }
}

QPixmap HXRenderedIconEngine::renderedPixmap(const QSize &imageSize, QIcon::Mode mode)
{
    const QPair<QSize, int> key { imageSize, mode };
    if (const auto found = m_pixmaps.constFind(key); found != m_pixmaps.cend())
        return *found;
    QPixmap made;
    if (mode == QIcon::Normal) {
        QSize svgSize;
        QImage image = decodeResource(m_renderedFiles.value(imageSize), &svgSize);
        // A failed decode gives a null image of size 0 x 0, so the size test catches it as well.
        if (image.size() != imageSize || svgSize != m_svgSize) {
            // A damaged image: that size comes from the SVG from now on.
            m_renderedFiles.remove(imageSize);
            return {};
        }
        made = QPixmap::fromImage(std::move(image));
    } else {
        // Recurses one level at most, and leaves the Normal pixmap cached for the other modes.
        const QPixmap normal = renderedPixmap(imageSize, QIcon::Normal);
        if (normal.isNull())
            return {};
        made = styled(mode, normal);
    }
    m_pixmaps.insert(key, made);
    return made;
}

QIcon &HXRenderedIconEngine::svgIcon()
{
    if (!m_svgIcon)
        m_svgIcon = m_null ? QIcon() : QIcon(m_svgPath);
    return *m_svgIcon;
}
