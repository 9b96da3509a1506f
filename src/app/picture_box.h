#pragma once
// `Pic`: a box that shows an image given as file bytes, stretched to fill
// the whole box without keeping its proportions. Without an image it shows a
// placeholder of its own, a dark square with a light note, so the white play
// button over it can always be seen.

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "text/text.h"

namespace sonvela::app {

inline constexpr QRgb kPlaceholderBackground = 0x404040;
inline constexpr QRgb kPlaceholderNote = 0xB0B0B0;

class PictureBox : public QWidget {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent = nullptr);

  // Empty bytes, or bytes no decoder reads, show no picture.
  void set_picture(const Bytes& image);
  bool has_picture() const { return !shown_.isNull(); }
  // The picture as drawn: already scaled to the box's size.
  const QImage& shown_picture() const { return shown_; }
  // The file bytes of the picture on show, as given; empty when none shows.
  const Bytes& picture_file() const { return given_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rescale();
  void paint_placeholder(QPainter& painter);
  QImage source_;
  QImage shown_;
  Bytes given_;
};

}  // namespace sonvela::app
