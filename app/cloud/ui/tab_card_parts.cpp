/*
 * The painted pieces store what their setters receive, ask for a repaint and work out their layout
 * again from the current widget size at each paint. Their size functions use the same paddings,
 * gaps and fonts as the painting, so a change to one side must be made on the other. The preview
 * placeholder works differently: it arranges child widgets and replaces its icon control when the
 * state or the icon size changes. The badges and the placeholder let mouse events through to what
 * lies beneath them.
 */
#include "cloud/ui/tab_card_parts.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/kit_paint.h"
#include "kit/text_block.h"
#include "library/ui/network_game_icon.h"

AppIcon tabStatusAppIcon(TabStatusIcon icon) {
  switch (icon) {
    case TabStatusIcon::Lock: return AppIcon::Lock;
    case TabStatusIcon::CalendarOff: return AppIcon::EventBusy;
    case TabStatusIcon::Sync: return AppIcon::Sync;
    case TabStatusIcon::Power: return AppIcon::Power;
    case TabStatusIcon::CloudOff: return AppIcon::CloudOff;
    case TabStatusIcon::Stop: return AppIcon::StopCircle;
    case TabStatusIcon::Hourglass: return AppIcon::Hourglass;
    case TabStatusIcon::Play: return AppIcon::PlayCircle;
    case TabStatusIcon::Moon: return AppIcon::Moon;
    case TabStatusIcon::Error: return AppIcon::ErrorOutline;
    case TabStatusIcon::Question: return AppIcon::Help;
  }
  // Reached only for a value outside the enum, which gets the same icon as Question.
  return AppIcon::Help;
}

// --- TabStatLine

namespace {

constexpr int kStatPad = 8;
constexpr int kStatBar = 4;
QFont statLabelFont() { return appFont(12, 600); }
QFont statValueFont() { return appFont(14, 800); }

}  // namespace

TabStatLine::TabStatLine(AppIcon icon, const QColor& colour, const QString& label, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_colour(colour), m_label(label) {
  // The fixed vertical policy holds the line to the height of sizeHint, while its width can grow.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TabStatLine::setValue(const QString& value, std::optional<double> progress) {
  if (value == m_value && progress == m_progress) return;
  // Height depends only on whether there is a bar. Going from 0.3 to 0.8 just repaints, while
  // gaining or losing the bar also asks the layout for a new height.
  const bool barChanged = progress.has_value() != m_progress.has_value();
  m_value = value;
  m_progress = progress;
  if (barChanged) updateGeometry();
  update();
}

QSize TabStatLine::sizeHint() const {
  const int row = 22;
  // Without a bar the height is 16 - 2 + 22 = 36. With one it is 45: the row ends at 29, the track
  // runs from 33 to 37 and 8 pixels remain below.
  return {160, 2 * kStatPad - 2 + row + (m_progress ? kStatBar + 5 : 0)};
}

QSize TabStatLine::minimumSizeHint() const { return {90, sizeHint().height()}; }

void TabStatLine::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(m_colour, theme.dark ? 0.14 : 0.07));
  p.drawRoundedRect(box, 10, 10);

  const QRectF row(kStatPad, kStatPad - 1, width() - 2 * kStatPad, 22);
  paintIcon(p, m_icon, QRectF(row.left(), row.center().y() - 8, 16, 16), m_colour);
  const QFont labelFont = statLabelFont();
  const double labelLeft = row.left() + 16 + 6;
  const double labelWidth = textWidth(m_label, labelFont);
  // The extra pixel of width keeps rounding from eliding a label that fits exactly.
  paintElidedText(p, QRectF(labelLeft, row.top(), labelWidth + 1, row.height()), m_label, labelFont, theme.muted);
  // The value takes the rest of the row, shrunk until it fits on two lines at most.
  const QRectF valueBox(labelLeft + labelWidth + 8, row.top() - 4, row.right() - labelLeft - labelWidth - 8,
                        row.height() + 8);
  QFont valueFont = statValueFont();
  // Tries eleven sizes from 14 down to 9 in half steps and stops at the first that fits on one
  // line. If none does, valueFont is left at 9.
  for (double px = 14; px >= 9; px -= 0.5) {
    valueFont = appFont(px, 800);
    if (textWidth(m_value, valueFont) <= valueBox.width()) break;
  }
  // The loop ends the same way whether 9 fitted or not, so the width is measured again to choose
  // between one line and wrapping.
  if (textWidth(m_value, valueFont) <= valueBox.width())
    paintElidedText(p, valueBox, m_value, valueFont, theme.onSurface, Qt::AlignRight | Qt::AlignVCenter);
  else
    paintWrappedText(p, valueBox, m_value, valueFont, theme.onSurface, 2, Qt::AlignRight);

  if (m_progress) {
    const QRectF track(kStatPad, row.bottom() + 4, width() - 2 * kStatPad, kStatBar);
    p.setBrush(withAlpha(m_colour, 0.15));
    p.drawRoundedRect(track, 2, 2);
    // Progress is clamped only for drawing, so 1.3 fills the track and a negative value draws no
    // fill, while progress() still returns what was set.
    const double fill = std::clamp(*m_progress, 0.0, 1.0) * track.width();
    if (fill > 0) {
      p.setBrush(m_colour);
      // A small share is widened to the bar's height so that its rounded ends keep their shape:
      // 0.01 of a 200-pixel track is 2 pixels, drawn as 4.
      p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(fill, double(kStatBar)), track.height()), 2, 2);
    }
  }
}

