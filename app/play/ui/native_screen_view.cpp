/*
 * Draws the phone screen that m_model holds as JSON with Qt widgets, and hands the player's taps
 * and typing back to the model. A screenChanged signal runs rebuild, which picks the builder for
 * the screen's kind, makes a new widget tree, places it in the remembered area and emits shown.
 * The handlers the builders attach go through send, which passes an action code with its numbers
 * to the model; the view alters no screen itself. Since the tree is normally thrown away at each
 * change, whatever must outlive it (scroll position, focus last scrolled to, unfinished typing) is
 * carried over in members or by rebuild.
 */
#include "play/ui/native_screen_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/kit_paint.h"
#include "kit/text_block.h"
#include "core_client/game_core.h"
#include "play/ui/lcdui_rows.h"
#include "play/ui/page_kit.h"

using namespace screenjson;
using lcdui::Card;
using lcdui::clearScrollBackground;
using lcdui::ListRow;
using lcdui::ScrollColumn;

namespace {

// Missing bytes and bytes that fail to decode as PNG both give a null image, so callers need just
// one test, isNull.
QImage pngImage(const std::optional<QByteArray>& bytes) {
  QImage image;
  if (bytes) image.loadFromData(*bytes, "PNG");
  return image;
}

QLabel* mutedCentred(const QString& text) {
  auto* label = new QLabel(text);
  label->setAlignment(Qt::AlignCenter);
  label->setFont(appFont(15, 500));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, appTheme().muted);
  label->setPalette(pal);
  return label;
}

QLabel* boldLabel(const QString& text, double px) {
  auto* label = new QLabel(text);
  label->setFont(appFont(px, 700));
  label->setWordWrap(true);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, appTheme().onSurface);
  label->setPalette(pal);
  return label;
}

// The frame of a List, Form or TextBox: gradient background.
class ScreenFrame final : public QWidget {
 public:
  explicit ScreenFrame(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const AppTheme& t = appTheme();
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, t.dark ? QColor(0x1E293B) : QColor(0xF8FAFC));
    g.setColorAt(1, t.dark ? QColor(0x0F172A) : QColor(0xE2E8F0));
    p.fillRect(rect(), g);
  }
};

// The strip of the canvas's soft keys under the game picture, as a phone shows them.
class CanvasBar final : public QWidget {
 public:
  explicit CanvasBar(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x111827));
  }
};

// The box of an interactive gauge: tinted and framed in the primary colour while its item is
// focused, plain otherwise.
class GaugeBox final : public QWidget {
 public:
  // The focus is fixed for the life of the box; a change shows when the form is built again with a
  // new box.
  GaugeBox(bool focused, QWidget* parent) : QWidget(parent), m_focused(focused) {
    setProperty("kvFocused", focused);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!m_focused) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme& t = appTheme();
    p.setPen(QPen(t.primary, 1.5));
    p.setBrush(withAlpha(t.primary, 0.12));
    // The frame is drawn 1 px inside the widget because half of the 1.5 px pen, 0.75 px, falls
    // outside the rectangle and would be cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
  }

 private:
  bool m_focused;
};

// A backdrop that answers a tap (alerts without buttons, beside an open menu).
class Backdrop final : public QWidget {
 public:
  Backdrop(double alpha, std::function<void()> onTap, QWidget* parent = nullptr)
      : QWidget(parent), m_alpha(alpha), m_onTap(std::move(onTap)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The opacity is rounded to a whole alpha step: 0.45 gives 114.75, so 115.
    p.fillRect(rect(), QColor(0, 0, 0, int(std::round(255 * m_alpha))));
  }
  void mousePressEvent(QMouseEvent* e) override {
    // The press counts as handled even when onTap is empty, so it ends here and does not travel on
    // to the parent widget.
    if (e->button() == Qt::LeftButton && m_onTap) m_onTap();
  }

 private:
  double m_alpha;
  std::function<void()> m_onTap;
};

// Keeps an open menu over the body of a screen frame, above its soft-key bar.
class MenuPlacer final : public QObject {
 public:
  // Made a child of the frame, so it goes with the frame and needs no owner; the menu and the
  // soft-key bar it points to must be children of the same frame.
  MenuPlacer(QWidget* frame, QWidget* menu, QWidget* soft) : QObject(frame), m_frame(frame), m_menu(menu), m_soft(soft) {
    frame->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    // The menu sits in no layout, so its place is worked out by hand: in a frame 640 high with a
    // bar of 50 it gets the upper 590. LayoutRequest is watched as well because the bar can change
    // its height without the frame being resized.
    if (e->type() == QEvent::Resize || e->type() == QEvent::Show || e->type() == QEvent::LayoutRequest) {
      m_menu->setGeometry(0, 0, m_frame->width(), m_frame->height() - m_soft->height());
      m_menu->raise();
    }
    // Returning false lets the frame handle the event itself afterwards; without that its own
    // layout would miss the resize.
    return false;
  }

 private:
  QWidget* m_frame;
  QWidget* m_menu;
  QWidget* m_soft;
};

}  // namespace

// Soft keys.

