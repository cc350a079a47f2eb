/*
 * Builds three pages that edit one cloud tab (settings, copy, restart schedule) and the request
 * flow they share. A page keeps the user's choices in members, redraws its controls from them
 * after a change, and on its main button hands a request, a refresh and a result handler to
 * runRequest. That coroutine sets the page's busy flag, waits, and then either stores the answer
 * and closes the page or shows the failure in the banner. The banner box has to be made while the
 * column is built, since showBanner does nothing before that. Handlers and coroutines may outlive
 * the page, so they hold it through a QPointer and test it before touching members.
 */
#include "cloud/ui/tab_change_pages.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QScrollArea>
#include <QTimer>
#include <QTimeEdit>

#include <type_traits>
#include <variant>

#include "account/account_controller.h"
#include "account/account_exception.h"
#include "base/async.h"
#include "base/coroutine.h"
#include "cloud/tab_changes.h"
#include "cloud/ui/cloud_controls.h"
#include "kit/app_theme.h"
#include "kit/dialogs.h"
#include "kit/kit_paint.h"
#include "kit/text_block.h"
#include "library/ui/network_game_icon.h"

namespace {

// Gives the settings and copy pages the same name field. The length cap is set here, before either
// page fills the field in, because QLineEdit cuts text that is longer than its maximum.
AccountTextField* sheetNameField(const QString& hint, QWidget* parent) {
  AccountFieldSpec spec;
  spec.label = QStringLiteral("Tên Gợi Nhớ");
  spec.icon = AppIcon::Edit;
  spec.hint = hint;
  auto* field = new AccountTextField(spec, parent);
  field->edit()->setMaxLength(kMaxTabNameLength);
  return field;
}

TextBlock* sheetNoteLine(const QString& text, QWidget* parent) {
  auto* line = new TextBlock(text, 13, 500, TextRole::Muted, 0, parent);
  line->setObjectName(QStringLiteral("note"));
  return line;
}

// The text of a failure that is the service's, or the generic one of any other.
QString sheetFailureText(const std::exception_ptr& error) {
  // Rethrowing is the way to learn the type behind an exception_ptr. The pointer must not be null;
  // runRequest passes only one it has just caught.
  try {
    std::rethrow_exception(error);
  } catch (const AccountException& e) {
    return tabFieldErrorText(e);
  } catch (...) {
    return apiErrorText(error);
  }
}

// Hides the widget at once but leaves its deletion to the event loop, because the caller is often
// running inside a press handler of that very widget or of a child of it. Null is accepted, so
// optional rows can be dropped without a check.
void dropSheetWidget(QWidget* w) {
  if (!w) return;
  w->hide();
  w->deleteLater();
}

// Monday comes first, and days are counted from 1, so the label of a day is at index day - 1: day
// 1 is "T2" and day 7 is "CN".
const QString kWeekdayLabels[7] = {QStringLiteral("T2"), QStringLiteral("T3"), QStringLiteral("T4"),
                                   QStringLiteral("T5"), QStringLiteral("T6"), QStringLiteral("T7"),
                                   QStringLiteral("CN")};

}  // namespace

// --- CloudSheet

CloudSheet::CloudSheet(const QString& title, QWidget* parent) : AccountSubPage(title, true, 560, parent) {
  // The column shows the page's background (the scroller fills what it holds by default).
  if (auto* area = findChild<QScrollArea*>()) {
    if (area->widget()) area->widget()->setAutoFillBackground(false);
  }
}

// The gradient is asked for at each paint, so a change of theme shows with the next repaint and
// nothing has to be cached.
void CloudSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  fillRectInBands(p, rect(), linearGradient(PageBackground::gradientFor(appTheme().dark), rect(), true));
}

// Remembers the box as well as making it. Until a page has called this, showBanner returns early
// and bannerText gives none.
QWidget* CloudSheet::makeBannerBox(QWidget* parent) {
  m_bannerBox = makeErrorBannerBox(parent);
  m_bannerBox->setObjectName(QStringLiteral("bannerBox"));
  return m_bannerBox;
}

