/*
 * Edits the on-screen keypad of one game, or the default keypad when no game id is given. The page
 * picks the matching store, reads the settings and hands them to the sheet; the sheet never
 * changes its own copy but passes a changed one to a callback that stores it, and the store's
 * signal brings it back through setSettings. Changes to hidden keys, key size or layout also
 * update the chosen template, the others do not. The key picker alone works on a copy of its own.
 * Applying the default to all games runs as a coroutine, one game after another.
 */
#include "play/ui/keypad_settings_page.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "base/coroutine.h"
#include "library/library_store.h"
#include "play/keypad_controller.h"
#include "play/ui/play_keypad.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/text_block.h"
#include "kit/toast.h"
#include "base/app_log.h"
#include "startup/app_services.h"
#include "base/async.h"

namespace {


QString keySizeLabel(KeySize size) {
  switch (size) {
    case KeySize::small: return QStringLiteral("Nhỏ");
    case KeySize::medium: return QStringLiteral("Vừa");
    case KeySize::large: return QStringLiteral("To");
  }
  return {};
}

QColor surfaceHighest(const AppTheme& theme) { return theme.dark ? QColor(0x33384A) : QColor(0xE3E6EE); }

// A titled block of the sheet: title (and subtitle) with trailing controls, the body below.
class KeypadSection final : public QWidget {
 public:
  // The title block is made even for an empty title, because the opacity section passes none and
  // fills it later through title(). An empty subtitle gets no block, so it leaves no gap.
  KeypadSection(const QString& title, const QString& subtitle, const QList<QWidget*>& trailing, QWidget* body,
                QWidget* parent = nullptr)
      : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(8);
    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = new TextBlock(title, 15, 600, TextRole::Normal, 2, this);
    texts->addWidget(m_title);
    if (!subtitle.isEmpty()) {
      auto* sub = new TextBlock(subtitle, 12, 500, TextRole::Muted, 3, this);
      texts->addWidget(sub);
    }
    header->addLayout(texts, 1);
    // The controls and the body arrive without a parent; the section takes them over and so
    // deletes them with itself.
    for (QWidget* t : trailing) {
      t->setParent(this);
      header->addWidget(t, 0, Qt::AlignTop);
    }
    column->addLayout(header);
    if (body) {
      body->setParent(this);
      column->addWidget(body);
    }
  }
  TextBlock* title() const { return m_title; }

 private:
  TextBlock* m_title;
};

// A chip of the template list; templates have a delete control.
class TemplateChip final : public QWidget {
 public:
  // The two callbacks decide what the chip can do. Without onTap it keeps the normal cursor and
  // ignores clicks; without onDelete it gets no cross. "Mặc Định" can only be tapped, and "Tùy
  // Chỉnh" has neither.
  TemplateChip(const QString& label, bool selected, std::function<void()> onTap, std::function<void()> onDelete,
               QWidget* parent)
      : QWidget(parent), m_label(label), m_selected(selected), m_onTap(std::move(onTap)) {
    setFixedHeight(34);
    if (m_onTap) setCursor(Qt::PointingHandCursor);
    if (onDelete) {
      m_delete = new AppButton(AppIcon::Close, QString(), ButtonPalette::grey(), 36, this);
      m_delete->setTip(QStringLiteral("Xóa Mẫu"));
      m_delete->setOnPressed(std::move(onDelete));
      // The fixed size overrides the height of 36 given above, which would not fit into a chip 34
      // high.
      m_delete->setFixedSize(24, 24);
    }
  }
  QSize sizeHint() const override {
    // Measured with the same font that paintEvent uses, and rounded up so that a fraction of a
    // pixel does not cut the label. A text 50.2 wide needs 78.2, so 79; with the cross it needs
    // 102.2, so 103.
    const double w = textWidth(m_label, appFont(13, 700)) + 28 + (m_delete ? 24 : 0);
    return {int(std::ceil(w)), 34};
  }
  AppButton* deleteButton() const { return m_delete; }
  void tap() {
    if (m_onTap) m_onTap();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // The cross is 24 wide and so ends 4 before the right edge; in a height of 34 it starts at 5.
    if (m_delete) m_delete->move(width() - 28, (height() - 24) / 2);
  }
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = appTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_selected ? theme.primary : withAlpha(theme.outlineVariant, 0.4), m_selected ? 1.5 : 1));
    p.setBrush(m_selected ? withAlpha(theme.primary, 0.12) : theme.surface);
    p.drawPath(pillPath(r));
    // The label keeps 14 free on both sides and another 20 for the cross. In a chip 103 wide it
    // spans 14 to 69, and the cross starts at 75.
    paintElidedText(p, QRectF(14, 0, width() - 28 - (m_delete ? 20 : 0), height()), m_label, appFont(13, 700),
                    m_selected ? theme.primary : theme.onSurface);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A tap counts on release and only inside the chip, so pulling the pointer away before letting
    // go cancels it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
  }

 private:
  QString m_label;
  bool m_selected;
  std::function<void()> m_onTap;
  AppButton* m_delete = nullptr;
};