LcduiSoftKeys::LcduiSoftKeys(const Json& soft, std::function<void(int)> press, QWidget* parent) : QWidget(parent) {
  // The number passed to press does not follow the order on screen: left is 0, right is 1 and
  // centre is 2. The same numbers index m_buttons, so button() and the soft-key action agree on
  // them.
  const std::optional<QString> left = optText(soft, "left");
  const std::optional<QString> centre = optText(soft, "center");
  const std::optional<QString> right = optText(soft, "right");
  m_empty = !left && !centre && !right;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 6, 10, 8);
  row->setSpacing(10);
  // With no key at all the bar shrinks to zero height, and the body above it, or an open menu,
  // gets the whole frame.
  if (m_empty) {
    setFixedHeight(0);
    return;
  }
  // The helper captures by reference since it is used only inside this constructor; the handler it
  // installs lives on, so it copies press and the key number.
  auto make = [&](const QString& label, int which, AppIcon icon, const ButtonPalette& palette) {
    auto* b = new AppButton(icon, screenLabelCase(label), palette, 36, this);
    b->setOnPressed([press, which] { press(which); });
    m_buttons[which] = b;
    return b;
  };
  if (left) {
    const std::optional<CommandIcon> icon = softKeyIcon(*left, 0);
    row->addWidget(make(*left, 0, icon ? appIconOf(*icon) : AppIcon::None,
                        icon ? ButtonPalette::grey() : ButtonPalette::green()));
  }
  // The two stretches are added whether or not a key exists beside them, so a lone right key still
  // stands at the right edge and a centre key stays between the sides.
  row->addStretch(1);
  if (centre) row->addWidget(make(*centre, 2, AppIcon::None, ButtonPalette::green()));
  row->addStretch(1);
  if (right) {
    const std::optional<CommandIcon> icon = softKeyIcon(*right, 2);
    row->addWidget(make(*right, 1, icon ? appIconOf(*icon) : AppIcon::None, ButtonPalette::grey()));
  }
}

// A number outside 0 to 2 gives null instead of reading past the array.
AppButton* LcduiSoftKeys::button(int which) const { return which >= 0 && which < 3 ? m_buttons[which] : nullptr; }

// The chooser of a popup choice group.

QFuture<std::optional<int>> pickChoiceElement(QWidget* context, const std::optional<QString>& title,
                                              const QStringList& labels, int current) {
  // Shared because QPromise can only be moved, while the handler below needs to hold it after this
  // function has returned. It has to be started before a result is added. If the dialog is
  // destroyed without reporting finished, the promise goes with the handler and the future is
  // cancelled, so a continuation on it does not run.
  auto promise = std::make_shared<QPromise<std::optional<int>>>();
  promise->start();
  auto* body = new QWidget();
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(boldLabel(title && !title->isEmpty() ? *title : QStringLiteral("Chọn"), 17));
  auto* scroll = new ScrollColumn(body);
  // Room for 52 px a row plus 20, up to 360: three labels ask for 176, while ten would need 540
  // and get 360 with scrolling.
  scroll->setMinimumHeight(std::min(int(labels.size()) * 52 + 20, 360));
  column->addWidget(scroll, 1);
  auto* close = new AppButton(AppIcon::Close, QStringLiteral("Đóng"), ButtonPalette::grey(), 36, body);
  column->addWidget(close);
  DialogLayer* layer = openDialog(context, body, 380, true);
  // Without a dialog the future is finished at once with no choice, the same answer as closing it,
  // so the caller is not left waiting.
  if (!layer) {
    promise->addResult(std::nullopt);
    promise->finish();
    return promise->future();
  }
  // The rows and the close button reach the dialog through a guarded pointer, so a press that
  // arrives after the dialog has gone does nothing.
  QPointer<DialogLayer> guard(layer);
  for (int i = 0; i < labels.size(); ++i) {
    auto* row = new ListRow(labels[i], false, ListRow::Mark::Radio, i == current, QImage(), 0, 15);
    row->setOnPressed([guard, i] {
      if (guard) guard->finish(i);
    });
    scroll->column()->addWidget(row);
  }
  scroll->column()->addStretch(1);
  close->setOnPressed([guard] {
    if (guard) guard->finish();
  });
  QObject::connect(layer, &DialogLayer::finished, layer, [promise](const QVariant& value) {
    // Validity is tested, not the number, because 0 is a real choice: picking the first element
    // yields 0, closing yields nullopt.
    promise->addResult(value.isValid() ? std::optional<int>(value.toInt()) : std::nullopt);
    promise->finish();
  });
  return promise->future();
}

// The layer.

NativeScreenLayer::NativeScreenLayer(QWidget* parent) : QWidget(parent) {
  hide();
  connect(&m_model, &NativeScreenModel::screenChanged, this, &NativeScreenLayer::rebuild);
}

// The model is stopped while the layer is still whole, before its members and child widgets are
// torn down.
NativeScreenLayer::~NativeScreenLayer() { m_model.stop(); }

void NativeScreenLayer::setSession(std::shared_ptr<CoreSession> session) { m_model.setSession(std::move(session)); }

// The common way out for the player's actions. For form items a is the item's position and b the
// element or value; a text box uses -1 as its position. Only text edits fill in the text.
void NativeScreenLayer::send(int code, int a, int b, const std::optional<QString>& text) {
  m_model.sendAction(code, a, b, text);
}

// Asks the window for its focus widget and accepts it only when it lies inside this layer and can
// be written in; a read-only field does not count as editing.
bool NativeScreenLayer::editingText() const {
  const QWidget* f = window()->focusWidget();
  if (!f || !isAncestorOf(f)) return false;
  if (const auto* line = qobject_cast<const QLineEdit*>(f)) return !line->isReadOnly();
  if (const auto* multi = qobject_cast<const QPlainTextEdit*>(f)) return !multi->isReadOnly();
  return false;
}