// No text clears the banner and leaves the scroll position alone; only a real message brings the
// banner into view.
void CloudSheet::showBanner(const std::optional<QString>& text) {
  if (!m_bannerBox) return;
  showErrorBanner(m_bannerBox, text);
  if (!text) return;
  // The banner heads the column; a failure reported under the user's scroll would go unseen.
  QPointer<QWidget> box = m_bannerBox;
  // The scroll waits for the event loop, so that a box only now made visible can get its place in
  // the layout first. The page as context cancels the call if the page goes, and the QPointer
  // covers the box.
  QTimer::singleShot(0, this, [box] {
    if (!box) return;
    // The nearest scroll area above the box is the one to move; without one the loop runs out and
    // nothing scrolls.
    for (QWidget* p = box->parentWidget(); p; p = p->parentWidget()) {
      if (auto* area = qobject_cast<QScrollArea*>(p)) {
        area->ensureWidgetVisible(box, 0, 16);
        return;
      }
    }
  });
}

// The callables are taken by value, so they live in the coroutine for as long as it waits. The
// busy pointer leads into the page itself and may be written only while the page is alive, which
// is why each use after a wait follows a check of self.
template <typename Request, typename Done>
QFuture<void> CloudSheet::runRequest(bool* busy, std::function<void()> refresh, Request request, Done done) {
  *busy = true;
  // The message of an earlier try goes before the new one starts, so a banner on show belongs to
  // the latest try.
  showBanner(std::nullopt);
  refresh();
  QPointer<CloudSheet> self(this);
  std::exception_ptr failure;
  try {
    using Job = std::invoke_result_t<Request&>;
    // The call is inside the try, so an exception thrown before there is a future ends in the
    // banner just like one carried by the future.
    Job job = request();
    // A QFuture<void> has no value to pass on, so done is called without arguments; the schedule
    // page takes this branch, and the other two get their CloudTab in the other one.
    if constexpr (std::is_same_v<Job, QFuture<void>>) {
      co_await job;
      if (!self) co_return;
      done();
    } else {
      auto answer = co_await job;
      if (!self) co_return;
      done(std::move(answer));
    }
    *busy = false;
    // By now done has stored the answer, so whoever learns of the closing can already read
    // result(). No refresh is needed because the page is going away.
    closeWith(true);
    co_return;
  } catch (...) {
    // Only kept here and reported below, so that the check of self comes before the page is
    // touched.
    failure = std::current_exception();
  }
  if (!self) co_return;
  *busy = false;
  // The flag is already down, so the refresh that follows this message enables the inputs again
  // with what the user had entered.
  showBanner(sheetFailureText(failure));
  refresh();
}

std::optional<QString> CloudSheet::bannerText() const {
  return m_bannerBox ? errorBannerText(m_bannerBox) : std::nullopt;
}

// --- TabSettingsSheet

TabSettingsSheet::TabSettingsSheet(AccountController* account, const CloudTab& tab, const QList<GameVersion>& versions,
                                   QWidget* parent)
    : CloudSheet(QStringLiteral("Sửa ") + tabDisplayName(tab), parent),
      m_account(account),
      m_tab(tab),
      m_versions(versions),
      m_selected(tab.gameId) {
  // The order below matters: the size fields get their texts before their signals are connected,
  // and refreshSize and rebuildVersions come last because they use the size line, the version rows
  // and the save button.
  setObjectName(QStringLiteral("tabSettingsSheet"));
  auto* content = new QWidget();
  QVBoxLayout* column = makeAccountPageColumn(content);
  column->addWidget(makeBannerBox(content));

  auto* info = new SectionCard(QStringLiteral("Thông Tin"), AppIcon::Edit, QColor(), content);
  m_name = sheetNameField(QStringLiteral("VD: Nick Chính"), info);
  m_name->setObjectName(QStringLiteral("name"));
  m_name->setText(tab.name);
  auto* namePad = new QWidget(info);
  auto* namePadLayout = new QVBoxLayout(namePad);
  namePadLayout->setContentsMargins(16, 12, 16, 12);
  namePadLayout->addWidget(m_name);
  info->addRow(namePad);
  column->addWidget(info);

  auto* screen = new SectionCard(QStringLiteral("Màn Hình"), AppIcon::AspectRatio, QColor(), content);
  auto* sizeBox = new QWidget(screen);
  auto* sizeColumn = new QVBoxLayout(sizeBox);
  sizeColumn->setContentsMargins(16, 12, 16, 12);
  sizeColumn->setSpacing(8);
  const ScreenSizeFields sides = makeScreenSizeFields({}, sizeBox);
  m_width = sides.width;
  m_height = sides.height;
  m_width->setText(QString::number(tab.screenWidth));
  m_height->setText(QString::number(tab.screenHeight));
  sizeColumn->addLayout(sides.row);
  m_sizeLine = new TextBlock(QString(), 12.5, 500, TextRole::Custom, 0, sizeBox);
  m_sizeLine->setObjectName(QStringLiteral("sizeLine"));
  sizeColumn->addWidget(m_sizeLine);
  screen->addRow(sizeBox);
  column->addWidget(screen);
  // Connected once the texts are in, so that filling them is not a change of the user's.
  for (PixelField* f : {m_width, m_height})
    connect(f->edit(), &QLineEdit::textChanged, this, [this] { refreshSize(); });

  auto* version = new SectionCard(QStringLiteral("Phiên Bản Game"), AppIcon::Gamepad, QColor(), content);
  m_versionBox = makeChoiceBox(version);
  // The cast counts on makeChoiceBox laying its box out with a QVBoxLayout, so a change of layout
  // there has to be matched here.
  m_versionRows = static_cast<QVBoxLayout*>(m_versionBox->layout());
  version->addRow(m_versionBox);
  column->addWidget(version);

  m_save = makePageActionButton(QStringLiteral("Lưu"), AppIcon::Check, content);
  m_save->setObjectName(QStringLiteral("save"));
  m_save->setOnPressed([this] { save(); });
  column->addWidget(m_save);
  setColumn(content);
  refreshSize();
  rebuildVersions();
}

