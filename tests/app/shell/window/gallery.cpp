/*
 * Builds one tall sample screen that shows the kit's controls side by side in different states,
 * using fixed labels, colours and image bytes. The single public function fills a column from top
 * to bottom, with small helpers that make the buttons and lay them out in rows. Controls meant to
 * look usable get an empty press handler, and the disabled samples get none. The finished column
 * is wrapped in a page background and set as the base of an overlay host, which is returned
 * without a parent.
 */
#include "gallery.h"

#include <QBuffer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/control_kit.h"
#include "kit/overlay_host.h"
#include "kit/text_block.h"

namespace {

// Draws a small icon in memory and encodes it as PNG, so the gallery needs no image file on disk.
QByteArray sampleIcon() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(QColor(0x0EA5E9));
  QPainter p(&image);
  // The white square leaves a border of 8 on every side: 8 + 16 + 8 = 32.
  p.fillRect(8, 8, 16, 16, Qt::white);
  // Painting has to end before the image is saved, as the painter is still attached to it until
  // then.
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The row becomes the parent of the items, so they are deleted with it and callers can pass
// freshly created widgets.
QWidget* row(QWidget* parent, const QList<QWidget*>& items) {
  auto* w = new QWidget(parent);
  auto* layout = new QHBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  for (QWidget* item : items) {
    item->setParent(w);
    layout->addWidget(item);
  }
  // The stretch takes the spare width, which keeps the items at their own size on the left.
  layout->addStretch(1);
  return w;
}

}  // namespace