// Reads the height that buildCanvasBar left on the content as a property; for other kinds, or with
// no content, it is 0.
int NativeScreenLayer::canvasBarHeight() const {
  if (m_kind != QLatin1String("canvas") || !m_content) return 0;
  return m_content->property("kvBarHeight").toInt();
}

// Remembers the area, since rebuild calls this again with it for new content. A canvas without an
// open menu covers just the strip of its soft keys and leaves the game picture free; an open menu
// or another kind of screen takes the whole area.
void NativeScreenLayer::placeIn(const QRect& area) {
  m_area = area;
  if (m_kind == QLatin1String("canvas") && !m_menuOpen && m_content) {
    const int h = canvasBarHeight();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: an area from y 100 with
    // height 640 has bottom 739, so a bar of 50 starts at 690 and ends with the area.
    setGeometry(area.x(), area.bottom() + 1 - h, area.width(), h);
  } else {
    setGeometry(area);
  }
  if (m_content) m_content->setGeometry(rect());
}

namespace {

// The screen without the texts of its fields and the form's focus: what a field's own echo and
// the focus that follows a click leave unchanged.
std::string screenRest(const Json& screen) {
  // Works on a copy, as the model's screen must stay as it is. What is left, such as title, soft
  // keys, labels and choices, still counts, so a change in it makes the two strings differ and
  // forces a full rebuild.
  Json rest = screen;
  if (rest.is_object()) {
    rest.erase("focusItem");
    rest.erase("focusElem");
    if (rest.value("kind", Json()) == Json("textbox")) rest.erase("text");
    if (auto items = rest.find("items"); items != rest.end() && items->is_array())
      for (Json& item : *items)
        if (item.is_object() && item.value("k", Json()) == Json("text")) item.erase("text");
  }
  return rest.dump();
}

}  // namespace