// Checks both sides on each keystroke and uses one line for either the problem or the usual hint.
// It only informs: save passes the same texts to settingsUpdate, whose verdict decides whether a
// request is sent.
void TabSettingsSheet::refreshSize() {
  const std::optional<QString> problem = tabSizeError(m_tab, m_width->text(), m_height->text());
  m_sizeLine->setText(problem.value_or(tabSizeHint(m_tab)));
  const bool isProblem = problem.has_value();
  // The lambda keeps the yes or no rather than a colour, so the colour is looked up in the theme
  // current when it is asked for.
  m_sizeLine->setColourSource([isProblem] { return isProblem ? appTheme().error : appTheme().muted; });
  m_sizeLine->update();
}

// Throws away the tiles and the row below them and builds both again from m_selected and m_carry.
// Deleting a layout item does not delete its widget, so the widgets are dropped separately, and
// later, since the tap that led here may come from one of the tiles.
void TabSettingsSheet::rebuildVersions() {
  while (QLayoutItem* item = m_versionRows->takeAt(0)) delete item;
  for (ChoiceTile* t : std::as_const(m_tiles)) dropSheetWidget(t);
  m_tiles.clear();
  dropSheetWidget(m_carryRow);
  m_carryRow = nullptr;
  dropSheetWidget(m_sameStore);
  m_sameStore = nullptr;

  QPointer<TabSettingsSheet> self(this);
  for (const GameVersion& v : settingsVersionChoices(m_tab, m_versions)) {
    auto* placeholder = new IconBadge(AppIcon::Gamepad, appTheme().primary, 34);
    auto* icon = new NetworkGameIcon(m_account, v.iconUrl, v.name, placeholder, 34);
    // Copied for the handler, because v refers to an element of a list that is gone once the loop
    // ends.
    const QString id = v.id;
    auto* tile = new ChoiceTile(icon, m_selected == v.id, v.name, settingsVersionSubtitle(m_tab, v), [self, id] {
      // A tap on the version already chosen stops here, which spares a rebuild that would change
      // nothing.
      if (!self || self->m_saving || self->m_selected == id) return;
      self->m_selected = id;
      self->rebuildVersions();
    }, m_versionBox);
    tile->setObjectName(QStringLiteral("version"));
    tile->setProperty("versionId", v.id);
    m_versionRows->addWidget(tile);
    m_tiles << tile;
  }
  // The extra row depends on the choice: without a changed version there is none, with one it is
  // the carry switch if carryPossible agrees, and otherwise a note that there is nothing to carry.
  const std::optional<GameVersion> changed = changedVersion(m_tab, m_versions, m_selected);
  if (changed) {
    if (carryPossible(m_tab, changed)) {
      // Both midletName values are dereferenced for the subtitle, so this branch relies on
      // carryPossible being true only when both are present.
      m_carryRow = new SwitchRow(AppIcon::Sync, accent::violet, QStringLiteral("Chuyển Dữ Liệu Game Theo"),
                                 *m_tab.midletName + QStringLiteral(" → ") + *changed->midletName, m_versionBox);
      m_carryRow->setObjectName(QStringLiteral("carry"));
      // m_carry outlives the row, so a user who turned the switch on and then picks another
      // version finds it still on.
      m_carryRow->setValue(m_carry);
      m_carryRow->setOnChanged([self](bool value) {
        if (!self || self->m_saving) return;
        self->m_carry = value;
        self->m_carryRow->setValue(value);
      });
      m_versionRows->addWidget(m_carryRow);
    } else {
      m_sameStore = sheetNoteLine(QStringLiteral("Hai Bản Cùng Tên Bộ Nhớ — Dữ Liệu Game Dùng Chung, Không Cần Chuyển"),
                             m_versionBox);
      m_sameStore->setObjectName(QStringLiteral("sameStore"));
      m_versionRows->addWidget(m_sameStore);
    }
  }
  // New tiles and a new switch know nothing of a running request, so the busy state is applied to
  // them once they exist.
  refreshBusy();
}

