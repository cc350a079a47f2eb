/*
 * Draws and lays out what stands in for the game picture, and the small badge over it. The sleep
 * cover and the badge paint themselves; the other views share a black column, which their
 * constructors fill from top to bottom with icon, texts and buttons and then close with finish().
 * Presses go to functions handed in at construction. The exited page also runs a countdown, in
 * which each one-shot timer starts the next until the seconds run out.
 */
#include "play/ui/play_states.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"

namespace {

class StateIcon final : public QWidget {
 public:
  StateIcon(AppIcon icon, QColor colour, QWidget* parent) : QWidget(parent), m_icon(icon), m_colour(colour) {
    setFixedSize(48, 48);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintIcon(p, m_icon, QRectF(rect()), m_colour);
  }

 private:
  AppIcon m_icon;
  QColor m_colour;
};

}  // namespace

SleepOverlay::SleepOverlay(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
  // Qt doesn't clear the background of an opaque widget, so paintEvent must fill the whole
  // rectangle before it draws anything else.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void SleepOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x0B1020));
  p.setRenderHint(QPainter::Antialiasing);
  const double cx = width() / 2.0, cy = height() / 2.0;
  // "z z Z" rising like a staircase, each larger and brighter.
  const char* letters[] = {"z", "z", "Z"};
  // The sizes come to 16, 22 and 28 and the opacities to 0.45, 0.70 and 0.95. The first letter
  // starts 30 left of and 22 above the centre; each next one is 18 further right and 12 higher.
  for (int i = 0; i < 3; ++i) {
    p.setFont(appFont(16 + 6 * i, 700));
    p.setPen(withAlpha(Qt::white, 0.45 + 0.25 * i));
    p.drawText(QPointF(cx - 30 + 18 * i, cy - 22 - 12 * i), QString::fromLatin1(letters[i]));
  }
  p.setFont(appFont(18, 700));
  p.setPen(Qt::white);
  p.drawText(QRectF(0, cy, width(), 26), Qt::AlignHCenter, QString::fromUtf16(kAsleepTitle));
  p.setFont(appFont(12, 500));
  p.setPen(QColor(0x94A3B8));
  p.drawText(QRectF(0, cy + 28, width(), 20), Qt::AlignHCenter, QString::fromUtf16(kAsleepHint));
}

void SleepOverlay::mousePressEvent(QMouseEvent* e) {
  // An accepted press goes no further up to the parent. The button isn't checked, so a right click
  // counts as a tap too.
  e->accept();
  if (m_onTap) m_onTap();
}

void SleepOverlay::wheelEvent(QWheelEvent* e) { e->accept(); }

PlayStateView::PlayStateView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(24, 24, 24, 24);
  m_column->setSpacing(12);
  // This stretch and the equal one from finish() share the spare height, which centres the
  // content. Without the second one the content would sink to the bottom.
  m_column->addStretch(1);
}

void PlayStateView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

// The icon is an AppIcon value carried as an int and cast back here.
void PlayStateView::addIcon(int icon, QColor colour) {
  m_column->addWidget(new StateIcon(AppIcon(icon), colour, this), 0, Qt::AlignHCenter);
}

void PlayStateView::addText(const QString& text, double px, int weight, QColor colour) {
  auto* l = new QLabel(text, this);
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignHCenter);
  l->setFont(appFont(px, weight));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, colour);
  l->setPalette(pal);
  // No alignment is given, unlike for icons and buttons, so the label gets the full column width,
  // in which long text wraps and is centred.
  m_column->addWidget(l);
}

void PlayStateView::addButton(QWidget* button, int width) {
  button->setFixedWidth(width);
  m_column->addWidget(button, 0, Qt::AlignHCenter);
}

void PlayStateView::finish() { m_column->addStretch(1); }

GameOpenError::GameOpenError(const QString& error, std::function<void()> onRetry, QWidget* parent,
                             const std::optional<QString>& detail)
    : PlayStateView(parent) {
  addIcon(int(AppIcon::Dangerous), QColor(0xDC2626));
  addText(QString::fromUtf16(kOpenErrorTitle), 18, 700, Qt::white);
  addText(error, 14, 500, withAlpha(Qt::white, 0.7));
  // Presence is what counts here: an empty string that is present still adds its line.
  if (detail) addText(*detail, 12, 500, withAlpha(Qt::white, 0.55));
  auto* retry = new GradientButton(this);
  retry->setLabel(QString::fromUtf16(kRetryText));
  retry->setIcon(AppIcon::Refresh);
  retry->setButtonHeight(46);
  retry->setOnPressed(std::move(onRetry));
  addButton(retry, 240);
  finish();
}

