/*
 * Joins the keypad controller, the grid the player presses and the play page. Key presses go from
 * the grid to the page's key input, and moved keys go to the keypad controller, whose change
 * signal leads back to refresh, which redraws and places the area. The play controller gets probes
 * through which it asks how much room the keypad takes or wants. The template name dialog at the
 * end answers through a future that is completed once, whichever way the dialog goes.
 */
#include "play/ui/play_keypad.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPromise>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "library/app_settings.h"
#include "play/play_controller.h"
#include "play/ui/keypad_view.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/text_block.h"
#include "kit/toast.h"

PlayKeypad::PlayKeypad(QWidget* page, PlayController& play, QVBoxLayout* column, QHBoxLayout* row,
                       KeypadWindow* window)
    : QObject(page), m_page(page), m_play(play), m_column(column), m_row(row) {
  m_keypad = std::make_unique<KeypadController>(play.services(), play.gameId(), play.isStandalone(), window, nullptr,
                                                play.givesWindowBack());
  m_area = new KeypadArea(page);
  m_area->hide();
  // Directly after the row means below the game, which matches m_placedBeside starting as false;
  // refresh moves the area only when that flag changes.
  m_column->insertWidget(m_column->indexOf(m_row) + 1, m_area);
  // The lambdas below hold this guarded pointer instead of this, because the objects keeping them
  // may call after the keypad is gone. They then do nothing or give a neutral answer: false, no
  // name or an empty extent.
  QPointer<PlayKeypad> self(this);

  m_area->grid()->setOnKey([self](int code, bool down) {
    if (self) self->m_play.keys().onKeypadKey(code, down);
  });
  m_area->grid()->setOnMove([self](const QString& id, KeypadCell cell) {
    if (self) self->m_keypad->moveKeypadKey(id, cell);
  });
  m_keypad->confirmDiscard = [self]() -> QFuture<bool> {
    if (!self) return QtFuture::makeReadyFuture(false);
    return self->confirmDiscardLayout();
  };
  m_keypad->askTemplateName = [self](const QList<KeypadTemplate>& list) -> QFuture<std::optional<QString>> {
    if (!self) return QtFuture::makeReadyFuture(std::optional<QString>());
    return askKeypadTemplateName(self->m_page, list);
  };
  m_keypad->toast = [self](const QString& text) {
    if (self) showToast(self->m_page, text, ToastType::Success, 2000);
  };
  m_keypad->focusGame = [self] {
    if (self) self->m_page->setFocus(Qt::OtherFocusReason);
  };
  connect(m_keypad.get(), &KeypadController::changed, this, &PlayKeypad::refresh);
  play.setAreaChangingProbe([self] { return self && self->m_keypad->growing(); });
  connect(m_keypad.get(), &KeypadController::growthSettled, this, [self] {
    if (self) self->m_play.layoutSettled();
  });
  // The first probe reports two things: the room taken now, read from the visible area, and the
  // room wanted, read from the controller's state. They can differ, for example while the area is
  // still hidden. An open game picker leaves the wanted part at its defaults.
  play.setKeypadProbes(
      [self]() -> PlayController::KeypadExtent {
        if (!self || !self->m_area) return {};
        PlayController::KeypadExtent k;
        if (self->m_area->isVisible() && self->m_keypad->keypadShown()) {
          k.beside = self->m_area->isBeside();
          k.size = k.beside ? kKeypadSideWidth : double(self->m_area->grid()->gridHeight() + 24);
        }
        if (self->m_keypad->keypadAreaPresent() && !self->m_play.isPickerOpen()) {
          k.wantBeside = self->m_keypad->keypadBeside();
          k.wanted = k.wantBeside ? kKeypadSideWidth : self->belowHeight();
        }
        return k;
      },
      [self] { return self && self->m_keypad->arranging(); },
      [self](bool beside) {
        if (self) self->m_keypad->placeForRotation(beside, self->belowHeight());
      });
}

// Reads m_play, so the play controller must outlive this object.
PlayKeypad::~PlayKeypad() { dispose(m_play.isHandedOver()); }

// The services are handed over again because those given at construction may predate the page
// getting its own. The area is drawn and placed before growth is asked for.
void PlayKeypad::start() {
  m_keypad->setServices(m_play.services());
  m_keypad->start();
  refresh();
  m_keypad->growAfterFirstFrame();
}

