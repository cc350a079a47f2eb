// The play toolbar's icon buttons: a square-ish painted icon with a tooltip and a hover shade.
#pragma once

#include <QColor>

#include "kit/app_icons.h"
#include "kit/control_kit.h"

class ToolIconButton final : public PaintedButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ToolIconButton)

 public:
  // colour invalid: the theme's text colour.
  ToolIconButton(AppIcon icon, const QString& tip, int width, QWidget* parent = nullptr, QColor colour = {});
  void setIcon(AppIcon icon, const QString& tip);
  AppIcon icon() const { return m_icon; }
  QSize sizeHint() const override { return {m_width, 38}; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  AppIcon m_icon;
  int m_width;
  QColor m_colour;
};
