/*
 * Puts a page around a BrowserSignIn flow: the flow holds the state of the sign-in, and its
 * changed signal makes the page build a whole new column from that state. Button presses go the
 * other way and call start(), openBrowser() or cancel() on the flow. The constructor connects the
 * signals and builds the first column, while start() waits for the first show event, so no signal
 * of a running sign-in is missed. The finished signal closes the page with the flow's result.
 */
#include "account/ui/browser_sign_in_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "account/account_exception.h"
#include "account/browser_sign_in.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/text_block.h"
#include "kit/toast.h"
#include "startup/window_channel.h"

namespace {

// A small turning arc, for the waits of the page.
class SmallSpinner final : public QWidget {
 public:
  // The timer is a child of the widget and ends with it. A step of 12 degrees every 40 ms makes a
  // full turn in 30 steps, about 1.2 seconds; the modulo keeps m_angle between 0 and 348.
  explicit SmallSpinner(int size, QWidget* parent = nullptr) : QWidget(parent) {
    setFixedSize(size, size);
    auto* timer = new QTimer(this);
    timer->setInterval(40);
    connect(timer, &QTimer::timeout, this, [this] {
      m_angle = (m_angle + 12) % 360;
      update();
    });
    timer->start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is centred on the arc, so the inset below must stay above half the pen width or
    // the edge is cut: at size 36 the pen is 3.6 and the inset 4.5, at size 18 they are 2 and
    // 2.25.
    p.setPen(QPen(QColor(0x16A34A), std::max(2.0, width() / 10.0), Qt::SolidLine, Qt::RoundCap));
    const double inset = width() / 8.0;
    // Qt takes arc angles in sixteenths of a degree, counter-clockwise; the minus sign makes the
    // arc turn clockwise.
    p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -m_angle * 16, 270 * 16);
  }

 private:
  int m_angle = 0;
};

}  // namespace

BrowserSignInPage::BrowserSignInPage(AccountController* account, const QString& provider, QWidget* parent)
    : AccountSubPage(QStringLiteral("Đăng Nhập Bằng ") + providerLabel(provider), true, 480, parent) {
  setObjectName(QStringLiteral("browserSignInPage"));
  BrowserSignIn::Hooks hooks;
  hooks.focusSelf = [] { invokeFocusSelf(); };
  m_flow = new BrowserSignIn(account, provider, hooks, this);
  connect(m_flow, &BrowserSignIn::changed, this, &BrowserSignInPage::rebuild);
  connect(m_flow, &BrowserSignIn::toast, this, [this](const QString& text) { showToast(this, text, ToastType::Error); });
  connect(m_flow, &BrowserSignIn::finished, this, [this](bool ok) { closeWith(ok); });
  rebuild();
}

// The flow is a child of the page, so it is still alive here; the base destructor deletes children
// only after this body has run.
BrowserSignInPage::~BrowserSignInPage() { m_flow->detach(); }

void BrowserSignInPage::showEvent(QShowEvent* e) {
  AccountSubPage::showEvent(e);
  // A widget gets a show event each time it becomes visible again; the flag keeps a return to this
  // page from starting a second sign-in.
  if (m_started) return;
  m_started = true;
  m_flow->start();
}

void BrowserSignInPage::rebuild() {
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  const QString label = m_flow->label();
  // Says what happened: the browser opened, or the address is here to be opened by hand.
  const bool noBrowser = m_flow->startAnswer() && m_flow->browserOpened() == false;
  const QString subtitle = noBrowser ? QStringLiteral("Không Mở Được Trình Duyệt — Chép Link Dưới Đây Vào Trình Duyệt, "
                                                      "Chọn Tài Khoản ") + label + QStringLiteral(" Rồi Quay Lại App")
                                     : QStringLiteral("Trình Duyệt Đã Mở — Chọn Tài Khoản ") + label +
                                           QStringLiteral(" Rồi Quay Lại App");
  column->addWidget(new AccountPageHeader(AppIcon::OpenInNew, QColor(0x7C3AED), QStringLiteral("Tiếp Tục Trên Trình Duyệt"),
                                          subtitle, content));
  // Without an answer the start is either still running or has failed. The retry button calls
  // start() on the same flow, so the connections made in the constructor stay valid.
  if (!m_flow->startAnswer()) {
    if (m_flow->starting()) {
      column->addWidget(new SmallSpinner(36, content), 0, Qt::AlignHCenter);
    } else {
      column->addWidget(new ErrorBanner(apiErrorText(m_flow->error()), content));
      auto* retry = new AppButton(AppIcon::Refresh, QStringLiteral("Thử Lại"), ButtonPalette::green(), 46, content);
      retry->setObjectName(QStringLiteral("retry"));
      retry->setOnPressed([this] { m_flow->start(); });
      column->addWidget(retry);
    }
  } else {
    const bool exchanging = m_flow->exchanging();
    if (noBrowser && !exchanging) {
      // The address to open by hand: selectable, and copied whole by the button.
      const QString address = m_flow->startAnswer()->url;
      auto* box = new QLineEdit(address, content);
      box->setObjectName(QStringLiteral("signInAddress"));
      box->setReadOnly(true);
      // A line edit leaves the cursor at the end of its text; position 0 brings the beginning of a
      // long address into view.
      box->setCursorPosition(0);
      box->setFont(appFont(13, 600));
      box->setMinimumHeight(40);
      const AppTheme& t = appTheme();
      box->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1.5px solid %3; border-radius: 12px;"
                                        " padding: 0 10px; }")
                             .arg(t.inputFill.name(QColor::HexArgb), t.onSurface.name(), t.outlineVariant.name(QColor::HexArgb)));
      column->addWidget(box);
      auto* copy = new AppButton(AppIcon::FileCopy, QStringLiteral("Chép Link"), ButtonPalette::green(), 46, content);
      copy->setObjectName(QStringLiteral("copyAddress"));
      // The address is captured by value, so the button does not depend on the flow's answer
      // staying the same.
      copy->setOnPressed([this, address] {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(address);
        showToast(this, QStringLiteral("Đã Chép Link — Dán Vào Trình Duyệt Để Mở"), ToastType::Info);
      });
      column->addWidget(copy);
    }
    auto* line = new QHBoxLayout();
    line->setSpacing(10);
    line->addStretch(1);
    line->addWidget(new SmallSpinner(18, content));
    line->addWidget(new TextBlock(exchanging ? QStringLiteral("Đang Đăng Nhập…") : QStringLiteral("Đang Chờ Đăng Nhập Trên Trình Duyệt…"),
                                  14, 600, TextRole::Normal, 2, content));
    line->addStretch(1);
    column->addLayout(line);
    auto* reopen = new AppButton(AppIcon::OpenInNew, QStringLiteral("Mở Lại Trình Duyệt"), ButtonPalette::violet(), 46, content);
    reopen->setObjectName(QStringLiteral("reopen"));
    auto* cancel = new AppButton(AppIcon::Close, QStringLiteral("Hủy"), ButtonPalette::grey(), 46, content);
    cancel->setObjectName(QStringLiteral("cancel"));
    // While the exchange runs both buttons keep their place but get no action, so it can be
    // neither restarted nor cancelled from here.
    if (!exchanging) {
      reopen->setOnPressed([this] { m_flow->openBrowser(); });
      cancel->setOnPressed([this] { m_flow->cancel(); });
    }
    column->addWidget(reopen);
    column->addWidget(cancel);
  }
  setColumn(content);
}
