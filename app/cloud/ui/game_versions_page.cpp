/*
 * Shows which game versions the account's tabs may run and lets the user send or delete a .jar of
 * their own. load() fetches the list and ends in rebuild(), which makes the whole column anew from
 * m_info and m_error. Uploading goes through openUpload(), which pushes the second page and waits
 * for its result. That page gathers file, name, screen size and note, and its refresh() brings the
 * controls in line with the form's state. A true result, like a completed delete, leads back to
 * load(). Work that waits holds QPointers, because either page can be gone before the answer
 * comes.
 */
#include "cloud/ui/game_versions_page.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>

#include <memory>

#include "account/account_controller.h"
#include "account/account_exception.h"
#include "base/text_case.h"
#include "cloud/ui/cloud_controls.h"
#include "cloud/ui/visible_rows.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/pull_to_refresh.h"
#include "kit/text_block.h"
#include "kit/toast.h"
#include "library/jar_import.h"
#include "library/ui/jar_file_dialog.h"
#include "library/ui/network_game_icon.h"

namespace {

// Opaque although no alpha is written: QColor's constructor from an RGB value ignores the alpha
// byte.
const QColor kSlateGrey(0x64748B);

// An icon on its own, in one colour (the primary colour when none is given).
class VersionsIcon final : public QWidget {
 public:
  VersionsIcon(AppIcon icon, int size, QColor colour, QWidget* parent) : QWidget(parent), m_icon(icon), m_colour(colour) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A default QColor() is invalid, and that is how a caller asks for the primary colour. The
    // theme is read at each paint, so an icon without its own colour follows a theme change at the
    // next repaint.
    paintIcon(p, m_icon, QRectF(rect()), m_colour.isValid() ? m_colour : appTheme().primary);
  }

 private:
  AppIcon m_icon;
  QColor m_colour;
};

// The arg() calls fill only the first literal, since they bind tighter than the + that adds the
// approval part. A limit of 480 wide and 800 high reads "Màn Tối Đa 480×800", width first.
QString uploadLimitsLine(const EmulatorGamesInfo& info) {
  return QStringLiteral("File .jar Tối Đa %1MB · Màn Tối Đa %2×%3 · ")
             .arg(kMaxUploadMegabytes)
             .arg(info.maxScreenWidth)
             .arg(info.maxScreenHeight) +
         (info.autoApprove ? QStringLiteral("Bản An Toàn Duyệt Ngay") : QStringLiteral("Chờ Admin Duyệt"));
}

}  // namespace

// --- GameVersionsPage

GameVersionsPage::GameVersionsPage(AccountController* account, QWidget* parent)
    : AccountSubPage(QStringLiteral("Phiên Bản Game"), true, 640, parent), m_account(account) {
  setObjectName(QStringLiteral("gameVersionsPage"));
  QPointer<GameVersionsPage> self(this);
  // The callback is kept by the base page, so it holds a guarded pointer and answers with a
  // finished future when this page is gone.
  setRefresh([self]() -> QFuture<void> { return self ? self->load() : readyFuture(); });
  // Built once before the request: with neither data nor error yet, this puts up the loading ring,
  // and the load's callback builds the page again.
  rebuild();
  load();
}

// Hands loadNewest the two members to fill and rebuild() to run. Used for the first load, the
// pull, the retry button and after an upload or delete. Without an account it finishes at once and
// leaves the page as it is.
QFuture<void> GameVersionsPage::load() {
  QPointer<AccountController> account = m_account;
  if (!account) return readyFuture();
  return loadNewest<EmulatorGamesInfo>(
      *this, m_loads, [account] { return loadEmulatorGames(*account); }, &m_info, &m_error, [this] { rebuild(); });
}