// The key picker's dialog: its working copy of the hidden keys, reported at every change.
class KeyPickerPanel final : public QWidget {
 public:
  // The panel works on its own copy, so quick taps add up without waiting for the stored settings
  // to come back.
  KeyPickerPanel(HiddenKeys state, std::function<void(const HiddenKeys&)> onKeys)
      : m_state(std::move(state)), m_onKeys(std::move(onKeys)) {}
  // Separate from the constructor, because the close action has to be passed in while the dialog
  // layer is still to be made. It must run before tapKey: refresh writes to m_line, which is null
  // until here.
  void build(const std::function<void()>& close) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(10);
    auto* title = new QHBoxLayout();
    title->addWidget(new TextBlock(QStringLiteral("Thêm Phím"), 17, 700, TextRole::Normal, 1, this), 1);
    auto* closeButton = new AppButton(AppIcon::Close, QString(), ButtonPalette::grey(), 36, this);
    closeButton->setTip(QStringLiteral("Đóng"));
    closeButton->setOnPressed(close);
    title->addWidget(closeButton);
    column->addLayout(title);
    auto* content = new QWidget();
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 6, 0);
    body->setSpacing(0);
    m_line = new TextBlock(QString(), 13, 500, TextRole::Muted, 2, content);
    body->addWidget(m_line);
    for (const auto& [name, ids] : keyPickerGroups()) {
      body->addSpacing(12);
      body->addWidget(new TextBlock(name, 14, 700, TextRole::Normal, 1, content));
      body->addSpacing(6);
      auto* wrap = new WrapBox(6, content);
      for (const QString& id : ids) {
        const KeypadKey* key = findKeypadKey(id);
        // A key that is unknown or has no face text shows its id, so no chip is blank.
        const QString face = key && !key->face.isEmpty() ? key->face : id;
        auto* chip = new KeyPickerChip(id, face, [this, id] { tapKey(id); }, wrap);
        wrap->addItem(chip);
        m_chips.append(chip);
      }
      body->addWidget(wrap);
    }
    body->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, which makes the chips wrap instead of asking
    // for the horizontal bar switched off below.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // Has to come after setWidget, which turns the background filling of its widget on. Left on,
    // it would paint over the surface drawn by the panel.
    content->setAutoFillBackground(false);
    scroll->setFixedWidth(380);
    scroll->setMinimumHeight(300);
    column->addWidget(scroll, 1, Qt::AlignHCenter);
    auto* done = new GradientButton(this);
    done->setLabel(QStringLiteral("Xong"));
    done->setIcon(AppIcon::Check);
    done->setGradient(accentGradient(accent::green));
    done->setButtonHeight(36);
    done->setOnPressed(close);
    column->addWidget(done);
    refresh();
  }
  // Turns one key on or off. A key counts as shown when it is not in the hidden set, which holds
  // for standard and extra keys alike.
  void tapKey(const QString& id) {
    const bool shown = !hiddenKeySet(m_state).contains(id);
    if (isExtraKeyId(id)) {
      // Only showing an extra key needs a free cell; taking one off works on a full keypad too.
      // With no cell left the tap ends in a toast, and neither the copy nor the stored keys
      // change.
      if (!shown && freeKeypadCells(m_state) < 1) {
        showToast(this, QString::fromUtf16(kKeypadFullToast), ToastType::Warning);
        return;
      }
      m_state = setExtraKeyShown(m_state, id, !shown);
    } else {
      // Mind the flags: toggleStandardKey is given the present state, setExtraKeyShown above the
      // wanted one.
      m_state = toggleStandardKey(m_state, id, shown);
    }
    if (m_onKeys) m_onKeys(m_state);
    refresh();
  }
  QSize sizeHint() const override { return {430, 640}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = appTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(withAlpha(theme.outlineVariant, 0.6), 1));
    p.setBrush(theme.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
  }

 private:
  // The free cell count and every chip's mark are derived from m_state again, so the chips cannot
  // drift from the copy that is reported.
  void refresh() {
    m_line->setText(keyPickerLine(m_state));
    const std::set<QString> hidden = hiddenKeySet(m_state);
    for (KeyPickerChip* chip : m_chips) chip->setSelected(!hidden.contains(chip->keyId()));
  }

  HiddenKeys m_state;
  std::function<void(const HiddenKeys&)> m_onKeys;
  TextBlock* m_line = nullptr;
  QList<KeyPickerChip*> m_chips;
};

}  // namespace

QString keyPickerLine(const HiddenKeys& hidden) {
  return QStringLiteral("Chạm Để Thêm/Bỏ · Còn ") + QString::number(freeKeypadCells(hidden)) + QStringLiteral(" Ô Trống");
}

