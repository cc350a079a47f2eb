/*
 * Shows process figures that are polled once a second, and lets the user enter a game-screen size
 * either in inline fields or in a dialog opened from a menu. Both ways of entry go through
 * parseScreenSize, so they refuse and clamp alike. The panel does not store what it submits: it
 * hands the size to its callback and shows it as current only after setSize. The dialog answers
 * through a future that completes with none when no size was chosen, which the menu keeps apart
 * from its automatic choice.
 */
#include "play/ui/screen_size_controls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPromise>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/text_block.h"
#include "kit/toast.h"

QString cpuFigure(const std::optional<ProcessFigures>& stats) {
  if (!stats) return QStringLiteral("—");
  const double cpu = stats->cpuPercent;
  // The number of decimals is chosen before rounding, so 9.96 shows as "10.0" while 10 shows as
  // "10".
  return QString::number(cpu, 'f', cpu < 10 ? 1 : 0);
}

QString ramFigure(const std::optional<ProcessFigures>& stats) {
  if (!stats) return QStringLiteral("—");
  return QString::number(std::llround(double(stats->ramBytes) / 1048576.0));
}

std::optional<QSize> parseScreenSize(const QString& widthText, const QString& heightText) {
  bool okW = false, okH = false;
  const qlonglong w = widthText.trimmed().toLongLong(&okW);
  const qlonglong h = heightText.trimmed().toLongLong(&okH);
  // The minimum is a refusal and the maximum a clamp: 399 x 500 gives none, 9000 x 500 gives 8192
  // x 500. An empty or non-numeric text fails the conversion and also gives none. Values stay
  // 64-bit until clamped, so the cast to int can't overflow.
  if (!okW || !okH || w < kMinScreenWidth || h < kMinScreenHeight) return std::nullopt;
  return QSize(int(std::min<qlonglong>(w, 8192)), int(std::min<qlonglong>(h, 8192)));
}

QString screenSizeErrorText() { return QStringLiteral("Rộng Tối Thiểu 400, Cao Tối Thiểu 300"); }

// --- StatsBar

StatsBar::StatsBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(28);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  query();
}

void StatsBar::setChild(QWidget* child) {
  // The old child is deleted later rather than at once, so it may itself be the one whose handler
  // asks for the replacement. Passing the current child again keeps it.
  if (m_child && m_child != child) m_child->deleteLater();
  m_child = child;
  if (child) {
    child->setParent(this);
    // setParent hides a widget, so it has to be shown again.
    child->show();
  }
  placeChild();
}

void StatsBar::query() {
  // The answer may come after the bar is gone, hence the guarded pointer.
  QPointer<StatsBar> self(this);
  windowCalls().queryProcessStats().then(this, [self](std::optional<ProcessFigures> answer) {
    if (!self || !answer) return;  // a failed call keeps the old figures
    self->m_stats = answer;
    self->update();
  });
  // Arms the next query without waiting for this answer, so a slow or failed call doesn't stop the
  // polling. The timer fires once; each query sets up the following one.
  m_timer = appClock().singleShot(1000, this, [this] { query(); });
}

void StatsBar::placeChild() {
  if (!m_child) return;
  // The child takes the width right of the figures; it aligns its own content to the right.
  const int left = 200;
  // At most 26 of the bar's 28 px, which leaves the top line visible. A bar 600 wide gives the
  // child 392 px from x 200, with 8 px free at the right; below 208 the width is held at 0 instead
  // of going negative.
  const int h = std::min(m_child->sizeHint().height(), 26);
  m_child->setGeometry(left, (height() - h) / 2, std::max(0, width() - left - 8), h);
}

void StatsBar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  placeChild();
}