// Does nothing until a list has been loaded, because the upload page needs the account's limits.
// The page gets its own copy of them, so a reload underneath does not alter a form being filled
// in.
QFuture<void> GameVersionsPage::openUpload() {
  if (!m_info) co_return;
  QPointer<GameVersionsPage> self(this);
  // Read before the wait: a reload may replace m_info while the upload page is open, and the
  // message should match the rule the user uploaded under.
  const bool autoApprove = m_info->autoApprove;
  auto* page = new UploadVersionPage(m_account, *m_info);
  page->setJarPickerForTesting(m_picker);
  QFuture<std::optional<bool>> closed = pushAccountPage(this, page);
  const std::optional<bool> result = co_await closed;
  // Comparing the optional with true covers both other endings: no result (the page was just
  // closed) and false.
  if (!self || result != true) co_return;
  showToast(this, autoApprove ? QStringLiteral("Đã Tải Lên — Bản An Toàn Được Duyệt Ngay, Còn Lại Chờ Admin Duyệt")
                              : QStringLiteral("Đã Tải Lên — Chờ Admin Duyệt"));
  QFuture<void> reload = load();
  co_await reload;
}

// Takes the version by value so that the coroutine keeps its own copy: a reload can replace the
// list and remove the card that asked while the dialog or the request is still open.
QFuture<void> GameVersionsPage::confirmDelete(GameVersion version) {
  QPointer<GameVersionsPage> self(this);
  const QString name = titleCase(version.name);
  QFuture<bool> ask = showConfirmDialog(
      this, accent::red, AppIcon::Delete,
      QStringLiteral("Xóa ") + name + QStringLiteral(" Khỏi Danh Sách Bản Của Bạn. Tab Đang Dùng Bản Này Thì Không Xóa Được."),
      QStringLiteral("Xóa"), QStringLiteral("Xóa Bản Game?"));
  const bool confirmed = co_await ask;
  // Page and account are looked at again after the dialog, since both may have gone while it was
  // open.
  if (!confirmed || !self || !m_account) co_return;
  QPointer<AccountController> account = m_account;
  // The flag moves the success message and the reload out of the try block, so a reload that fails
  // is not reported as a failed delete.
  bool deleted = false;
  try {
    QFuture<void> job = deleteGameVersion(*account, version.id);
    co_await job;
    deleted = true;
  } catch (...) {
    // The toast needs a living page; without one the failure is dropped.
    if (self) showToast(self, cloudFailureText(std::current_exception()), ToastType::Error);
  }
  if (!self || !deleted) co_return;
  showToast(this, QStringLiteral("Đã Xóa ") + name);
  QFuture<void> reload = load();
  co_await reload;
}

QWidget* GameVersionsPage::uploadCard(const EmulatorGamesInfo& info, QWidget* parent) {
  auto* card = new QWidget(parent);
  card->setObjectName(QStringLiteral("uploadCard"));
  card->setAttribute(Qt::WA_StyledBackground);
  // The rule names the card by its object name, so the border and the radius stay off the child
  // widgets. The colours are written in as text at this moment, and a theme change reaches them
  // only when the card is built again.
  card->setStyleSheet(QStringLiteral("#uploadCard { background: %1; border: 1px solid %2; border-radius: 18px; }")
                          .arg(appTheme().surface.name(), appTheme().outlineVariant.name()));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(8);
  column->addWidget(new VersionsIcon(AppIcon::UploadFile, 42, QColor(), card), 0, Qt::AlignHCenter);
  auto* title = new TextBlock(QStringLiteral("Tải Bản Game Của Bạn"), 16, 700, TextRole::Normal, 1, card);
  title->setAlignment(Qt::AlignHCenter);
  column->addWidget(title);
  auto* line = new TextBlock(uploadLimitsLine(info), 13, 500, TextRole::Muted, 2, card);
  line->setObjectName(QStringLiteral("uploadLimits"));
  line->setAlignment(Qt::AlignHCenter);
  column->addWidget(line);
  auto* button = makePageActionButton(QStringLiteral("Tải File Game Lên"), AppIcon::Upgrade, card);
  button->setObjectName(QStringLiteral("openUpload"));
  QPointer<GameVersionsPage> self(this);
  button->setOnPressed([self] {
    if (self) self->openUpload();
  });
  column->addWidget(button);
  return card;
}

