#pragma once
// `Pic`: a white box that shows an image given as file bytes, stretched to
// fill the whole box without keeping its proportions.

#include <QImage>
#include <QWidget>

#include "text/text.h"

namespace sonvela::app {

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
  QImage source_;
  QImage shown_;
  Bytes given_;
};

}  // namespace sonvela::app
