// Drop-down menus as a layer of the root overlay (so they follow the UI zoom): a panel of
// entries under its anchor, nested panels beside their submenu item, closed by a click outside,
// Escape, or choosing an action (whose onSelected runs after the menu closed).
#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "kit/menu_model.h"

class MenuPanel;

class MenuPopup final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MenuPopup)

 public:
  // Opens the entries under anchorRect (in the host's coordinates); nullptr without an overlay.
  static MenuPopup* open(QWidget* context, const QRect& anchorInHost, const QList<MenuEntry>& entries);
  void closeAll();
  // Chooses entry `index` of the panel at `depth` (0 the top panel), as a click would.
  void choose(int depth, int index);
  int panelCount() const;
  MenuPanel* panel(int depth) const;

 Q_SIGNALS:
  void closed();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  explicit MenuPopup(QWidget* parent = nullptr);
  friend class MenuPanel;
  void openPanel(int depth, const QList<MenuEntry>& entries, const QRect& anchor, bool beside);
  void truncate(int depth);

  QList<QPointer<MenuPanel>> m_panels;
  bool m_closed = false;
};

class MenuPanel final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(MenuPanel)

 public:
  MenuPanel(MenuPopup* popup, int depth, QList<MenuEntry> entries, QWidget* parent);
  const QList<MenuEntry>& entries() const { return m_entries; }
  QRect itemRect(int index) const;
  // For the screen probe (shell/ui/ui_probe.h): the entries by label.
  Q_INVOKABLE QVariantList probeItems() const;
  QSize sizeHint() const override;
  void activate(int index);
  int hovered() const { return m_hover; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  friend class MenuPopup;
  int itemAt(const QPoint& pos) const;
  int itemHeight(int index) const;
  bool enabledAt(int index) const;

  MenuPopup* m_popup;
  int m_depth;
  QList<MenuEntry> m_entries;
  int m_hover = -1;
};
