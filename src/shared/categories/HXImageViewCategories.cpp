/*
 * Carries the Edit commands between an image view and the system clipboard. Cut is a copy followed
 * by a delete, while paste and the menu check share one clipboard reader, so both judge the
 * clipboard by the same rule. Delete and paste set the view's image before they emit its action
 * signal.
 */
#include "categories/HXImageViewCategories.h"

#include "views/HXImageView.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>

namespace {

const QString tiffType = QStringLiteral("image/tiff");

QImage clipboardImage()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return {};
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull())
            return image;
    }
    // Reached when the clipboard offers no ready image or that one converts to null. The first
    // image format whose bytes decode wins; one that Qt cannot decode is passed over.
    for (const QString &format : data->formats()) {
        if (format.startsWith(QLatin1String("image/"))) {
            const QImage image = QImage::fromData(data->data(format));
            if (!image.isNull())
                return image;
        }
    }
    return {};
}

} // namespace

namespace HXImageViewCategories {

bool doCopy(HXImageView *view)
{
    const QImage image = view->image();
    if (image.isNull())
        return false;
    auto *data = new QMimeData;
    if (QImageWriter::supportedMimeTypes().contains(tiffType.toLatin1())) {
        QByteArray tiff;
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        // When the TIFF write fails, the copy goes on with the plain image alone and still counts
        // as done.
        if (writer.write(image))
            data->setData(tiffType, tiff);
    }
    data->setImageData(image);
    // The clipboard takes ownership of the data here, so it must not be deleted afterwards.
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

void copy(HXImageView *view)
{
    doCopy(view);
}

// Cut, delete and paste check editability themselves too: a shortcut reaches them without the
// menu's validation.
void cut(HXImageView *view)
{
    // Editability is tested first, so that cutting from a view that is not editable leaves the
    // clipboard alone as well.
    if (view->isEditable() && doCopy(view))
        delete_(view);
}

void delete_(HXImageView *view)
{
    if (!view->isEditable())
        return;
    view->setImage(QImage());
    emit view->actionTriggered();
}

void paste(HXImageView *view)
{
    if (!view->isEditable())
        return;
    const QImage image = clipboardImage();
    if (image.isNull())
        return;
    view->setImage(image);
    emit view->actionTriggered();
}

bool validateMenuItem(const HXImageView *view, const QString &action)
{
    const bool hasImage = !view->image().isNull();
    if (action == QLatin1String("copy:"))
        return hasImage;
    if (action == QLatin1String("cut:") || action == QLatin1String("delete:"))
        return view->isEditable() && hasImage;
    if (action == QLatin1String("paste:"))
        return view->isEditable() && !clipboardImage().isNull();
    return true;
}

} // namespace HXImageViewCategories