// One row for either list. In the user's own list (mine) it carries the review state, a delete
// button and, for a rejected version, the reason; in the list of usable versions it tells instead
// where the version comes from.
QWidget* GameVersionsPage::versionCard(const GameVersion& version, bool mine, QWidget* parent) {
  const ReviewState review = reviewStateOf(version.status);
  const QColor reviewColour = QColor::fromRgba(review.colour);
  const QColor violet = accent::violet;
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("version-") + version.id);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(14, 10, 10, 10);
  line->setSpacing(12);
  // The user's own versions show the review colour in the badge too, the others the primary
  // colour.
  auto* placeholder = new IconBadge(AppIcon::Gamepad, mine ? reviewColour : appTheme().primary, 38);
  line->addWidget(new NetworkGameIcon(m_account, version.iconUrl, version.name, placeholder, 38, row), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(3);
  auto* name = new TextBlock(titleCase(version.name), 15, 700, TextRole::Normal, 1, row);
  name->setObjectName(QStringLiteral("name"));
  texts->addWidget(name);
  auto* detail = new TextBlock(versionDetailText(version), 13, 500, TextRole::Muted, 2, row);
  detail->setObjectName(QStringLiteral("detail"));
  texts->addWidget(detail);
  if (!mine) {
    auto* origin = new QHBoxLayout();
    origin->setSpacing(5);
    // Chosen once and captured by value below, so that the icon and its text keep the same colour
    // for as long as the row lives.
    const QColor colour = version.own ? violet : appTheme().primary;
    origin->addWidget(new VersionsIcon(version.own ? AppIcon::Person : AppIcon::Storage, 14, colour, row));
    auto* text = new TextBlock(version.own ? QStringLiteral("Bản Của Bạn") : QStringLiteral("Có Sẵn Trong Gói"), 12, 600,
                               TextRole::Custom, 1, row);
    text->setObjectName(QStringLiteral("origin"));
    text->setColourSource([colour] { return colour; });
    origin->addWidget(text, 1);
    texts->addLayout(origin);
  } else if (version.status == QLatin1String("REJECTED") && version.reviewNote) {
    // Reached only with a note present, so dereferencing it is valid. A rejected version without a
    // note shows just the pill.
    auto* reason = new TextBlock(QStringLiteral("Lý Do: ") + titleCase(*version.reviewNote), 13, 600, TextRole::Custom, 3, row);
    reason->setObjectName(QStringLiteral("reason"));
    reason->setColourSource([] { return QColor(accent::red); });
    texts->addWidget(reason);
  }
  line->addLayout(texts, 1);
  if (mine) {
    // Any status other than PENDING and REJECTED gets the check mark, so a status added later
    // would look approved here until it has a case of its own.
    auto* pill = new StatusPill(review.label, reviewColour,
                                version.status == QLatin1String("PENDING")    ? AppIcon::Hourglass
                                : version.status == QLatin1String("REJECTED") ? AppIcon::Dangerous
                                                                              : AppIcon::CheckCircle,
                                false, row);
    pill->setObjectName(QStringLiteral("review"));
    line->addWidget(pill, 0, Qt::AlignVCenter);
    auto* remove = new AppButton(AppIcon::Delete, QString(), ButtonPalette::red(), 36, row);
    remove->setObjectName(QStringLiteral("deleteVersion"));
    remove->setTip(QStringLiteral("Xóa Bản Này"));
    QPointer<GameVersionsPage> self(this);
    // Captures a copy of the version, not the reference, which ends with this call while the
    // button lives on.
    remove->setOnPressed([self, version] {
      if (self) self->confirmDelete(version);
    });
    line->addWidget(remove, 0, Qt::AlignVCenter);
  }
  return row;
}

