/*
 * Builds one of two button rows in the constructor, and the form stays fixed for the life of the
 * bar. Presses go through the stored actions, each checked when it is used, so an action left
 * empty makes its button do nothing. The keypad button and the play menu share a single action,
 * run, and tell it which entry was chosen. In the arrange form the tabs, keypad and menu pointers
 * stay null, so callers must check them.
 */
#include "play/ui/play_toolbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "play/ui/play_menus.h"
#include "play/ui/tool_icon_button.h"
#include "kit/app_theme.h"

namespace {

// "Sắp Xếp Bàn Phím" in bold, two spaces, the hint smaller; one line cut with an ellipsis.
class ArrangeTitle final : public QWidget {
 public:
  explicit ArrangeTitle(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  // The small minimum lets the row squeeze the title when the window is narrow; the painting then
  // shortens the text to fit.
  QSize minimumSizeHint() const override { return {20, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const AppTheme& t = appTheme();
    const QFont bold = appFont(14, 700);
    const QFont small = appFont(12, 500);
    const QString title = QString::fromUtf16(kArrangeTitle);
    const QString hint = QStringLiteral("  ") + QString::fromUtf16(kArrangeHint);
    const QFontMetrics bm(bold), sm(small);
    // In a width of 300, a title of 130 leaves 170 for the hint, starting at x = 130. In a width
    // of 100 the title is capped at 100 and cut with an ellipsis, and the hint is dropped.
    const int titleWidth = std::min(bm.horizontalAdvance(title), width());
    p.setFont(bold);
    p.setPen(t.onSurface);
    p.drawText(QRect(0, 0, titleWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
               bm.elidedText(title, Qt::ElideRight, width()));
    if (titleWidth >= width()) return;
    p.setFont(small);
    p.setPen(t.muted);
    const QRect rest(titleWidth, 0, width() - titleWidth, height());
    p.drawText(rest, Qt::AlignVCenter | Qt::AlignLeft, sm.elidedText(hint, Qt::ElideRight, rest.width()));
  }
};

}  // namespace

PlayToolbar::PlayToolbar(bool arranging, bool keypadShown, QWidget* tabs, PlayToolbarActions actions, QWidget* parent)
    : QWidget(parent), m_arranging(arranging), m_actions(std::move(actions)) {
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 6, 0);
  row->setSpacing(0);
  if (arranging) {
    // The bar owns the tabs it is given even when it doesn't show them. Deletion waits for the
    // event loop, so an event still being handled by the tabs can finish.
    if (tabs) tabs->deleteLater();
    m_back = new ToolIconButton(AppIcon::Close, QString::fromUtf16(kCancelArrangeTip), 40, this);
    m_back->setOnPressed([this] {
      if (m_actions.cancelArrange) m_actions.cancelArrange();
    });
    row->addWidget(m_back);
    row->addSpacing(4);
    row->addWidget(new ArrangeTitle(this), 1);
    auto* saveTemplate = new AppButton(AppIcon::BookmarkAdd, QString::fromUtf16(kSaveTemplateText),
                                       ButtonPalette::violet(), 36, this);
    saveTemplate->setOnPressed([this] {
      if (m_actions.saveTemplate) m_actions.saveTemplate();
    });
    row->addWidget(saveTemplate);
    row->addSpacing(6);
    auto* save = new GradientButton(this);
    save->setLabel(QString::fromUtf16(kSaveLayoutText));
    save->setIcon(AppIcon::Check);
    save->setButtonHeight(36);
    save->setOnPressed([this] {
      if (m_actions.saveLayout) m_actions.saveLayout();
    });
    row->addWidget(save);
    return;
  }
  m_back = new ToolIconButton(AppIcon::ArrowBack, QString::fromUtf16(kBackTip), 40, this);
  m_back->setOnPressed([this] {
    if (m_actions.back) m_actions.back();
  });
  row->addWidget(m_back);
  // Without tabs an empty widget takes the stretch, which keeps the keypad and menu buttons at the
  // right edge. tabs() therefore isn't null in the normal form.
  m_tabs = tabs ? tabs : new QWidget(this);
  m_tabs->setParent(this);
  row->addWidget(m_tabs, 1);
  // Icon and tip name what a press will do, not the present state: a visible keypad gets the hide
  // icon.
  m_keypad = new ToolIconButton(keypadShown ? AppIcon::KeyboardHide : AppIcon::Keyboard,
                                QString::fromUtf16(keypadShown ? kHideKeypadText : kShowKeypadText), 40, this);
  m_keypad->setOnPressed([this] {
    if (m_actions.run) m_actions.run(PlayMenu::Keypad);
  });
  row->addWidget(m_keypad);
  m_more = new ToolIconButton(AppIcon::MoreVert, QString::fromUtf16(kMoreTip), 32, this);
  m_more->setOnPressed([this] { openMenu(); });
  row->addWidget(m_more);
}

ChoicePopup* PlayToolbar::openMenu() {
  if (!m_more) return nullptr;
  QPointer<PlayToolbar> self(this);
  // The menu callback holds its own copy of the action and not the bar, so it still works if the
  // page rebuilds the bar while the menu is open.
  auto run = m_actions.run;
  return openPlayMenu(m_more, this, [run](PlayMenu action) {
    if (run) run(action);
  });
}

void PlayToolbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const AppTheme& t = appTheme();
  p.fillRect(rect(), t.bar);
  // Drawn after the background, or the fill would cover this one-pixel line at the bottom edge.
  p.fillRect(QRect(0, height() - 1, width(), 1), t.outlineVariant);
}
