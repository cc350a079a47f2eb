/*
 * Lets the user open a new cloud tab by choosing a rental, a game version, a screen size and a
 * name. The constructor builds the form once from the overview it was given; from then on a choice
 * changes m_choices, fillSize() suggests a matching size and refresh() brings tiles, messages and
 * button in line. A size the user typed wins over the suggestion until it is reset. submit() sends
 * the request and, on success, stores the tab before closing, so that whoever pushed the page can
 * fetch it.
 */
#include "cloud/ui/new_tab_wizard.h"

#include <QBoxLayout>
#include <QPainter>

#include "account/account_controller.h"
#include "base/text_case.h"
#include "cloud/ui/cloud_controls.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/text_block.h"
#include "library/ui/network_game_icon.h"

namespace {

const QColor kWizardSlate(0x64748B);
const QColor kWizardSky(0x0EA5E9);

// The information note at the top: an icon and the text on a tint of the primary colour.
class WizardNote final : public QWidget {
 public:
  WizardNote(const QString& text, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("wizardNote"));
    auto* row = new QHBoxLayout(this);
    // The text starts clear of the icon that paintEvent draws at 14 with a width of 20: 14 + 20
    // leaves 10 pixels before 44.
    row->setContentsMargins(44, 12, 14, 12);
    row->addWidget(new TextBlock(text, 13.5, 500, TextRole::Normal, 4, this), 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = appTheme().primary;
    tint.setAlphaF(0.10f);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
    paintIcon(p, AppIcon::Info, QRectF(14, 12, 20, 20), appTheme().primary);
  }
};

// A line of a card with room around it (a text block paints over its whole box).
QWidget* paddedNote(TextBlock* note, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* pad = new QVBoxLayout(box);
  pad->setContentsMargins(16, 12, 16, 12);
  pad->addWidget(note);
  return box;
}

}  // namespace

