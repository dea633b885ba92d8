/*
 * Keeps the full-size image and builds the label's pixmap from it again on each change or resize,
 * so repeated resizing loses no detail.
 */
#include "views/HXImageView.h"

#include <QCoreApplication>
#include <QPixmap>

HXImageView::HXImageView(QWidget *parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QCoreApplication::translate("Shared", "Image"));
}

void HXImageView::setImage(const QImage &image)
{
    m_image = image;
    showImage();
}

void HXImageView::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showImage();
}

void HXImageView::showImage()
{
    if (m_image.isNull()) {
        clear();
        return;
    }
    QImage shown = m_image;
    // Only shrinks: 200x100 in a 100x100 view shows as 100x50, while 50x50 stays as it is.
    if (shown.width() > width() || shown.height() > height())
        shown = shown.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    setPixmap(QPixmap::fromImage(shown));
}