// Brings the inputs in line with m_saving. The carry switch is tested because it exists only for
// some choices; the other controls are there from the constructor on.
void TabSettingsSheet::refreshBusy() {
  m_save->setBusy(m_saving);
  m_name->setEnabledField(!m_saving);
  for (PixelField* f : {m_width, m_height}) f->edit()->setEnabled(!m_saving);
  for (ChoiceTile* t : std::as_const(m_tiles)) t->setEnabled(!m_saving);
  if (m_carryRow) m_carryRow->setEnabled(!m_saving);
}

// Refuses in a fixed order: a save already running, then a form that does not hold, then an
// account that is gone. Each of these returns a finished future, so a caller can wait on the
// result in every case.
QFuture<void> TabSettingsSheet::save() {
  if (m_saving) return readyFuture();
  const std::variant<QString, TabUpdate> form = settingsUpdate(
      m_tab, m_versions, m_name->text(), m_width->text(), m_height->text(), m_selected, m_carry);
  // A string in the variant is the reason the form was turned down. It goes into the same banner
  // as a failed request, and nothing is sent.
  if (const QString* problem = std::get_if<QString>(&form)) {
    showBanner(*problem);
    return readyFuture();
  }
  QPointer<AccountController> account = m_account;
  if (!account) return readyFuture();
  // The id and the update are copied into the request, so what is sent is the form as it was
  // checked, whatever happens to the fields afterwards.
  return runRequest(
      &m_saving, [this] { refreshBusy(); },
      [account, id = m_tab.id, update = std::get<TabUpdate>(form)] { return updateTab(*account, id, update); },
      [this](CloudTab updated) { m_result = std::move(updated); });
}

// --- CloneTabSheet