void StatsBar::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(rect(), theme.bar);
  p.fillRect(QRectF(0, 0, width(), 1), over(theme.bar, withAlpha(theme.outlineVariant, 0.5)));
  paintIcon(p, AppIcon::Memory, QRectF(10, 6, 16, 16), theme.primary);
  const QFont label = appFont(12, 600);
  const QFont figure = appFont(12, 800);
  double x = 32;
  // Draws one piece of text at x and moves x past it, so the calls below must stay in reading
  // order. The 2 spare px keep a rounded width from cutting the last glyph.
  auto put = [&](const QString& text, const QFont& font, const QColor& colour) {
    p.setFont(font);
    p.setPen(colour);
    const double w = textWidth(text, font);
    p.drawText(QRectF(x, 0, w + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    x += w;
  };
  put(QStringLiteral("CPU "), label, theme.muted);
  put(cpuText() + QStringLiteral("%"), figure, theme.onSurface);
  x += 14;
  put(QStringLiteral("RAM "), label, theme.muted);
  put(ramText() + QStringLiteral(" MB"), figure, theme.onSurface);
}

// --- ScreenSizePanel

namespace {

QLineEdit* makeSizeField(const QString& placeholder, const QString& tooltip, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setFixedSize(52, 22);
  field->setAlignment(Qt::AlignCenter);
  field->setMaxLength(4);
  // The pattern also accepts an empty text, so Return still reaches submit from an empty field;
  // QLineEdit holds back returnPressed while its validator is not satisfied.
  field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), field));
  field->setPlaceholderText(placeholder);
  field->setToolTip(tooltip);
  field->setFrame(false);
  field->setFont(appFont(12.5, 700));
  return field;
}

// Writes the current theme's colours into the style sheet as fixed values, so it has to be called
// again whenever the theme changes.
void styleField(QLineEdit* field) {
  const AppTheme& t = appTheme();
  field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 7px; }"
                                      "QLineEdit:focus { border-color: %4; }")
                           .arg(t.inputFill.name(QColor::HexArgb), t.onSurface.name(QColor::HexArgb),
                                withAlpha(t.outline, 0.4).name(QColor::HexArgb), t.primary.name(QColor::HexArgb)));
}

}  // namespace

ScreenSizePanel::ScreenSizePanel(std::optional<QSize> size, bool showTitle,
                                 std::function<void(int, int)> onSubmit, QWidget* parent)
    : QWidget(parent), m_size(size), m_showTitle(showTitle), m_onSubmit(std::move(onSubmit)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  m_title = new TextBlock(QStringLiteral("Màn Game"), 12.5, 700, TextRole::Normal, 1, this);
  m_widthLabel = new TextBlock(QStringLiteral("Rộng"), 12, 600, TextRole::Muted, 1, this);
  // The two placeholders read as one: "Tự" x "Động" is the word for automatic, shown when no size
  // is set.
  m_width = makeSizeField(QStringLiteral("Tự"), QStringLiteral("Rộng Màn Game (Từ 400) — Kéo Cửa Sổ Cũng Đổi Theo"), this);
  m_times = new TextBlock(QStringLiteral("x"), 12.5, 700, TextRole::Normal, 1, this);
  m_height = makeSizeField(QStringLiteral("Động"), QStringLiteral("Cao Màn Game (Từ 300) — Kéo Cửa Sổ Cũng Đổi Theo"), this);
  m_heightLabel = new TextBlock(QStringLiteral("Cao"), 12, 600, TextRole::Muted, 1, this);
  m_ok = new AppButton(AppIcon::None, QStringLiteral("OK"), ButtonPalette::green(), 22, this);
  m_ok->setFixedSize(36, 22);
  m_ok->setOnPressed([this] { submit(); });
  row->addStretch(1);
  for (QWidget* w : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_widthLabel),
                     static_cast<QWidget*>(m_width), static_cast<QWidget*>(m_times),
                     static_cast<QWidget*>(m_height), static_cast<QWidget*>(m_heightLabel),
                     static_cast<QWidget*>(m_ok)})
    row->addWidget(w);
  for (QLineEdit* field : {m_width, m_height}) {
    field->installEventFilter(this);
    // textEdited fires for typing only, not for the setText calls in sync.
    connect(field, &QLineEdit::textEdited, this, &ScreenSizePanel::refresh);
    connect(field, &QLineEdit::returnPressed, this, &ScreenSizePanel::submit);
  }
  connect(&themeController(), &ThemeController::changed, this, [this] {
    styleField(m_width);
    styleField(m_height);
  });
  styleField(m_width);
  styleField(m_height);
  sync();
  refresh();
}

void ScreenSizePanel::setSize(std::optional<QSize> size) {
  // An unchanged size returns early, so repeated updates don't wipe what the user has typed but
  // not submitted.
  if (size == m_size) return;
  m_size = size;
  sync();
  refresh();
}

void ScreenSizePanel::sync() {
  // A focused field is left alone, so a size arriving while the user types doesn't overwrite the
  // entry. The other field still follows.
  if (!m_width->hasFocus()) m_width->setText(m_size ? QString::number(m_size->width()) : QString());
  if (!m_height->hasFocus()) m_height->setText(m_size ? QString::number(m_size->height()) : QString());
}