QWidget* GameVersionsPage::versionRows(const QList<GameVersion>& versions, bool mine, QWidget* parent) {
  // Thousands of versions make the rows in and near the view only.
  auto* column = new VisibleRowColumn(0, parent);
  column->setObjectName(mine ? QStringLiteral("mineRows") : QStringLiteral("availableRows"));
  // Rows are keyed by position: three versions give "0", "1", "2". That keeps the keys unique even
  // if two entries shared an id, and it is enough because rebuild() makes a new column for each
  // list, so no key has to match a row of an earlier one.
  QStringList keys;
  keys.reserve(versions.size());
  for (qsizetype i = 0; i < versions.size(); ++i) keys << QString::number(i);
  QPointer<VisibleRowColumn> rows(column);
  // Rows made while scrolling take the pull's gestures as the first ones do.
  connect(column, &VisibleRowColumn::rowsMade, this, [this] {
    // Passing the pull the content it already has makes it go through the rows again, including
    // those just made.
    if (PullToRefresh* pull = pullToRefresh()) pull->setContent(pull->content());
  });
  // The maker runs later, while scrolling, so it owns its copy of the list. An index therefore
  // always fits the list the keys were counted from, even after m_info has been replaced. Copying
  // is cheap, as QList shares its data until one side is changed.
  column->setRows(keys, [this, versions, mine, rows](int index) -> QWidget* {
    return rows ? versionCard(versions[index], mine, rows) : nullptr;
  });
  return column;
}

// Picks one of three contents: the failure panel, the loading ring or the lists. m_info is tested
// first, so the error panel appears only while there is no list; once one is held, a stored error
// does not push it off the page.
void GameVersionsPage::rebuild() {
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 4, 0, 16);
  column->setSpacing(14);
  if (!m_info) {
    if (m_error) {
      auto* retry = new AppButton(AppIcon::Refresh, QStringLiteral("Thử Lại"), ButtonPalette::grey(), 46);
      retry->setObjectName(QStringLiteral("retry"));
      QPointer<GameVersionsPage> self(this);
      retry->setOnPressed([self] {
        if (self) self->load();
      });
      auto* panel = new EmptyStatePanel(AppIcon::CloudOff, QStringLiteral("Chưa Tải Được Phiên Bản Game"), *m_error, retry, content);
      panel->setObjectName(QStringLiteral("loadFailed"));
      panel->setMinimumHeight(360);
      column->addWidget(panel, 1);
    } else {
      column->addSpacing(40);
      auto* wait = new LoadingRing(content);
      wait->setObjectName(QStringLiteral("loading"));
      column->addWidget(wait, 0, Qt::AlignHCenter);
      column->addStretch(1);
    }
    setColumn(content);
    return;
  }
  // A reference is enough here: it is used only during this call, and what the rows need later
  // they copy.
  const EmulatorGamesInfo& info = *m_info;
  if (info.allowUploads) column->addWidget(uploadCard(info, content));
  // The user's own section is left out when empty, while the section of usable versions below
  // stays and says that there are none.
  if (!info.mine.isEmpty()) {
    auto* mine = new SectionCard(QStringLiteral("Bản Của Bạn"), AppIcon::UploadFile, accent::violet, content);
    mine->setObjectName(QStringLiteral("mine"));
    mine->addRow(versionRows(info.mine, true, mine));
    column->addWidget(mine);
  }
  auto* available = new SectionCard(QStringLiteral("Phiên Bản Dùng Được"), AppIcon::GamepadOutline, QColor(), content);
  available->setObjectName(QStringLiteral("available"));
  if (info.available.isEmpty()) {
    auto* none = new TextBlock(QStringLiteral("Chưa Có Phiên Bản Game Nào Dùng Được"), 14, 500, TextRole::Muted, 2, available);
    none->setObjectName(QStringLiteral("noVersions"));
    none->setContentsMargins(14, 12, 14, 12);
    available->addRow(none);
  }
  if (!info.available.isEmpty()) available->addRow(versionRows(info.available, false, available));
  column->addWidget(available);
  column->addStretch(1);
  setColumn(content);
}

