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
  source_ =
      image.empty() ? QImage() : QImage::fromData(image.data(), static_cast<int>(image.size()));
  given_ = source_.isNull() ? Bytes() : image;
  rescale();
  update();
}

void PictureBox::rescale() {
  shown_ = source_.isNull()
               ? QImage()
               : source_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void PictureBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  rescale();
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (shown_.isNull()) {
    paint_placeholder(painter);
  } else {
    painter.drawImage(0, 0, shown_);
  }
}

// An eighth note in the upper left, clear of the play button's two places
// (the centre and the lower right), drawn in proportion to the box.
void PictureBox::paint_placeholder(QPainter& painter) {
  painter.fillRect(rect(), QColor::fromRgb(kPlaceholderBackground));
  const qreal w = width();
  const qreal h = height();
  const QColor note = QColor::fromRgb(kPlaceholderNote);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(note);
  const QPointF head(0.30 * w, 0.50 * h);
  painter.drawEllipse(head, 0.10 * w, 0.075 * h);
  const qreal stem_x = head.x() + 0.085 * w;
  painter.drawRect(QRectF(stem_x, 0.14 * h, 0.035 * w, head.y() - 0.14 * h));
  QPolygonF flag;
  flag << QPointF(stem_x, 0.14 * h) << QPointF(stem_x + 0.16 * w, 0.26 * h)
       << QPointF(stem_x + 0.14 * w, 0.32 * h) << QPointF(stem_x, 0.23 * h);
  painter.drawPolygon(flag);
}

}  // namespace sonvela::app
