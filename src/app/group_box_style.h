#pragma once
// Draws a group box the way the client's layout expects it: the caption at
// the left of the top edge, the frame line passing through the caption's
// middle and broken behind it, in the box's own font and the default text
// colour (Fusion would draw a bold caption above the frame instead).

#include <QProxyStyle>

namespace sonvela::app {

class GroupBoxStyle : public QProxyStyle {
 public:
  GroupBoxStyle();

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override;
};

// One style object shared by every group box of the window.
GroupBoxStyle* group_box_style();

}  // namespace sonvela::app