// Builds the ids the picker offers. A digit's id is the character itself, while a letter's is "c"
// and its code: 'A' is 65 and gives "c65", 'z' is 122 and gives "c122". Together the groups cover
// the 95 printable ASCII characters, each once.
QList<std::pair<QString, QStringList>> keyPickerGroups() {
  QStringList digits, upper, lower, symbols;
  for (char c = '0'; c <= '9'; ++c) digits << QString(QChar(c));
  for (int c = 'A'; c <= 'Z'; ++c) upper << QStringLiteral("c%1").arg(c);
  for (int c = 'a'; c <= 'z'; ++c) lower << QStringLiteral("c%1").arg(c);
  // From the space (32) to the tilde (126), without the digits and letters listed above: 33
  // characters remain, 3 of them with their own character as id and 30 with a "c" id.
  for (int c = 32; c <= 126; ++c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) continue;
    // "*", "#" and "/" are standard keys; every other character is an extra key.
    if (c == '*' || c == '#' || c == '/') symbols << QString(QChar(c));
    else symbols << QStringLiteral("c%1").arg(c);
  }
  return {{QStringLiteral("Số"), digits},
          {QStringLiteral("Chữ Hoa"), upper},
          {QStringLiteral("Chữ Thường"), lower},
          {QStringLiteral("Ký Hiệu"), symbols}};
}

// --- KeyPickerChip

KeyPickerChip::KeyPickerChip(QString keyId, QString face, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_id(std::move(keyId)), m_face(std::move(face)), m_onTap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  // Uses the face, so m_face has to be set by the initializer list before the size is asked for.
  setFixedSize(sizeHint());
}

// Up to three characters fit a square of 40; from four on the chip is 64 wide, and paintEvent
// drops the font from 15 to 12 at the same limit. Change both together.
QSize KeyPickerChip::sizeHint() const { return {m_face.size() < 4 ? 40 : 64, 40}; }

void KeyPickerChip::setSelected(bool selected) {
  // The picker calls this for all its chips after each tap; the test limits the repainting to
  // those that changed.
  if (m_selected == selected) return;
  m_selected = selected;
  update();
}

void KeyPickerChip::tap() {
  if (m_onTap) m_onTap();
}

void KeyPickerChip::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (m_selected) {
    p.setPen(QPen(withAlpha(theme.primary, 0.6), 1));
    p.setBrush(withAlpha(theme.primary, 0.14));
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(surfaceHighest(theme), 0.6));
  }
  p.drawRoundedRect(r, 10, 10);
  p.setFont(appFont(m_face.size() < 4 ? 15 : 12, 800));
  p.setPen(m_selected ? theme.primary : theme.onSurface);
  p.drawText(QRectF(rect()), Qt::AlignCenter, m_face);
  // The tick is 13 by 13 and sits 2 from the top right corner: in a chip 40 wide it spans 25 to
  // 38.
  if (m_selected) paintIcon(p, AppIcon::CheckCircle, QRectF(width() - 2 - 13, 2, 13, 13), theme.primary);
}

void KeyPickerChip::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

// --- KeyToggleChip

KeyToggleChip::KeyToggleChip(const KeypadKey& key, bool shown, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_key(key), m_shown(shown), m_onTap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setToolTip(key.label + QStringLiteral(" · ") + (shown ? QStringLiteral("Đang Hiện") : QStringLiteral("Đang Ẩn")));
}

// Decides whether a hidden key's face is crossed out. A hidden "5" or "A" is, and so is any face
// of two or more characters; a hidden "*" is not and shows its state by the colours alone. A shown
// key or one without a face never is.
bool KeyToggleChip::isStruckThrough() const {
  if (m_shown || m_key.face.isEmpty()) return false;
  if (m_key.face.size() == 1) {
    const QChar c = m_key.face.at(0);
    // The range test is needed because isLetterOrNumber also accepts letters and digits outside
    // ASCII.
    const bool asciiAlnum = c.unicode() < 128 && c.isLetterOrNumber();
    if (!asciiAlnum) return false;
  }
  return true;
}

void KeyToggleChip::tap() {
  if (m_onTap) m_onTap();
}

void KeyToggleChip::paintEvent(QPaintEvent*) {
  const AppTheme& theme = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor content;
  if (m_shown) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme.primary);
    content = theme.onPrimary;
  } else {
    p.setPen(QPen(theme.outlineVariant, 1));
    p.setBrush(surfaceHighest(theme));
    content = withAlpha(theme.muted, 0.6);
  }
  p.drawRoundedRect(r, 10, 10);
  // An icon replaces the face, so no text is drawn and the strike-through does not apply; a hidden
  // arrow is told by its paler colour and outline.
  if (m_key.icon != KeyIcon::none) {
    paintKeyArrow(p, r.center(), 20, m_key.icon, content);
    return;
  }
  QFont font = appFont(m_key.face.size() > 3 ? 11 : 14, 700);
  font.setStrikeOut(isStruckThrough());
  p.setFont(font);
  p.setPen(content);
  p.drawText(r, Qt::AlignCenter, m_key.face);
}

void KeyToggleChip::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

// --- HiddenKeysGrid

HiddenKeysGrid::HiddenKeysGrid(std::function<void(const HiddenKeys&)> onChange, QWidget* parent)
    : QWidget(parent), m_onChange(std::move(onChange)) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Makes layouts ask heightForWidth. The answer depends on the rows in use and not on the width.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Replaces all chips by those of the current plan, which holds the standard keys and the extra