bool ScreenSizePanel::isDirty() const {
  const QString w = m_width->text().trimmed(), h = m_height->text().trimmed();
  // Compares texts, not numbers: "0800" counts as dirty against 800. Without a size, any text in
  // either field is dirty.
  if (m_size) return !(w == QString::number(m_size->width()) && h == QString::number(m_size->height()));
  return !(w.isEmpty() && h.isEmpty());
}

void ScreenSizePanel::refresh() {
  m_title->setVisible(m_wide && m_showTitle);
  m_widthLabel->setVisible(m_wide);
  m_heightLabel->setVisible(m_wide);
  m_ok->setVisible(isDirty());
}

void ScreenSizePanel::submit() {
  // Focus has to go first, because the sync at the end skips a focused field and would leave the
  // typed text standing.
  m_width->clearFocus();
  m_height->clearFocus();
  const std::optional<QSize> parsed = parseScreenSize(m_width->text(), m_height->text());
  if (parsed) {
    // Compares after clamping and parsing, so "0800" x "600" against 800 x 600 calls nothing and
    // is merely rewritten by sync.
    if (!m_size || *m_size != *parsed) {
      auto onSubmit = m_onSubmit;
      // The callback may delete this panel; after that no member may be touched.
      QPointer<ScreenSizePanel> self(this);
      if (onSubmit) onSubmit(parsed->width(), parsed->height());
      if (!self) return;
    }
  } else {
    showToast(this, screenSizeErrorText(), ToastType::Error);
  }
  // Puts back the size the panel holds. If the callback led to setSize that is the new one;
  // otherwise, and after a refused entry, the fields return to the former values or to empty.
  sync();
  refresh();
}

QSize ScreenSizePanel::sizeHint() const {
  // Mirrors what refresh shows: two fields, the sign between them and the gaps make 126, plus 4 to
  // spare. The OK button adds 42, so a narrow panel asks for 130 when unchanged and 172 when
  // dirty. A change to widths or spacing in the constructor belongs here too.
  int w = 52 + 6 + 10 + 6 + 52;
  if (m_wide) {
    w += 6 + int(textWidth(QStringLiteral("Rộng"), appFont(12, 600))) + 6 + int(textWidth(QStringLiteral("Cao"), appFont(12, 600)));
    if (m_showTitle) w += 6 + int(textWidth(QStringLiteral("Màn Game"), appFont(12.5, 700)));
  }
  if (isDirty()) w += 6 + 36;
  return {w + 4, 24};
}

void ScreenSizePanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const bool wide = width() >= 300;
  // Acts only when the 300 px limit is crossed, since refresh shows and hides children and so
  // causes another layout.
  if (wide != m_wide) {
    m_wide = wide;
    refresh();
  }
}

bool ScreenSizePanel::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == m_width || watched == m_height) &&
      (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    refresh();
  // The event is only observed; swallowing it would keep the field from handling its own focus
  // change.
  return QWidget::eventFilter(watched, event);
}

// --- Screen-size submenu and dialog

MenuEntry buildScreenSizeMenu(QWidget* context, std::function<void(std::optional<QSize>)> apply,
                              std::optional<QSize> fixed, std::optional<QSize> current,
                              std::optional<QSize> dialogSize) {
  // The menu entry can outlive the widget it was built for, so the action checks this before
  // opening the dialog.
  QPointer<QWidget> position(context);
  MenuAction automatic;
  automatic.label = QStringLiteral("Tự Động (Theo Cửa Sổ)");
  automatic.checked = !fixed.has_value();
  automatic.onSelected = [apply] { apply(std::nullopt); };
  MenuAction manual;
  manual.label = fixed ? QStringLiteral("Rộng x Cao: %1 x %2…").arg(fixed->width()).arg(fixed->height())
                       : QStringLiteral("Nhập Rộng x Cao…");
  manual.checked = fixed.has_value();
  // The dialog shows what it accepts: the size it is filled with is in its own range (a game's
  // own 240 x 320 would otherwise be refused as it stands).
  const QSize proposed = dialogSize ? *dialogSize : fixed ? *fixed : current ? *current : QSize(240, 320);
  // Each side is clamped by itself: 240 x 320 becomes 400 x 320. The value is fixed when the menu
  // is built, not when the entry is chosen.
  const QSize initial(std::clamp(proposed.width(), kMinScreenWidth, kMaxScreenSide),
                      std::clamp(proposed.height(), kMinScreenHeight, kMaxScreenSide));
  manual.onSelected = [position, apply, initial] {
    if (!position) return;
    // The application is the context, so a chosen size is still applied if the widget has gone by
    // then.
    showScreenSizeDialog(position, initial).then(QCoreApplication::instance(), [apply](std::optional<QSize> size) {
      // Cancelling must not reach apply, where none means automatic size and would drop the fixed
      // one.
      if (size) apply(size);
    });
  };
  return MenuEntry::subMenu(QStringLiteral("Cỡ Màn Game"), AppIcon::AspectRatio,
                            {MenuEntry::fromAction(automatic), MenuEntry::fromAction(manual)});
}