// --- UploadVersionPage

UploadVersionPage::UploadVersionPage(AccountController* account, EmulatorGamesInfo info, QWidget* parent)
    : AccountSubPage(QStringLiteral("Tải File Game"), true, 600, parent), m_account(account), m_info(std::move(info)) {
  setObjectName(QStringLiteral("uploadVersionPage"));
  // Reads the member, because the parameter has been moved from by now. The size is used twice: in
  // the hint and as the starting values of the two fields.
  const QSize least = minimumUploadSize(m_info);
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 4, 0, 16);
  column->setSpacing(14);

  m_bannerBox = makeErrorBannerBox(content);
  column->addWidget(m_bannerBox);

  auto* fileCard = new SectionCard(QStringLiteral("File Game (.jar)"), AppIcon::FolderZip, accent::violet, content);
  fileCard->setObjectName(QStringLiteral("fileCard"));
  auto* fileRow = new QWidget(fileCard);
  auto* fileLine = new QHBoxLayout(fileRow);
  fileLine->setContentsMargins(14, 10, 10, 10);
  fileLine->setSpacing(10);
  m_fileText = new TextBlock(QString(), 14, 600, TextRole::Custom, 2, fileRow);
  m_fileText->setObjectName(QStringLiteral("fileText"));
  // A source rather than a fixed colour, as m_file is set later: muted while no file is chosen,
  // the normal text colour afterwards.
  m_fileText->setColourSource([this] { return m_file ? appTheme().onSurface : appTheme().muted; });
  fileLine->addWidget(m_fileText, 1);
  m_pickButton = new AppButton(AppIcon::Folder, QStringLiteral("Chọn File"), ButtonPalette::violet(), 36, fileRow);
  m_pickButton->setObjectName(QStringLiteral("pickFile"));
  fileLine->addWidget(m_pickButton, 0, Qt::AlignVCenter);
  fileCard->addRow(fileRow);
  column->addWidget(fileCard);

  auto* infoCard = new SectionCard(QStringLiteral("Thông Tin"), AppIcon::Edit, kSlateGrey, content);
  infoCard->setObjectName(QStringLiteral("infoCard"));
  auto* fields = new QWidget(infoCard);
  auto* fieldColumn = new QVBoxLayout(fields);
  fieldColumn->setContentsMargins(14, 12, 14, 14);
  fieldColumn->setSpacing(10);
  AccountFieldSpec nameSpec;
  nameSpec.label = QStringLiteral("Tên Phiên Bản");
  nameSpec.icon = AppIcon::Gamepad;
  nameSpec.accent = accent::violet;
  nameSpec.hint = QStringLiteral("VD: KPAH 278 Bản Mod");
  m_name = new AccountTextField(nameSpec, fields);
  m_name->setObjectName(QStringLiteral("versionName"));
  m_name->edit()->setMaxLength(kMaxVersionNameLength);
  fieldColumn->addWidget(m_name);
  // Both size fields report to refresh(), so the upload button gains or loses its handler as the
  // user types.
  const ScreenSizeFields sides = makeScreenSizeFields([this](const QString&) { refresh(); }, fields);
  m_width = sides.width;
  m_height = sides.height;
  fieldColumn->addLayout(sides.row);
  auto* hint = new TextBlock(QStringLiteral("Cỡ Màn Hình Của Game — Tối Thiểu %1×%2, Tối Đa %3×%4 Theo Gói")
                                 .arg(least.width())
                                 .arg(least.height())
                                 .arg(m_info.maxScreenWidth)
                                 .arg(m_info.maxScreenHeight),
                             12.5, 500, TextRole::Muted, 2, fields);
  hint->setObjectName(QStringLiteral("sizeHint"));
  fieldColumn->addWidget(hint);
  fieldColumn->addWidget(new TextBlock(QStringLiteral("Ghi Chú Cho Admin"), 12.5, 600, TextRole::Muted, 1, fields));
  m_note = new QPlainTextEdit(fields);
  m_note->setObjectName(QStringLiteral("note"));
  m_note->setPlaceholderText(QStringLiteral("Không Bắt Buộc"));
  m_note->setFont(appFont(14, 500));
  // Tab moves on to the next control instead of being typed into the note.
  m_note->setTabChangesFocus(true);
  // Room for three lines and 20 pixels more: a line spacing of 18 gives 18 × 3 + 20 = 74. The font
  // has to be set before this, since the metrics are taken from it.
  m_note->setFixedHeight(QFontMetrics(m_note->font()).lineSpacing() * 3 + 20);
  m_note->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none; border-radius: 14px; padding: 4px 8px; }")
                            .arg(appTheme().inputFill.name(), appTheme().onSurface.name()));
  connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = m_note->toPlainText();
    // QPlainTextEdit has no length limit of its own, so the text is cut after the fact.
    // setPlainText emits textChanged again, and that nested run ends at once because the text now
    // has exactly the limit's length. It also puts the cursor at the start, hence the move to the
    // end.
    if (text.size() > kMaxVersionNoteLength) {
      m_note->setPlainText(text.left(kMaxVersionNoteLength));
      m_note->moveCursor(QTextCursor::End);
    }
  });
  fieldColumn->addWidget(m_note);
  infoCard->addRow(fields);
  column->addWidget(infoCard);

  m_uploadButton = makePageActionButton(QStringLiteral("Tải Lên"), AppIcon::Upgrade, content);
  m_uploadButton->setObjectName(QStringLiteral("upload"));
  column->addWidget(m_uploadButton);
  column->addStretch(1);

  // Written only now because a change of these fields runs refresh(), which touches the banner
  // box, the note and both buttons; all of them must exist by then. For the same reason the name
  // field is connected last.
  m_width->setText(QString::number(least.width()));
  m_height->setText(QString::number(least.height()));
  connect(m_name->edit(), &QLineEdit::textChanged, this, [this] { refresh(); });
  setColumn(content);
  refresh();
}