// keys that are shown. The chips, their cells and the list of used rows are refilled together,
// since place() reads them side by side.
void HiddenKeysGrid::setKeys(const HiddenKeys& stored, const KeyLayoutMap& layout) {
  m_hidden = stored;
  const KeypadGridPlan grid = keypadGrid(layout, shownExtraKeys(stored));
  const std::set<QString> hidden = hiddenKeySet(stored);
  // Later: a tap on a chip may have led here.
  for (KeyToggleChip* chip : m_chips) {
    chip->hide();
    chip->deleteLater();
  }
  m_chips.clear();
  m_cells.clear();
  std::set<int> rows;
  for (const auto& [id, cell] : grid.cells) {
    const KeypadKey* key = findKeypadKey(id);
    // An id without a known key is skipped before either list grows, so m_chips and m_cells keep
    // matching by index and no row is counted for it.
    if (!key) continue;
    const bool shown = !hidden.contains(id);
    const QString keyId = id;
    auto* chip = new KeyToggleChip(*key, shown, [this, keyId] {
      // Read when tapped. The chip does not change its own look: the new set goes out through
      // m_onChange and comes back through setKeys, which builds the chips again.
      const HiddenKeys now = m_hidden;
      HiddenKeys next;
      if (isExtraKeyId(keyId)) {
        // Off the keypad; the key picker brings it back.
        next = setExtraKeyShown(now, keyId, false);
      } else {
        // A standard key stays in the grid and only flips: it is removed from the decoded set if
        // it is in there, otherwise added, and the set is encoded again.
        std::set<QString> set = hiddenKeySet(now);
        if (set.contains(keyId)) set.erase(keyId);
        else set.insert(keyId);
        next = encodeHiddenKeys(set);
      }
      if (m_onChange) m_onChange(next);
    }, this);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    chip->show();
    m_chips.append(chip);
    m_cells.append(cell);
    rows.insert(cell.row);
  }
  // The set is sorted, so the index in m_rows is the visible row and unused rows leave no gap:
  // with rows 0, 2 and 5 in use, a key of row 5 is drawn in the third line.
  m_rows = QList<int>(rows.begin(), rows.end());
  // A changed number of rows needs a new height from the layout. The chips are placed at once as
  // well, because no resize event comes if the size stays the same.
  updateGeometry();
  place();
}

KeyToggleChip* HiddenKeysGrid::chip(const QString& id) const {
  for (KeyToggleChip* c : m_chips)
    if (c->keyId() == id) return c;
  return nullptr;
}

int HiddenKeysGrid::heightForWidth(int) const {
  const int n = int(m_rows.size());
  // Rows are 38 high with 6 between them: four rows give 152 + 18 = 170. Without rows the formula
  // would give -6, so that case returns 0.
  return n == 0 ? 0 : n * 38 + (n - 1) * 6;
}

QSize HiddenKeysGrid::sizeHint() const { return {420, heightForWidth(420)}; }

void HiddenKeysGrid::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  place();
}

// Lays the chips out in six columns, at most 420 wide in all and centred. At a width of 600 the
// left edge is 90 and a cell is (420 - 30) / 6 = 65 wide, so column 5 spans 445 to 510.
void HiddenKeysGrid::place() {
  const double w = std::min(420, width());
  const double left = (width() - w) / 2;
  const double cellW = (w - 5 * 6) / 6;
  for (qsizetype i = 0; i < m_chips.size(); ++i) {
    const KeypadCell cell = m_cells[i];
    const qsizetype row = m_rows.indexOf(cell.row);
    m_chips[i]->setGeometry(QRectF(left + cell.column * (cellW + 6), double(row) * (38 + 6), cellW, 38).toRect());
  }
}

// --- KeypadSettingsSheet

