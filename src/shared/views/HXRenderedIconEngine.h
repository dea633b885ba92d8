#pragma once

#include <QHash>
#include <QIconEngine>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <optional>

/// An icon drawn from an SVG whose pixmaps were rendered when the program was built.
///
/// Qt's SVG icon engine parses the SVG once when the icon is made and again for every pixmap, and
/// loading it maps Qt SVG and its plug-in. This engine shows the images `render_icons` made of the
/// same SVG (resource folder `renderedFolder`, one "<size>.argb" per pixel size, see HXRenderedImage)
/// straight from their pixels, deriving the disabled, active and selected forms through the style as
/// Qt's engines do. A pixmap of any other size comes from Qt's SVG icon of `svgPath`, made at the first
/// such request, so every size looks as it would from the SVG itself.
class HXRenderedIconEngine : public QIconEngine
{
public:
    HXRenderedIconEngine(const QString &svgPath, const QString &renderedFolder);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    /// The SVG's default size scaled into `size`, keeping its aspect ratio; nothing is rendered.
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    /// A pixmap of device-pixel `size`: QIcon::pixmap(size, ratio) asks for size x ratio.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine *clone() const override;
    bool isNull() override;

private:
    HXRenderedIconEngine(const HXRenderedIconEngine &other) = default;

    void listRendered();
    QPixmap renderedPixmap(const QSize &imageSize, QIcon::Mode mode);
    QIcon &svgIcon();

    QString m_svgPath;
    QString m_renderedFolder;
    bool m_null = true;
    bool m_listed = false;
    /// The SVG's default size, from the rendered images; empty when there are none.
    QSize m_svgSize;
    /// The file of each rendered image, by the image's size.
    QHash<QSize, QString> m_renderedFiles;
    /// The pixmaps made from rendered images, by size and mode.
    QHash<QPair<QSize, int>, QPixmap> m_pixmaps;
    std::optional<QIcon> m_svgIcon;
};