// Held keys are let go first, while the grid's callback can still pass the release on to the game.
// The area belongs to the page too and may be destroyed earlier, hence the null check.
void PlayKeypad::dispose(bool handedOver) {
  // A key held as the page goes is released into the game once.
  if (m_area) m_area->grid()->releaseAllPointers();
  m_keypad->dispose(handedOver);
}

// Gathers the grid's inputs from the game's settings and the arrange state, then either empties
// and hides the area or places and shows it. Without a current game the setting fields keep their
// defaults and the area is hidden.
void PlayKeypad::refresh() {
  if (!m_area) return;
  const std::optional<GameEntry> game = m_keypad->currentGame();
  // The game picker takes the keypad's place while it is open.
  const bool present = game && m_keypad->keypadAreaPresent() && !m_play.isPickerOpen();
  const bool beside = m_keypad->keypadBeside();
  KeypadGridInputs in;
  if (game) {
    in.keySize = game->settings.keySize;
    in.opacity = game->settings.keypadOpacity;
    in.haptics = game->settings.haptics;
    in.hiddenKeys = game->settings.hiddenKeys;
  }
  in.layout = m_keypad->drawnLayout();
  in.beside = beside;
  in.arranging = m_keypad->arranging();
  if (!present) {
    // The keys go (and a held one is released) before the area hides.
    in.hiddenKeys.clear();
    for (const QString& id : baseKeypadKeyIds()) in.hiddenKeys.insert(id);
    in.arranging = false;
    m_area->grid()->setInputs(in);
    m_area->hide();
    // Reports zero height, so the controller does not go on counting an area that is no longer
    // shown.
    m_keypad->setAreaHeight(0);
    return;
  }
  m_area->grid()->setInputs(in);
  // The area is moved only when its side changes. Adding it to the other layout also takes it out
  // of the one it was in.
  if (beside != m_placedBeside) {
    m_placedBeside = beside;
    if (beside) m_row->addWidget(m_area, 0, Qt::AlignVCenter);
    else m_column->insertWidget(m_column->indexOf(m_row) + 1, m_area);
  }
  m_area->setBeside(beside);
  m_area->show();
  // The same 24 px of margins as in belowHeight and in the extent probe; change them together or
  // the shown and wanted heights will disagree.
  m_keypad->setAreaHeight(m_area->grid()->gridHeight() + 24);
}

// Worked out from the row count and key size, not from the widget's present height, so it also
// holds while the area stands beside the game. Four rows of 40 px keys give 4 * 40 + 3 * 6 = 178,
// and 202 with the margins. No rows gives 0, not a height made of margins alone.
double PlayKeypad::belowHeight() const {
  if (!m_area) return 0;
  // The grid's rows with the gaps of the full-width keypad, and the area's margins.
  const KeypadGrid* grid = m_area->grid();
  const qsizetype rows = grid->shownRows().size();
  if (rows == 0) return 0;
  return std::ceil(rows * keypadKeyHeight(grid->inputs().keySize) + (rows - 1) * 6.0) + 24;
}

QFuture<bool> PlayKeypad::confirmDiscardLayout() {
  return showConfirmDialog(m_page, QColor(0xF59E0B), AppIcon::Refresh, QString::fromUtf16(kDiscardLayoutMessage),
                           QString::fromUtf16(kDiscardLayoutConfirm), QString::fromUtf16(kDiscardLayoutTitle));
}