KeypadSettingsSheet::KeypadSettingsSheet(GameSettings settings, std::function<void(const GameSettings&)> onChanged,
                                         QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)), m_onChanged(std::move(onChanged)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m_show = new SwitchRow(AppIcon::Keyboard, accent::green, QStringLiteral("Hiện Bàn Phím"), QString(), this);
  m_show->setOnChanged([this](bool on) {
    // Goes straight to the callback and not through apply: a template holds the layout, hidden
    // keys and key size, so this switch does not concern it. The same holds for the opacity and
    // the vibration below.
    if (m_onChanged) m_onChanged(m_settings.copyWith({.showKeypad = on}));
  });
  column->addWidget(m_show);
  column->addWidget(makeDivider(this));

  auto* saveTemplateButton = new AppButton(AppIcon::BookmarkAdd, QStringLiteral("Lưu Mẫu"), ButtonPalette::violet(), 36);
  saveTemplateButton->setOnPressed([this] { saveTemplate(); });
  // Only a first, empty box; refreshTemplates puts a filled one in its place in the section's
  // layout.
  m_templates = new WrapBox(8);
  column->addWidget(new KeypadSection(
      QStringLiteral("Mẫu Bàn Phím"),
      QStringLiteral("Chọn Mẫu Là Áp Dụng Vị Trí Nút, Cỡ Phím, Nút Ẩn · Đang Chọn Mẫu Thì Chỉnh Gì Mẫu Tự Lưu Theo"),
      {saveTemplateButton}, m_templates, this));
  column->addWidget(makeDivider(this));

  auto* addKeys = new AppButton(AppIcon::Add, QStringLiteral("Phím"), ButtonPalette::green(), 36);
  addKeys->setOnPressed([this] { openKeyPicker(); });
  m_showAll = new AppButton(AppIcon::Visibility, QStringLiteral("Hiện Hết"), ButtonPalette::green(), 36);
  m_showAll->setOnPressed([this] { showAllKeys(); });
  // Hidden keys belong to a template, so this change takes the way through apply.
  m_grid = new HiddenKeysGrid([this](const HiddenKeys& next) { apply(m_settings.copyWith({.hiddenKeys = next})); });
  column->addWidget(new KeypadSection(QStringLiteral("Nút Trên Bàn Phím"), QStringLiteral("Chạm 1 Nút Để Ẩn/Hiện"),
                                      {addKeys, m_showAll}, m_grid, this));
  column->addWidget(makeDivider(this));

  m_size = new OptionSelector();
  QList<SelectorOption> sizes;
  for (KeySize size : {KeySize::small, KeySize::medium, KeySize::large}) sizes.append({int(size), keySizeLabel(size)});
  m_size->setOptions(sizes);
  m_size->setOnChanged([this](const QVariant& v) { apply(m_settings.copyWith({.keySize = KeySize(v.toInt())})); });
  column->addWidget(new KeypadSection(QStringLiteral("Cỡ Phím"), QString(), {}, m_size, this));
  column->addWidget(makeDivider(this));

  m_opacity = new QSlider(Qt::Horizontal);
  // The slider counts in tenths, so it runs from 30% to 100% and can never make the keys
  // invisible.
  m_opacity->setRange(3, 10);
  m_opacity->setPageStep(1);
  m_opacity->setTickPosition(QSlider::TicksBelow);
  m_opacity->setTickInterval(1);
  // The value under the thumb while it is dragged.
  connect(m_opacity, &QSlider::sliderMoved, this, [this](int v) {
    // The tip follows the thumb: the range 3 to 10 has 7 steps, so the value 6 on a slider 280
    // wide lands at 280 * 3 / 7 = 120. Multiplying before dividing keeps the integer division from
    // losing the position.
    QToolTip::showText(m_opacity->mapToGlobal(QPoint(m_opacity->width() * (v - 3) / 7, -28)), QStringLiteral("%1%").arg(v * 10),
                       m_opacity);
  });
  connect(m_opacity, &QSlider::valueChanged, this, [this](int v) {
    const double opacity = v / 10.0;
    // Compared with a tolerance, as both sides are doubles. A value that is already in the
    // settings is not stored again.
    if (std::abs(opacity - m_settings.keypadOpacity) < 1e-9) return;
    if (m_onChanged) m_onChanged(m_settings.copyWith({.keypadOpacity = opacity}));
  });
  auto* opacitySection = new KeypadSection(QString(), QString(), {}, m_opacity, this);
  m_opacityTitle = opacitySection->title();
  column->addWidget(opacitySection);
  column->addWidget(makeDivider(this));

  m_haptics = new SwitchRow(AppIcon::Vibration, accent::violet, QStringLiteral("Rung Khi Bấm"), QString(), this);
  m_haptics->setOnChanged([this](bool on) {
    if (m_onChanged) m_onChanged(m_settings.copyWith({.haptics = on}));
  });
  column->addWidget(m_haptics);
  // Last, because it writes to every control made above.
  refresh();
}

// The app settings are needed for the template list alone. Until they are found the list is empty,
// and the other controls work without them.
void KeypadSettingsSheet::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (m_app) return;
  AppServices* services = AppScope::find(this);
  if (!services || !services->settings) return;
  m_app = services->settings;
  connect(m_app, &AppSettings::changed, this, &KeypadSettingsSheet::refreshTemplates);
  refreshTemplates();
}

// After construction this is the only way new values get in. The sheet does not report them back.
void KeypadSettingsSheet::setSettings(const GameSettings& settings) {
  m_settings = settings;
  refresh();
}

// The way for changes that a template also holds. The settings are passed on first, then the same
// value goes to the template sync, so both end up with the same keypad.
void KeypadSettingsSheet::apply(const GameSettings& settings) {
  if (m_onChanged) m_onChanged(settings);
  syncKeypadTemplate(AppScope::find(this), settings);
}

void KeypadSettingsSheet::applyHiddenKeys(const HiddenKeys& hidden) { apply(m_settings.copyWith({.hiddenKeys = hidden})); }

// The set holds more than hidden keys: shownExtraKeys reads the extra keys on the keypad from it
// too. Emptying it would lose them, so entries ending in ":on" stay and the rest go; of "a" and
// "b:on" only "b:on" remains.
void KeypadSettingsSheet::showAllKeys() {
  HiddenKeys kept;
  for (const QString& entry : m_settings.hiddenKeys)
    if (entry.endsWith(QLatin1String(":on"))) kept.insert(entry);
  apply(m_settings.copyWith({.hiddenKeys = kept}));
}