// Brings the widgets in line with the model's screen in one of three ways. While the player types
// and nothing but field texts or focus has changed, the widgets stay and the texts are refreshed.
// With no screen the layer hides. Otherwise the old content is replaced, and its scroll position
// and unfinished typing are handed to the new one where they fit.
void NativeScreenLayer::rebuild() {
  const std::optional<Json>& screen = m_model.screen();
  const QString kind = m_model.kind();
  // Text fields survive a republish of the same form or text box.
  if (screen && (kind == QLatin1String("form") || kind == QLatin1String("textbox")) && m_content &&
      m_kind == kind && !flag(*screen, "menu") && !screen->contains("menu")) {
    // A fingerprint of the kind, the title and the items' kinds and labels: a form "Login" with
    // one field "Name" gives ["form","Login","text","Name"]. It has to be put together exactly as
    // in the block after the content is built, because the two are compared as strings.
    Json structure = Json::array();
    structure.push_back(kind.toStdString());
    structure.push_back((*screen).value("title", Json()));
    for (const Json& item : array(*screen, "items")) {
      structure.push_back(item.is_object() ? item.value("k", Json()) : Json());
      structure.push_back(item.is_object() ? item.value("label", Json()) : Json());
    }
    const bool anyFocused =
        std::any_of(m_textFields.cbegin(), m_textFields.cend(), [](const QPointer<QWidget>& w) {
          auto* f = qobject_cast<LcduiTextField*>(w.data());
          return f && f->hasEditFocus();
        });
    // Keeping the widgets matters only while a field is being edited, as replacing it would
    // disturb the cursor and the typing; in other cases a full rebuild is simpler and loses
    // nothing here.
    if (anyFocused && m_textStructure == structure.dump() && m_screenRest == screenRest(*screen)) {
      // Only the texts of fields without focus follow the screen; the one being typed in stays.
      const Json& items = array(*screen, "items");
      for (const QPointer<QWidget>& w : std::as_const(m_textFields)) {
        auto* f = qobject_cast<LcduiTextField*>(w.data());
        if (!f) continue;
        const int index = f->property("kvItem").toInt();
        // Index -1 marks the text box, whose text lies in the screen itself; a form field reads
        // its own item, and a position past the end reads an empty value. Because one branch is a
        // temporary, the result is a copy that the reference keeps alive.
        const Json& item = index < 0 ? *screen : (index < int(items.size()) ? items[size_t(index)] : Json());
        f->setScreenText(text(item, "text"));
      }
      // The focus tracker still sees this screen although no form is built, so it does not fall
      // behind before the next real rebuild.
      if (kind == QLatin1String("form")) m_formFocus.update(*screen);
      return;
    }
  }
  // A field being typed into that the rebuild replaces hands its typing to its successor.
  QPointer<LcduiTextField> typing;
  // Looked up before the old content is hidden below, because hiding a widget takes the keyboard
  // focus from it.
  for (const QPointer<QWidget>& w : std::as_const(m_textFields))
    if (auto* f = qobject_cast<LcduiTextField*>(w.data()); f && f->hasEditFocus()) typing = f;
  // Where the list or form being replaced stands.
  if (m_content && (m_kind == QLatin1String("list") || m_kind == QLatin1String("form"))) {
    // Only a list or form overwrites the kept position. An alert between two showings of the same
    // list therefore leaves it alone, even though the alert may contain a picture of that list.
    if (auto* scroll = m_content->findChild<ScrollColumn*>(QStringLiteral("screenScroll")))
      m_keptScroll = KeptScroll{m_content->property("kvPlace").toString().toStdString(), scroll->verticalScrollBar()->value()};
  }
  QWidget* old = m_content;
  m_content = nullptr;
  m_textFields.clear();
  m_kind = screen ? kind : QString();
  // Must be set before the content is built and placed: buildCanvasBar and placeIn both read it.
  m_menuOpen = screen && screen->contains("menu") && (*screen)["menu"].is_object();
  if (old) {
    old->hide();
    // Deleted later from the event loop, not here: the field behind typing is still read at the
    // end of this method, and a handler of the old content may still be running.
    old->deleteLater();
  }
  // With the content null and the kind empty, the bar height reads as 0 and the next screen is
  // built from scratch.
  if (!screen) {
    hide();
    Q_EMIT shown(false);
    return;
  }
  // Alerts and canvases have frames of their own; the remaining kinds, an unknown one included,
  // share buildScreen.
  if (kind == QLatin1String("alert")) m_content = buildAlert(*screen);
  else if (kind == QLatin1String("canvas")) m_content = buildCanvasBar(*screen);
  else m_content = buildScreen(*screen, true);
  if (kind == QLatin1String("form") || kind == QLatin1String("textbox")) {
    // Stored for the comparison at the top of the next rebuild; other kinds clear it, so a form
    // that follows an alert is built anew.
    Json structure = Json::array();
    structure.push_back(kind.toStdString());
    structure.push_back((*screen).value("title", Json()));
    for (const Json& item : array(*screen, "items")) {
      structure.push_back(item.is_object() ? item.value("k", Json()) : Json());
      structure.push_back(item.is_object() ? item.value("label", Json()) : Json());
    }
    m_textStructure = structure.dump();
    m_screenRest = screenRest(*screen);
  } else {
    m_textStructure.reset();
    m_screenRest.clear();
  }
  // Giving a widget a parent hides it, so the show() below has to come after this. The geometry is
  // set in between, so that the content first appears at its right place.
  m_content->setParent(this);
  const std::string place = scrollPlace(*screen);
  // Kept on the widget so the next rebuild can tell which list or form the scroll position it
  // saves belongs to.
  m_content->setProperty("kvPlace", QString::fromStdString(place));
  placeIn(m_area);
  m_content->show();
  show();
  raise();
  if (!place.empty() && m_keptScroll && m_keptScroll->place == place) {
    // The same list or form again: laid out at once, it takes the position the old one had (the
    // focused row is then scrolled into view by the least amount, after this).
    if (auto* scroll = m_content->findChild<ScrollColumn*>(QStringLiteral("screenScroll"))) {
      // Both layouts are run now, outer before inner. Until then the scroll bar does not know the
      // height of the new rows, and setValue would cut the old position down to its still too
      // small range.
      if (QLayout* l = m_content->layout()) l->activate();
      if (QLayout* l = scroll->widget()->layout()) l->activate();
      scroll->verticalScrollBar()->setValue(m_keptScroll->y);
    }
  }
  Q_EMIT shown(true);
  // The successor is the new field with the same item number and the same line mode: typing in
  // item 2 of the old form goes on in item 2 of the new one. If none matches, nothing is handed
  // over. The guarded pointer covers the case that the old field went away while shown was being
  // handled.
  if (typing) {
    for (const QPointer<QWidget>& w : std::as_const(m_textFields))
      if (auto* f = qobject_cast<LcduiTextField*>(w.data());
          f && f->property("kvItem") == typing->property("kvItem") && f->isMultiLine() == typing->isMultiLine()) {
        f->takeTypingFrom(*typing);
        break;
      }
  }
}

// Stacks the ticker, the body for the kind and the soft keys from top to bottom. With interactive
// false the same screen is only a picture, as behind an alert: its handlers send nothing and a
// menu is left out.
QWidget* NativeScreenLayer::buildScreen(const Json& screen, bool interactive) {
  auto* frame = new ScreenFrame();
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const QString kind = text(screen, "kind");
  if (const QString ticker = text(screen, "ticker"); !ticker.isEmpty()) {
    auto* band = new QLabel(ticker, frame);
    band->setWordWrap(true);
    // At most two lines of text, plus 10 px for the 5 px margins above and below.
    band->setMaximumHeight(QFontMetrics(appFont(14, 600)).lineSpacing() * 2 + 10);
    band->setFont(appFont(14, 600));
    band->setContentsMargins(12, 5, 12, 5);
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, withAlpha(appTheme().primary, 0.10));
    pal.setColor(QPalette::WindowText, appTheme().primary);
    band->setPalette(pal);
    column->addWidget(band);
  }
  QWidget* body = nullptr;
  // A kind without a builder gets an empty body, which still takes the stretch and keeps the soft
  // keys at the bottom.
  if (kind == QLatin1String("list")) body = buildList(screen, interactive);
  else if (kind == QLatin1String("form")) body = buildForm(screen, interactive);
  else if (kind == QLatin1String("textbox")) body = buildTextBox(screen, interactive);
  else body = new QWidget();
  column->addWidget(body, 1);
  auto* soft = new LcduiSoftKeys(object(screen, "soft"), [this, interactive](int which) {
    if (interactive) send(screenaction::kSoftKey, which);
  }, frame);
  column->addWidget(soft);
  if (interactive && screen.contains("menu") && screen["menu"].is_object()) {
    auto* menu = new LcduiCommandMenu(screen["menu"], [this](int code, int a, int b) { send(code, a, b); }, frame);
    // The menu is a child of the frame but not part of its column, so it can lie over the body;
    // the placer sizes it and belongs to the frame.
    new MenuPlacer(frame, menu, soft);
  }
  return frame;
}