CloneTabSheet::CloneTabSheet(AccountController* account, const CloudTab& tab, const QList<TabRental>& rentals,
                             QWidget* parent)
    : CloudSheet(QStringLiteral("Nhân Bản ") + tabDisplayName(tab), parent),
      m_account(account),
      m_tab(tab),
      m_rentals(rentals) {
  setObjectName(QStringLiteral("cloneTabSheet"));
  // The first rental is chosen in advance. With an empty list m_selected stays empty, and refresh
  // then leaves the copy button without a handler.
  if (!rentals.isEmpty()) m_selected = rentals.first().id;
  auto* content = new QWidget();
  QVBoxLayout* column = makeAccountPageColumn(content);
  column->addWidget(sheetNoteLine(QStringLiteral("Tab Mới Chép Nguyên Dữ Liệu Game (Nick Đã Lưu) Của Tab Gốc Sang Một Slot "
                                            "Trống — Tab Gốc Vẫn Chạy Bình Thường."),
                             content));
  column->addWidget(makeBannerBox(content));

  auto* plans = new SectionCard(QStringLiteral("Gói"), AppIcon::Storage, QColor(), content);
  auto* planBox = makeChoiceBox(plans);
  QLayout* planRows = planBox->layout();
  if (rentals.isEmpty()) {
    auto* none = sheetNoteLine(QStringLiteral("Không Còn Gói Nào Trống Slot — Thuê Thêm Trên Web"), planBox);
    none->setObjectName(QStringLiteral("noRental"));
    planRows->addWidget(none);
  }
  QPointer<CloneTabSheet> self(this);
  // The list of rentals does not change while the page is open, so the tiles are built once and
  // refresh only updates their state, unlike the version tiles of the settings page.
  for (const TabRental& r : rentals) {
    const QString id = r.id;
    // A rental with number 7, 2 tabs and 5 slots reads "Gói #7" with its plan name, and "Đã Mở 2/5
    // Tab" below.
    auto* tile = new ChoiceTile(nullptr, m_selected == r.id,
                                QStringLiteral("Gói #%1 — %2").arg(r.number).arg(r.planName),
                                QStringLiteral("Đã Mở %1/%2 Tab").arg(r.tabCount).arg(r.slots), [self, id] {
                                  if (!self || self->m_busy) return;
                                  self->m_selected = id;
                                  self->refresh();
                                }, planBox);
    tile->setObjectName(QStringLiteral("rental"));
    // Ties the tile to its rental: refresh compares this id with m_selected to decide which tile
    // is marked.
    tile->setProperty("rentalId", r.id);
    planRows->addWidget(tile);
    m_tiles << tile;
  }
  plans->addRow(planBox);
  column->addWidget(plans);

  auto* newTab = new SectionCard(QStringLiteral("Tab Mới"), AppIcon::LibraryAdd, QColor(), content);
  auto* nameBox = new QWidget(newTab);
  auto* nameLayout = new QVBoxLayout(nameBox);
  nameLayout->setContentsMargins(16, 12, 16, 4);
  m_name = sheetNameField(QStringLiteral("VD: Nick Phụ"), nameBox);
  m_name->setObjectName(QStringLiteral("name"));
  m_name->setText(cloneProposedName(tab));
  nameLayout->addWidget(m_name);
  newTab->addRow(nameBox);
  m_enabledRow = new SwitchRow(AppIcon::Power, accent::green, QStringLiteral("Bật Ngay"),
                               QStringLiteral("Chép Xong Thì Tab Mới Tự Chạy"), newTab);
  m_enabledRow->setObjectName(QStringLiteral("enabled"));
  m_enabledRow->setOnChanged([self](bool value) {
    if (!self || self->m_busy) return;
    self->m_enabled = value;
    self->refresh();
  });
  newTab->addRow(m_enabledRow);
  column->addWidget(newTab);

  m_clone = makePageActionButton(QStringLiteral("Nhân Bản"), AppIcon::FileCopy, content);
  m_clone->setObjectName(QStringLiteral("clone"));
  column->addWidget(m_clone);
  setColumn(content);
  // Needed for more than looks: the switch's first value and the button's press handler are set
  // only in refresh.
  refresh();
}

// Copies the page's state into its controls. It is called after each change of a choice and by
// runRequest when a request starts or fails, so handlers only have to change a member and call it.
void CloneTabSheet::refresh() {
  for (ChoiceTile* t : std::as_const(m_tiles)) {
    // An empty m_selected equals no string, so without a choice no tile is marked.
    t->setSelected(m_selected == t->property("rentalId").toString());
    t->setEnabled(!m_busy);
  }
  m_enabledRow->setValue(m_enabled);
  m_enabledRow->setEnabled(!m_busy);
  m_name->setEnabledField(!m_busy);
  m_clone->setBusy(m_busy);
  // The button works only with a rental chosen; while busy it shows its spinner.
  m_clone->setOnPressed(m_selected || m_busy ? KitAction([this] { clone(); }) : KitAction());
}

// Tests the choice again although the button has no handler without one, because the method is
// public and *m_selected is read below.
QFuture<void> CloneTabSheet::clone() {
  if (m_busy || !m_selected) return readyFuture();
  QPointer<AccountController> account = m_account;
  if (!account) return readyFuture();
  // The name and the switch are read when runRequest calls the request, which is after refresh has
  // disabled the inputs and before the first wait.
  return runRequest(
      &m_busy, [this] { refresh(); },
      [this, account] { return cloneTab(*account, m_tab.id, m_enabled, m_name->text(), *m_selected); },
      [this](CloudTab made) { m_result = std::move(made); });
}

// --- WeekdayChip