QString KeypadSettingsSheet::opacityTitle() const { return m_opacityTitle->text(); }

void KeypadSettingsSheet::refresh() {
  const GameSettings& s = m_settings;
  m_show->setValue(s.showKeypad);
  m_haptics->setValue(s.haptics);
  m_grid->setKeys(s.hiddenKeys, s.keyLayout);
  // Counts hidden standard keys only. Extra keys that are not shown do not bring the button up,
  // since it would not add them.
  m_showAll->setVisible(hiddenStandardKeyCount(s.hiddenKeys) > 0);
  m_size->setCurrent(int(s.keySize));
  // Rounded and not cut off, because the product of a double can fall just below the whole number.
  // An opacity of 0.7 gives 70 here and 7 on the slider.
  const int percent = int(std::lround(100 * s.keypadOpacity));
  m_opacityTitle->setText(QStringLiteral("Độ Rõ Của Phím: %1%").arg(percent));
  {
    // Without the block, setValue could send valueChanged and store a value nobody chose: an
    // opacity of 0.55 puts the slider on 6, which would come back as 0.6.
    const QSignalBlocker block(m_opacity);
    m_opacity->setValue(int(std::lround(10 * s.keypadOpacity)));
  }
  refreshTemplates();
}

// Makes the chip list anew from the stored templates and marks the one that fits the settings.
// Runs after a change of the keypad as well as of the app settings, as either can alter the
// selection.
void KeypadSettingsSheet::refreshTemplates() {
  auto* wrap = static_cast<WrapBox*>(m_templates);
  for (QWidget* item : wrap->items()) {
    item->hide();
    item->deleteLater();
  }
  // A fresh box: the old chips go later (a tap on one may have led here).
  auto* fresh = new WrapBox(8);
  const QList<KeypadTemplate> templates =
      m_app ? m_app->values().keypadTemplates.value_or(QList<KeypadTemplate>()) : QList<KeypadTemplate>();
  const std::optional<KeypadTemplate> t = m_app ? findKeypadTemplate(*m_app, m_settings) : std::nullopt;
  // Exactly one of three states holds: a matching template, the default, or a custom keypad. The
  // default asks for no moved keys, medium size and an empty hidden set; one hidden key is enough
  // to make it custom.
  const bool isDefault = !t && normalizeKeyLayout(m_settings.keyLayout).isEmpty() && m_settings.keySize == KeySize::medium &&
                         m_settings.hiddenKeys.empty();
  const bool isCustom = !t && !isDefault;
  // The labels are kept in the order of the chips in the box, so an index into one is an index
  // into the other; chooseTemplateChip and deleteTemplateChip rely on this.
  m_chipLabels.clear();
  m_selectedChip.clear();
  auto add = [&](const QString& label, bool selected, std::function<void()> onTap, std::function<void()> onDelete) {
    fresh->addItem(new TemplateChip(label, selected, std::move(onTap), std::move(onDelete), fresh));
    m_chipLabels << label;
    if (selected) m_selectedChip = label;
  };
  QPointer<KeypadSettingsSheet> self(this);
  add(QStringLiteral("Mặc Định"), isDefault, [self] {
    if (!self) return;
    GameSettings next = self->m_settings;
    // The template's name goes together with its values, so that the sync in apply gets settings
    // that name no template.
    next.keyTemplate.reset();
    next.hiddenKeys.clear();
    next.keySize = KeySize::medium;
    next.keyLayout.clear();
    self->apply(next);
  }, nullptr);
  for (const KeypadTemplate& each : templates) {
    const bool selected = t && sameTemplateName(t->name, each.name);
    // A copy for the callback, since the list of templates ends with this function.
    const KeypadTemplate tpl = each;
    add(each.name, selected, [self, tpl] {
      if (self) self->apply(applyKeypadTemplate(self->m_settings, tpl));
    }, [self, name = each.name] {
      // Deleting asks first and removes the entry from the app settings only; the keypad of the
      // game is not written. The change signal of those settings then redraws the chips.
      if (!self) return;
      const QString message = QStringLiteral("Mẫu \"") + name + QStringLiteral("\" Sẽ Bị Xóa. Game Đang Dùng Vị Trí Này Vẫn Giữ Nguyên.");
      showConfirmDialog(self, accent::red, AppIcon::Delete, message, QStringLiteral("Xóa"), QStringLiteral("Xóa Mẫu?"),
                        QStringLiteral("Hủy"))
          .then(self, [self, name](bool confirmed) {
            if (confirmed && self && self->m_app) deleteKeypadTemplate(*self->m_app, name);
          });
    });
  }
  // Shown only while nothing else fits. It stands for the present state, so there is nothing to
  // apply or delete.
  if (isCustom) add(QStringLiteral("Tùy Chỉnh"), true, nullptr, nullptr);
  QWidget* old = m_templates;
  auto* section = old->parentWidget();
  // replaceWidget returns the layout item of the old box and leaves it to the caller, so it is
  // deleted here. The box itself is separate and goes later, below.
  if (section && section->layout()) delete section->layout()->replaceWidget(old, fresh);
  old->hide();
  old->deleteLater();
  m_templates = fresh;
}