QFuture<std::optional<QSize>> showScreenSizeDialog(QWidget* context, QSize initial) {
  // Shared because QPromise can't be copied and both handlers at the end need it.
  auto promise = std::make_shared<QPromise<std::optional<QSize>>>();
  promise->start();
  QFuture<std::optional<QSize>> future = promise->future();
  auto* body = new QWidget();
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 4, 0, 0);
  column->setSpacing(8);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  auto makeField = [body](int value) {
    auto* field = new QLineEdit(QString::number(value), body);
    field->setAlignment(Qt::AlignCenter);
    // Takes up to six digits, more than the range needs; parseScreenSize brings a larger number
    // down to 8192.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), field));
    field->setFont(appFont(15, 700));
    field->setFixedHeight(40);
    styleField(field);
    return field;
  };
  auto* widthLabel = new TextBlock(QStringLiteral("Rộng"), 13, 600, TextRole::Muted, 1, body);
  auto* heightLabel = new TextBlock(QStringLiteral("Cao"), 13, 600, TextRole::Muted, 1, body);
  QLineEdit* width = makeField(initial.width());
  QLineEdit* height = makeField(initial.height());
  width->setObjectName(QStringLiteral("width"));
  height->setObjectName(QStringLiteral("height"));
  row->addWidget(widthLabel);
  row->addWidget(width, 1);
  row->addWidget(new TextBlock(QStringLiteral("x"), 15, 700, TextRole::Normal, 1, body));
  row->addWidget(heightLabel);
  row->addWidget(height, 1);
  column->addLayout(row);
  auto* error = new TextBlock(QString(), 12.5, 600, TextRole::Custom, 2, body);
  error->setObjectName(QStringLiteral("error"));
  error->setColourSource([] { return QColor(0xDC2626); });
  error->hide();
  column->addWidget(error);
  // Breaks a circle: the buttons need the layer, but the layer is opened with the panel that holds
  // them. The handlers share this slot, which is filled after openDialog and turns null when the
  // layer dies.
  auto layerSlot = std::make_shared<QPointer<DialogLayer>>();
  auto submit = [layerSlot, width, height, error] {
    if (!*layerSlot) return;
    const std::optional<QSize> size = parseScreenSize(width->text(), height->text());
    if (!size) {
      // A refused entry keeps the dialog open with both texts as typed, so the user can correct
      // them.
      error->setText(screenSizeErrorText());
      error->show();
      return;
    }
    (*layerSlot)->finish(*size);
  };
  auto* actions = new DialogActions(QStringLiteral("Hủy"), QStringLiteral("Áp Dụng"), AppIcon::Check,
                                    QColor(0x16A34A), [layerSlot] {
                                      if (*layerSlot) (*layerSlot)->finish();
                                    }, submit);
  QObject::connect(width, &QLineEdit::returnPressed, body, submit);
  QObject::connect(height, &QLineEdit::returnPressed, body, submit);
  QWidget* panel = makeDialogPanel(AppIcon::AspectRatio, QColor(0x16A34A), QStringLiteral("Cỡ Màn Game"), body, actions);
  DialogLayer* layer = openDialog(context, panel, 320, true);
  // With no layer neither signal below can ever come, so the future is completed here.
  if (!layer) {
    promise->addResult(std::nullopt);
    promise->finish();
    return future;
  }
  *layerSlot = layer;
  QObject::connect(layer, &DialogLayer::finished, layer, [promise](const QVariant& value) {
    promise->addResult(value.isValid() ? std::optional<QSize>(value.toSize()) : std::nullopt);
    promise->finish();
  });
  // Covers a layer destroyed without finished, for instance along with its parent, so the caller
  // still gets none. After a normal finish the check prevents a second result. The context is the
  // application because the layer itself is going away.
  QObject::connect(layer, &QObject::destroyed, QCoreApplication::instance(), [promise] {
    if (promise->future().isFinished()) return;
    promise->addResult(std::nullopt);
    promise->finish();
  });
  return future;
}
