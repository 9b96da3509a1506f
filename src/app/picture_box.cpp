#include "app/picture_box.h"

#include <QPainter>

namespace sonvela::app {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);
}

void PictureBox::set_picture(const Bytes& image) {
  source_ = image.empty() ? QImage() : QImage::fromData(image.data(), static_cast<int>(image.size()));
  given_ = source_.isNull() ? Bytes() : image;
  rescale();
  update();
}

void PictureBox::rescale() {
  shown_ = source_.isNull() ? QImage()
                            : source_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void PictureBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  rescale();
}

void PictureBox::paintEvent(QPaintEvent*) {
  if (shown_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, shown_);
}

}  // namespace sonvela::app