WeekdayChip::WeekdayChip(const QString& label, bool selected, KitAction onTap, QWidget* parent)
    : PaintedButton(parent), m_label(label), m_selected(selected) {
  // The chosen state is fixed for the chip's life. A tap changes the page's list instead, and
  // rebuildSlots makes new chips from it.
  setAccessibleName(label);
  // Seven chips side by side: at the narrowest width they give up width
  // down to what their label needs instead of running past the sheet.
  setFixedHeight(30);
  // With six gaps of 6 between them, seven chips ask for 7 * 40 + 36 = 316 and can shrink to 7 *
  // 30 + 36 = 246.
  setMinimumWidth(30);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setOnPressed(std::move(onTap));
}

void WeekdayChip::paintEvent(QPaintEvent*) {
  const AppTheme& t = appTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.5);
  QPainterPath box;
  // The inset is half the 1.5 pen, which keeps the outline inside the widget, and a radius of 15
  // is half the fixed height of 30, which rounds the ends fully.
  box.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 15, 15);
  // The chosen fill takes precedence over the hover tint, so hovering does not alter a chosen day.
  if (m_selected) p.fillPath(box, t.primary);
  else if (isHovered()) p.fillPath(box, withAlpha(t.onSurface, 0.06));
  p.setPen(QPen(m_selected ? t.primary : t.outlineVariant, 1.5));
  p.drawPath(box);
  p.setFont(appFont(12.5, 700));
  p.setPen(m_selected ? QColor(Qt::white) : t.onSurface);
  p.drawText(rect(), Qt::AlignCenter, m_label);
}

// --- The time picker

QFuture<std::optional<QTime>> showRestartTimePicker(QWidget* context, const QTime& initial) {
  // Shared by the two connections below, since either the dialog's answer or its destruction may
  // be what completes the future.
  auto promise = std::make_shared<QPromise<std::optional<QTime>>>();
  promise->start();
  QFuture<std::optional<QTime>> future = promise->future();
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  auto* edit = new QTimeEdit(initial, body);
  edit->setObjectName(QStringLiteral("restartTime"));
  // Always the 24-hour clock, whatever the system's setting.
  edit->setDisplayFormat(QStringLiteral("HH:mm"));
  edit->setFont(appFont(26, 700));
  edit->setAlignment(Qt::AlignCenter);
  edit->setMinimumHeight(56);
  // Stepping up from hour 23 goes on to 00 instead of stopping there.
  edit->setWrapping(true);
  edit->setPalette(themePalette(appTheme()));
  column->addWidget(edit);
  // The buttons need the dialog they close, but the dialog is opened with a panel that already
  // holds the buttons. The slot is empty at first and filled after openDialog; as a QPointer it
  // also turns null when the dialog is deleted.
  auto layerSlot = std::make_shared<QPointer<DialogLayer>>();
  auto* actions = new DialogActions(
      QStringLiteral("Hủy"), QStringLiteral("Chọn"), AppIcon::Check, appTheme().primary,
      [layerSlot] {
        // An invalid value stands for cancelling; the finished handler below turns it into no
        // time.
        if (*layerSlot) (*layerSlot)->finish(QVariant());
      },
      [layerSlot, edit] {
        if (*layerSlot) (*layerSlot)->finish(edit->time());
      });
  QWidget* panel = makeDialogPanel(AppIcon::Alarm, appTheme().primary, QStringLiteral("Chọn Giờ Khởi Động Lại"), body,
                                   actions, true);
  DialogLayer* layer = openDialog(context, panel, 320, true);
  if (!layer) {
    // Without a dialog nobody could answer, so the future completes at once as if cancelled and
    // the caller is not left waiting.
    promise->addResult(std::optional<QTime>());
    promise->finish();
    return future;
  }
  *layerSlot = layer;
  edit->setFocus();
  QObject::connect(layer, &DialogLayer::finished, layer, [promise](const QVariant& value) {
    promise->addResult(value.isValid() ? std::optional<QTime>(value.toTime()) : std::nullopt);
    promise->finish();
  });
  // A dialog can be destroyed without an answer, for example along with its parent, and pickTime
  // would then wait forever. The check keeps a normally closed dialog from answering twice. The
  // application is the context because the dialog itself is being destroyed when this runs.
  QObject::connect(layer, &QObject::destroyed, QCoreApplication::instance(), [promise] {
    if (promise->future().isFinished()) return;
    promise->addResult(std::optional<QTime>());
    promise->finish();
  });
  return future;
}

// --- RestartScheduleSheet

