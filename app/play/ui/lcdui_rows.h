// The pieces every built-in screen is drawn with (the layer, the command menu, the choosers): a
// row of a list, a menu or a chooser, a scrolling column of rows and the rounded card of alerts
// and menus. UI thread only.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/kit_paint.h"
#include "kit/text_block.h"
#include "play/native_screen.h"

namespace lcdui {

// No fill of its own: the screen's background shows through.
void clearBackground(QWidget* w);
void clearScrollBackground(QScrollArea* scroll);
// A radio mark or a check box, 22 px.
void paintChoiceMark(QPainter& p, const QRectF& box, bool multiple, bool selected);

// One row of a list, a choice group, a menu or the chooser: an optional leading mark and image,
// the label; focused rows are tinted and framed in the primary colour.
class ListRow final : public PaintedButton {
 public:
  enum class Mark { None, Radio, Check };
  ListRow(QString label, bool focused, Mark mark, bool selected, QImage image, int imageSize, double fontPx,
          QWidget* parent = nullptr)
      : PaintedButton(parent),
        m_label(std::move(label)),
        m_focused(focused),
        m_mark(mark),
        m_selected(selected),
        m_image(std::move(image)),
        m_imageSize(imageSize),
        m_fontPx(fontPx) {
    setMinimumHeight(rowHeight());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // What the row says, for accessibility tools and tests.
    setProperty("kvLabel", m_label);
    setAccessibleName(m_label);
  }
  void setIcon(AppIcon icon, QColor colour) {
    m_icon = icon;
    m_iconColour = colour;
  }
  const QString& label() const { return m_label; }
  bool isFocusedRow() const { return m_focused; }
  QSize sizeHint() const override { return {200, rowHeight()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& t = appTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (m_focused) {
      p.setPen(QPen(t.primary, 1.5));
      p.setBrush(withAlpha(t.primary, 0.12));
    } else {
      p.setPen(QPen(isHovered() ? withAlpha(t.primary, 0.5) : t.outlineVariant, 1));
      p.setBrush(t.surface);
    }
    p.drawRoundedRect(r, 10, 10);
    double x = 12;
    if (m_mark != Mark::None) {
      paintChoiceMark(p, QRectF(x, (height() - 22) / 2.0, 22, 22), m_mark == Mark::Check, m_selected);
      x += 22 + 10;
    } else if (m_icon != AppIcon::None) {
      paintIcon(p, m_icon, QRectF(x, (height() - 20) / 2.0, 20, 20), m_iconColour);
      x += 20 + 10;
    }
    if (!m_image.isNull()) {
      const QSizeF s = QSizeF(m_image.size()).scaled(m_imageSize, m_imageSize, Qt::KeepAspectRatio);
      p.drawImage(QRectF(x, (height() - s.height()) / 2.0, s.width(), s.height()), m_image);
      x += m_imageSize + 12;
    } else if (m_mark == Mark::None && m_icon == AppIcon::None) {
      x += 0;
    }
    QFont f = appFont(m_fontPx, m_focused ? 700 : 500);
    const double textW = width() - x - 12;
    const double textH = std::min(wrappedTextHeight(m_label, f, textW, 2), height() - 12.0);
    paintWrappedText(p, QRectF(x, (height() - textH) / 2, textW, textH), m_label, f,
                     m_focused ? t.primary : t.onSurface, 2, Qt::AlignLeft);
  }

 private:
  int rowHeight() const { return std::max(44, m_imageSize + 14); }

  QString m_label;
  bool m_focused;
  Mark m_mark;
  bool m_selected;
  QImage m_image;
  int m_imageSize;
  double m_fontPx;
  AppIcon m_icon = AppIcon::None;
  QColor m_iconColour;
};

// A scrolling column; rows are kept so that a focused index can be scrolled into view.
class ScrollColumn final : public QScrollArea {
 public:
  explicit ScrollColumn(QWidget* parent = nullptr) : QScrollArea(parent) {
    // The game moves through its screens with the arrow keys; the column never takes them.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget();
    m_column = new QVBoxLayout(inner);
    m_column->setContentsMargins(12, 10, 12, 10);
    m_column->setSpacing(8);
    setWidget(inner);
    clearScrollBackground(this);
  }
  QVBoxLayout* column() const { return m_column; }
  void ensureShown(QWidget* row) {
    if (!row) return;
    QTimer::singleShot(0, this, [this, row = QPointer<QWidget>(row)] {
      if (row) ensureWidgetVisible(row, 0, 8);
    });
  }

 private:
  QVBoxLayout* m_column;
};

class Card final : public QWidget {
 public:
  explicit Card(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme& t = appTheme();
    p.setPen(QPen(t.outlineVariant, 1));
    p.setBrush(t.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  }
};

}  // namespace lcdui
