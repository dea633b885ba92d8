#pragma once

// The file of one image rendered from an SVG when the program is built (src/shared/tools/render_icons)
// and shown by HXRenderedIconEngine: raw pixels, so that showing it needs no image-format plug-in.
//
//   "HXRI", then four 32-bit little-endian numbers: the image's width and height, the SVG's default
//   width and height; then width x height premultiplied ARGB32 pixels, row by row, each a 32-bit
//   little-endian 0xAARRGGBB.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QtEndian>

#include <cstring>

namespace HXRenderedImage {

inline constexpr char Magic[4] = { 'H', 'X', 'R', 'I' };
inline constexpr qsizetype HeaderSize = 4 + 4 * 4;
/// No toolbar image or SVG is larger; a bigger side is a damaged file, not a reason to allocate.
inline constexpr int LargestSide = 1 << 14;

/// The file holding `image` (premultiplied ARGB32) rendered from an SVG of default size `svgSize`.
inline QByteArray encode(const QImage &image, QSize svgSize)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QByteArray bytes(HeaderSize + qsizetype(pixels.width()) * pixels.height() * 4, Qt::Uninitialized);
    char *out = bytes.data();
    std::memcpy(out, Magic, sizeof Magic);
    const quint32 header[4]
        = { quint32(pixels.width()), quint32(pixels.height()), quint32(svgSize.width()), quint32(svgSize.height()) };
    qToLittleEndian<quint32>(header, 4, out + sizeof Magic);
    out += HeaderSize;
    for (int y = 0; y < pixels.height(); ++y, out += pixels.width() * 4)
        qToLittleEndian<quint32>(pixels.constScanLine(y), pixels.width(), out);
    return bytes;
}

/// The image a file holds, and the SVG's default size in `svgSize`; a null image for anything that is
/// not a whole, well-formed file.
inline QImage decode(const QByteArray &bytes, QSize *svgSize)
{
    if (bytes.size() < HeaderSize || std::memcmp(bytes.constData(), Magic, sizeof Magic) != 0)
        return {};
    quint32 header[4];
    qFromLittleEndian<quint32>(bytes.constData() + sizeof Magic, 4, header);
    for (const quint32 side : header)
        if (side == 0 || side > quint32(LargestSide))
            return {};
    const int width = int(header[0]);
    const int height = int(header[1]);
    if (bytes.size() != HeaderSize + qsizetype(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const char *in = bytes.constData() + HeaderSize;
    for (int y = 0; y < height; ++y, in += width * 4)
        qFromLittleEndian<quint32>(in, width, image.scanLine(y));
    if (svgSize)
        *svgSize = QSize(int(header[2]), int(header[3]));
    return image;
}

} // namespace HXRenderedImage
