/*
 * Builds the small widgets of the cloud pages from text blocks, icons and layouts, and paints the
 * backgrounds that stylesheets do not cover. Constructors take over the views handed to them and
 * store the press action in the button base, so a tap goes straight to the owner. The choice tile
 * keeps its selection until the owner sets another one and then repaints. The pixel field filters
 * its text inside its own change signal, so typed, pasted and programmatic text take one path
 * before the owner hears of it. The overlay lets its layout place an empty box and draws the
 * spinner or icon over that spot.
 */
#include "cloud/ui/cloud_controls.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "account/account_exception.h"
#include "base/text_case.h"
#include "kit/app_theme.h"
#include "kit/text_block.h"

// --- ChoiceTile

ChoiceTile::ChoiceTile(QWidget* leading, bool selected, const QString& title, const QString& subtitle, KitAction onTap,
                       QWidget* parent)
    : PaintedButton(parent), m_selected(selected) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(12);
  if (leading) {
    leading->setParent(this);
    // The child views let the mouse through, so a press on the picture, a text or the check mark
    // reaches the tile itself; without this those areas would be dead to taps.
    leading->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    row->addWidget(leading);
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  m_title = new TextBlock(title, 15, 700, TextRole::Custom, 1, this);
  // Reads m_selected at each call instead of fixing a colour now, so the title can follow
  // setSelected().
  m_title->setColourSource([this] { return m_selected ? appTheme().primary : appTheme().onSurface; });
  m_subtitle = new TextBlock(subtitle, 12.5, 500, TextRole::Muted, 1, this);
  texts->addWidget(m_title);
  texts->addWidget(m_subtitle);
  row->addLayout(texts, 1);
  m_check = new CheckMark(selected, 22, this);
  m_check->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  row->addWidget(m_check);
  for (QWidget* w : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_subtitle)})
    w->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setOnPressed(std::move(onTap));
}

// The check mark holds its own state, so both are set together. The tap action is not run, so an
// owner may call this from that action without a loop.
void ChoiceTile::setSelected(bool selected) {
  m_selected = selected;
  m_check->setChecked(selected);
  update();
}

void ChoiceTile::paintEvent(QPaintEvent*) {
  const AppTheme& t = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  // The inset is half of the 1.5 px pen: the outline is centred on the path, so its outer edge
  // falls exactly on the widget's border and is not clipped.
  box.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 16, 16);
  // Selection wins over hover, so a selected tile looks the same with the mouse over it.
  if (m_selected) p.fillPath(box, withAlpha(t.primary, 0.10));
  else if (isHovered()) p.fillPath(box, withAlpha(t.onSurface, 0.04));
  p.setPen(QPen(m_selected ? t.primary : t.outlineVariant, 1.5));
  p.drawPath(box);
}

QWidget* makeChoiceBox(QWidget* card) {
  auto* box = new QWidget(card);
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(12, 12, 12, 12);
  rows->setSpacing(8);
  return box;
}

// --- PixelField

QString pixelFieldText(const QString& text) {
  // Only ASCII 0 to 9 count; digits of other scripts are dropped. "-12.505" gives "125": the sign
  // and the dot are skipped and reading stops at the third digit. The result may be empty or
  // "000", so the number's range is for the caller to check.
  QString digits;
  for (const QChar c : text) {
    if (c >= u'0' && c <= u'9') digits.append(c);
    if (digits.size() == 3) break;
  }
  return digits;
}

PixelField::PixelField(const QString& label, std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_onChanged(std::move(onChanged)) {
  const AppTheme& t = appTheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(new TextBlock(label, 12.5, 600, TextRole::Muted, 1, this));
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("pixelBox"));
  // The selector names the box, so the background does not spread to the line edit and the suffix
  // inside it.
  box->setStyleSheet(QStringLiteral("#pixelBox { background: %1; border-radius: 14px; }").arg(t.inputFill.name()));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 6, 12, 6);
  m_edit->setAlignment(Qt::AlignCenter);
  m_edit->setFont(appFont(15, 700));
  m_edit->setInputMethodHints(Qt::ImhDigitsOnly);
  m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; border: none; }").arg(t.onSurface.name()));
  row->addWidget(m_edit, 1);
  auto* suffix = new TextBlock(QStringLiteral("Px"), 13, 600, TextRole::Muted, 1, box);
  row->addWidget(suffix);
  column->addWidget(box);
  // Typed and pasted text alike: only its first three digits stay.
  connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
    const QString kept = pixelFieldText(text);
    if (kept != text) {
      // setText() moves the cursor to the end, so its place is saved first. Typing 9 after the 1
      // of "123" gives "1923" with the cursor at 2; "192" is kept and the cursor goes back to 2.
      const int cursor = std::min<int>(m_edit->cursorPosition(), kept.size());
      m_edit->setText(kept);  // comes back here with the kept text
      m_edit->setCursorPosition(cursor);
      // The nested call has already reported the kept text, as filtering it again changes nothing;
      // going on would report it twice. A refused character therefore still causes one report,
      // with the same text as before.
      return;
    }
    if (m_onChanged) m_onChanged(kept);
  });
}

QString PixelField::text() const { return m_edit->text(); }
// Takes the same filter and report as typing; text equal to the present one emits no signal and so
// reports nothing.
void PixelField::setText(const QString& text) { m_edit->setText(text); }