UploadVersionPage::~UploadVersionPage() = default;

// Returns the first thing that stands in the way of an upload, or nothing when it may start. A
// missing file is passed on as an empty size, not as zero, so that "none chosen" and "empty file"
// stay apart.
std::optional<QString> UploadVersionPage::validate() const {
  return uploadProblem(m_file ? std::optional<qint64>(m_file->size) : std::nullopt, m_name->text(), m_width->text(),
                       m_height->text(), m_info);
}

// Picks one file, reads it and fits the form to it. Cancelling, a failing picker and an unreadable
// file all leave the earlier choice in place, as m_file is assigned only after everything has
// succeeded.
QFuture<void> UploadVersionPage::pickFile() {
  if (m_uploading) co_return;
  QPointer<UploadVersionPage> self(this);
  // Lives in the coroutine's frame, because the plain pointer below refers to it until the picking
  // is over. It stays empty when a picker was set from outside.
  std::unique_ptr<FileDialogJarPicker> dialog;
  PlatformJarPicker* picker = m_picker;
  if (!picker) {
    dialog = std::make_unique<FileDialogJarPicker>(window());
    picker = dialog.get();
  }
  QList<PickedJarFile> files;
  try {
    QFuture<QList<PickedJarFile>> picking = pickJarFiles(nullptr, *picker, false);
    files = co_await picking;
  } catch (...) {
    co_return;
  }
  if (files.isEmpty() || !self) co_return;
  PickedUpload picked;
  try {
    QFuture<PickedUpload> reading = readPickedUpload(files.first());
    picked = co_await reading;
  } catch (...) {
    // A file that cannot be read changes nothing.
    co_return;
  }
  if (!self) co_return;
  // Worked out before the move on the next line, which takes the file name out of picked.
  const PickedFormChange change = formAfterPick(picked.size, picked.fileName, m_name->text());
  m_file = std::move(picked);
  // Assigned even when empty, so a good file clears the message left by a bad one.
  m_error = change.errorText;
  // Writing the name runs refresh() through its signal, so m_file and m_error are set first. An
  // unchanged name is not written, which leaves the user's cursor where it was.
  if (change.name != m_name->text()) m_name->setText(change.name);
  refresh();
}