GameGoneView::GameGoneView(const QString& text, QWidget* parent) : PlayStateView(parent) {
  addText(text, 16, 700, Qt::white);
  finish();
}

GameExitedPage::GameExitedPage(std::function<void()> onRestart, std::function<void()> onLeave, bool standalone,
                               QWidget* parent)
    : PlayStateView(parent), m_onRestart(std::move(onRestart)), m_onLeave(std::move(onLeave)), m_standalone(standalone) {
  addIcon(int(AppIcon::Flag), QColor(0x16A34A));
  addText(QString::fromUtf16(kExitedTitle), 18, 700, Qt::white);
  m_column->addSpacing(6);
  auto* replay = new GradientButton(this);
  replay->setLabel(QString::fromUtf16(kReplayText));
  replay->setIcon(AppIcon::Replay);
  replay->setButtonHeight(46);
  replay->setOnPressed([this] {
    // The countdown ends first, so that it doesn't go on to leave the page after a replay was
    // chosen.
    stop();
    if (m_onRestart) m_onRestart();
  });
  addButton(replay, 240);
  // The column's own spacing is 12, so this adds 10 - 12 = -2, for a gap of 10 between the two
  // buttons.
  m_column->addSpacing(10 - m_column->spacing());
  m_leave = new AppButton(standalone ? AppIcon::Close : AppIcon::ArrowBack, leaveLabel(), ButtonPalette::grey(), 46, this);
  m_leave->setOnPressed([this] {
    stop();
    if (m_onLeave) m_onLeave();
  });
  addButton(m_leave, 240);
  finish();
  // Started last because tick() relabels m_leave, which has no value until the button above is
  // built.
  if (!standalone) m_timer = appClock().singleShot(1000, this, [this] { tick(); });
}

GameExitedPage::~GameExitedPage() { stop(); }

// The constructor already calls this for the first label, which works because m_standalone and
// m_seconds are set before its body runs.
QString GameExitedPage::leaveLabel() const {
  if (m_standalone) return QString::fromUtf16(kCloseWindowText);
  return QString::fromUtf16(kBackToLibraryText) + QString::number(m_seconds) + QStringLiteral("s");
}

void GameExitedPage::stop() { m_timer.reset(); }

// The label shows 5, 4, 3, 2 and 1 for a second each; the fifth tick finds m_seconds at 1 and
// leaves, so "0s" is never shown.
void GameExitedPage::tick() {
  if (m_seconds > 1) {
    --m_seconds;
    m_leave->setLabel(leaveLabel());
    m_timer = appClock().singleShot(1000, this, [this] { tick(); });
    return;
  }
  stop();
  if (m_onLeave) m_onLeave();
}

FpsBadge::FpsBadge(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FpsBadge::setText(const QString& text) {
  if (text == m_text) return;
  m_text = text;
  updateGeometry();
  resize(sizeHint());
  // A resize to the same size causes no repaint, so a new text of equal width shows only through
  // this call.
  update();
}

// A text 30.2 wide gives 31 + 12 = 43: rounding up keeps the last figure whole, and 12 leaves
// about 6 on each side. The font must stay the same as in paintEvent.
QSize FpsBadge::sizeHint() const {
  const QFontMetricsF fm(appFont(11, 700));
  return QSize(int(std::ceil(fm.horizontalAdvance(m_text))) + 12, kFpsBadgeHeight);
}

void FpsBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(rect());
  QPainterPath path;
  path.moveTo(r.topLeft());
  path.lineTo(r.topRight());
  path.lineTo(r.right(), r.bottom() - 6);
  // The curve runs from 6 above the corner to 6 left of it, with the corner itself as control
  // point.
  path.quadTo(r.bottomRight(), QPointF(r.right() - 6, r.bottom()));
  path.lineTo(r.bottomLeft());
  path.closeSubpath();
  p.fillPath(path, QColor(0, 0, 0, 128));
  p.setFont(appFont(11, 700));
  p.setPen(Qt::white);
  p.drawText(r, Qt::AlignCenter, m_text);
}
