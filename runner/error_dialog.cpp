/*
 * Builds an error box out of plain widgets and runs it. MakeErrorDialog splits the message into
 * title and detail, stacks them with a close button on the painted ErrorCard, then fits and
 * centres the result; ShowErrorDialog executes that dialog and deletes it. A QApplication must
 * exist by then, as widgets are created. The colour constants feed both the painting and the style
 * sheets.
 */
#include "error_dialog.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The application's light theme (app/kit/app_theme.cpp).
const QColor kSurface(0xFFFFFF);
const QColor kBackground(0xF3FBF5);
const QColor kOnSurface(0x17201B);
const QColor kMuted(0x5B6760);
const QColor kOutlineVariant(0xC5D0C8);
const QColor kError(0xDC2626);

// Sizes are in pixels, not points, so the text keeps its proportion to the pixel margins whatever
// the font DPI.
QFont UiFont(int px, int weight) {
  QFont f(QStringLiteral("Quicksand"));
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return f;
}

// The card of the application's dialogs: a surface with 24 px corners over the window's
// background, the error mark at its top.
class ErrorCard final : public QWidget {
 public:
  explicit ErrorCard(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(rect(), kBackground);
    // The half pixel centres the 1 px outline on a pixel row (12 to 13), which keeps it sharp
    // under antialiasing.
    const QRectF card = QRectF(rect()).adjusted(12.5, 12.5, -12.5, -12.5);
    p.setPen(QPen(kOutlineVariant, 1));
    p.setBrush(kSurface);
    p.drawRoundedRect(card, 24, 24);
    const QRectF mark(card.center().x() - 16, card.top() + 22, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(kError.red(), kError.green(), kError.blue(), 36));
    p.drawEllipse(mark.adjusted(-6, -6, 6, 6));
    p.setPen(QPen(kError, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(mark.adjusted(2, 2, -2, -2));
    p.drawLine(QPointF(mark.center().x(), mark.top() + 9), QPointF(mark.center().x(), mark.center().y() + 2));
    // The round cap turns this single point into a dot as wide as the pen, the lower part of the
    // exclamation mark.
    p.drawPoint(QPointF(mark.center().x(), mark.bottom() - 9));
  }
};

}  // namespace

QDialog* MakeErrorDialog(const QString& message) {
  auto* dialog = new QDialog(nullptr, Qt::Dialog);
  dialog->setObjectName(QLatin1String(kErrorDialogName));
  dialog->setWindowTitle(QStringLiteral("Kavrilo"));
  auto* outer = new QVBoxLayout(dialog);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new ErrorCard(dialog);
  outer->addWidget(card);
  auto* column = new QVBoxLayout(card);
  // The layout knows nothing of the painted mark, so the top margin keeps its room: the halo ends
  // at 12.5 + 22 + 32 + 6 = 72.5 px and the text starts at 92.
  column->setContentsMargins(36, 36 + 56, 36, 32);
  column->setSpacing(10);
  // "Title: detail" (a path, an option) shows the detail under the bold title.
  const qsizetype cut = message.indexOf(QStringLiteral(": "));
  // Only the first ": " splits, so later ones stay in the detail. Without one, or with one at the
  // very start, the whole message is the title.
  auto* title = new QLabel(cut > 0 ? message.left(cut) : message, card);
  title->setObjectName(QStringLiteral("errorTitle"));
  title->setFont(UiFont(17, 700));
  title->setAlignment(Qt::AlignHCenter);
  title->setWordWrap(true);
  title->setStyleSheet(QStringLiteral("color: %1").arg(kOnSurface.name()));
  column->addWidget(title);
  if (cut > 0) {
    auto* detail = new QLabel(message.mid(cut + 2), card);
    detail->setObjectName(QStringLiteral("errorDetail"));
    detail->setFont(UiFont(13, 500));
    detail->setAlignment(Qt::AlignHCenter);
    detail->setWordWrap(true);
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail->setStyleSheet(QStringLiteral("color: %1").arg(kMuted.name()));
    column->addWidget(detail);
  }
  column->addSpacing(8);
  auto* close = new QPushButton(QStringLiteral("Đóng"), card);
  close->setObjectName(QStringLiteral("errorClose"));
  close->setFont(UiFont(14, 700));
  close->setDefault(true);
  close->setMinimumHeight(40);
  close->setCursor(Qt::PointingHandCursor);
  close->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 12px;"
                                      " padding: 0 28px; } QPushButton:hover { background: %2; }")
                           .arg(kError.name(), kError.darker(112).name()));
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(close);
  row->addStretch(1);
  column->addLayout(row);
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  dialog->setMinimumWidth(380);
  dialog->setMaximumWidth(560);
  // The size must be settled before the centring below, which takes half of the width and height.
  dialog->adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // The frame's position (a move), so that the title bar stays on the screen.
    dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
  }
  return dialog;
}

// exec() returns only after the dialog has closed; having no parent, the dialog must be deleted
// here.
void ShowErrorDialog(const QString& message) {
  QDialog* dialog = MakeErrorDialog(message);
  dialog->exec();
  delete dialog;
}
