/*
 * Builds the settings page of one library game, the two dialogs it needs and the functions that
 * open it. The page keeps the game's id and not its settings: rebuild looks the entry up, makes
 * new widgets from it, and each control hands a changed copy of the settings to save. The
 * library's change signal then runs rebuild again, so the controls show what was stored, not what
 * was clicked. Dialogs and openers answer through futures finished by hand, which lets callers
 * chain the next step. Opened from a game, the page is followed by a comparison with the settings
 * held before.
 */
#include "play/ui/game_settings_page.h"

#include "play/ui/keypad_settings_page.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPainter>
#include <QPromise>
#include <QVBoxLayout>

#include <memory>

#include "library/library_store.h"
#include "play/game_settings_edit.h"
#include "play/play_controller.h"
#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/text_block.h"
#include "kit/toast.h"
#include "startup/app_services.h"
#include "base/async.h"

namespace {


// A row that opens something: badge, title over a one-line subtitle, chevron.
class NavRow final : public PaintedButton {
 public:
  // The chevron is an empty 22 by 22 widget that only holds a place in the layout; paintEvent
  // draws the icon into its geometry, so it follows the row's width. The texts take all the
  // remaining width through the stretch of 1.
  NavRow(AppIcon icon, const QColor& colour, const QString& title, const QString& subtitle, QWidget* parent)
      : PaintedButton(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(14);
    row->addWidget(new IconBadge(icon, colour, 36, this));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(new TextBlock(title, 15.5, 600, TextRole::Normal, 1, this));
    m_subtitle = new TextBlock(subtitle, 13, 500, TextRole::Muted, 1, this);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_chevron = new QWidget(this);
    m_chevron->setFixedSize(22, 22);
    row->addWidget(m_chevron);
  }
  QString subtitle() const { return m_subtitle->text(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The hover tint is painted before the icon, otherwise it would lie over the chevron.
    if (isHovered()) p.fillRect(rect(), withAlpha(appTheme().primary, 0.05));
    paintIcon(p, AppIcon::ChevronRight, QRectF(m_chevron->geometry()), appTheme().muted);
  }

 private:
  TextBlock* m_subtitle;
  QWidget* m_chevron;
};

// The first value of each option is the string that chooseScreenSize later receives: "auto", a
// preset's value or "custom". A custom size in use is added to the last label on a second line, so
// 200 by 300 reads "Tự Chọn", then "200 × 300"; with a preset or the automatic size the label
// stays on one line.
QList<SelectorOption> screenSizeOptions(const GameSettings& s) {
  QList<SelectorOption> options{{QStringLiteral("auto"), QStringLiteral("Tự Động")}};
  for (const QSize& preset : screenSizePresets())
    options.append({presetValue(preset), QStringLiteral("%1 × %2").arg(preset.width()).arg(preset.height())});
  QString custom = QStringLiteral("Tự Chọn");
  if (isCustomScreenSize(s)) custom += QStringLiteral("\n%1 × %2").arg(s.width).arg(s.height);
  options.append({QStringLiteral("custom"), custom});
  return options;
}

// Each mode returns from the switch; the empty string after it is for an integer cast to ScaleMode
// that matches no enumerator.
QString scaleLabel(ScaleMode mode) {
  switch (mode) {
    case ScaleMode::fit: return QStringLiteral("Vừa Khung");
    case ScaleMode::integer: return QStringLiteral("Số Nguyên");
    case ScaleMode::stretch: return QStringLiteral("Kéo Giãn");
  }
  return {};
}

// The row shows the text of the mode in use only. It follows a new choice because rebuild makes
// the row again after the change is stored.
QString scaleExplanation(ScaleMode mode) {
  switch (mode) {
    case ScaleMode::fit: return QStringLiteral("Giữ Tỉ Lệ, Thừa Chỗ Thì Viền Đen");
    case ScaleMode::integer: return QStringLiteral("Phóng Đúng ×2, ×3 Cho Nét, Viền Rộng Hơn");
    case ScaleMode::stretch: return QStringLiteral("Kín Khung Nhưng Có Thể Méo Hình");
  }
  return {};
}

// The callback is attached last, so filling in the options and the current value cannot reach it
// and store something the user did not choose. The selector has no parent here; the caller passes
// it on to a SettingRow.
OptionSelector* selector(const QList<SelectorOption>& options, int columns, const QVariant& current,
                         std::function<void(const QVariant&)> onChanged) {
  auto* s = new OptionSelector();
  s->setOptions(options, columns);
  s->setCurrent(current);
  s->setOnChanged(std::move(onChanged));
  return s;
}

// The game's icon, name and file name.
QWidget* makeHeader(const GameEntry& game) {
  // Made without a parent; rebuild adds it to the page's column, which gives it one.
  auto* header = new QWidget();
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(4, 8, 4, 8);
  row->setSpacing(14);
  // A game without an icon passes empty bytes, and the name goes along in either case. Aligned to
  // the top, the icon stays beside the first line when a long name wraps to as many as four.
  row->addWidget(new GameIcon(game.name, game.iconPng.value_or(QByteArray()), 56, header), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  texts->addWidget(new TextBlock(game.name, 18, 700, TextRole::Normal, 4, header));
  texts->addWidget(new TextBlock(game.fileName, 13, 500, TextRole::Muted, 2, header));
  texts->addStretch(1);
  row->addLayout(texts, 1);
  return header;
}

}  // namespace

GameSettingsPage::GameSettingsPage(QString gameId, QWidget* parent)
    : SubPage(QString::fromUtf16(kGameSettingsTitle), parent), m_gameId(std::move(gameId)) {}

// The page can go while the play page applies its changes (a restart saves the library): no
// change may reach it once it is being destroyed.
GameSettingsPage::~GameSettingsPage() {
  // With null for signal and slot, every connection from the library to this page is cut.
  // QObject's own destructor would cut them too, but only after the members that rebuild reads are
  // gone.
  if (m_services && m_services->library) disconnect(m_services->library, nullptr, this, nullptr);
  if (m_services && m_services->settings) disconnect(m_services->settings, nullptr, this, nullptr);
}

// The services are looked up at the first show, since the page is constructed before it is placed
// in a window. Once m_services is set, later shows return early; connecting again would run
// rebuild twice for each change.
void GameSettingsPage::showEvent(QShowEvent* e) {
  SubPage::showEvent(e);
  if (m_services) return;
  m_services = AppScope::find(this);
  if (!m_services || !m_services->library) return;
  connect(m_services->library, &LibraryStore::changed, this, &GameSettingsPage::rebuild);
  if (m_services->settings) connect(m_services->settings, &AppSettings::changed, this, &GameSettingsPage::rebuild);
  rebuild();
}

// Stores the whole settings value, not one field. A caller therefore starts from a full copy and
// changes what it means to change; a partly filled value would reset the rest.
void GameSettingsPage::save(const GameSettings& settings) {
  if (m_services && m_services->library) m_services->library->setGameSettings(m_gameId, settings);
}

// Takes the value of a screen size option. Anything but "custom" is stored at once; "custom" first
// asks for the numbers, and until they are given the stored size stays as it was.
void GameSettingsPage::chooseScreenSize(const QString& choice) {
  if (!m_services || !m_services->library) return;
  const std::optional<GameEntry> game = m_services->library->findById(m_gameId);
  if (!game) return;
  if (choice != QLatin1String("custom")) {
    save(withScreenSizeChoice(game->settings, choice));
    return;
  }
  QPointer<GameSettingsPage> self(this);
  // The entry is read again after the answer, because the settings may have changed while the
  // dialog was open; only the size is then replaced in the newer copy. A cancelled dialog gives no
  // size, and a game removed meanwhile gives no entry: nothing is saved in both cases.
  askScreenSize(this, game->settings.width, game->settings.height).then(this, [self, choice](std::optional<QSize> size) {
    if (!self || !size || !self->m_services) return;
    const std::optional<GameEntry> now = self->m_services->library->findById(self->m_gameId);
    if (now) self->save(withScreenSizeChoice(now->settings, choice, size));
  });
}

// Runs at the first show and after each change signal, also when the change concerned another
// game, as the connection does not filter by id. It updates no widget in place: a whole new
// content goes to setScrollingContent.
void GameSettingsPage::rebuild() {
  if (!m_services || !m_services->library) return;
  const std::optional<GameEntry> found = m_services->library->findById(m_gameId);
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // The game can be removed while its page is open. The controls then give way to one note,
  // centred between two stretches, so nothing is left that could edit a missing entry.
  if (!found) {
    column->addStretch(1);
    auto* gone = new TextBlock(QString::fromUtf16(kGameGoneText), 16, 600, TextRole::Muted, 2, content);
    gone->setAlignment(Qt::AlignHCenter);
    column->addWidget(gone);
    column->addStretch(1);
    setScrollingContent(this, content, 16, 4, 16, 32);
    return;
  }
  const GameEntry& game = *found;
  // The callbacks below capture this copy by value, since they run long after the local entry is
  // gone. Each changes one field of it and saves the rest unchanged; the rebuild after a stored
  // change makes new callbacks around the newer settings.
  const GameSettings s = game.settings;
  column->addWidget(makeHeader(game));
  QPointer<GameSettingsPage> self(this);

  auto* screen = new SectionCard(QStringLiteral("Màn Hình"), AppIcon::AspectRatio, accent::violet, content);
  screen->addRow(new SettingRow(AppIcon::AspectRatio, accent::violet, QStringLiteral("Cỡ Màn Hình"),
                                QStringLiteral("Tự Động Kín Màn, Không Méo"),
                                selector(screenSizeOptions(s), 3, screenSizeChoice(s), [self](const QVariant& v) {
                                  if (self) self->chooseScreenSize(v.toString());
                                })));
  screen->addRow(makeDivider());
  // Only one of the two rows applies at a time: an automatic size is steered by its base
  // resolution, a fixed size by the way it is scaled into the frame.
  if (s.autoSize) {
    QList<SelectorOption> bases;
    // A base of 0 is labelled "Theo Máy" on two lines; any other base is labelled with its own
    // number.
    for (int base : kAutoBaseChoices)
      bases.append({base, base == 0 ? QStringLiteral("Theo\nMáy") : QString::number(base)});
    screen->addRow(new SettingRow(AppIcon::Memory, accent::green, QStringLiteral("Độ Phân Giải"),
                                  QStringLiteral("Nhỏ: Chữ To · Lớn: Thấy Rộng"),
                                  selector(bases, 0, autoBaseChoice(s), [self, s](const QVariant& v) {
                                    GameSettings next = s;
                                    next.autoBase = v.toInt();
                                    if (self) self->save(next);
                                  })));
  } else {
    QList<SelectorOption> modes;
    // The mode travels as an int: the option's value, the current value and the cast in the
    // callback must use the same enumerator numbers for the choice to be found and stored
    // correctly.
    for (ScaleMode mode : {ScaleMode::fit, ScaleMode::integer, ScaleMode::stretch})
      modes.append({int(mode), scaleLabel(mode)});
    screen->addRow(new SettingRow(AppIcon::AspectRatio, accent::green, QStringLiteral("Cách Hiển Thị"), scaleExplanation(s.scale),
                                  selector(modes, 0, int(s.scale), [self, s](const QVariant& v) {
                                    GameSettings next = s;
                                    next.scale = ScaleMode(v.toInt());
                                    if (self) self->save(next);
                                  })));
  }
  screen->addRow(makeDivider());
  QList<SelectorOption> rates;
  for (int fps : kFpsChoices) rates.append({fps, QString::number(fps)});
  screen->addRow(new SettingRow(AppIcon::Refresh, accent::amber, QStringLiteral("Khung Hình / Giây"),
                                QStringLiteral("Ít Hơn Thì Đỡ Pin Khi Treo"),
                                selector(rates, 0, s.fps, [self, s](const QVariant& v) {
                                  GameSettings next = s;
                                  next.fps = v.toInt();
                                  if (self) self->save(next);
                                })));
  column->addWidget(screen);

  auto* playing = new SectionCard(QStringLiteral("Khi Chơi"), AppIcon::Gamepad, accent::green, content);
  auto* keypad = new NavRow(AppIcon::Keyboard, accent::violet, QStringLiteral("Cài Đặt Bàn Phím"), keypadSummary(s), playing);
  keypad->setObjectName(QStringLiteral("keypadRow"));
  // Only the id is passed on. The keypad page reads the entry itself, and what it stores comes
  // back here through the library's signal, which also renews the summary in this row.
  keypad->setOnPressed([self] {
    if (self) openKeypadSettingsPage(self, self->m_gameId);
  });
  playing->addRow(keypad);
  playing->addRow(makeDivider());
  auto* sound = new SwitchRow(AppIcon::Gamepad, accent::amber, QStringLiteral("Âm Thanh Game"),
                              QStringLiteral("Nhạc Nền Và Tiếng Hiệu Ứng"), playing);
  // Set before the callback is attached, so showing the stored value does not count as a change
  // and save again.
  sound->setValue(s.sound);
  sound->setOnChanged([self, s](bool on) {
    GameSettings next = s;
    next.sound = on;
    if (self) self->save(next);
  });
  playing->addRow(sound);
  column->addWidget(playing);

  auto* data = new SectionCard(QStringLiteral("Dữ Liệu"), AppIcon::Folder, accent::red, content);
  auto* wipe = new NavRow(AppIcon::Sweep, accent::red, QStringLiteral("Xóa Dữ Liệu"),
                          QStringLiteral("Xóa Nick Và Dữ Liệu Đã Lưu (RMS) Của Game Này"), data);
  wipe->setObjectName(QStringLiteral("deleteDataRow"));
  // The entry is captured by value, but m_windows is read at the press, so windows set after this
  // build still count.
  wipe->setOnPressed([self, game] {
    if (self) confirmDeleteSavedData(self, self->m_services, game, self->m_windows);
  });
  data->addRow(wipe);
  column->addWidget(data);
  column->addStretch(1);
  setScrollingContent(this, content, 16, 4, 16, 32);
}

// Both buttons only close the layer; the answer travels beside it in a shared optional that "Lưu"
// fills first. The layer's finished signal turns that optional into the future's result, so "Hủy"
// and a dismissal need no code of their own to yield an empty size.
QFuture<std::optional<QSize>> askScreenSize(QWidget* context, int width, int height) {
  auto promise = std::make_shared<QPromise<std::optional<QSize>>>();
  promise->start();
  QFuture<std::optional<QSize>> future = promise->future();
  auto* body = new QWidget();
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(10);
  // Adds one labelled column to the row and returns its edit. It captures the locals by reference,
  // so it may be called only inside this function.
  auto field = [&](const QString& label, const QString& hint, int value) {
    auto* box = new QVBoxLayout();
    box->setSpacing(4);
    box->addWidget(new TextBlock(label, 13, 600, TextRole::Muted, 1, body));
    auto* edit = new QLineEdit(QString::number(value), body);
    edit->setPlaceholderText(hint);
    edit->setPalette(themePalette(appTheme()));
    edit->setFont(appFont(15, 600));
    edit->setMinimumHeight(38);
    box->addWidget(edit);
    row->addLayout(box, 1);
    return edit;
  };
  QLineEdit* w = field(QStringLiteral("Rộng"), QStringLiteral("VD: 240"), width);
  auto* times = new TextBlock(QStringLiteral("×"), 18, 700, TextRole::Muted, 1, body);
  row->addWidget(times, 0, Qt::AlignBottom);
  QLineEdit* h = field(QStringLiteral("Cao"), QStringLiteral("VD: 320"), height);
  // The buttons are made before the layer exists. They share this slot, which is filled once
  // openDialog has returned; until then a press finds null and does nothing.
  auto layerSlot = std::make_shared<QPointer<DialogLayer>>();
  auto result = std::make_shared<std::optional<QSize>>();
  QPointer<QLineEdit> wGuard(w), hGuard(h);
  auto* actions = new DialogActions(
      QStringLiteral("Hủy"), QStringLiteral("Lưu"), AppIcon::Save, appTheme().primary,
      [layerSlot] {
        if (*layerSlot) (*layerSlot)->finish();
      },
      [layerSlot, result, wGuard, hGuard] {
        // Text that does not parse leaves the optional empty, and the dialog closes all the same:
        // the caller sees the same answer as for "Hủy".
        if (wGuard && hGuard) *result = parseCustomScreenSize(wGuard->text(), hGuard->text());
        if (*layerSlot) (*layerSlot)->finish();
      });
  QWidget* panel = makeDialogPanel(AppIcon::AspectRatio, appTheme().primary, QStringLiteral("Cỡ Màn Tự Chọn"), body, actions);
  DialogLayer* layer = openDialog(context, panel, 360, true);
  // Without a layer no finished signal will come, so the future is completed here; otherwise the
  // caller's continuation would wait for good.
  if (!layer) {
    promise->addResult(std::nullopt);
    promise->finish();
    return future;
  }
  *layerSlot = layer;
  // The application is the context object, not the page, so the future completes even when the
  // page that asked is gone. Callers guard their own pointers.
  QObject::connect(layer, &DialogLayer::finished, QCoreApplication::instance(), [promise, result](const QVariant&) {
    promise->addResult(*result);
    promise->finish();
  });
  return future;
}

// Runs in three steps, question, deletion and toast, and the returned future finishes after the
// last one. It finishes without a result of its own, so a caller cannot tell a refusal from a
// deletion.
QFuture<void> confirmDeleteSavedData(QWidget* context, AppServices* services, const GameEntry& game,
                                     std::optional<OtherGameWindows> windows) {
  QPointer<QWidget> page(context);
  const QString message = QStringLiteral("Nick Và Dữ Liệu Đã Lưu Của ") + game.name +
                          QStringLiteral(" Sẽ Bị Xóa, Không Lấy Lại Được. Game Đang Chạy Sẽ Thoát.");
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  // The reference to the entry need not outlive this call, while the answer comes later; the steps
  // below work on these copies.
  const QString id = game.id, name = game.name;
  showConfirmDialog(context, accent::red, AppIcon::Sweep, message, QStringLiteral("Xóa"), QStringLiteral("Xóa Dữ Liệu Game?"))
      .then(QCoreApplication::instance(), [page, services, id, name, windows, promise](bool confirmed) {
        // A page that closed before the answer counts as a refusal: nothing is deleted.
        if (!confirmed || !page || !services) {
          promise->finish();
          return;
        }
        // The other windows are looked up after the confirmation, so the list is that of the
        // moment of deletion, not of the question. Windows passed in replace the lookup.
        const OtherGameWindows others = windows ? *windows : otherGameWindows(services->coordinator);
        deleteGameSavedData(services, id, others)
            .then(QCoreApplication::instance(), [page, name, promise](QFuture<SavedDataDeletion> f) {
              // Failed is the starting value, so a future without a result and one that throws
              // both end in the error toast. Taking the future instead of its value lets this step
              // run after an exception as well.
              SavedDataDeletion outcome = SavedDataDeletion::Failed;
              try {
                if (f.resultCount() > 0) outcome = f.result();
              } catch (...) {
              }
              // Only the toast depends on the page; by now the deletion is over, whether or not
              // anyone sees its outcome.
              if (page && page->isVisible()) {
                switch (outcome) {
                  case SavedDataDeletion::Deleted:
                    showToast(page, QStringLiteral("Đã Xóa Dữ Liệu: ") + name, ToastType::Success);
                    break;
                  case SavedDataDeletion::NothingSaved:
                    showToast(page, QString::fromUtf16(kNoSavedDataToast), ToastType::Success);
                    break;
                  case SavedDataDeletion::Failed:
                    showToast(page, QString::fromUtf16(kDeleteFailedToast), ToastType::Error);
                    break;
                }
              }
              promise->finish();
            });
      });
  return done;
}

QFuture<void> openGameSettingsPage(QWidget* context, const QString& gameId) {
  return pushPlayPage(context, new GameSettingsPage(gameId));
}

// The settings are copied before the page opens, because the page stores each change at once and
// the old values could not be read afterwards. Without a current game the copy stays empty, and
// applyChangedSettings receives it that way.
QFuture<void> openGameSettingsForPlay(QWidget* context, PlayController& controller) {
  QPointer<PlayController> page(&controller);
  QPointer<QWidget> focus(context);
  std::optional<GameSettings> before;
  if (const std::optional<GameEntry> game = controller.currentGame()) before = game->settings;
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  openGameSettingsPage(context, controller.gameId()).then(QCoreApplication::instance(), [page, focus, before, promise] {
    // The play page can go while the settings are open. There is then nothing to apply the changes
    // to, but the future must still finish.
    if (!page) {
      promise->finish();
      return;
    }
    // The focus returns only when applying has ended, and the future finishes last. Taking the
    // future as the argument keeps both steps running even if applying threw.
    page->applyChangedSettings(before).then(QCoreApplication::instance(), [focus, promise](QFuture<void>) {
      if (focus) focus->setFocus(Qt::OtherFocusReason);
      promise->finish();
    });
  });
  return done;
}