QStringList KeypadSettingsSheet::templateChips() const { return m_chipLabels; }
QString KeypadSettingsSheet::selectedTemplateChip() const { return m_selectedChip; }

void KeypadSettingsSheet::chooseTemplateChip(const QString& label) {
  const int i = int(m_chipLabels.indexOf(label));
  if (i < 0) return;
  // Past the end, value() gives null, the cast then gives null too, and nothing is tapped.
  if (auto* chip = dynamic_cast<TemplateChip*>(static_cast<WrapBox*>(m_templates)->items().value(i))) chip->tap();
}

void KeypadSettingsSheet::deleteTemplateChip(const QString& label) {
  const int i = int(m_chipLabels.indexOf(label));
  if (i < 0) return;
  // Clicks the chip's own cross, so the confirmation appears here as well. A chip without a cross,
  // such as "Mặc Định", is left alone.
  if (auto* chip = dynamic_cast<TemplateChip*>(static_cast<WrapBox*>(m_templates)->items().value(i)))
    if (chip->deleteButton()) chip->deleteButton()->click();
}

// Does nothing until the app settings are known, as the template is stored there.
void KeypadSettingsSheet::saveTemplate() {
  if (!m_app) return;
  QPointer<KeypadSettingsSheet> self(this);
  askKeypadTemplateName(this, m_app->values().keypadTemplates.value_or(QList<KeypadTemplate>()))
      .then(this, [self](const std::optional<QString>& name) {
        // The name comes later, so everything is checked again: a sheet that is gone or no longer
        // visible saves nothing.
        if (!name || !self || !self->m_app || !self->isVisible()) return;
        const GameSettings& s = self->m_settings;
        // The template is written before the settings name it; the other way round they would for
        // a moment refer to a template that does not exist.
        updateKeypadTemplate(*self->m_app, *name, keyLayoutList(s.keyLayout), s.hiddenKeys, s.keySize);
        self->apply(s.copyWith({.keyTemplate = std::optional<QString>(name->trimmed())}));
        showToast(self, QStringLiteral("Đã Lưu Mẫu: ") + *name, ToastType::Success, 2000);
      });
}

// Each tap in the picker is applied at once through applyHiddenKeys, so closing the dialog, in
// whatever way, neither confirms nor undoes anything.
DialogLayer* KeypadSettingsSheet::openKeyPicker() {
  QPointer<KeypadSettingsSheet> self(this);
  auto* panel = new KeyPickerPanel(m_settings.hiddenKeys, [self](const HiddenKeys& state) {
    if (self) self->applyHiddenKeys(state);
  });
  // The panel needs its close action before there is a layer to close, hence the slot that is
  // filled afterwards.
  auto layerSlot = std::make_shared<QPointer<DialogLayer>>();
  panel->build([layerSlot] {
    if (*layerSlot) (*layerSlot)->finish();
  });
  DialogLayer* layer = openDialog(this, panel, 430, true);
  *layerSlot = layer;
  return layer;
}

// --- DefaultKeypadPage

DefaultKeypadPage::DefaultKeypadPage(std::optional<QString> gameId, QWidget* parent)
    : SubPage(QString::fromUtf16(kKeypadSettingsTitle), parent), m_gameId(std::move(gameId)) {}

// Connects once, and to the one store the page shows: the library for a game, the app settings for
// the default keypad.
void DefaultKeypadPage::showEvent(QShowEvent* e) {
  SubPage::showEvent(e);
  if (m_services) return;
  m_services = AppScope::find(this);
  if (!m_services) return;
  if (m_gameId) {
    if (m_services->library) connect(m_services->library, &LibraryStore::changed, this, &DefaultKeypadPage::rebuild);
  } else if (m_services->settings) {
    connect(m_services->settings, &AppSettings::changed, this, &DefaultKeypadPage::rebuild);
  }
  rebuild();
}