// --- TabStatusBadge

namespace {

constexpr double kBadgePadX = 8;
constexpr double kBadgePadY = 4;
constexpr double kBadgeIcon = 14;
QFont badgeFont() { return appFont(11.5, 700); }

}  // namespace

TabStatusBadge::TabStatusBadge(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void TabStatusBadge::setStatus(const TabStatusLabel& status) {
  m_status = status;
  // Only a repaint is requested. The owner must call sizeFor again and resize the badge when a new
  // label needs another size.
  update();
}

QSize TabStatusBadge::sizeFor(int maxWidth) const {
  // What the paddings, the icon and the gap leave for text: a maxWidth of 120 gives 120 - 16 - 14
  // - 5 = 85. The floor of 20 keeps the wrapping width positive in a very narrow card.
  const double textMax = std::max(20.0, maxWidth - 2 * kBadgePadX - kBadgeIcon - 5);
  const QStringList lines = wrapTextLines(m_status.label, badgeFont(), textMax, 2);
  double w = 0;
  for (const QString& l : lines) w = std::max(w, textWidth(l, badgeFont()));
  const double lineHeight = QFontMetricsF(badgeFont()).height();
  // An empty label still counts as one line, and the content is never lower than the icon.
  const double h = std::max(kBadgeIcon, lineHeight * double(std::max<qsizetype>(1, lines.size()))) + 2 * kBadgePadY;
  // Rounding up avoids cutting off a fraction of a pixel; the width is capped at maxWidth.
  return {int(std::ceil(std::min(double(maxWidth), w + 2 * kBadgePadX + kBadgeIcon + 5))), int(std::ceil(h))};
}

void TabStatusBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box = QRectF(rect());
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(15, 23, 42, 170));
  // Half the height gives a full pill on one line; the cap of 12 keeps a taller two-line badge
  // from becoming too round.
  const double radius = std::min(box.height() / 2, 12.0);
  p.drawRoundedRect(box, radius, radius);
  const QColor light = mixColour(m_status.colour, Qt::white, 0.45);
  paintIcon(p, tabStatusAppIcon(m_status.icon),
            QRectF(kBadgePadX, box.center().y() - kBadgeIcon / 2, kBadgeIcon, kBadgeIcon), light);
  const QRectF text(kBadgePadX + kBadgeIcon + 5, kBadgePadY, box.width() - 2 * kBadgePadX - kBadgeIcon - 5,
                    box.height() - 2 * kBadgePadY);
  paintWrappedText(p, text, m_status.label, badgeFont(), Qt::white, 2, Qt::AlignLeft | Qt::AlignVCenter);
}

// --- TabNumberBadge

TabNumberBadge::TabNumberBadge(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void TabNumberBadge::setNumber(int number) {
  if (number == m_number) return;
  m_number = number;
  // The width follows the number of digits, so going from 9 to 10 needs a new layout as well as a
  // repaint.
  updateGeometry();
  update();
}

QSize TabNumberBadge::sizeHint() const {
  return {int(std::ceil(textWidth(text(), appFont(12, 800)) + 16)), 22};
}

void TabNumberBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  // This QColor constructor ignores the alpha byte, so the six-digit value is opaque.
  p.fillPath(pillPath(QRectF(rect())), QColor(0x16A34A));
  paintElidedText(p, QRectF(rect()), text(), appFont(12, 800), Qt::white, Qt::AlignCenter);
}

// --- TabPreviewPlaceholder

TabPreviewPlaceholder::TabPreviewPlaceholder(AccountController* account, QWidget* parent)
    : QWidget(parent), m_account(account) {
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  auto* connecting = new TextBlock(QStringLiteral("Đang Kết Nối"), 12, 700, TextRole::Muted, 1, this);
  connecting->setAlignment(Qt::AlignHCenter);
  connecting->hide();
  m_connecting = connecting;
}