NewTabWizard::NewTabWizard(AccountController* account, CloudOverview overview, QWidget* parent)
    : AccountSubPage(QStringLiteral("Mở Tab Mới"), true, 640, parent),
      m_account(account),
      m_overview(std::move(overview)),
      m_choices(newTabChoices(m_overview)) {
  setObjectName(QStringLiteral("newTabWizard"));
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 4, 0, 16);
  column->setSpacing(14);
  column->addWidget(new WizardNote(QStringLiteral("Tab Bật Ngay Sau Khi Mở. Lần Đầu Hãy Mở Màn Hình, Đăng Nhập Game Và "
                                                  "Chọn Lưu Mật Khẩu Trong Game — Từ Đó Tab Tự Vào Lại Khi Bị Tắt."),
                                   content));
  m_bannerBox = makeErrorBannerBox(content);
  column->addWidget(m_bannerBox);

  QPointer<NewTabWizard> self(this);
  auto* rentals = new SectionCard(QStringLiteral("Gói"), AppIcon::Storage, accent::violet, content);
  rentals->setObjectName(QStringLiteral("rentals"));
  // The tiles sit inside the card with a margin, as every list of choices does.
  auto* rentalBox = makeChoiceBox(rentals);
  if (m_choices.rentals.isEmpty()) {
    auto* none = new TextBlock(QStringLiteral("Không Còn Gói Nào Trống Slot — Thuê Thêm Trên Web"), 14, 500, TextRole::Muted, 2, rentals);
    none->setObjectName(QStringLiteral("noRentals"));
    rentals->addRow(paddedNote(none, rentals));
  }
  for (const TabRental& r : std::as_const(m_choices.rentals)) {
    const QString id = r.id;
    auto* tile = new ChoiceTile(nullptr, false, rentalChoiceTitle(r), rentalChoiceSubtitle(r), [self, id] {
      if (self) self->selectRental(id);
    }, rentalBox);
    tile->setObjectName(QStringLiteral("rental-") + r.id);
    // refresh() finds the chosen tile by comparing this property with the selected id.
    tile->setProperty("choiceId", r.id);
    m_rentalTiles << tile;
    rentalBox->layout()->addWidget(tile);
  }
  // Without tiles the empty box would never become a row of the card. Deleting it also takes it
  // off its parent, so only the note remains.
  if (m_choices.rentals.isEmpty()) delete rentalBox;
  else rentals->addRow(rentalBox);
  column->addWidget(rentals);

  auto* versions = new SectionCard(QStringLiteral("Phiên Bản Game"), AppIcon::GamepadOutline, QColor(), content);
  versions->setObjectName(QStringLiteral("versions"));
  auto* versionBox = makeChoiceBox(versions);
  if (m_overview.versions.isEmpty()) {
    auto* none = new TextBlock(QStringLiteral("Chưa Có Phiên Bản Game Nào Dùng Được"), 14, 500, TextRole::Muted, 2, versions);
    none->setObjectName(QStringLiteral("noVersions"));
    versions->addRow(paddedNote(none, versions));
  }
  for (const GameVersion& v : std::as_const(m_overview.versions)) {
    const QString id = v.id;
    auto* icon = new NetworkGameIcon(m_account, v.iconUrl, v.name, new IconBadge(AppIcon::Gamepad, appTheme().primary, 34), 34);
    auto* tile = new ChoiceTile(icon, false, titleCase(v.name), versionChoiceSubtitle(v), [self, id] {
      if (self) self->selectVersion(id);
    }, versionBox);
    tile->setObjectName(QStringLiteral("version-") + v.id);
    tile->setProperty("choiceId", v.id);
    m_versionTiles << tile;
    versionBox->layout()->addWidget(tile);
  }
  if (m_overview.versions.isEmpty()) delete versionBox;
  else versions->addRow(versionBox);
  column->addWidget(versions);

  auto* screen = new SectionCard(QStringLiteral("Màn Hình"), AppIcon::AspectRatio, kWizardSky, content);
  screen->setObjectName(QStringLiteral("screen"));
  auto* sizeBox = new QWidget(screen);
  auto* sizeColumn = new QVBoxLayout(sizeBox);
  sizeColumn->setContentsMargins(14, 12, 14, 12);
  sizeColumn->setSpacing(8);
  // Runs for every change of the two fields. Those made by fillSize() are told apart by m_filling;
  // the rest count as typing and stop later choices from overwriting the size.
  auto typed = [self](const QString&) {
    if (!self || self->m_filling) return;
    self->m_sizeEdited = true;
    self->refresh();
  };
  const ScreenSizeFields sides = makeScreenSizeFields(typed, sizeBox);
  m_width = sides.width;
  m_height = sides.height;
  sizeColumn->addLayout(sides.row);
  auto* lineRow = new QHBoxLayout();
  lineRow->setSpacing(8);
  m_sizeLine = new TextBlock(QString(), 12.5, 600, TextRole::Custom, 2, sizeBox);
  m_sizeLine->setObjectName(QStringLiteral("sizeLine"));
  // Applies the same check as refresh(), so colour and text agree. Each time it runs it reads the
  // current fields and rental.
  m_sizeLine->setColourSource([self] {
    const bool bad = self && newTabSizeError(self->m_width->text(), self->m_height->text(), self->selectedRental());
    return bad ? appTheme().error : appTheme().muted;
  });
  lineRow->addWidget(m_sizeLine, 1);
  m_resetSize = new AppButton(AppIcon::Replay, QStringLiteral("Về Cỡ Phiên Bản"), ButtonPalette::grey(), 36, sizeBox);
  m_resetSize->setObjectName(QStringLiteral("resetSize"));
  m_resetSize->setOnPressed([self] {
    if (!self) return;
    // Forced, because a plain call would return at once after the user has typed a size.
    self->fillSize(true);
    self->refresh();
  });
  lineRow->addWidget(m_resetSize, 0, Qt::AlignVCenter);
  sizeColumn->addLayout(lineRow);
  screen->addRow(sizeBox);
  column->addWidget(screen);

  auto* naming = new SectionCard(QStringLiteral("Tên Gợi Nhớ"), AppIcon::Edit, kWizardSlate, content);
  naming->setObjectName(QStringLiteral("naming"));
  auto* nameBox = new QWidget(naming);
  auto* nameColumn = new QVBoxLayout(nameBox);
  nameColumn->setContentsMargins(14, 12, 14, 12);
  nameColumn->setSpacing(6);
  AccountFieldSpec spec;
  spec.label = QStringLiteral("Tên Gợi Nhớ");
  spec.icon = AppIcon::Edit;
  spec.accent = kWizardSlate;
  spec.hint = QStringLiteral("VD: Nick Chính");
  m_name = new AccountTextField(spec, nameBox);
  m_name->setObjectName(QStringLiteral("tabName"));
  m_name->edit()->setMaxLength(64);
  m_name->edit()->setInputMethodHints(Qt::ImhNoPredictiveText);
  nameColumn->addWidget(m_name);
  nameColumn->addWidget(new TextBlock(QStringLiteral("Ví Dụ Tên Nhân Vật Để Dễ Phân Biệt Các Tab"), 12.5, 500,
                                      TextRole::Muted, 2, nameBox));
  naming->addRow(nameBox);
  column->addWidget(naming);

  m_submit = makePageActionButton(QStringLiteral("Mở Tab"), AppIcon::Add, content);
  m_submit->setObjectName(QStringLiteral("openTab"));
  column->addWidget(m_submit);
  column->addStretch(1);
  setColumn(content);

  // Only at the end, when all the widgets that refresh() touches exist. The size comes first
  // because refresh() judges what the fields hold.
  fillSize();
  refresh();
}