RestartScheduleSheet::RestartScheduleSheet(AccountController* account, const CloudTab& tab, QWidget* parent)
    : CloudSheet(QStringLiteral("Lịch Khởi Động Lại"), parent),
      m_account(account),
      m_tab(tab),
      m_slots(tab.restartSchedule) {
  // m_slots starts as a copy of the tab's schedule and takes the edits; they leave the page only
  // when save sends the whole list.
  setObjectName(QStringLiteral("restartScheduleSheet"));
  auto* content = new QWidget();
  QVBoxLayout* column = makeAccountPageColumn(content);
  column->addWidget(sheetNoteLine(QStringLiteral("Tab ") + tabDisplayName(tab) +
                                 QStringLiteral(" Tự Khởi Động Lại Theo Giờ / Thứ Đã Chọn (Giờ Việt Nam) — Tối Đa 6 "
                                                "Mốc. Để Trống = Không Có Lịch."),
                             content));
  column->addWidget(makeBannerBox(content));
  auto* section = new SectionCard(QStringLiteral("Các Mốc"), AppIcon::Alarm, QColor(), content);
  m_slotBox = new QWidget(section);
  m_slotRows = new QVBoxLayout(m_slotBox);
  m_slotRows->setContentsMargins(0, 0, 0, 0);
  section->addRow(m_slotBox);
  column->addWidget(section);
  m_save = makePageActionButton(QStringLiteral("Lưu Lịch"), AppIcon::Check, content);
  m_save->setObjectName(QStringLiteral("save"));
  m_save->setOnPressed([this] { save(); });
  column->addWidget(m_save);
  setColumn(content);
  // Comes after the save button is made, because rebuildSlots sets its busy state too.
  rebuildSlots();
}

// Builds the rows anew from m_slots in one container that is replaced as a whole. It also serves
// as the refresh of runRequest: during a save the rows are built without press handlers, and a
// failure builds them again with handlers.
void RestartScheduleSheet::rebuildSlots() {
  // The old rows go later: the tap that led here may be inside them.
  dropSheetWidget(m_rowsContent);
  m_rowsContent = new QWidget(m_slotBox);
  // The dropped container stays in this layout until it is deleted, but a hidden widget takes no
  // room there.
  m_slotRows->addWidget(m_rowsContent);
  auto* rows = new QVBoxLayout(m_rowsContent);
  rows->setContentsMargins(14, 12, 14, 12);
  rows->setSpacing(12);
  // The old button goes with the old rows, so the pointer is cleared first; it stays null when the
  // list is full.
  m_add = nullptr;
  QPointer<RestartScheduleSheet> self(this);
  const bool idle = !m_saving;
  if (m_slots.isEmpty()) {
    auto* none = sheetNoteLine(QStringLiteral("Chưa Có Mốc Nào"), m_rowsContent);
    none->setObjectName(QStringLiteral("noSlots"));
    rows->addWidget(none);
  }
  for (int i = 0; i < m_slots.size(); ++i) {
    // Handlers below carry the index, which holds because every removal rebuilds all rows: after
    // slot 0 is removed, the former slot 1 is built again as slot 0.
    const RestartSlot& slot = m_slots[i];
    auto* block = new QWidget(m_rowsContent);
    block->setObjectName(QStringLiteral("slot%1").arg(i));
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* time = new AppButton(AppIcon::Alarm, slot.time, ButtonPalette::grey(), 36, block);
    time->setObjectName(QStringLiteral("time"));
    if (idle) time->setOnPressed([self, i] { if (self) self->pickTime(i); });
    top->addWidget(time);
    top->addStretch(1);
    auto* remove = new AppButton(AppIcon::Delete, QString(), ButtonPalette::red(), 36, block);
    remove->setObjectName(QStringLiteral("remove"));
    remove->setTip(QStringLiteral("Bỏ Mốc Này"));
    if (idle) remove->setOnPressed([self, i] {
      // Rows on their way out can still hold an index past the end of the shortened list, so it is
      // checked before removing.
      if (!self || self->m_saving || i >= self->m_slots.size()) return;
      self->m_slots.removeAt(i);
      self->rebuildSlots();
    });
    top->addWidget(remove);
    blockColumn->addLayout(top);
    auto* days = new QHBoxLayout;
    days->setSpacing(6);
    for (int day = 1; day <= 7; ++day) {
      auto* chip = new WeekdayChip(kWeekdayLabels[day - 1], slot.days.contains(day),
                                   idle ? KitAction([self, i, day] { if (self) self->toggleDay(i, day); }) : KitAction(),
                                   block);
      chip->setObjectName(QStringLiteral("day%1").arg(day));
      chip->setEnabled(idle);
      days->addWidget(chip);
    }
    days->addStretch(1);
    blockColumn->addLayout(days);
    rows->addWidget(block);
  }
  if (m_slots.size() < kMaxRestartSlots) {
    m_add = new AppButton(AppIcon::Add, QStringLiteral("Thêm Mốc"), ButtonPalette::green(), 36, m_rowsContent);
    m_add->setObjectName(QStringLiteral("addSlot"));
    // An index of -1 asks pickTime for a new slot rather than a change of an existing one.
    if (idle) m_add->setOnPressed([self] { if (self) self->pickTime(-1); });
    rows->addWidget(m_add, 0, Qt::AlignLeft);
  }
  m_save->setBusy(m_saving);
}