QFuture<std::optional<QString>> askKeypadTemplateName(QWidget* context, const QList<KeypadTemplate>& templates) {
  auto promise = std::make_shared<QPromise<std::optional<QString>>>();
  promise->start();
  QFuture<std::optional<QString>> future = promise->future();
  // The first answer wins. A closing dialog can report twice, once as finished and once as
  // destroyed, and the second call must not touch a finished promise.
  auto answer = [promise](std::optional<QString> name) {
    if (promise->future().isFinished()) return;
    promise->addResult(std::move(name));
    promise->finish();
  };

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* field = new QLineEdit(body);
  field->setObjectName(QStringLiteral("templateName"));
  field->setPlaceholderText(QString::fromUtf16(kTemplateNameHint));
  field->setMaxLength(kTemplateNameMaxLength);
  field->setPalette(themePalette(appTheme()));
  field->setFont(appFont(14, 500));
  field->setMinimumHeight(36);
  column->addWidget(field);
  auto* infoRow = new QHBoxLayout;
  auto* info = new TextBlock(QString::fromUtf16(kTemplateForAll), 12, 500, TextRole::Muted, 2, body);
  auto* counter = new TextBlock(QStringLiteral("0/%1").arg(kTemplateNameMaxLength), 12, 500, TextRole::Muted, 1, body);
  infoRow->addWidget(info, 1);
  infoRow->addWidget(counter, 0, Qt::AlignRight | Qt::AlignTop);
  column->addLayout(infoRow);

  // The buttons are made before the dialog layer exists, so their handlers share this slot, which
  // is filled once the dialog is open. Being a guarded pointer, it also turns a press after the
  // layer's end into nothing.
  auto layerSlot = std::make_shared<QPointer<DialogLayer>>();
  auto trimmed = [field] { return field->text().trimmed(); };
  auto* actions = new DialogActions(
      QString::fromUtf16(kArrangeCancelText), QString::fromUtf16(kArrangeSaveTemplateText), AppIcon::Save,
      QColor(0x16A34A),
      [layerSlot] {
        if (*layerSlot) (*layerSlot)->finish();
      },
      {});
  auto* confirm = actions->confirmButton();
  // Captures by value, which copies the template list as well, so later edits do not rely on the
  // caller's reference. A name already in use does not block saving; it only changes the hint and
  // the button's label.
  auto update = [=] {
    const QString name = trimmed();
    bool exists = false;
    if (!name.isEmpty())
      for (const KeypadTemplate& t : templates)
        if (sameTemplateName(t.name, name)) exists = true;
    info->setText(QString::fromUtf16(exists ? kTemplateExists : kTemplateForAll));
    // Counts the text as typed, because the length limit applies to that and not to the trimmed
    // name: "ab" with a space after it counts as 3.
    counter->setText(QStringLiteral("%1/%2").arg(field->text().size()).arg(kTemplateNameMaxLength));
    confirm->setLabel(QString::fromUtf16(exists ? kTemplateOverwrite : kArrangeSaveTemplateText));
    // A blank name, including one of spaces only, takes the button's action away. Otherwise the
    // handler keeps the name of this edit and is replaced at the next one.
    if (name.isEmpty()) confirm->setOnPressed({});
    else
      confirm->setOnPressed([layerSlot, name] {
        if (*layerSlot) (*layerSlot)->finish(name);
      });
  };
  // Run once by hand, since no textChanged comes for the empty field and the button must start
  // without an action.
  update();
  QObject::connect(field, &QLineEdit::textChanged, field, [update] { update(); });
  // Enter does not go through the button, so the check for an empty name is repeated here.
  QObject::connect(field, &QLineEdit::returnPressed, field, [layerSlot, trimmed] {
    const QString name = trimmed();
    if (!name.isEmpty() && *layerSlot) (*layerSlot)->finish(name);
  });

  QWidget* panel = makeDialogPanel(AppIcon::None, QColor(), QString::fromUtf16(kTemplateDialogTitle), body, actions,
                                   false);
  DialogLayer* layer = openDialog(context, panel, 340, true);
  // With no layer there will be no signal to answer from, so the future is completed here with no
  // name.
  if (!layer) {
    answer(std::nullopt);
    return future;
  }
  *layerSlot = layer;
  // Cancel finishes without a value, which arrives as an invalid QVariant and becomes no name.
  QObject::connect(layer, &DialogLayer::finished, layer, [answer](const QVariant& value) {
    if (value.isValid()) answer(value.toString());
    else answer(std::nullopt);
  });
  // Covers a layer destroyed without finishing, for example along with its window; otherwise the
  // caller would wait forever. After a normal finish this answer is ignored.
  QObject::connect(layer, &QObject::destroyed, QCoreApplication::instance(), [answer] { answer(std::nullopt); });
  // Focus is set on the next event loop turn, once the dialog has been opened; the timer is
  // dropped if the field is destroyed first.
  QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
  return future;
}
