#pragma once

#include <QImage>
#include <QLabel>

/// The program's image view: shows one image, scaled down to fit; an editable one takes the Edit
/// menu's copy, cut, delete and paste (see HXImageViewCategories). actionTriggered() is its action.
class HXImageView : public QLabel
{
    Q_OBJECT

public:
    explicit HXImageView(QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }

signals:
    void actionTriggered();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showImage();

    QImage m_image;
    bool m_editable = false;
};
