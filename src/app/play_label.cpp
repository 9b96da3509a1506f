#include "app/play_label.h"

#include <QFontInfo>
#include <QMouseEvent>

#include "app/qt_text.h"

namespace sonvela::app {

PlayLabel::PlayLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAutoFillBackground(false);
}

Text PlayLabel::caption() const { return to_text(text()); }
void PlayLabel::set_caption(const Text& caption) { setText(to_qstring(caption)); }

int PlayLabel::font_size() const {
  const QFont& f = font();
  return f.pointSize() > 0 ? f.pointSize() : qRound(QFontInfo(f).pointSizeF());
}

void PlayLabel::set_font_size(int points) {
  if (points <= 0) return;
  QFont f = font();
  f.setPointSize(points);
  setFont(f);
}

int PlayLabel::horizontal_alignment() const {
  const Qt::Alignment a = alignment();
  return (a & Qt::AlignHCenter) ? 1 : (a & Qt::AlignRight) ? 2 : 0;
}

void PlayLabel::set_horizontal_alignment(int alignment_code) {
  const Qt::Alignment h = alignment_code == 1   ? Qt::AlignHCenter
                          : alignment_code == 2 ? Qt::AlignRight
                                                : Qt::AlignLeft;
  setAlignment(h | (alignment() & Qt::AlignVertical_Mask));
}

int PlayLabel::vertical_alignment() const {
  const Qt::Alignment a = alignment();
  return (a & Qt::AlignVCenter) ? 1 : (a & Qt::AlignBottom) ? 2 : 0;
}

void PlayLabel::set_vertical_alignment(int alignment_code) {
  const Qt::Alignment v = alignment_code == 1   ? Qt::AlignVCenter
                          : alignment_code == 2 ? Qt::AlignBottom
                                                : Qt::AlignTop;
  setAlignment((alignment() & Qt::AlignHorizontal_Mask) | v);
}

void PlayLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit left_released();
}

}  // namespace sonvela::app
