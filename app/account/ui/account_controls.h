// The controls every account page is built from: the labelled text field with its icon badge,
// error line and password hiding; the six-digit code field; the page header; the green submit
// button; the error banner and the box it shows in; the notice card; the round avatar; the row
// of a card that opens a page; the page's column. Each shows what its page last gave it; the
// page owns the texts and computes the messages.
#pragma once

#include <QFuture>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

#include "kit/app_icons.h"
#include "kit/control_kit.h"

class AccountController;
class AppButton;
class GradientButton;
class IconBadge;
class PageStack;
class QLineEdit;
class QVBoxLayout;
class TextBlock;

struct AccountFieldSpec {
  QString label;
  AppIcon icon = AppIcon::None;
  QColor accent{0x16A34A};
  QString hint;
  bool password = false;
  enum class Keyboard { Text, Email, Phone, Digits } keyboard = Keyboard::Text;
  bool submitOnEnter = false;  // input action done; else next
  QStringList autofill;
};

class AccountTextField final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AccountTextField)

 public:
  explicit AccountTextField(const AccountFieldSpec& spec, QWidget* parent = nullptr);
  QLineEdit* edit() const { return m_edit; }
  QString text() const;
  void setText(const QString& text);
  void setError(const std::optional<QString>& error);
  std::optional<QString> error() const { return m_error; }
  void setEnabledField(bool enabled);
  // Replaces the show/hide button; the text of a password field stays hidden.
  void setTrailing(QWidget* control);
  void setOnSubmit(std::function<void(const QString&)> onSubmit) { m_onSubmit = std::move(onSubmit); }
  bool isHidden() const { return m_hidden; }
  AppButton* revealButton() const { return m_reveal; }
  // The width the field needs to show its whole hint.
  int hintWidth() const;

 private:
  void applyHidden();
  void restyle();

  AccountFieldSpec m_spec;
  QLineEdit* m_edit;
  IconBadge* m_badge;
  TextBlock* m_errorLine;
  AppButton* m_reveal = nullptr;
  QWidget* m_trailingBox;
  std::optional<QString> m_error;
  std::function<void(const QString&)> m_onSubmit;
  bool m_hidden = true;
};

// Two fields side by side in a row this wide (with this gap) each show their whole hint.
bool hintsFitSideBySide(int rowWidth, int spacing, const AccountTextField* a, const AccountTextField* b);

// "Mã 6 Số", amber PIN badge, digits, done.
AccountTextField* makeTwoFactorCodeField(QWidget* parent = nullptr);

// The header of an account page: wide (640 px and more), a centred column of a large badge,
// the title and the subtitle; narrower, a row of a smaller badge and the two texts.
class AccountPageHeader final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AccountPageHeader)

 public:
  AccountPageHeader(AppIcon icon, const QColor& accent, const QString& title, const QString& subtitle,
                    QWidget* parent = nullptr);
  void setSubtitle(const QString& subtitle);
  bool isWide() const { return m_wide; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void relayout();
  AppIcon m_icon;
  QColor m_accent;
  QString m_title, m_subtitle;
  bool m_wide = false;
  bool m_laidOut = false;
};

// The page's main action in the application's green gradient.
GradientButton* makeAccountSubmitButton(const QString& label, AppIcon icon, QWidget* parent = nullptr);

// The turning ring a page shows while its first load runs.
class LoadingRing final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(LoadingRing)

 public:
  explicit LoadingRing(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  double m_angle = 0;
};

// The box of a failure that belongs to no single field.
class ErrorBanner final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ErrorBanner)

 public:
  explicit ErrorBanner(const QString& text, QWidget* parent = nullptr);
  QString text() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  TextBlock* m_text;
};

// The box a page's ErrorBanner stands in: hidden while there is no failure to show.
QWidget* makeErrorBannerBox(QWidget* parent);
// Puts the banner of the text in the box in place of the one before (none: the box empty and
// hidden); gives the new banner.
ErrorBanner* showErrorBanner(QWidget* box, const std::optional<QString>& text);
// The text of the banner the box shows; none while it shows none.
std::optional<QString> errorBannerText(const QWidget* box);

// What a page shows while its first load has failed: the failure's banner over "Thử Lại" (named
// retry), which runs the retry; hidden while there is no failure.
class LoadFailureBox final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(LoadFailureBox)

 public:
  LoadFailureBox(const ButtonPalette& retryPalette, KitAction retry, QWidget* parent = nullptr);
  // Shows the failure's text; none hides the box.
  void showFailure(const std::optional<QString>& text);
  AppButton* retryButton() const { return m_retry; }

 private:
  QWidget* m_banner;
  AppButton* m_retry;
};

