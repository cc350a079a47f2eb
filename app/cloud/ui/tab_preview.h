// The picture area of a tab's card: the preview's last image while the tab is live, else the
// placeholder, with the state badge in the top-left corner, the number badge in the bottom-right
// one and a ripple where it is pressed. Its TabPreviewState holds the connection; each update
// from the card hands it the tab and the page's `live` switch.
#pragma once

#include <QPointF>
#include <QWidget>

#include "cloud/cloud_records.h"
#include "kit/control_kit.h"

class AccountController;
class QVariantAnimation;
class TabNumberBadge;
class TabPreviewPlaceholder;
class TabPreviewState;
class TabStatusBadge;

class TabPreview final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TabPreview)

 public:
  // Without an account the preview never connects (a card shown with no service behind it).
  explicit TabPreview(AccountController* account, QWidget* parent = nullptr);
  ~TabPreview() override;

  // The card's rebuild: new settings for the preview, which connects or disconnects as needed.
  void setTab(const CloudTab& tab, bool live, const QString& fallbackName);
  void setOnTap(KitAction onTap) { m_onTap = std::move(onTap); }

  TabPreviewState* state() const { return m_state; }
  bool showsImage() const;
  TabPreviewPlaceholder* placeholder() const { return m_placeholder; }
  TabStatusBadge* statusBadge() const { return m_status; }
  TabNumberBadge* numberBadge() const { return m_number; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void refresh();
  void placeBadges();

  TabPreviewState* m_state;
  TabPreviewPlaceholder* m_placeholder;
  TabStatusBadge* m_status;
  TabNumberBadge* m_number;
  KitAction m_onTap;
  QString m_fallbackName;
  bool m_pressed = false;
  QPointF m_ripplePos;
  double m_ripple = 0;  // 0..1 while the ink spreads
  QVariantAnimation* m_rippleAnim;
};