// isHidden tells what was last set on the label itself. isVisible would also be false whenever a
// parent is not shown, and the label's space would then be lost from the layout.
bool TabPreviewPlaceholder::showsConnecting() const { return !m_connecting->isHidden(); }

void TabPreviewPlaceholder::set(const std::optional<QString>& iconUrl, const QString& name, const TabStatusLabel& status,
                                bool connecting) {
  // The icon takes 42% of the width within 40 to 72: a width of 120 gives 50, 90 is raised from 38
  // to 40, and 200 is cut from 84 to 72.
  const int size = std::clamp(int(std::lround(width() * 0.42)), 40, 72);
  // While the badge's look and size hold, the control is kept and just handed the URL and name.
  if (m_icon && status.icon == m_statusIcon && status.colour == m_statusColour && size == m_iconSize) {
    m_icon->setIcon(iconUrl, name);
  } else {
    // A new placeholder badge (the state or the size changed): a new icon control around it.
    m_statusIcon = status.icon;
    m_statusColour = status.colour;
    m_iconSize = size;
    // The old control is deleted at once, so a pointer taken earlier from icon() must not be used
    // after set() or a resize. On the first call it is null, which delete accepts.
    delete m_icon;
    m_icon = new NetworkGameIcon(m_account, iconUrl, name, new IconBadge(tabStatusAppIcon(status.icon), status.colour, size),
                                 size, this);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // A child added to a parent already on screen stays hidden until it is shown.
    m_icon->show();
  }
  m_iconUrl = iconUrl;
  m_name = name;
  m_built = true;
  // Visibility is set before place(), which reads it to reserve room for the text.
  m_connecting->setVisible(connecting);
  place();
}

void TabPreviewPlaceholder::resizeEvent(QResizeEvent*) {
  // Runs set() again with the stored values because the icon size depends on the width. The label
  // can be empty, as set() uses only the status's icon and colour. Before the first set() there is
  // nothing to rebuild.
  if (m_built) set(m_iconUrl, m_name, TabStatusLabel{QString(), m_statusColour, m_statusIcon}, showsConnecting());
}

void TabPreviewPlaceholder::place() {
  if (!m_icon) return;
  // The 22 pixels are a gap of 6 and a text height of 16. In a height of 120 with an icon of 50,
  // the icon starts at 24, the text runs from 80 to 96, and 24 remain below.
  const int textHeight = showsConnecting() ? 22 : 0;
  const int top = (height() - m_iconSize - textHeight) / 2;
  m_icon->setGeometry((width() - m_iconSize) / 2, top, m_iconSize, m_iconSize);
  m_connecting->setGeometry(4, top + m_iconSize + 6, width() - 8, 16);
}

// --- PreviewsPausedBanner

namespace {

constexpr int kBannerPad = 12;
constexpr int kBannerIcon = 20;
QFont bannerFont() { return appFont(13, 600); }

}  // namespace

PreviewsPausedBanner::PreviewsPausedBanner(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setObjectName(QStringLiteral("previewsPaused"));
}

QString PreviewsPausedBanner::text() {
  return QStringLiteral("Đã Tạm Dừng Xem Màn Hình Cho Đỡ Tốn Mạng — Chạm Để Xem Tiếp");
}

// 360 is only a preferred width; a layout asks heightForWidth for the height at the width it
// really gives.
QSize PreviewsPausedBanner::sizeHint() const { return {360, heightForWidth(360)}; }

int PreviewsPausedBanner::heightForWidth(int width) const {
  // Must equal the width of the text box in paintEvent, or the text could wrap to more lines than
  // the height allows. A width of 360 leaves 306 for the text.
  const double textWidthAvailable = width - 2 * kBannerPad - kBannerIcon - 10;
  // The icon sets the lowest height, 20 + 24 = 44, and the text can raise it to at most three
  // lines.
  return int(std::ceil(std::max(double(kBannerIcon), wrappedTextHeight(text(), bannerFont(), textWidthAvailable, 3)))) +
         2 * kBannerPad;
}

void PreviewsPausedBanner::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QColor accent = theme.violet;
  p.setPen(QPen(withAlpha(accent, 0.30), 1));
  p.setBrush(withAlpha(accent, theme.dark ? 0.16 : 0.08));
  p.drawRoundedRect(box, 14, 14);
  paintIcon(p, AppIcon::Pause, QRectF(kBannerPad, height() / 2.0 - kBannerIcon / 2.0, kBannerIcon, kBannerIcon), accent);
  const QRectF textBox(kBannerPad + kBannerIcon + 10, kBannerPad, width() - 2 * kBannerPad - kBannerIcon - 10,
                       height() - 2 * kBannerPad);
  paintWrappedText(p, textBox, text(), bannerFont(), theme.onSurface, 3, Qt::AlignLeft | Qt::AlignVCenter);
}