class NoticeCard final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(NoticeCard)

 public:
  NoticeCard(AppIcon icon, const QColor& accent, const QString& title, const QStringList& lines,
             QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* e) override;
  // Keeps the height its wrapped lines need at the current width as its minimum, so that a
  // layout or window above it that does not ask for height-for-width cannot cut them.
  void resizeEvent(QResizeEvent* e) override;

 private:
  QColor m_accent;
};

// A round avatar: the image at the address (through the controller's icon cache) or a person
// placeholder when there is none or it does not load.
class AvatarView final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AvatarView)

 public:
  AvatarView(AccountController* account, const std::optional<QString>& avatarUrl, int size, QWidget* parent = nullptr);
  bool showsImage() const { return !m_image.isNull(); }
  QSize sizeHint() const override { return {m_size, m_size}; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QFuture<void> load(QPointer<AccountController> account, QString url);
  QImage m_image;
  int m_size;
};

// A row of a card that opens a page: the badge, the title in bold over a one-line subtitle, and
// a chevron. The badge stands badgeLeft px from the row's left edge, the texts textLeft px.
class AccountNavRow final : public PaintedButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AccountNavRow)

 public:
  AccountNavRow(AppIcon icon, const QColor& accent, const QString& title, const QString& subtitle, int badgeLeft,
                int textLeft, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {320, 60}; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  AppIcon m_icon;
  QColor m_accent;
  QString m_title, m_subtitle;
  int m_badgeLeft, m_textLeft;
};

// The page's result as its opener sees it: true or false, or none when the user went back.
class AccountResultPage : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AccountResultPage)

 public:
  explicit AccountResultPage(QWidget* parent = nullptr) : QWidget(parent) {}
  std::optional<bool> result() const { return m_result; }
  // Closes the page (pops it) with the result.
  void closeWith(bool result);
  // Closes the page (pops it) leaving the result none, as back does.
  void closeWithoutResult();

 Q_SIGNALS:
  void resultSet(bool result);

 private:
  std::optional<bool> m_result;
};

// Pushes the page on the nearest page stack of context and completes with its result once it
// is gone (none after back); at once with none when there is no stack.
QFuture<std::optional<bool>> pushAccountPage(QWidget* context, QWidget* page);
// The same through a push that completes when the page is gone (the home's account tab).
QFuture<std::optional<bool>> awaitPageResult(QWidget* page, QFuture<void> gone);

// The column of an account page's content, for setColumn: its parts one under the other, 14 px
// apart, 8 px below the title bar.
QVBoxLayout* makeAccountPageColumn(QWidget* content);

// The frame of an account page: a title bar (the back arrow unless it is a tab's first page,
// the title, trailing controls) over a vertically scrolling column of at most maxWidth,
// centred. The column is rebuilt by its page through setColumn.
class AccountSubPage : public AccountResultPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AccountSubPage)

 public:
  AccountSubPage(const QString& title, bool backButton, int maxWidth, QWidget* parent = nullptr);
  void setTrailing(const QList<QWidget*>& controls);
  void setTitle(const QString& title);
  QString title() const;
  // Replaces the column's content (the old one goes later: a click inside it may have led here).
  void setColumn(QWidget* content);
  // Side margins of the column for the page width (default: 20 each side within maxWidth).
  void setMarginsForWidth(std::function<int(int width)> margins) { m_margins = std::move(margins); }
  // Makes the column's scroller a pull-to-refresh with this action.
  void setRefresh(std::function<QFuture<void>()> onRefresh);
  class PullToRefresh* pullToRefresh() const { return m_pull; }
  // Places the column again (after its margins' rule has changed).
  void relayoutColumn() { placeColumn(); }
  // The width of the content column at the page's width.
  int columnWidth() const;
  QWidget* scroller() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void placeColumn();
  QWidget* m_bar;
  TextBlock* m_title;
  QWidget* m_trailing = nullptr;
  class QScrollArea* m_scroll = nullptr;
  class PullToRefresh* m_pull = nullptr;
  QWidget* m_holder;
  QPointer<QWidget> m_content;
  int m_maxWidth;
  std::function<int(int)> m_margins;
};
