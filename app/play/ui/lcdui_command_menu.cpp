/*
 * Shows a menu described in JSON as a card over a dimmed background and sends back the index of
 * the pressed row, or -1 for a click beside the card. The constructor builds the rows once and
 * keeps their number and the width of the widest label. place turns these into the card's geometry
 * at each resize and whenever the bottom gap changes.
 */
#include "play/ui/lcdui_command_menu.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "kit/app_theme.h"
#include "kit/kit_paint.h"
#include "play/ui/lcdui_rows.h"

using namespace screenjson;
using lcdui::Card;
using lcdui::ListRow;
using lcdui::ScrollColumn;

AppIcon appIconOf(CommandIcon icon) {
  switch (icon) {
    case CommandIcon::Exit: return AppIcon::Logout;
    case CommandIcon::Stop: return AppIcon::StopCircle;
    case CommandIcon::Memory: return AppIcon::Memory;
    case CommandIcon::Collapse: return AppIcon::AspectRatio;
    case CommandIcon::Light: return AppIcon::Sun;
    case CommandIcon::Sleep: return AppIcon::Moon;
    case CommandIcon::Restore: return AppIcon::Refresh;
    case CommandIcon::Backup: return AppIcon::Sync;
    case CommandIcon::Lock: return AppIcon::Lock;
    case CommandIcon::Play: return AppIcon::PlayCircle;
    case CommandIcon::Tune: return AppIcon::Settings;
    case CommandIcon::Menu: return AppIcon::Menu;
    case CommandIcon::Back: return AppIcon::ArrowBack;
    case CommandIcon::Close: return AppIcon::Close;
    case CommandIcon::Save: return AppIcon::Save;
    case CommandIcon::Delete: return AppIcon::Delete;
    case CommandIcon::Edit: return AppIcon::Edit;
    case CommandIcon::Add: return AppIcon::Add;
    case CommandIcon::Send: return AppIcon::Send;
    case CommandIcon::Login: return AppIcon::Person;
    case CommandIcon::Help: return AppIcon::Help;
    case CommandIcon::Check: return AppIcon::CheckCircle;
    case CommandIcon::Chevron: return AppIcon::ChevronRight;
  }
  // Reached for a value without a case above; such a row gets no icon.
  return AppIcon::None;
}

LcduiCommandMenu::LcduiCommandMenu(const Json& menu, std::function<void(int, int, int)> send, QWidget* parent)
    : QWidget(parent), m_send(std::move(send)) {
  const Json& items = array(menu, "items");
  // Without these fields the first row has the focus and, as no index equals -1, no row is marked
  // as selected.
  const qint64 focus = integer(menu, "focus", 0);
  const bool choice = flag(menu, "choice");
  const qint64 selected = integer(menu, "selected", -1);
  m_card = new Card(this);
  auto* scroll = new ScrollColumn(m_card);
  scroll->column()->setContentsMargins(6, 8, 6, 8);
  scroll->column()->setSpacing(4);
  auto* cardLayout = new QVBoxLayout(m_card);
  cardLayout->setContentsMargins(0, 0, 0, 0);
  cardLayout->addWidget(scroll);
  const QFont measure = appFont(15, 700);
  double widest = 0;
  int index = 0;
  QWidget* focusedRow = nullptr;
  for (const Json& item : items) {
    QString label;
    int type = 0;
    if (item.is_object()) {
      label = screenLabelCase(text(item, "t"));
      type = int(integer(item, "ct", 0));
    } else {
      // An item may be a bare string instead of an object. Other JSON values are shown as their
      // JSON text, so the number 5 reads "5".
      label = screenLabelCase(item.is_string() ? QString::fromStdString(item.get<std::string>())
                                               : QString::fromStdString(item.dump()));
    }
    widest = std::max(widest, textWidth(label, measure));
    auto* row = new ListRow(label, index == focus, choice ? ListRow::Mark::Radio : ListRow::Mark::None,
                            choice && index == selected, QImage(), 0, 15);
    // Choice rows carry a radio mark, so only command rows get an icon, picked from the label and
    // the type.
    if (!choice) {
      const CommandLook look = commandIcon(label, type);
      row->setIcon(appIconOf(look.icon), look.colour);
    }
    // The index is captured by value, because the loop goes on counting after the row is made.
    row->setOnPressed([this, index] { m_send(screenaction::kMenu, index, 0); });
    scroll->column()->addWidget(row);
    if (index == focus) focusedRow = row;
    ++index;
  }
  // Takes up spare height, so few rows stay at the top of the card.
  scroll->column()->addStretch(1);
  m_count = index;
  // The widest label + 68: a row's label starts after 12 px, the 20 px icon and 10 px and ends
  // 12 px before the row's edge, and the column has 6 px on each side, so the longest label
  // fits on one line.
  m_cardWidth = int(std::clamp(std::ceil(widest) + kMenuWidthExtra, 150.0, 360.0));
  scroll->ensureShown(focusedRow);
}

void LcduiCommandMenu::setBottomGap(int gap) {
  m_bottomGap = gap;
  place();
}

void LcduiCommandMenu::mousePressEvent(QMouseEvent* e) {
  // Any point outside the card's rectangle counts as dismissal, and the left button alone triggers
  // it.
  if (e->button() == Qt::LeftButton && !m_card->geometry().contains(e->position().toPoint()))
    m_send(screenaction::kMenu, -1, 0);
}

void LcduiCommandMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // 51 of 255 is a 20 percent black veil.
  p.fillRect(rect(), QColor(0, 0, 0, 51));
}

void LcduiCommandMenu::resizeEvent(QResizeEvent*) { place(); }

void LcduiCommandMenu::place() {
  // 48 px a row plus the column's 8 px margins above and below: three rows need 160.
  const int rowsHeight = m_count * 48 + 16;
  const int maxHeight = int(window()->height() * 0.55);
  // The smallest limit wins, but not below 60. Ten rows want 496, a window 800 high allows 440,
  // and a widget 700 high with a gap of 50 allows 640, so the card gets 440 and its rows scroll.
  const int h = std::max(60, std::min({rowsHeight, maxHeight, height() - m_bottomGap - 10}));
  // Leaves 12 px at each side where there is room: a 360 px card in a 320 px widget shrinks to
  // 296.
  const int w = std::min(m_cardWidth, std::max(150, width() - 24));
  // The lower edge stays m_bottomGap above the widget's bottom, so a taller card grows upwards.
  m_card->setGeometry(12, height() - m_bottomGap - h, w, h);
}