QFuture<void> UploadVersionPage::upload() {
  if (m_uploading) co_return;
  // Checked again although the button has a handler only while the form is valid, since upload()
  // is public and can be called directly.
  if (const std::optional<QString> problem = validate()) {
    m_error = problem;
    refresh();
    co_return;
  }
  // A file can be known by name and size without its bytes being held, so their presence is tested
  // separately from validate().
  if (!m_file || !m_file->bytes || !m_account) co_return;
  QPointer<UploadVersionPage> self(this);
  QPointer<AccountController> account = m_account;
  // Set before refresh(), which then locks the form and takes the buttons' handlers away for the
  // time of the request.
  m_uploading = true;
  m_error.reset();
  refresh();
  bool sent = false;
  QString failure;
  try {
    // The height goes before the width here, the reverse of validate(); both are integers, so the
    // compiler would not notice a swap.
    QFuture<GameVersion> job = uploadGameVersion(*account, *m_file->bytes, m_file->fileName, m_name->text(),
                                                 m_note->toPlainText(), m_height->text().toInt(), m_width->text().toInt());
    co_await job;
    sent = true;
  } catch (const AccountException& e) {
    failure = uploadFailureText(e);
  } catch (...) {
    failure = apiErrorText(std::current_exception());
  }
  if (!self) co_return;
  if (sent) {
    // m_uploading stays true on this path, so no second upload can start while the page closes.
    // The true result is what openUpload() waits for to show its message and reload.
    closeWith(true);
    co_return;
  }
  m_uploading = false;
  m_error = failure;
  refresh();
}

// Derives the controls from m_file, m_error, m_uploading and the typed values. It may run any
// number of times, so whatever changes one of these only has to call it afterwards.
void UploadVersionPage::refresh() {
  if (ErrorBanner* banner = showErrorBanner(m_bannerBox, m_error)) banner->setObjectName(QStringLiteral("uploadError"));
  m_fileText->setText(m_file ? m_file->fileName + QStringLiteral(" · ") + fileSizeText(m_file->size)
                             : QStringLiteral("Chưa Chọn File — Tối Đa 50MB"));
  m_pickButton->setLabel(m_file ? QStringLiteral("Đổi File") : QStringLiteral("Chọn File"));
  QPointer<UploadVersionPage> self(this);
  if (m_uploading) {
    m_pickButton->setOnPressed({});
  } else {
    m_pickButton->setOnPressed([self] {
      if (self) self->pickFile();
    });
  }
  m_name->setEnabledField(!m_uploading);
  m_width->setEnabled(!m_uploading);
  m_height->setEnabled(!m_uploading);
  // Read-only rather than disabled, so a long note can still be scrolled and selected during the
  // upload.
  m_note->setReadOnly(m_uploading);
  m_uploadButton->setBusy(m_uploading);
  // An empty answer from validate() means that nothing is wrong. In every other case the handler
  // is removed, so a press does not reach upload().
  if (!m_uploading && !validate()) {
    m_uploadButton->setOnPressed([self] {
      if (self) self->upload();
    });
  } else {
    m_uploadButton->setOnPressed({});
  }
}