// A list is known by its title alone, so it keeps its position when rows come or go; a form also
// counts its items' kinds and labels, so another set of fields starts at the top. Other kinds give
// an empty string, which rebuild takes as nothing to restore. buildForm uses the same string to
// notice a new form.
std::string NativeScreenLayer::scrollPlace(const Json& screen) {
  const Json kind = screen.value("kind", Json());
  if (kind != Json("list") && kind != Json("form")) return {};
  Json place = Json::array();
  place.push_back(kind);
  place.push_back(screen.value("title", Json()));
  if (kind == Json("form"))
    for (const Json& item : array(screen, "items")) {
      place.push_back(item.is_object() ? item.value("k", Json()) : Json());
      place.push_back(item.is_object() ? item.value("label", Json()) : Json());
    }
  return place.dump();
}

QWidget* NativeScreenLayer::buildList(const Json& screen, bool interactive) {
  auto* scroll = new ScrollColumn();
  scroll->setObjectName(QStringLiteral("screenScroll"));
  const Json& items = array(screen, "items");
  // Type 3, also the default, gives plain rows without a mark; 2 gives check marks and other
  // values radio marks. A missing focus becomes -1, which matches no row.
  const qint64 type = integer(screen, "type", 3);
  const qint64 focus = integer(screen, "focus", -1);
  if (items.empty()) {
    scroll->column()->addWidget(mutedCentred(QString::fromUtf16(kEmptyListText)), 1);
    return scroll;
  }
  QWidget* focusedRow = nullptr;
  int index = 0;
  for (const Json& element : items) {
    const QString label = screenLabelCase(text(element, "t"));
    const QImage image = pngImage(element.is_object() && element.contains("img") ? m_model.image(element["img"])
                                                                                 : std::nullopt);
    ListRow* row;
    if (type == 3) {
      row = new ListRow(label, index == focus, ListRow::Mark::None, false, image, image.isNull() ? 0 : 40, 16);
    } else {
      row = new ListRow(label, index == focus, type == 2 ? ListRow::Mark::Check : ListRow::Mark::Radio,
                        flag(element, "sel"), image, image.isNull() ? 0 : 32, 16);
    }
    // The position is captured by value, since index goes on counting after this row is made.
    if (interactive) row->setOnPressed([this, index] { send(screenaction::kListTap, index); });
    scroll->column()->addWidget(row);
    if (index == focus) focusedRow = row;
    ++index;
  }
  scroll->column()->addStretch(1);
  // A focus the game moved is scrolled into view; an unchanged one never again.
  if (focus >= 0 && focus != m_listFocus) {
    m_listFocus = int(focus);
    scroll->ensureShown(focusedRow);
  }
  return scroll;
}

