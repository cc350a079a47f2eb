/*
 * Builds and paints the widgets the account pages share: fields, headers, banners, cards, avatars,
 * rows and the scrolling page frame. Content that changes is mostly rebuilt: the old widgets are
 * hidden at once and deleted later, so a control can replace the content it sits in from its own
 * handler. A page that gives an answer announces it before it leaves its stack, and the awaiting
 * functions hand that answer on only once the page is destroyed.
 */
#include "account/ui/account_controls.h"

#include <cmath>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "account/account_controller.h"
#include "base/coroutine.h"
#include "base/image_decode.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/kit_paint.h"
#include "kit/pull_to_refresh.h"
#include "kit/text_block.h"
#include "shell/site_url.h"

namespace {

// Empties the layout and those nested in it. The widgets belong to their parent widget, not to the
// layout, so taking the items out would leave them on screen.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    // Hidden at once: until it is deleted it would still paint where it was.
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    if (QLayout* inner = item->layout()) {
      clearLayout(inner);
      inner->deleteLater();
    }
    // A taken item belongs to the caller. For a nested layout the item is the layout object
    // itself, and destroying it also cancels the deferred delete posted above.
    delete item;
  }
}

}  // namespace

// --- AccountTextField

AccountTextField::AccountTextField(const AccountFieldSpec& spec, QWidget* parent)
    : QWidget(parent), m_spec(spec), m_edit(new QLineEdit(this)), m_badge(new IconBadge(spec.icon, spec.accent, 32, this)),
      m_errorLine(new TextBlock(QString(), 12, 600, TextRole::Custom, 2, this)), m_trailingBox(new QWidget(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  column->addWidget(new TextBlock(spec.label, 13, 700, TextRole::Normal, 1, this));
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("fieldBox"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(8, 6, 6, 6);
  row->setSpacing(8);
  row->addWidget(m_badge);
  row->addWidget(m_edit, 1);
  auto* trailing = new QHBoxLayout(m_trailingBox);
  trailing->setContentsMargins(0, 0, 0, 0);
  row->addWidget(m_trailingBox);
  column->addWidget(box);
  column->addWidget(m_errorLine);
  // A source instead of a fixed colour, so the line can follow a change of theme.
  m_errorLine->setColourSource([] { return appTheme().error; });
  m_errorLine->hide();

  m_edit->setPlaceholderText(spec.hint);
  m_edit->setFont(appFont(15, 600));
  m_edit->setFrame(false);
  m_edit->setMinimumHeight(36);  // as tall as the show/hide button, so fields side by side line up
  m_edit->setAccessibleName(spec.label);
  switch (spec.keyboard) {
    // Only a hint for an on-screen keyboard: what is typed or pasted stays, and the page's own
    // check (the length) decides; the service answers for the rest.
    case AccountFieldSpec::Keyboard::Digits: m_edit->setInputMethodHints(Qt::ImhDigitsOnly); break;
    case AccountFieldSpec::Keyboard::Email: m_edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase); break;
    case AccountFieldSpec::Keyboard::Phone: m_edit->setInputMethodHints(Qt::ImhDialableCharactersOnly); break;
    case AccountFieldSpec::Keyboard::Text: break;
  }
  if (spec.password) {
    // Only a password field gets this button; elsewhere m_reveal stays unset, so each use of it
    // has to check first.
    m_reveal = new AppButton(AppIcon::Visibility, QString(), ButtonPalette::grey(), 36, m_trailingBox);
    m_reveal->setOnPressed([this] {
      m_hidden = !m_hidden;
      applyHidden();
    });
    trailing->addWidget(m_reveal);
  } else {
    m_trailingBox->hide();
  }
  connect(m_edit, &QLineEdit::returnPressed, this, [this] {
    // With a handler and an enabled field, Enter submits. Otherwise it moves the focus on, unless
    // submitOnEnter is set, in which case it does nothing.
    if (m_onSubmit && m_edit->isEnabled()) m_onSubmit(m_edit->text());
    else if (!m_spec.submitOnEnter) focusNextChild();
  });
  // Runs after the button exists, so that its icon and tip are set along with the echo mode.
  applyHidden();
  restyle();
  connect(&themeController(), &ThemeController::changed, this, &AccountTextField::restyle);
}

QString AccountTextField::text() const { return m_edit->text(); }

// The width the field needs to show its whole hint. Before the line edit has a width the
// surroundings are added up from the layout's numbers: 8 + 32 + 8 + 6 = 54 px, or 98 with a 36 px
// trailing control and its 8 px gap.
int AccountTextField::hintWidth() const {
  // Everything in the field but the text: the box's margins, the badge, the gaps and the
  // trailing control; then the text with the line edit's own 2 px on each side.
  const int around = m_edit->width() > 0 ? width() - m_edit->width() : 8 + 32 + 8 + 6 + (m_trailingBox->isHidden() ? 0 : 8 + 36);
  // Rounded up so that a fraction of a pixel cannot clip the hint; the 5 covers both 2 px sides
  // and one pixel to spare.
  return around + int(std::ceil(QFontMetricsF(m_edit->font()).horizontalAdvance(m_edit->placeholderText()))) + 5;
}

bool hintsFitSideBySide(int rowWidth, int spacing, const AccountTextField* a, const AccountTextField* b) {
  // A 400 px row with 12 px spacing gives each field (400 - 12) / 2 = 194 px. One hint that needs
  // more is enough to refuse the pair.
  const int each = (rowWidth - spacing) / 2;
  return a->hintWidth() <= each && b->hintWidth() <= each;
}

void AccountTextField::setText(const QString& text) { m_edit->setText(text); }

void AccountTextField::setError(const std::optional<QString>& error) {
  // Stored before restyle(), which picks the border colour from it. An empty string still counts
  // as an error and turns the border red.
  m_error = error;
  m_errorLine->setText(error.value_or(QString()));
  m_errorLine->setVisible(error.has_value());
  restyle();
}

void AccountTextField::setEnabledField(bool enabled) {
  // A control given through setTrailing() is left as it is; its owner has to enable or disable it.
  m_edit->setEnabled(enabled);
  if (m_reveal) m_reveal->setEnabled(enabled);
}

// Replaces the reveal button or an earlier control. The field takes over the new control as a
// child, and null leaves the trailing area empty and hidden.
void AccountTextField::setTrailing(QWidget* control) {
  clearLayout(m_trailingBox->layout());
  // The button was just scheduled for deletion, so the pointer must be cleared before
  // applyHidden() below would use it.
  m_reveal = nullptr;
  if (control) {
    control->setParent(m_trailingBox);
    m_trailingBox->layout()->addWidget(control);
  }
  m_trailingBox->setVisible(control != nullptr);
  // With a control of its own the field stays hidden: it has no way to show its text.
  m_hidden = true;
  applyHidden();
}

void AccountTextField::applyHidden() {
  // m_hidden starts to matter only for a password; any other field shows its text whatever the
  // flag says.
  const bool hide = m_spec.password && m_hidden;
  m_edit->setEchoMode(hide ? QLineEdit::Password : QLineEdit::Normal);
  if (m_reveal) {
    m_reveal->setIcon(m_hidden ? AppIcon::Visibility : AppIcon::VisibilityOff);
    m_reveal->setTip(m_hidden ? QStringLiteral("Hiện Mật Khẩu") : QStringLiteral("Ẩn Mật Khẩu"));
  }
}

void AccountTextField::restyle() {
  const AppTheme& t = appTheme();
  const QColor border = m_error ? t.error : t.outlineVariant;
  // Found by the object name set in the constructor, and the result is used unchecked: the two
  // names must stay the same. The selector limits the frame to this box, so the widgets inside do
  // not inherit the border.
  findChild<QWidget*>(QStringLiteral("fieldBox"))
      ->setStyleSheet(QStringLiteral("#fieldBox { background: %1; border: 1.5px solid %2; border-radius: 12px; }")
                          .arg(t.inputFill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
  QPalette pal = themePalette(t);
  m_edit->setPalette(pal);
  // A hidden password shows one "•" (U+2022) per character, whatever the style's own mark is.
  m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; border: none; "
                                       "lineedit-password-character: 8226; }")
                            .arg(t.onSurface.name()));
  m_badge->setIcon(m_spec.icon, m_spec.accent);
}

AccountTextField* makeTwoFactorCodeField(QWidget* parent) {
  AccountFieldSpec spec;
  spec.label = QStringLiteral("Mã 6 Số");
  spec.icon = AppIcon::Pin;
  spec.accent = QColor(0xF59E0B);
  spec.hint = QStringLiteral("Mã Đang Hiện Trên Ứng Dụng Xác Thực");
  spec.keyboard = AccountFieldSpec::Keyboard::Digits;
  // Until a submit handler is attached, this keeps Enter from moving the focus away from the code.
  spec.submitOnEnter = true;
  spec.autofill = {QStringLiteral("oneTimeCode")};
  return new AccountTextField(spec, parent);
}

// --- AccountPageHeader

AccountPageHeader::AccountPageHeader(AppIcon icon, const QColor& accent, const QString& title, const QString& subtitle,
                                     QWidget* parent)
    : QWidget(parent), m_icon(icon), m_accent(accent), m_title(title), m_subtitle(subtitle) {
  new QVBoxLayout(this);
  layout()->setContentsMargins(0, 0, 0, 0);
  // The outer layout is made once and kept; relayout() only replaces what is in it.
  relayout();
}

void AccountPageHeader::setSubtitle(const QString& subtitle) {
  m_subtitle = subtitle;
  relayout();
}

void AccountPageHeader::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const QWidget* w = window();
  // The window's width decides, not the header's own, which can stay below 640 inside a column of
  // limited width.
  const bool wide = (w ? w->width() : width()) >= 640;
  // Rebuilds only when 640 is crossed. Doing so on each resize would discard the widgets again and
  // again, and new content can itself cause another resize.
  if (wide != m_wide) {
    m_wide = wide;
    relayout();
  }
}