void DefaultKeypadPage::rebuild() {
  if (!m_services) return;
  // Stays empty when the game is not in the library. A default keypad that was never stored starts
  // from a newly made GameSettings instead.
  std::optional<GameSettings> shown;
  if (m_gameId) {
    if (m_services->library)
      if (const std::optional<GameEntry> game = m_services->library->findById(*m_gameId)) shown = game->settings;
  } else if (m_services->settings) {
    shown = m_services->settings->values().keypadDefault.value_or(GameSettings{});
  }
  // An existing sheet is fed the new values and not replaced. Each move of the slider leads here,
  // so a new sheet would pull the control away while it is being dragged.
  if (m_sheet && shown) {
    m_sheet->setSettings(*shown);
    return;
  }
  // The note is up already; further library changes need not build it again.
  if (!shown && m_showsGone) return;
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  if (!shown) {
    m_showsGone = true;
    column->addStretch(1);
    auto* gone = new TextBlock(QStringLiteral("Game Không Còn Trong Thư Viện"), 16, 600, TextRole::Muted, 2, content);
    gone->setAlignment(Qt::AlignHCenter);
    column->addWidget(gone);
    column->addStretch(1);
    setScrollingContent(this, content, 16, 4, 16, 32);
    return;
  }
  AppServices* services = m_services;
  std::function<void(const GameSettings&)> onChanged;
  if (m_gameId) {
    const QString id = *m_gameId;
    // The callback holds the store by a guarded pointer and does not touch the page. If the store
    // is gone, the change is dropped.
    QPointer<LibraryStore> library(services->library);
    onChanged = [library, id](const GameSettings& next) {
      if (library) library->setGameSettings(id, next);
    };
  } else {
    QPointer<AppSettings> settings(services->settings);
    onChanged = [settings](const GameSettings& next) {
      if (settings) settings->update([&](AppSettingsValues& v) { v.keypadDefault = next; });
    };
  }
  auto* card = new SectionCard(m_gameId ? QStringLiteral("Bàn Phím Ảo") : QStringLiteral("Bàn Phím Mặc Định"),
                               AppIcon::Keyboard, accent::violet, content);
  m_sheet = new KeypadSettingsSheet(*shown, onChanged);
  card->addRow(m_sheet);
  column->addWidget(card);
  // The note and the button concern all games, so they appear only on the page of the default
  // keypad.
  if (!m_gameId) {
    auto* note = new TextBlock(
        QStringLiteral("Game Nhập Mới Dùng Bàn Phím Này · Mỗi Game Vẫn Chỉnh Riêng Được Ở Menu ⋮ Khi Đang Chơi"), 13, 500,
        TextRole::Muted, 0, content);
    column->addWidget(note);
    auto* all = new AppButton(AppIcon::DoneAll, QStringLiteral("Áp Dụng Cho Mọi Game"), ButtonPalette::green(), 46, content);
    QPointer<DefaultKeypadPage> self(this);
    all->setOnPressed([self] {
      if (self) applyDefaultKeypadToAll(self);
    });
    column->addWidget(all);
  }
  column->addStretch(1);
  setScrollingContent(this, content, 16, 4, 16, 32);
}

namespace {

// The parameters are taken by value on purpose: the coroutine keeps them in its frame across each
// co_await, while references could end with the caller.
QFuture<void> applyDefaultKeypadSteps(QPointer<QWidget> context, AppServices* services, QList<GameEntry> games) {
  const int n = int(games.size());
  QFuture<bool> asking = showConfirmDialog(
      context, accent::green, AppIcon::DoneAll,
      QStringLiteral("Bàn Phím Của Cả %1 Game Sẽ Đổi Theo Bàn Phím Mặc Định.").arg(n), QStringLiteral("Áp Dụng"),
      QStringLiteral("Áp Dụng Cho Mọi Game?"), QStringLiteral("Hủy"));
  const bool confirmed = co_await asking;
  // The page may have closed while the question was open; nothing is changed then, even if the
  // answer was yes.
  if (!confirmed || !context || !services->library || !services->settings) co_return;
  // Read after the answer, so a default changed in the meantime is the one that is applied.
  const GameSettings source = services->settings->values().keypadDefault.value_or(GameSettings{});
  for (const GameEntry& game : games) {
    const GameSettings listed = game.settings;
    // One entry at a time: the next update starts only when this one has finished.
    QFuture<void> updated = services->library->updateEntry(game.id, [listed, source](const GameEntry& e) {
      return e.copyWith({.settings = GameSettings::withKeypadOf(listed, source)});
    });
    // A failure is logged and the loop goes on, so one game that cannot be updated does not keep
    // the others from getting the keypad.
    try {
      co_await updated;
    } catch (const std::exception& e) {
      appLogError(QStringLiteral("Áp dụng bàn phím mặc định"), errorText(e));
    }
  }
  // Only the message needs the page; the updates above run to the end without it.
  if (context && context->isVisible())
    showToast(context, QStringLiteral("Đã Áp Dụng Cho %1 Game").arg(n), ToastType::Success, 2000);
}

}  // namespace

QFuture<void> applyDefaultKeypadToAll(QWidget* context) {
  AppServices* services = AppScope::find(context);
  if (!services || !services->library) return readyFuture();
  QList<GameEntry> games;
  // Samples are left out and so keep their keypad. The list is fixed before the question, which
  // makes the number in the message that of the games then processed.
  for (const GameEntry& g : services->library->games())
    if (!g.isSample) games.append(g);
  // With nothing to change, the user gets a short message instead of a question about 0 games.
  if (games.isEmpty()) {
    showToast(context, QStringLiteral("Thư Viện Chưa Có Game"));
    return readyFuture();
  }
  return applyDefaultKeypadSteps(QPointer<QWidget>(context), services, games);
}

QFuture<void> openKeypadSettingsPage(QWidget* context, std::optional<QString> gameId) {
  return pushPlayPageReturningFocus(context, new DefaultKeypadPage(std::move(gameId)));
}