// Looks only inside the current container, because a dropped one may still be waiting for its
// deletion with the same object names in it. Gives null for an index without a row.
AppButton* RestartScheduleSheet::timeButton(int i) const {
  QWidget* block = m_rowsContent ? m_rowsContent->findChild<QWidget*>(QStringLiteral("slot%1").arg(i)) : nullptr;
  return block ? block->findChild<AppButton*>(QStringLiteral("time")) : nullptr;
}

// Same lookup as timeButton: first the row by its index, then the button by its name within that
// row, since every row uses the same name.
AppButton* RestartScheduleSheet::removeButton(int i) const {
  QWidget* block = m_rowsContent ? m_rowsContent->findChild<QWidget*>(QStringLiteral("slot%1").arg(i)) : nullptr;
  return block ? block->findChild<AppButton*>(QStringLiteral("remove")) : nullptr;
}

// Days run from 1 to 7 as in rebuildSlots; any other day, like an unknown row, gives null.
WeekdayChip* RestartScheduleSheet::dayChip(int i, int day) const {
  QWidget* block = m_rowsContent ? m_rowsContent->findChild<QWidget*>(QStringLiteral("slot%1").arg(i)) : nullptr;
  return block ? block->findChild<WeekdayChip*>(QStringLiteral("day%1").arg(day)) : nullptr;
}

// The rules for switching a day are in toggledWeekdays. If it returns the same days, the rows are
// left as they are.
void RestartScheduleSheet::toggleDay(int i, int day) {
  if (m_saving || i < 0 || i >= m_slots.size()) return;
  const QList<int> days = toggledWeekdays(m_slots[i].days, day);
  if (days == m_slots[i].days) return;
  m_slots[i].days = days;
  rebuildSlots();
}

// Waits for the picker and then writes the time into slot i or appends a new slot. m_picking keeps
// a second picker from opening meanwhile, and the limits are tested both before asking and after
// the answer.
QFuture<void> RestartScheduleSheet::pickTime(int i) {
  if (m_saving || m_picking || i >= m_slots.size()) co_return;
  if (i < 0 && m_slots.size() >= kMaxRestartSlots) co_return;
  // A new slot is offered 04:00; an existing one starts from its own time.
  const QTime initial = i >= 0 ? restartPickerTime(m_slots[i].time) : QTime(4, 0);
  m_picking = true;
  QPointer<RestartScheduleSheet> self(this);
  QFuture<std::optional<QTime>> ask = showRestartTimePicker(this, initial);
  const std::optional<QTime> picked = co_await ask;
  if (!self) co_return;
  // Cleared before the answer is looked at, so that cancelling does not block the next picker.
  m_picking = false;
  if (!picked || !picked->isValid() || m_saving) co_return;
  // The list may have changed during the wait, so the index or the free place is checked again
  // before writing.
  if (i >= 0 && i < m_slots.size()) m_slots[i].time = restartTimeText(*picked);
  else if (i < 0 && m_slots.size() < kMaxRestartSlots) m_slots.append(newRestartSlot(*picked));
  rebuildSlots();
}

// Sends the list as it stands, an empty one included, which clears the schedule. There is no
// answer to keep, so the last handler is empty and the page has no result().
QFuture<void> RestartScheduleSheet::save() {
  if (m_saving) return readyFuture();
  QPointer<AccountController> account = m_account;
  if (!account) return readyFuture();
  return runRequest(
      &m_saving, [this] { rebuildSlots(); }, [this, account] { return setRestartSchedule(*account, m_tab.id, m_slots); },
      [] {});
}
