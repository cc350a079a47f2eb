/*
 * Asks what to do when an imported game has the same name as library games: cancel, create a new
 * entry, or overwrite an existing one. Two pages share one stack inside a dialog: the question,
 * and a list for picking the target when there isn't exactly one candidate. Buttons, dialog
 * closing and dialog destruction all settle the same promise, and the first to arrive decides the
 * result. The selection index and the row list live in shared pointers, because the callbacks
 * using them outlive the function call that builds the dialog.
 */
#include "library/ui/import_dialogs.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/text_block.h"

namespace {

// One candidate of the picking view: icon, name, MIDlet name, size and last play.
class CandidateRow final : public QWidget {
 public:
  // The row doesn't mark itself on a tap; it only calls onTap, and the owner then sets the state
  // of every row so that a single one stays selected.
  CandidateRow(const OverwriteCandidate& c, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    row->addWidget(new GameIcon(c.name, c.iconPng, 40, this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    texts->addWidget(new TextBlock(c.name, 14, 700, TextRole::Normal, 1, this));
    // A blank or whitespace-only MIDlet name gets no line at all, so the row doesn't keep an empty
    // gap.
    if (!c.midletName.trimmed().isEmpty())
      texts->addWidget(new TextBlock(c.midletName.trimmed(), 12, 500, TextRole::Muted, 1, this));
    texts->addWidget(new TextBlock(c.detail, 12, 500, TextRole::Muted, 1, this));
    row->addLayout(texts, 1);
    m_check = new CheckMark(false, 22, this);
    row->addWidget(m_check, 0, Qt::AlignVCenter);
  }
  // Keeps the check mark and the painted card in step; both must change together, so go through
  // here instead of setting m_selected alone.
  void setSelected(bool selected) {
    m_selected = selected;
    m_check->setChecked(selected);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = appTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the
    // widget, where it would otherwise be clipped at the edges.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_selected ? theme.primary : withAlpha(theme.outline, 0.35), 1));
    p.setBrush(m_selected ? over(theme.surface, withAlpha(theme.primary, 0.10)) : theme.surface);
    p.drawRoundedRect(r, 14, 14);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Releasing outside the row cancels the tap, so a press can be dragged away without choosing
    // anything.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) m_onTap();
  }

 private:
  std::function<void()> m_onTap;
  CheckMark* m_check;
  bool m_selected = false;
};

// Takes over parentless buttons: each one is reparented to the returned row and is deleted with
// it.
QWidget* actionRow(QWidget* parent, const QList<QWidget*>& buttons) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  for (QWidget* b : buttons) {
    b->setParent(row);
    // Ignoring the width hints, with equal stretch, gives buttons the same width whatever their
    // labels: a 316 px row with three buttons and two 8 px gaps gives each 100 px.
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(b, 1);
  }
  return row;
}

}  // namespace

// The result has three cases: an empty outer optional means cancelled, an answer holding no id
// means create a new game, and an answer holding an id means overwrite that game.
QFuture<std::optional<OverwriteAnswer>> chooseOverwriteTarget(QWidget* context,
                                                              const QList<OverwriteCandidate>& candidates) {
  // QPromise can't be copied, while the callbacks below are, so they share one through a pointer.
  auto promise = std::make_shared<QPromise<std::optional<OverwriteAnswer>>>();
  promise->start();
  QFuture<std::optional<OverwriteAnswer>> future = promise->future();
  // The buttons are wired before the dialog exists, so they reach it through this slot, filled
  // after openDialog. The QPointer turns null if the layer is destroyed first.
  auto layerSlot = std::make_shared<QPointer<DialogLayer>>();
  auto answer = [promise, layerSlot](std::optional<OverwriteAnswer> choice) {
    // Closing the layer can come back here through its finished signal. The promise is completed
    // before the layer is told to finish, so that second call stops at this check and can't
    // replace the answer.
    if (promise->future().isFinished()) return;
    promise->addResult(choice);
    promise->finish();
    if (*layerSlot) (*layerSlot)->finish();
  };
  const bool one = candidates.size() == 1;
  auto* stack = new QStackedWidget();

  // First view: new game or overwrite.
  auto* first = new QWidget();
  auto* firstColumn = new QVBoxLayout(first);
  firstColumn->setContentsMargins(0, 0, 0, 0);
  firstColumn->setSpacing(14);
  const QString message = one
      ? QStringLiteral("Kho Đã Có \u201C%1\u201D Cùng Tên Game. Bạn Muốn Tạo Mới Hay Ghi Đè File Cũ?\n\n"
                       "Ghi Đè: Giữ Dữ Liệu Lưu, Cài Đặt Của Game Cũ. Tạo Mới: Thêm Game Riêng, Dữ Liệu Riêng.")
            .arg(candidates.isEmpty() ? QString() : candidates.first().name)
      : QStringLiteral("Kho Đã Có %1 Game Cùng Tên. Bạn Muốn Tạo Mới Hay Chọn Bản Để Ghi Đè?\n\n"
                       "Ghi Đè: Giữ Dữ Liệu Lưu, Cài Đặt Của Game Được Chọn. Tạo Mới: Thêm Game Riêng, Dữ Liệu Riêng.")
            .arg(candidates.size());
  auto* firstTitle = new TextBlock(QStringLiteral("Tên Này Đã Tồn Tại"), 17, 700, TextRole::Normal, 2, first);
  firstTitle->setAlignment(Qt::AlignHCenter);
  firstTitle->setObjectName(QStringLiteral("title"));
  firstColumn->addWidget(firstTitle);
  auto* firstMessage = new TextBlock(message, 13.5, 500, TextRole::Normal, 0, first);
  firstMessage->setAlignment(Qt::AlignHCenter);
  firstMessage->setObjectName(QStringLiteral("message"));
  firstColumn->addWidget(firstMessage);
  auto* cancel = new AppButton(AppIcon::Close, QStringLiteral("Hủy"), ButtonPalette::grey(), 36);
  cancel->setOnPressed([answer] { answer(std::nullopt); });
  auto* create = new AppButton(AppIcon::Add, QStringLiteral("Tạo Mới"), ButtonPalette::green(), 36);
  create->setOnPressed([answer] { answer(OverwriteAnswer{std::nullopt}); });
  auto* overwrite = new GradientButton();
  overwrite->setButtonHeight(36);
  overwrite->setGradient(accentGradient(QColor(0xF59E0B)));
  if (one) {
    overwrite->setLabel(QStringLiteral("Ghi Đè"));
    overwrite->setIcon(AppIcon::Sync);
    // Copied out because the candidates reference may be gone by the time the button is pressed.
    const QString id = candidates.first().id;
    overwrite->setOnPressed([answer, id] { answer(OverwriteAnswer{id}); });
  } else {
    overwrite->setLabel(QStringLiteral("Chọn Bản Ghi Đè"));
    overwrite->setIcon(AppIcon::Checklist);
    // Index 1 is the picking view, so the order of the two addWidget calls on the stack matters.
    overwrite->setOnPressed([stack] { stack->setCurrentIndex(1); });
  }
  overwrite->setObjectName(QStringLiteral("overwrite"));
  create->setObjectName(QStringLiteral("create"));
  cancel->setObjectName(QStringLiteral("cancel"));
  firstColumn->addWidget(actionRow(first, {cancel, create, overwrite}));
  stack->addWidget(first);

  // Picking view: one row per candidate.
  auto* picking = new QWidget();
  auto* pickColumn = new QVBoxLayout(picking);
  pickColumn->setContentsMargins(0, 0, 0, 0);
  pickColumn->setSpacing(10);
  auto* pickTitle = new TextBlock(QStringLiteral("Chọn Bản Ghi Đè"), 17, 700, TextRole::Normal, 1, picking);
  pickTitle->setAlignment(Qt::AlignHCenter);
  pickColumn->addWidget(pickTitle);
  auto* pickMessage = new TextBlock(QStringLiteral("Chọn Game Sẽ Bị Ghi Đè — Giữ Dữ Liệu Lưu, Cài Đặt Của Game Đó."),
                                    13.5, 500, TextRole::Normal, 0, picking);
  pickMessage->setAlignment(Qt::AlignHCenter);
  pickColumn->addWidget(pickMessage);
  auto* list = new QWidget();
  auto* listColumn = new QVBoxLayout(list);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(6);
  // Index into candidates, or -1 while nothing is picked.
  auto selected = std::make_shared<int>(-1);
  auto rows = std::make_shared<QList<CandidateRow*>>();
  auto* confirm = new GradientButton();
  confirm->setLabel(QStringLiteral("Ghi Đè"));
  confirm->setIcon(AppIcon::Sync);
  confirm->setButtonHeight(36);
  confirm->setGradient(accentGradient(QColor(0xF59E0B)));
  confirm->setObjectName(QStringLiteral("confirm"));
  // Must run after each change of the selection, since the button's callback holds the id picked
  // at that moment. With no selection the callback is empty, so a press gives no answer. The
  // candidate list is captured by value.
  auto refreshConfirm = [confirm, selected, answer, candidates] {
    if (*selected < 0) {
      confirm->setOnPressed({});
      return;
    }
    const QString id = candidates[*selected].id;
    confirm->setOnPressed([answer, id] { answer(OverwriteAnswer{id}); });
  };
  for (int i = 0; i < candidates.size(); ++i) {
    // The row list is still being filled here, but it is shared, so a later tap sees all the rows.
    auto* row = new CandidateRow(candidates[i], [rows, selected, i, refreshConfirm] {
      *selected = i;
      for (int k = 0; k < rows->size(); ++k) (*rows)[k]->setSelected(k == i);
      refreshConfirm();
    }, list);
    row->setObjectName(QStringLiteral("candidate%1").arg(i));
    *rows << row;
    listColumn->addWidget(row);
  }
  auto* scroll = new QScrollArea(picking);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(list);
  // Reserves 64 px per candidate up to 260: three give 192, five would give 320 and are capped,
  // and the rest scrolls.
  scroll->setMinimumHeight(std::min<int>(int(candidates.size()) * 64, 260));
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  pickColumn->addWidget(scroll, 1);
  auto* back = new AppButton(AppIcon::ArrowBack, QStringLiteral("Quay Lại"), ButtonPalette::grey(), 36);
  back->setObjectName(QStringLiteral("back"));
  // Going back drops the choice, so reopening the list starts with nothing picked and an inactive
  // confirm callback.
  back->setOnPressed([stack, selected, rows, refreshConfirm] {
    *selected = -1;
    for (CandidateRow* r : *rows) r->setSelected(false);
    refreshConfirm();
    stack->setCurrentIndex(0);
  });
  pickColumn->addWidget(actionRow(picking, {back, confirm}));
  stack->addWidget(picking);
  refreshConfirm();

  QWidget* panel = makeDialogPanel(AppIcon::FileCopy, QColor(0xF59E0B), QString(), stack, nullptr);
  panel->setObjectName(QStringLiteral("overwriteDialog"));
  DialogLayer* layer = openDialog(context, panel, 420, true);
  // Without a layer no button could ever answer, so the future is completed as cancelled at once
  // and the caller isn't left waiting.
  if (!layer) {
    promise->addResult(std::nullopt);
    promise->finish();
    return future;
  }
  *layerSlot = layer;
  // A dialog closed without a button counts as cancelled; after a button's answer this does
  // nothing.
  QObject::connect(layer, &DialogLayer::finished, layer, [answer] { answer(std::nullopt); });
  // Covers a layer deleted without emitting finished, for example along with its parent. It
  // settles the promise directly instead of through answer, which would also deal with the layer.
  QObject::connect(layer, &QObject::destroyed, QCoreApplication::instance(), [promise] {
    if (promise->future().isFinished()) return;
    promise->addResult(std::nullopt);
    promise->finish();
  });
  return future;
}