// The caller owns the returned host, and everything else hangs below it.
QWidget* makeKitGallery() {
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(18, 14, 18, 14);
  column->setSpacing(12);
  // One badge has a single digit and the other four, to show how the shape copes with a longer
  // number.
  column->addWidget(new TitledSection(QStringLiteral("Bộ Điều Khiển"), QStringLiteral("Mọi Nút Và Dòng Của Ứng Dụng"),
                                      {new CountBadge(7), new CountBadge(1234, QColor(Qt::white))}, content));

  auto makeGradient = [](const QString& label, AppIcon icon, QRgb accent, bool busy, bool enabled, int h) {
    auto* b = new GradientButton();
    b->setLabel(label);
    b->setIcon(icon);
    // The accent includes its alpha byte, as in 0xFF16A34A, so it is read with fromRgba; the plain
    // QColor constructor used further down ignores alpha.
    b->setGradient(accentGradient(QColor::fromRgba(accent)));
    b->setButtonHeight(h);
    b->setBusy(busy);
    // Leaving the handler out is what makes the disabled sample.
    if (enabled) b->setOnPressed([] {});
    // The width is measured after the label, icon and height are set, because the size hint
    // depends on them. A busy button gets 40 more pixels.
    b->setFixedWidth(b->sizeHint().width() + (busy ? 40 : 0));
    // The cast gives the lambda the type that the row's list expects.
    return static_cast<QWidget*>(b);
  };
  // The third sample is busy and the fourth is disabled, and the heights run from 46 down to 36.
  column->addWidget(row(content, {makeGradient(QStringLiteral("Chơi Ngay"), AppIcon::Gamepad, 0xFF16A34A, false, true, 46),
                                  makeGradient(QStringLiteral("Xóa"), AppIcon::Delete, 0xFFDC2626, false, true, 40),
                                  makeGradient(QStringLiteral("Lưu"), AppIcon::Check, 0xFF7C3AED, true, true, 40),
                                  makeGradient(QStringLiteral("Dừng"), AppIcon::Warning, 0xFFF59E0B, false, false, 36)}));
  auto makeApp = [](AppIcon icon, const QString& label, const ButtonPalette& palette, int h, bool enabled) {
    auto* b = new AppButton(icon, label, palette, h);
    if (enabled) b->setOnPressed([] {});
    b->setFixedWidth(b->sizeHint().width());
    return static_cast<QWidget*>(b);
  };
  // The last two samples are the special cases: an icon with an empty label, and a button without
  // a handler.
  column->addWidget(row(content, {makeApp(AppIcon::Close, QStringLiteral("Hủy"), ButtonPalette::grey(), 36, true),
                                  makeApp(AppIcon::Add, QStringLiteral("Tạo Mới"), ButtonPalette::green(), 36, true),
                                  makeApp(AppIcon::Refresh, QStringLiteral("Thử Lại"), ButtonPalette::orange(), 36, true),
                                  makeApp(AppIcon::Info, QStringLiteral("Chi Tiết"), ButtonPalette::violet(), 36, true),
                                  makeApp(AppIcon::Logout, QStringLiteral("Đăng Xuất"), ButtonPalette::red(), 36, true),
                                  makeApp(AppIcon::Warning, QStringLiteral("Chú Ý"), ButtonPalette::amber(), 36, true),
                                  makeApp(AppIcon::Delete, QString(), ButtonPalette::red(), 36, true),
                                  makeApp(AppIcon::Settings, QStringLiteral("Tắt"), ButtonPalette::grey(), 36, false)}));
  auto* apple = new BrandSignInButton(BrandKind::Apple, QStringLiteral("Đăng Nhập Với Apple"));
  apple->setOnPressed([] {});
  // Both sign-in buttons get the same width, although their labels differ in length.
  apple->setFixedWidth(220);
  auto* google = new BrandSignInButton(BrandKind::Google, QStringLiteral("Đăng Nhập Với Google"));
  google->setOnPressed([] {});
  google->setFixedWidth(220);
  auto* back = new BackArrowButton();
  column->addWidget(row(content, {apple, google, back,
                                  new StatusPill(QStringLiteral("Đang Chạy"), QColor(0x16A34A), AppIcon::None, true),
                                  new StatusPill(QStringLiteral("Lỗi"), QColor(0xDC2626), AppIcon::Dangerous),
                                  new StatusPill(QStringLiteral("Đang Ngủ"), QColor(0x7C3AED), AppIcon::Info)}));
  // Apart from two ordinary names, the icons cover the edge cases: a name of only spaces, a valid
  // picture, and bytes that are no image at all.
  column->addWidget(row(content, {new GameIcon(QStringLiteral("Bounce"), QByteArray(), 48),
                                  new GameIcon(QStringLiteral("Đua Xe"), QByteArray(), 48),
                                  new GameIcon(QStringLiteral("  "), QByteArray(), 48),
                                  new GameIcon(QStringLiteral("Ảnh"), sampleIcon(), 48),
                                  new GameIcon(QStringLiteral("x"), QByteArray("broken"), 48),
                                  new IconBadge(AppIcon::Gamepad, QColor(0x16A34A), 36),
                                  new IconBadge(AppIcon::Public, QColor(0x7C3AED), 36),
                                  new IconBadge(AppIcon::Delete, QColor(0xDC2626), 30),
                                  new CheckMark(true, 24), new CheckMark(false, 24)}));

  auto* section = new SectionCard(QStringLiteral("Hiển Thị"), AppIcon::Settings);
  auto* on = new SwitchRow(AppIcon::Star, QColor(0xF59E0B), QStringLiteral("Giữ Màn Hình Sáng"),
                           QStringLiteral("Khi Đang Chơi Game"), section);
  // One switch is turned on and the next keeps its initial value, so the two can be compared.
  on->setValue(true);
  section->addRow(on);
  section->addRow(new SwitchRow(AppIcon::Memory, QColor(0x7C3AED), QStringLiteral("Hiện Thống Kê"),
                                QStringLiteral("CPU Và RAM Ở Thanh Dưới"), section));
  auto* selector = new OptionSelector();
  QList<SelectorOption> options;
  // The label serves as the option's value too, which is why the current choice can be set by its
  // visible text.
  for (const char* label : {"Hệ Thống", "Sáng", "Tối", "Xanh", "Tím"}) options << SelectorOption{QString::fromUtf8(label), QString::fromUtf8(label)};
  selector->setOptions(options, 3);
  // The choice is made after the options are in place, so there is an entry for it to match.
  selector->setCurrent(QStringLiteral("Tối"));
  section->addRow(new SettingRow(AppIcon::Public, QColor(0x16A34A), QStringLiteral("Giao Diện"),
                                 QStringLiteral("Chọn Sáng, Tối Hoặc Theo Hệ Thống"), selector, section));
  auto* lower = new QWidget(content);
  auto* lowerRow = new QHBoxLayout(lower);
  lowerRow->setContentsMargins(0, 0, 0, 0);
  lowerRow->setSpacing(14);
  // The card keeps a fixed width and stays at the top, so the empty-state panel beside it takes
  // the remaining space.
  section->setFixedWidth(520);
  lowerRow->addWidget(section, 0, Qt::AlignTop);
  auto* retry = new AppButton(AppIcon::Refresh, QStringLiteral("Thử Lại"), ButtonPalette::green(), 46);
  retry->setOnPressed([] {});
  auto* empty = new EmptyStatePanel(AppIcon::Gamepad, QStringLiteral("Chưa Có Game"), QStringLiteral("Kéo File .jar Vào Cửa Sổ Để Thêm"), retry);
  lowerRow->addWidget(empty, 1);
  // The stretch gives this block the spare height of the column, while the rows above keep theirs.
  column->addWidget(lower, 1);
  // The dialog's buttons are placed straight in the page with empty handlers, so they can be seen
  // without opening a dialog.
  column->addWidget(new DialogActions(QStringLiteral("Ở Lại"), QStringLiteral("Xóa"), AppIcon::Delete, QColor(0xDC2626), [] {}, [] {}, content));

  auto* host = new OverlayHost();
  host->setBase(new PageBackground(content));
  return host;
}