// Points into m_choices.rentals, so it is valid only while that list is unchanged. Null when
// nothing is chosen or the chosen id is not in the list.
const TabRental* NewTabWizard::selectedRental() const {
  if (!m_choices.rentalId) return nullptr;
  for (const TabRental& r : m_choices.rentals)
    if (r.id == *m_choices.rentalId) return &r;
  return nullptr;
}

const GameVersion* NewTabWizard::selectedVersion() const {
  if (!m_choices.versionId) return nullptr;
  for (const GameVersion& v : m_overview.versions)
    if (v.id == *m_choices.versionId) return &v;
  return nullptr;
}

// Writes the size that suits the present choices. If the user typed 300 as the width, m_sizeEdited
// is set, and picking another version leaves the 300 alone; the reset button passes force, which
// overwrites it and clears the flag, so later choices fill the fields again.
void NewTabWizard::fillSize(bool force) {
  if (m_sizeEdited && !force) return;
  const QSize size = newTabChosenSize(selectedRental(), selectedVersion());
  // What the page writes is not the user's typing.
  m_filling = true;
  // Each setText fires the field's callback at once, so the flag has to cover both writes.
  m_width->setText(QString::number(size.width()));
  m_height->setText(QString::number(size.height()));
  m_filling = false;
  if (force) m_sizeEdited = false;
}

void NewTabWizard::selectRental(const QString& id) {
  m_choices.rentalId = id;
  fillSize();
  refresh();
}

void NewTabWizard::selectVersion(const QString& id) {
  m_choices.versionId = id;
  fillSize();
  refresh();
}

// Checks the form, sends the request and ends in one of two ways: closing with the new tab stored,
// or showing the failure on a form that can be sent again. m_busy drops a second press meanwhile.
QFuture<void> NewTabWizard::submit() {
  if (m_busy) co_return;
  const TabRental* rental = selectedRental();
  const GameVersion* version = selectedVersion();
  if (!rental || !version) {
    m_error = QStringLiteral("Chọn Gói Và Phiên Bản Game");
    refresh();
    co_return;
  }
  // The button does not wait for a valid size, so this is where a bad one is stopped and put into
  // the banner.
  if (const std::optional<QString> problem = newTabSizeError(m_width->text(), m_height->text(), rental)) {
    m_error = problem;
    refresh();
    co_return;
  }
  if (!m_account) co_return;
  QPointer<NewTabWizard> self(this);
  QPointer<AccountController> account = m_account;
  // The request takes the values of this moment; the form stays editable meanwhile.
  const QString versionId = version->id;
  const QString rentalId = rental->id;
  const QString name = m_name->text();
  const int width = m_width->text().toInt();
  const int height = m_height->text().toInt();
  m_busy = true;
  m_error.reset();
  refresh();
  std::optional<CloudTab> created;
  QString failure;
  try {
    // The height is passed before the width, and both are plain integers, so a swap would compile
    // unnoticed.
    QFuture<CloudTab> job = createTab(*account, versionId, name, rentalId, height, width);
    created = co_await job;
  } catch (...) {
    failure = cloudFailureText(std::current_exception());
  }
  if (!self) co_return;
  if (created) {
    // Has to come before closeWith(): openNewTabFrom() reads createdTab() as soon as the result is
    // set. m_busy is left true, so nothing more can be sent while the page closes.
    m_created = std::move(created);
    closeWith(true);
    co_return;
  }
  m_busy = false;
  m_error = failure;
  refresh();
}

// Brings the tiles, the size line and the buttons in line with the fields and flags. Safe to
// repeat; every change of a choice, a size or the busy state ends here.
void NewTabWizard::refresh() {
  if (ErrorBanner* banner = showErrorBanner(m_bannerBox, m_error)) banner->setObjectName(QStringLiteral("wizardError"));
  for (ChoiceTile* tile : std::as_const(m_rentalTiles))
    tile->setSelected(m_choices.rentalId && tile->property("choiceId").toString() == *m_choices.rentalId);
  for (ChoiceTile* tile : std::as_const(m_versionTiles))
    tile->setSelected(m_choices.versionId && tile->property("choiceId").toString() == *m_choices.versionId);
  const TabRental* rental = selectedRental();
  const std::optional<QString> sizeProblem = newTabSizeError(m_width->text(), m_height->text(), rental);
  m_sizeLine->setText(sizeProblem ? *sizeProblem : newTabSizeHint(rental));
  // The colour comes from a source the line cannot watch, so a repaint is asked for explicitly.
  m_sizeLine->update();
  // Offered only while a typed size stands; otherwise the fields already hold the suggested one.
  m_resetSize->setVisible(m_sizeEdited);
  m_submit->setBusy(m_busy);
  QPointer<NewTabWizard> self(this);
  // Needs both a rental and a version but not a valid size, so that pressing with a bad size gives
  // an explanation from submit().
  if (!m_busy && rental && selectedVersion()) {
    m_submit->setOnPressed([self] {
      if (self) self->submit();
    });
  } else {
    m_submit->setOnPressed({});
  }
}