// Both fields get a copy of the same action, which receives the text but not which side changed;
// an owner that needs both reads the fields. The widgets belong to parent at once, while the row
// has no owner until it is added to a layout.
ScreenSizeFields makeScreenSizeFields(const std::function<void(const QString&)>& onChanged, QWidget* parent) {
  ScreenSizeFields fields;
  fields.row = new QHBoxLayout();
  fields.row->setSpacing(10);
  fields.width = new PixelField(QStringLiteral("Rộng"), onChanged, parent);
  fields.width->setObjectName(QStringLiteral("width"));
  fields.height = new PixelField(QStringLiteral("Cao"), onChanged, parent);
  fields.height->setObjectName(QStringLiteral("height"));
  fields.row->addWidget(fields.width, 1);
  // Bottom alignment puts the sign beside the input boxes rather than level with the labels above
  // them.
  fields.row->addWidget(new TextBlock(QStringLiteral("×"), 18, 700, TextRole::Normal, 1, parent), 0, Qt::AlignBottom);
  fields.row->addWidget(fields.height, 1);
  return fields;
}

// --- the page's action and its failures

GradientButton* makePageActionButton(const QString& label, AppIcon icon, QWidget* parent) {
  auto* button = new GradientButton(parent);
  button->setLabel(label);
  button->setIcon(icon);
  button->setButtonHeight(46);
  return button;
}

QString cloudFailureText(const std::exception_ptr& error) {
  try {
    // Rethrowing is the way to learn the type of a stored exception. The pointer must not be null,
    // as rethrowing a null one is undefined.
    std::rethrow_exception(error);
  } catch (const AccountException& e) {
    return titleCase(e.message());
  } catch (...) {
    return apiErrorText(error);
  }
}

// --- ScreenToolButton

ScreenToolButton::ScreenToolButton(AppIcon icon, const ButtonPalette& palette, const QString& tooltip, KitAction onPressed,
                                   QWidget* parent)
    : PaintedButton(parent), m_icon(icon), m_palette(palette) {
  setToolTip(tooltip);
  setFixedSize(40, 40);
  setOnPressed(std::move(onPressed));
}

void ScreenToolButton::paintEvent(QPaintEvent*) {
  const bool dark = appTheme().dark;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Set before the drawing, so the circle and the icon fade together when there is no action.
  p.setOpacity(paintOpacity());
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  // A press shows only in the dark theme, where the accent goes from 0.32 to 0.45 opacity; the
  // light fill is the same in both states.
  const QColor fill = dark ? withAlpha(m_palette.accent, isPressed() ? 0.45 : 0.32) : m_palette.lightTop;
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(box);
  // The 40 px button less 1 px and 10 px on each side leaves an 18 px icon.
  paintIcon(p, m_icon, box.adjusted(10, 10, -10, -10), dark ? m_palette.darkContent : m_palette.lightContent);
}

// --- ScreenStatusOverlay

ScreenStatusOverlay::ScreenStatusOverlay(AppIcon icon, const QString& message, QWidget* extraButton, bool busy, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_busy(busy) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  // This stretch and the one at the end share the spare height equally, which centres the content.
  column->addStretch(1);
  // Draws nothing itself: it reserves 40 by 40 px in the layout, and paintEvent() reads its
  // geometry to place the spinner or icon.
  m_iconBox = new QWidget(this);
  m_iconBox->setFixedSize(40, 40);
  m_iconBox->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  column->addWidget(m_iconBox, 0, Qt::AlignHCenter);
  auto* text = new TextBlock(message, 14, 600, TextRole::Custom, 0, this);
  text->setColourSource([] { return QColor(Qt::white); });
  text->setAlignment(Qt::AlignHCenter);
  column->addWidget(text);
  if (extraButton) {
    extraButton->setParent(this);
    column->addWidget(extraButton, 0, Qt::AlignHCenter);
  }
  column->addStretch(1);
  // Busy is fixed at construction, so an idle overlay needs no timer. Steps of 30 degrees every 80
  // ms make a full turn in 12 steps, 960 ms. The timer is a child and ends with the overlay.
  if (m_busy) {
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
      m_angle = (m_angle + 30) % 360;
      update();
    });
    timer->start(80);
  }
}

void ScreenStatusOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor(0, 0, 0, 150));
  const QRectF box(m_iconBox->geometry());
  if (m_busy) {
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the negative start turns the
    // spinner clockwise. The arc spans 270 degrees and leaves a quarter open, which makes the
    // turning visible.
    p.drawArc(box.adjusted(6, 6, -6, -6), -m_angle * 16, 270 * 16);
  } else {
    paintIcon(p, m_icon, box, Qt::white);
  }
}

// --- SaveInfoRow

SaveInfoRow::SaveInfoRow(AppIcon icon, const QColor& accent, const QString& title, const QString& badge,
                         const QStringList& lines, const QList<QWidget*>& trailing, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(new IconBadge(icon, accent, 40, this), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(6);
  // The title takes the spare width, which pushes the badge text to the end of the line.
  titleRow->addWidget(new TextBlock(title, 14.5, 700, TextRole::Normal, 1, this), 1);
  if (!badge.isEmpty()) titleRow->addWidget(new TextBlock(badge, 12.5, 700, TextRole::Primary, 1, this));
  column->addLayout(titleRow);
  for (const QString& line : lines) column->addWidget(new TextBlock(line, 12.5, 500, TextRole::Muted, 1, this));
  row->addLayout(column, 1);
  // The row becomes the parent of these views and deletes them with itself; none may be null.
  for (QWidget* w : trailing) {
    w->setParent(this);
    row->addWidget(w);
  }
}