// Builds one item in a box of its own, with its label above. index is the item's position in the
// form and is sent back with its actions, so it must count items of unknown kinds too, which end
// up as just the label or an empty box. focusElem matters only to the rows of a choice.
QWidget* NativeScreenLayer::buildFormItem(const Json& item, int index, bool focused, int focusElem, bool interactive) {
  auto* box = new QWidget();
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 12);
  column->setSpacing(6);
  const QString k = text(item, "k");
  const QString label = text(item, "label");
  if (!label.isEmpty() && k != QLatin1String("spacer")) column->addWidget(boldLabel(screenLabelCase(label), 13));
  const bool command = flag(item, "cmd");
  if (k == QLatin1String("string")) {
    const QString value = text(item, "text");
    // Mode 2 is drawn as a button even without a command, and then does nothing. In the other
    // modes a command turns the text into a row that can be tapped; without one, mode 1 is
    // underlined in the primary colour and the rest is plain text.
    const qint64 mode = integer(item, "mode", 0);
    if (mode == 2) {
      auto* b = new AppButton(AppIcon::None, screenLabelCase(value), ButtonPalette::green(), 46, box);
      if (command && interactive) b->setOnPressed([this, index] { send(screenaction::kItemCommand, index); });
      auto* row = new QHBoxLayout();
      row->addWidget(b);
      row->addStretch(1);
      column->addLayout(row);
    } else if (!value.isEmpty()) {
      if (command) {
        auto* row = new ListRow(value, focused, ListRow::Mark::None, false, QImage(), 0, 15, box);
        if (interactive) row->setOnPressed([this, index] { send(screenaction::kItemCommand, index); });
        column->addWidget(row);
      } else {
        auto* l = new QLabel(value, box);
        l->setWordWrap(true);
        l->setFont(appFont(15, 500));
        if (mode == 1) {
          QFont f = l->font();
          f.setUnderline(true);
          l->setFont(f);
        }
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, mode == 1 ? appTheme().primary : appTheme().onSurface);
        l->setPalette(pal);
        column->addWidget(l);
      }
    }
  } else if (k == QLatin1String("text")) {
    auto* field = new LcduiTextField(text(item, "text"), int(integer(item, "max", 255)), int(integer(item, "cons", 0)),
                                     focused, false, box);
    // The item number by which rebuild finds this field again, to refresh its text or pass on its
    // typing.
    field->setProperty("kvItem", index);
    if (interactive) {
      connect(field, &LcduiTextField::edited, this, [this, index](const QString& t) { send(screenaction::kText, index, 0, t); });
      connect(field, &LcduiTextField::focused, this, [this, index] {
        // Noted before the action is sent, so that a screen published in answer already finds the
        // interaction recorded.
        m_formFocus.noteInteraction();
        send(screenaction::kFocus, index, -1);
      });
    }
    m_textFields << field;
    column->addWidget(field);
  } else if (k == QLatin1String("gauge")) {
    const qint64 max = integer(item, "max", 0);
    // The upper bound is held at 0 or more because std::clamp needs its bounds in order: a value
    // of 140 with max 100 becomes 100, and a value of 5 with max -1 becomes 0.
    const qint64 value = std::clamp<qint64>(integer(item, "value", 0), 0, std::max<qint64>(max, 0));
    if (flag(item, "interactive") && max > 0) {
      // The slider's box: tinted and framed in the primary colour while the item is focused.
      auto* frame = new GaugeBox(focused, box);
      auto* row = new QHBoxLayout(frame);
      row->setContentsMargins(10, 6, 10, 6);
      auto* slider = new QSlider(Qt::Horizontal, frame);
      slider->setRange(0, int(std::min<qint64>(max, INT32_MAX)));
      // Set before valueChanged is connected below, so that building the form does not itself send
      // a gauge action.
      slider->setValue(int(value));
      slider->setSingleStep(1);
      if (interactive) {
        connect(slider, &QSlider::valueChanged, this, [this, index, value](int v) {
          if (v != value) send(screenaction::kGauge, index, v);
        });
      }
      row->addWidget(slider, 1);
      // Shows the value the screen was published with, not the slider's; it changes when the form
      // is built from the next screen.
      auto* figure = new QLabel(QStringLiteral("%1/%2").arg(value).arg(max), frame);
      figure->setFont(appFont(13, 600));
      row->addWidget(figure);
      column->addWidget(frame);
    } else {
      auto* bar = new QProgressBar(box);
      bar->setTextVisible(false);
      bar->setFixedHeight(10);
      if (max >= 1) {
        bar->setRange(0, int(std::min<qint64>(max, INT32_MAX)));
        bar->setValue(int(value));
      } else {
        // An equal minimum and maximum of 0 turns QProgressBar into a busy indicator, used here
        // for a gauge without a usable maximum.
        bar->setRange(0, 0);
      }
      column->addWidget(bar);
    }
  } else if (k == QLatin1String("choice")) {
    const qint64 type = integer(item, "type", 1);
    const Json& elements = array(item, "items");
    // Type 4 is shown closed, as one row with the selected label, and opens pickChoiceElement when
    // pressed; the other types list their elements in place.
    if (type == 4) {
      int selected = -1;
      QStringList labels;
      int i = 0;
      for (const Json& e : elements) {
        labels << screenLabelCase(text(e, "t"));
        // The first selected element wins: flags of no, yes, yes give 1. With none selected the
        // index stays -1, the row is blank and the dialog marks no element.
        if (selected < 0 && flag(e, "sel")) selected = i;
        ++i;
      }
      auto* field = new ListRow(selected >= 0 ? labels[selected] : QString(), focused, ListRow::Mark::None, false,
                                QImage(), 0, 15, box);
      field->setIcon(AppIcon::DropDown, appTheme().primary);
      const std::optional<QString> title =
          label.isEmpty() ? std::nullopt : std::optional<QString>(screenLabelCase(label));
      if (interactive) {
        // Title, labels and selection are copied because the press comes long after this call,
        // when the JSON they were read from may have been replaced.
        field->setOnPressed([this, index, title, labels, selected] {
          QPointer<NativeScreenLayer> self(this);
          // Goes on in the layer's thread and only while the layer lives, as the dialog can be
          // open for long. Closing it without a choice sends nothing.
          pickChoiceElement(this, title, labels, selected).then(this, [self, index](std::optional<int> chosen) {
            if (self && chosen) self->send(screenaction::kChoice, index, *chosen);
          });
        });
      }
      column->addWidget(field);
    } else {
      int i = 0;
      for (const Json& e : elements) {
        const QImage image = pngImage(e.is_object() && e.contains("img") ? m_model.image(e["img"]) : std::nullopt);
        auto* row = new ListRow(screenLabelCase(text(e, "t")), focused && focusElem == i,
                                type == 2 ? ListRow::Mark::Check : ListRow::Mark::Radio, flag(e, "sel"), image,
                                image.isNull() ? 0 : 28, 15, box);
        if (interactive) row->setOnPressed([this, index, i] { send(screenaction::kChoice, index, i); });
        column->addWidget(row);
        ++i;
      }
    }
  } else if (k == QLatin1String("image")) {
    const QImage image = pngImage(item.is_object() && item.contains("img") ? m_model.image(item["img"]) : std::nullopt);
    if (!image.isNull()) {
      auto* l = new QLabel(box);
      l->setPixmap(QPixmap::fromImage(image));
      // Only the two lowest bits decide the alignment: 3 centres, 2 goes right, 0 and 1 go left. A
      // layout of 7 thus counts as 3 and is centred.
      const qint64 layout = integer(item, "layout", 0) & 3;
      l->setAlignment(layout == 3 ? Qt::AlignHCenter : layout == 2 ? Qt::AlignRight : Qt::AlignLeft);
      if (command && interactive) {
        // With a command the row draws the image at its full height and takes the tap. The plain
        // label made above is not in a layout yet, so it can be deleted at once.
        auto* tap = new ListRow(QString(), focused, ListRow::Mark::None, false, image, image.height(), 15, box);
        tap->setOnPressed([this, index] { send(screenaction::kItemCommand, index); });
        column->addWidget(tap);
        delete l;
      } else {
        column->addWidget(l);
      }
    }
  } else if (k == QLatin1String("spacer")) {
    // Kept between 0 and 4000 px: -5 becomes 0 and 9000 becomes 4000, so an odd value cannot
    // stretch the form without limit.
    column->addSpacing(int(std::clamp<qint64>(integer(item, "h", 0), 0, 4000)));
  }
  return box;
}

