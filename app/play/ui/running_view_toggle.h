// The grid/list switch of the running-games page (RunningView of the settings).
#pragma once

#include <QVariant>
#include <QWidget>

#include <functional>

#include "library/app_settings.h"

class RunningViewToggle final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(RunningViewToggle)

 public:
  explicit RunningViewToggle(QWidget* parent = nullptr);
  void setValue(RunningView value);
  RunningView value() const { return m_value; }
  void setOnChanged(std::function<void(RunningView)> onChanged) { m_onChanged = std::move(onChanged); }
  QRect buttonRect(RunningView view) const;
  QSize sizeHint() const override { return {2 + 38 + 2 + 38 + 2, 34 + 4}; }
  // For the screen probe (shell/ui/ui_probe.h): "grid" and "list".
  Q_INVOKABLE QVariantList probeItems() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  bool event(QEvent* e) override;

 private:
  RunningView m_value = RunningView::grid;
  std::function<void(RunningView)> m_onChanged;
  double m_t = 0;  // 0 grid selected .. 1 list selected
  class QVariantAnimation* m_anim;
};
