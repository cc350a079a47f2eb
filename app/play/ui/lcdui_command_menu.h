// The command menu of a built-in screen or of a canvas with commands. UI thread only.
#pragma once

#include <QWidget>

#include <functional>

#include "base/json_file_store.h"
#include "kit/app_icons.h"
#include "play/native_screen.h"

// The card is the widest label (15 px bold) + this, within 150 ... 360 px.
inline constexpr double kMenuWidthExtra = 68;

// The application icon of a command's look.
AppIcon appIconOf(CommandIcon icon);

// The open command menu over a backdrop: a tap beside it dismisses it (code 3, a = -1).
class LcduiCommandMenu final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(LcduiCommandMenu)

 public:
  LcduiCommandMenu(const Json& menu, std::function<void(int, int, int)> send, QWidget* parent = nullptr);
  // Places the card at the bottom left of the area, bottomGap above its bottom edge.
  void setBottomGap(int gap);
  QWidget* card() const { return m_card; }
  int entryCount() const { return m_count; }
  // The card's width when the area has room for it.
  int cardWidth() const { return m_cardWidth; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void place();

  std::function<void(int, int, int)> m_send;
  QWidget* m_card;
  int m_cardWidth = 150;
  int m_bottomGap = 10;
  int m_count = 0;
};