// Rebuilds the header from the stored icon and texts: badge above centred text when wide, badge
// beside the text when narrow. Pointers to the old blocks must not be kept across a call.
void AccountPageHeader::relayout() {
  auto* column = static_cast<QVBoxLayout*>(layout());
  clearLayout(column);
  if (m_wide) {
    column->setSpacing(8);
    auto* badge = new IconBadge(m_icon, m_accent, 64, this);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    auto* title = new TextBlock(m_title, 22, 700, TextRole::Normal, 2, this);
    title->setAlignment(Qt::AlignHCenter);
    auto* subtitle = new TextBlock(m_subtitle, 14, 500, TextRole::Muted, 3, this);
    subtitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addWidget(subtitle);
  } else {
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    // Aligned to the top, so the badge stays beside the first line when the title or subtitle
    // wraps.
    row->addWidget(new IconBadge(m_icon, m_accent, 44, this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(new TextBlock(m_title, 18, 700, TextRole::Normal, 2, this));
    texts->addWidget(new TextBlock(m_subtitle, 13, 500, TextRole::Muted, 2, this));
    row->addLayout(texts, 1);
    column->addLayout(row);
  }
  m_laidOut = true;
}

GradientButton* makeAccountSubmitButton(const QString& label, AppIcon icon, QWidget* parent) {
  auto* button = new GradientButton(parent);
  button->setLabel(label);
  button->setIcon(icon);
  button->setGradient(accentGradient(QColor(0x16A34A)));
  button->setButtonHeight(46);
  return button;
}

// --- ErrorBanner

ErrorBanner::ErrorBanner(const QString& text, QWidget* parent)
    : QWidget(parent), m_text(new TextBlock(text, 13, 600, TextRole::Custom, 0, this)) {
  auto* row = new QHBoxLayout(this);
  // The left margin leaves room for the painted icon, which spans 10 to 30, plus a gap of 6.
  row->setContentsMargins(36, 10, 12, 10);
  row->addWidget(m_text, 1);
  m_text->setColourSource([] { return appTheme().error; });
  setAccessibleName(text);
}

QString ErrorBanner::text() const { return m_text->text(); }

void ErrorBanner::paintEvent(QPaintEvent*) {
  const AppTheme& t = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  // Moved in by half a pixel so that the 1 px outline falls on whole pixels instead of blurring
  // over two.
  box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(box, withAlpha(t.error, t.dark ? 0.16 : 0.09));
  p.setPen(QPen(withAlpha(t.error, 0.35), 1));
  p.drawPath(box);
  // Centred over the full height: in a banner 40 px high the icon starts at 10.
  paintIcon(p, AppIcon::ErrorOutline, QRectF(10, (height() - 20) / 2.0, 20, 20), t.error);
}

// --- the banner's box

QWidget* makeErrorBannerBox(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  // A hidden widget takes no room in its parent's layout, so the box leaves no gap until there is
  // an error.
  box->hide();
  return box;
}

// Replaces whatever banner the box holds; no text just clears and hides it. The returned pointer
// is null then, and otherwise good only until the next call. The box must have a layout, as
// makeErrorBannerBox() gives it.
ErrorBanner* showErrorBanner(QWidget* box, const std::optional<QString>& text) {
  // Direct children only: a banner's own text block goes away together with the banner.
  for (QWidget* old : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    old->hide();
    // The old banner remains a child until the event loop deletes it, which is why
    // errorBannerText() has to test for visibility.
    old->deleteLater();
  }
  ErrorBanner* banner = text ? new ErrorBanner(*text, box) : nullptr;
  if (banner) box->layout()->addWidget(banner);
  box->setVisible(text.has_value());
  return banner;
}

std::optional<QString> errorBannerText(const QWidget* box) {
  // Asks about visibility relative to the parent, so the answer is right even while the page
  // itself is not on screen.
  if (!box->isVisibleTo(box->parentWidget())) return std::nullopt;
  for (const ErrorBanner* b : box->findChildren<ErrorBanner*>(Qt::FindDirectChildrenOnly))
    if (b->isVisibleTo(box)) return b->text();
  return std::nullopt;
}

// --- LoadFailureBox

LoadFailureBox::LoadFailureBox(const ButtonPalette& retryPalette, KitAction retry, QWidget* parent)
    : QWidget(parent), m_banner(makeErrorBannerBox(this)),
      m_retry(new AppButton(AppIcon::Refresh, QStringLiteral("Thử Lại"), retryPalette, 36, this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(m_banner);
  m_retry->setObjectName(QStringLiteral("retry"));
  m_retry->setOnPressed(std::move(retry));
  column->addWidget(m_retry, 0, Qt::AlignHCenter);
}

void LoadFailureBox::showFailure(const std::optional<QString>& text) {
  // The retry button is inside this box and so appears and disappears with the message.
  setVisible(text.has_value());
  showErrorBanner(m_banner, text);
}

// --- NoticeCard

NoticeCard::NoticeCard(AppIcon icon, const QColor& accent, const QString& title, const QStringList& lines, QWidget* parent)
    : QWidget(parent), m_accent(accent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(6);
  auto* head = new QHBoxLayout();
  head->setSpacing(10);
  head->addWidget(new IconBadge(icon, accent, 30, this));
  head->addWidget(new TextBlock(title, 14, 700, TextRole::Normal, 2, this), 1);
  column->addLayout(head);
  for (const QString& line : lines) column->addWidget(new TextBlock(QStringLiteral("•  ") + line, 13, 500, TextRole::Muted, 0, this));
}

// Wrapped lines need more height as the card gets narrower. The height for the current width
// becomes the card's minimum, which makes the surrounding layout grant it.
void NoticeCard::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  QLayout* column = layout();
  if (!column) return;
  const int needed = column->totalHeightForWidth(width());
  // A layout without width-dependent height reports no positive value and is left alone. The
  // equality test ends the recursion once the minimum fits, since setting it can resize the card
  // again.
  if (needed <= 0 || needed == minimumHeight()) return;
  setMinimumHeight(needed);
  // Growing to the new minimum happens inside that call, without a resize event of its own.
  if (height() != e->size().height()) column->setGeometry(rect());
}

void NoticeCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  p.fillPath(box, withAlpha(m_accent, appTheme().dark ? 0.14 : 0.08));
  p.setPen(QPen(withAlpha(m_accent, 0.3), 1));
  p.drawPath(box);
}

// --- AvatarView

AvatarView::AvatarView(AccountController* account, const std::optional<QString>& avatarUrl, int size, QWidget* parent)
    : QWidget(parent), m_size(size) {
  setFixedSize(size, size);
  // The returned future is dropped on purpose of the call's form: nothing waits for the picture,
  // and the placeholder shows until it arrives.
  if (account && avatarUrl && !avatarUrl->trimmed().isEmpty()) load(account, resolveSiteUrlFor(account, *avatarUrl));
}

QFuture<void> AvatarView::load(QPointer<AccountController> account, QString url) {
  QFuture<std::optional<QByteArray>> fetch = account->iconBytes(url);
  const std::optional<QByteArray> bytes = co_await fetch;
  // Without bytes the image stays null and paintEvent() keeps drawing the placeholder; an image
  // that decodes to null ends the same way.
  if (!bytes) co_return;
  m_image = decodeImageChecked(*bytes);
  update();
}

void AvatarView::paintEvent(QPaintEvent*) {
  const AppTheme& t = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath round;
  round.addEllipse(QRectF(rect()));
  if (!m_image.isNull()) {
    p.setClipPath(round);
    // Scales to cover the circle and centres the overflow. A 200 by 100 picture in a 50 px avatar
    // becomes 100 by 50 and is drawn from x = (50 - 100) / 2 = -25, so the clip cuts 25 px off
    // each side.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled), m_image);
    return;
  }
  QLinearGradient g(0, 0, width(), height());
  g.setColorAt(0, QColor(0x4ADE80));
  g.setColorAt(1, QColor(0x15803D));
  p.fillPath(round, g);
  // The insets are shares of the size, so the figure keeps its proportions in small and large
  // avatars.
  paintIcon(p, AppIcon::Person, QRectF(rect()).adjusted(width() * 0.22, height() * 0.2, -width() * 0.22, -height() * 0.24),
            t.dark ? QColor(0xEFFFF4) : Qt::white);
}

// --- AccountNavRow

AccountNavRow::AccountNavRow(AppIcon icon, const QColor& accent, const QString& title, const QString& subtitle,
                             int badgeLeft, int textLeft, QWidget* parent)
    : PaintedButton(parent), m_icon(icon), m_accent(accent), m_title(title), m_subtitle(subtitle),
      m_badgeLeft(badgeLeft), m_textLeft(textLeft) {
  setMinimumHeight(60);
  setAccessibleName(title);
}

void AccountNavRow::paintEvent(QPaintEvent*) {
  const AppTheme& t = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (isHovered()) p.fillRect(rect(), withAlpha(t.onSurface, 0.04));
  IconBadge::paint(p, QRectF(m_badgeLeft, (height() - 36) / 2.0, 36, 36), m_icon, m_accent);
  // The 40 px on the right hold the arrow, which starts 34 px from the edge, with a 6 px gap. In a
  // row 400 wide with the text at 64, a title longer than 296 px is shortened.
  const double x = m_textLeft, w = width() - x - 40;
  // The two lines meet just around the middle: at the minimum height of 60 the title spans 11 to
  // 31 and the subtitle 31 to 49.
  paintElidedText(p, QRectF(x, height() / 2.0 - 19, w, 20), m_title, appFont(15, 700), t.onSurface);
  paintElidedText(p, QRectF(x, height() / 2.0 + 1, w, 18), m_subtitle, appFont(12.5, 500), t.muted);
  paintIcon(p, AppIcon::ChevronRight, QRectF(width() - 34, (height() - 22) / 2.0, 22, 22), t.muted);
}

// --- page results

void AccountResultPage::closeWith(bool result) {
  // The first answer wins. A second press, or a listener that calls back in here during the
  // signal, returns at once.
  if (m_result) return;
  m_result = result;
  // Emitted before the page leaves the stack, because its destruction settles the waiting future
  // and the answer must be recorded by then.
  Q_EMIT resultSet(result);
  PageStack* stack = PageStack::of(this);
  // Popping removes the top page, so it is done only when that is this one; otherwise the page
  // deletes itself and leaves the others in place.
  if (stack && stack->top() == this) stack->pop();
  else deleteLater();
}

// No signal is emitted, so whoever awaits the page gets an empty optional, which differs from an
// answer of false.
void AccountResultPage::closeWithoutResult() {
  PageStack* stack = PageStack::of(this);
  if (stack && stack->top() == this) stack->pop();
  else deleteLater();
}

// Joins the page's answer with its end: the signal only records the value, and the future is
// settled when gone is. A page that is no AccountResultPage, or one that closed without an answer,
// gives an empty optional.
QFuture<std::optional<bool>> awaitPageResult(QWidget* page, QFuture<void> gone) {
  // Shared by both callbacks, because the value is read after the page that sent it no longer
  // exists.
  auto result = std::make_shared<std::optional<bool>>();
  if (auto* withResult = qobject_cast<AccountResultPage*>(page))
    QObject::connect(withResult, &AccountResultPage::resultSet, QCoreApplication::instance(), [result](bool r) { *result = r; });
  auto promise = std::make_shared<QPromise<std::optional<bool>>>();
  promise->start();
  corofuture::whenSettled(gone, [promise, result] {
    promise->addResult(*result);
    promise->finish();
  });
  return promise->future();
}

QFuture<std::optional<bool>> pushAccountPage(QWidget* context, QWidget* page) {
  PageStack* stack = context ? PageStack::of(context) : nullptr;
  // This function owns the page from the call on. With no stack to push to it deletes the page and
  // answers none, so the caller must not touch the pointer afterwards.
  if (!stack || !page) {
    delete page;
    return readyFuture(std::optional<bool>());
  }
  auto gone = std::make_shared<QPromise<void>>();
  gone->start();
  // Connected before the push, so that the page's end is noticed however soon it comes. The
  // lambda's share keeps the promise alive until then.
  QObject::connect(page, &QObject::destroyed, QCoreApplication::instance(), [gone] { gone->finish(); });
  QFuture<std::optional<bool>> out = awaitPageResult(page, gone->future());
  stack->push(page);
  return out;
}

QVBoxLayout* makeAccountPageColumn(QWidget* content) {
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(14);
  return column;
}

// --- AccountSubPage

AccountSubPage::AccountSubPage(const QString& title, bool backButton, int maxWidth, QWidget* parent)
    : AccountResultPage(parent), m_bar(new QWidget(this)), m_holder(new QWidget()), m_maxWidth(maxWidth) {
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QHBoxLayout(m_bar);
  // Without a back button the title starts at 20, in line with the column's default margin.
  bar->setContentsMargins(backButton ? 8 : 20, 8, 12, 4);
  bar->setSpacing(8);
  if (backButton) bar->addWidget(new BackArrowButton(m_bar));
  m_title = new TextBlock(title, 19, 700, TextRole::Normal, 1, m_bar);
  m_title->setObjectName(QStringLiteral("pageTitle"));
  m_title->setMinimumHeight(40);
  bar->addWidget(m_title, 1);
  column->addWidget(m_bar);
  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  m_holder->setAutoFillBackground(false);
  new QVBoxLayout(m_holder);
  // The holder was made without a parent; the scroll area owns it from here. Its layout is already
  // in place, which the scroll area needs to size it.
  m_scroll->setWidget(m_holder);
  column->addWidget(m_scroll, 1);
}

void AccountSubPage::setTitle(const QString& title) { m_title->setText(title); }

QString AccountSubPage::title() const { return m_title->text(); }

// The scroll area before setRefresh(), the pull-to-refresh widget after it; a pointer obtained
// earlier is dead after the switch.
QWidget* AccountSubPage::scroller() const { return m_pull ? static_cast<QWidget*>(m_pull) : m_scroll; }

void AccountSubPage::setRefresh(std::function<QFuture<void>()> onRefresh) {
  // The switch happens once: a later call is ignored and its callback is not used.
  if (m_pull) return;
  // Takes the holder out first, as deleting the scroll area would otherwise delete the holder and
  // the page's content with it.
  m_scroll->takeWidget();
  delete m_scroll;
  m_scroll = nullptr;
  m_pull = new PullToRefresh(std::move(onRefresh), this);
  m_pull->setContent(m_holder);
  layout()->addWidget(m_pull);
  // Gives the new scroller the stretch the old one had, so it fills the height below the title
  // bar.
  static_cast<QVBoxLayout*>(layout())->setStretchFactor(m_pull, 1);
}

void AccountSubPage::setTrailing(const QList<QWidget*>& controls) {
  // Deletes the earlier controls at once, along with their row. They must not be passed in again,
  // and none of them may call this from its own handler.
  delete m_trailing;
  m_trailing = new QWidget(m_bar);
  auto* row = new QHBoxLayout(m_trailing);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  for (QWidget* c : controls) {
    c->setParent(m_trailing);
    row->addWidget(c);
  }
  static_cast<QHBoxLayout*>(m_bar->layout())->addWidget(m_trailing);
}

// Takes over a new content widget and drops the previous one, so the same widget must not be
// passed twice.
void AccountSubPage::setColumn(QWidget* content) {
  if (m_content) {
    m_content->hide();
    m_content->deleteLater();
  }
  m_content = content;
  auto* holder = static_cast<QVBoxLayout*>(m_holder->layout());
  while (QLayoutItem* item = holder->takeAt(0)) delete item;
  // Keeps the column centred, with the stretch after it taking up spare height so that short
  // content stays at the top.
  holder->addWidget(content, 0, Qt::AlignTop | Qt::AlignHCenter);
  holder->addStretch(1);
  // Replacing the content brings no resize of the page, so the new column gets its width here.
  placeColumn();
  if (m_pull) m_pull->setContent(m_holder);
}

void AccountSubPage::resizeEvent(QResizeEvent* e) {
  AccountResultPage::resizeEvent(e);
  placeColumn();
}

int AccountSubPage::columnWidth() const {
  const int margin = m_margins ? m_margins(width()) : 20;
  // A limit of 560 and a margin of 20 give 560 on a page 1000 wide and 360 on one 400 wide. On a
  // page narrower than both margins the result would be negative and becomes 0.
  return std::max(0, std::min(m_maxWidth, width() - 2 * margin));
}

void AccountSubPage::placeColumn() {
  const int w = width();
  const int margin = m_margins ? m_margins(w) : 20;
  // The side margins can depend on the page's width, so they are set again on each resize together
  // with the column's width.
  m_holder->layout()->setContentsMargins(margin, 8, margin, 24);
  if (m_content) m_content->setFixedWidth(columnWidth());
}

LoadingRing::LoadingRing(QWidget* parent) : QWidget(parent) {
  setFixedSize(36, 36);
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, [this] {
    // Steps of 18 degrees every 50 ms make 20 steps, or one turn a second. The remainder keeps the
    // angle below 360: 342 + 18 goes back to 0.
    m_angle = std::fmod(m_angle + 18.0, 360.0);
    update();
  });
  timer->start(50);
}

void LoadingRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Drawn 4 px inside the edge, so the 3 px stroke is not cut off by the widget's bounds.
  paintSpinner(p, QRectF(rect()).adjusted(4, 4, -4, -4), appTheme().primary, 3, m_angle);
}
