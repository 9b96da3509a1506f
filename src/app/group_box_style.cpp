#include "app/group_box_style.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>

namespace sonvela::app {

namespace {
constexpr int kCaptionLeft = 8;  // caption's distance from the box's left edge
constexpr int kCaptionPadding = 2;
}  // namespace

GroupBoxStyle::GroupBoxStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QRect GroupBoxStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                    SubControl sub, const QWidget* widget) const {
  const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  if (control != CC_GroupBox || box == nullptr)
    return QProxyStyle::subControlRect(control, option, sub, widget);
  const QFontMetrics metrics = box->fontMetrics;
  const int caption_height = box->text.isEmpty() ? 0 : metrics.height();
  switch (sub) {
    case SC_GroupBoxFrame: {
      const int top = caption_height / 2;
      return option->rect.adjusted(0, top, 0, 0);
    }
    case SC_GroupBoxLabel: {
      if (box->text.isEmpty()) return {};
      const int width = metrics.horizontalAdvance(box->text) + 2 * kCaptionPadding;
      return {option->rect.left() + kCaptionLeft, option->rect.top(), width, caption_height};
    }
    case SC_GroupBoxContents: return option->rect.adjusted(1, caption_height, -1, -1);
    default: return QProxyStyle::subControlRect(control, option, sub, widget);
  }
}

void GroupBoxStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const {
  const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  if (control != CC_GroupBox || box == nullptr) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  const QRect caption = subControlRect(control, option, SC_GroupBoxLabel, widget);
  painter->save();
  if (!caption.isEmpty())
    painter->setClipRegion(QRegion(option->rect).subtracted(QRegion(caption)));
  // An etched line, as classic group boxes draw it.
  const QRect frame = subControlRect(control, option, SC_GroupBoxFrame, widget);
  qDrawShadeRect(painter, frame, box->palette, true, 1, 0);
  painter->restore();
  if (!caption.isEmpty())
    proxy()->drawItemText(painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic, box->palette,
                          box->state & State_Enabled, box->text, QPalette::WindowText);
}

GroupBoxStyle* group_box_style() {
  static auto* style = new GroupBoxStyle;  // lives as long as the window's group boxes
  return style;
}

}  // namespace sonvela::app