QWidget* NativeScreenLayer::buildForm(const Json& screen, bool interactive) {
  auto* scroll = new ScrollColumn();
  scroll->setObjectName(QStringLiteral("screenScroll"));
  // A form of another structure starts over: its focus is scrolled to afresh.
  if (const std::string place = scrollPlace(screen); interactive && place != m_formPlace) {
    // The reset to -1 lets the focused item of a new form be scrolled to even when it has the same
    // number as in the form before. The picture of a form behind an alert is not interactive and
    // leaves this state alone.
    m_formPlace = place;
    m_formFocusShown = -1;
  }
  // The tracker, not the screen's focus field directly, says which item is shown as focused. A
  // form drawn as a picture does not consult it and shows no focus.
  const std::optional<int> followed = interactive ? m_formFocus.update(screen) : std::nullopt;
  const int focusItem = followed.value_or(-1);  // -1: no item has the focus
  const qint64 focusElem = integer(screen, "focusElem", -1);
  if (const QString title = text(screen, "title"); !title.isEmpty())
    scroll->column()->addWidget(boldLabel(screenLabelCase(title), 17));
  const Json& items = array(screen, "items");
  if (items.empty()) scroll->column()->addWidget(mutedCentred(QString::fromUtf16(kEmptyFormText)), 1);
  QWidget* focusedRow = nullptr;
  int index = 0;
  for (const Json& item : items) {
    const bool focused = focusItem == index;
    // Only the focused item learns the focused element; the others get -1, so no element row of
    // theirs is highlighted.
    QWidget* w = buildFormItem(item, index, focused, focused ? int(focusElem) : -1, interactive);
    scroll->column()->addWidget(w);
    if (focused) focusedRow = w;
    ++index;
  }
  scroll->column()->addStretch(1);
  // A focus the game moved is scrolled into view; an unchanged one never again, so the player
  // may scroll away from it.
  if (focusedRow && focusItem != m_formFocusShown) {
    // Traced: after a reset, focus 3 scrolls and is stored; the same form again with focus 3 stays
    // where the player left it; focus 5 scrolls once more.
    m_formFocusShown = focusItem;
    scroll->ensureShown(focusedRow);
  }
  return scroll;
}

QWidget* NativeScreenLayer::buildTextBox(const Json& screen, bool interactive) {
  auto* scroll = new ScrollColumn();
  if (const QString title = text(screen, "title"); !title.isEmpty())
    scroll->column()->addWidget(boldLabel(screenLabelCase(title), 17));
  auto* field = new LcduiTextField(text(screen, "text"), int(integer(screen, "max", 255)), int(integer(screen, "cons", 0)),
                                   true, true, scroll);
  // There is no item here, so -1 stands for the text box itself, both for rebuild, which then
  // reads the text from the screen, and in the action sent for an edit.
  field->setProperty("kvItem", -1);
  if (interactive)
    connect(field, &LcduiTextField::edited, this, [this](const QString& t) { send(screenaction::kText, -1, 0, t); });
  m_textFields << field;
  scroll->column()->addWidget(field);
  scroll->column()->addStretch(1);
  return scroll;
}

// Lays three things over one another in a holder: optionally a picture of the screen beneath, the
// dimming backdrop, and the card with title, image, message and buttons. A button answers with its
// position; an alert without buttons answers with -1, from the OK button or from a tap beside the
// card.
QWidget* NativeScreenLayer::buildAlert(const Json& screen) {
  auto* holder = new QWidget();
  if (text(screen, "over") == QLatin1String("screen") && m_model.baseScreen()) {
    QWidget* base = buildScreen(*m_model.baseScreen(), false);
    base->setParent(holder);
    // The picture takes no mouse events, so its rows and soft keys do not react while the alert is
    // up.
    base->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(base);
  }
  const Json& buttons = array(screen, "buttons");
  // With buttons present the backdrop gets an empty function, so a tap beside the card dismisses
  // nothing and the player has to choose.
  auto* backdrop = new Backdrop(0.45, buttons.empty() ? std::function<void()>([this] { send(screenaction::kAlert, -1); })
                                                      : std::function<void()>(), holder);
  auto* card = new Card(backdrop);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(10);
  const QString atype = text(screen, "atype");
  if (const QString title = text(screen, "title"); !title.isEmpty()) {
    QLabel* t = boldLabel(screenLabelCase(title), 18);
    t->setAlignment(Qt::AlignHCenter);
    QPalette pal = t->palette();
    if (atype == QLatin1String("error")) pal.setColor(QPalette::WindowText, QColor(0xDC2626));
    else if (atype == QLatin1String("warning")) pal.setColor(QPalette::WindowText, QColor(0xF59E0B));
    t->setPalette(pal);
    column->addWidget(t);
  }
  const QImage image = pngImage(screen.contains("img") ? m_model.image(screen["img"]) : std::nullopt);
  if (!image.isNull()) {
    auto* l = new QLabel(card);
    l->setPixmap(QPixmap::fromImage(image));
    l->setAlignment(Qt::AlignHCenter);
    column->addWidget(l);
  }
  if (const QString message = text(screen, "text"); !message.isEmpty()) {
    auto* m = new QLabel(message, card);
    m->setWordWrap(true);
    m->setAlignment(Qt::AlignHCenter);
    m->setFont(appFont(15, 500));
    auto* scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m);
    clearScrollBackground(scroll);
    // As high as the text at the card's width, scrolling beyond 260 px.
    const int textHeight = m->heightForWidth(320 - 40) > 0 ? m->heightForWidth(320 - 40) : m->sizeHint().height();
    // Text 90 px high at a width of 280 gets 94; text 400 px high gets 260 and scrolls.
    scroll->setFixedHeight(std::min(260, textHeight + 4));
    column->addWidget(scroll);
  }
  column->addSpacing(6);
  if (buttons.empty()) {
    auto* ok = new GradientButton(card);
    ok->setLabel(QStringLiteral("OK"));
    ok->setButtonHeight(36);
    ok->setOnPressed([this] { send(screenaction::kAlert, -1); });
    column->addWidget(ok);
  } else {
    // Centred rows that wrap when the labels are wider than the card.
    auto* row = new WrapBox(10, 8, true, card);
    int i = 0;
    for (const Json& b : buttons) {
      // An entry that is no string still gets a button, with an empty label, so the positions sent
      // for the buttons after it stay right.
      const QString label = screenLabelCase(b.is_string() ? QString::fromStdString(b.get<std::string>()) : QString());
      // The first button is the highlighted one, the rest are grey; each handler copies its own i.
      if (i == 0) {
        auto* g = new GradientButton(card);
        g->setLabel(label);
        g->setIcon(appIconOf(commandIcon(label, 4).icon));
        g->setButtonHeight(36);
        g->setOnPressed([this, i] { send(screenaction::kAlert, i); });
        row->addItem(g);
      } else {
        auto* a = new AppButton(appIconOf(commandIcon(label, 3).icon), label, ButtonPalette::grey(), 36, card);
        a->setOnPressed([this, i] { send(screenaction::kAlert, i); });
        row->addItem(a);
      }
      ++i;
    }
    column->addWidget(row);
  }
  // Centred, at most 360 px wide with 20 px around it.
  struct Placer : QObject {
    QWidget* backdrop;
    QWidget* card;
    Placer(QWidget* b, QWidget* c) : QObject(b), backdrop(b), card(c) { b->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Resize || e->type() == QEvent::Show) place();
      return false;
    }
    void place() {
      // On a backdrop 800 wide the card is 360 wide at x 220; on one 300 wide it is 260 at x 20.
      const int w = std::min(360, backdrop->width() - 40);
      // heightForWidth gives a negative number when the content does not depend on its width, and
      // the size hint is used then. The height also leaves 40 px of the backdrop free.
      const int h = std::min(card->heightForWidth(w) > 0 ? card->heightForWidth(w) : card->sizeHint().height(),
                             backdrop->height() - 40);
      card->setGeometry((backdrop->width() - w) / 2, (backdrop->height() - h) / 2, w, h);
    }
  };
  new Placer(backdrop, card);
  struct Filler : QObject {
    QWidget* holder;
    QWidget* child;
    Filler(QWidget* h, QWidget* c) : QObject(h), holder(h), child(c) { h->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Resize) {
        // The backdrop is not in the holder's layout, which holds only the picture beneath, so it
        // is stretched by hand and raised above that picture.
        child->setGeometry(holder->rect());
        child->raise();
      }
      return false;
    }
  };
  new Filler(holder, backdrop);
  return holder;
}

// Used for the canvas kind, whose picture is not drawn here: the content is the strip of soft
// keys, with an open menu filling the space above it. It relies on rebuild having set m_menuOpen
// for this same screen.
QWidget* NativeScreenLayer::buildCanvasBar(const Json& screen) {
  auto* holder = new QWidget();
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (m_menuOpen) {
    auto* menu = new LcduiCommandMenu(screen["menu"], [this](int code, int a, int b) { send(code, a, b); }, holder);
    column->addWidget(menu, 1);
  }
  auto* bar = new CanvasBar(holder);
  auto* barLayout = new QVBoxLayout(bar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  auto* soft = new LcduiSoftKeys(object(screen, "soft"), [this](int which) { send(screenaction::kSoftKey, which); }, bar);
  barLayout->addWidget(soft);
  column->addWidget(bar);
  // A fixed figure, so placeIn knows the height before a layout has run; it is left on the holder
  // for canvasBarHeight. Without soft keys it is 0 and the layer covers none of the game picture.
  const int barHeight = soft->isEmpty() ? 0 : kCanvasBarHeight;
  bar->setFixedHeight(barHeight);
  holder->setProperty("kvBarHeight", barHeight);
  return holder;
}
