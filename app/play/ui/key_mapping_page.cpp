/*
 * Shows the phone keys with the PC keys bound to them and captures new ones. The "Gán" button of a
 * row leads to assign, which opens the capture dialog; an event filter on the application takes
 * the first key press, leaves it in a shared optional and closes the dialog. The continuation
 * writes the binding into the settings, whose change signal makes the page build all rows again.
 * Unbinding and resetting go the same way, so no edit touches a row directly.
 */
#include "play/ui/key_mapping_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPromise>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

#include "kit/app_scope.h"
#include "kit/app_theme.h"
#include "kit/control_kit.h"
#include "kit/dialogs.h"
#include "kit/text_block.h"
#include "startup/app_services.h"
#include "base/async.h"

// Takes every key event of the application while the capture dialog is open: installed last, it
// sees them before the play page's own filter and before shortcuts and focus moves.
class KeyEventCapture final : public QObject {
 public:
  // The layer is the parent, so the filter goes with the dialog and m_layer never points past its
  // life. The destructor then takes the filter off the application, and keys work normally again.
  KeyEventCapture(DialogLayer* layer, std::shared_ptr<std::optional<CapturedPcKey>> result)
      : QObject(layer), m_layer(layer), m_result(std::move(result)) {
    qApp->installEventFilter(this);
  }
  ~KeyEventCapture() override { qApp->removeEventFilter(this); }
  Q_DISABLE_COPY_MOVE(KeyEventCapture)

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        // Accepted, no shortcut fires; the press then comes here as a key press.
        event->accept();
        return true;
      case QEvent::KeyRelease:
        // Releases are swallowed like the presses; otherwise the play page would see a key go up
        // that it never saw go down.
        return true;
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // A finished layer can still exist for a moment. Further presses, such as auto-repeat of
        // the held key, are swallowed but no longer replace the captured key: the first one wins.
        if (m_layer->isFinished()) return true;
        // Escape leaves the result empty, which the caller reads as cancelled; it can therefore
        // not be bound through this dialog.
        if (key->key() != Qt::Key_Escape) {
          const PcKey pc = pcKeyOf(*key);
          *m_result = CapturedPcKey{pcKeyName(pc), pc.physical};
        }
        m_layer->finish();
        return true;
      }
      // Other events pass, so the mouse still works the "Hủy" button.
      default:
        return false;
    }
  }

 private:
  DialogLayer* m_layer;
  std::shared_ptr<std::optional<CapturedPcKey>> m_result;
};

namespace {

// The "Bỏ Gán" control of a chip: a small cross.
class ChipCloseButton final : public PaintedButton {
 public:
  explicit ChipCloseButton(QWidget* parent) : PaintedButton(parent) {
    setToolTip(QStringLiteral("Bỏ Gán"));
    setFixedSize(18, 18);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const AppTheme& theme = appTheme();
    if (isHovered()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(theme.primary, 0.18));
      p.drawEllipse(QRectF(rect()));
    }
    // Inset by 3 on each side, the cross is 12 by 12 inside the 18 by 18 button, which leaves a
    // rim for the hover circle.
    paintIcon(p, AppIcon::Close, QRectF(rect()).adjusted(3, 3, -3, -3), theme.primary);
  }
};

// One PC key of a row: its name in the accent colour and the cross that unbinds it.
class BindingChip final : public QWidget {
 public:
  // Only the cross reacts; the chip itself has no action. It does not remove itself either: it
  // goes when the changed settings rebuild the page.
  BindingChip(const QString& name, std::function<void()> remove, QWidget* parent)
      : QWidget(parent), m_name(name) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 3, 4, 3);
    row->setSpacing(4);
    auto* text = new TextBlock(name, 13, 700, TextRole::Primary, 1, this);
    row->addWidget(text);
    m_close = new ChipCloseButton(this);
    m_close->setOnPressed(std::move(remove));
    row->addWidget(m_close);
  }
  const QString& name() const { return m_name; }
  ChipCloseButton* closeButton() const { return m_close; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = appTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(withAlpha(theme.primary, 0.45), 1));
    p.setBrush(withAlpha(theme.primary, 0.10));
    // The half-pixel inset keeps the outline, 1 wide, inside the widget instead of cutting it in
    // half at the edge.
    p.drawPath(pillPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
  }

 private:
  QString m_name;
  ChipCloseButton* m_close;
};

}  // namespace

// The future always gets a value when the dialog ends: the captured key, or an empty optional when
// the layer finished without one.
QFuture<std::optional<CapturedPcKey>> askPcKey(QWidget* context, const QString& label) {
  auto promise = std::make_shared<QPromise<std::optional<CapturedPcKey>>>();
  promise->start();
  QFuture<std::optional<CapturedPcKey>> future = promise->future();
  auto* message = new TextBlock(QString::fromUtf16(kCaptureMessage), 13.5, 500, TextRole::Normal, 0);
  message->setAlignment(Qt::AlignHCenter);
  auto layerSlot = std::make_shared<QPointer<DialogLayer>>();
  auto* cancel = new AppButton(AppIcon::Close, QStringLiteral("Hủy"), ButtonPalette::grey(), 36);
  cancel->setOnPressed([layerSlot] {
    if (*layerSlot) (*layerSlot)->finish();
  });
  QWidget* panel = makeDialogPanel(AppIcon::Keyboard, appTheme().primary, QStringLiteral("Gán Cho ") + label,
                                   message, cancel);
  DialogLayer* layer = openDialog(context, panel, 320, true);
  // No layer means no finished signal, so the empty answer is given here and the caller's
  // continuation still runs.
  if (!layer) {
    promise->addResult(std::nullopt);
    promise->finish();
    return future;
  }
  *layerSlot = layer;
  auto result = std::make_shared<std::optional<CapturedPcKey>>();
  // Not kept in a variable: the layer owns it. It comes after the layer because it needs it as
  // parent, and after the result because both sides share that.
  new KeyEventCapture(layer, result);
  // Bound to the application, so the future completes even if the page that asked has been closed.
  QObject::connect(layer, &DialogLayer::finished, QCoreApplication::instance(), [promise, result](const QVariant&) {
    promise->addResult(*result);
    promise->finish();
  });
  // Takes the focus off the widget that had it, the button or the game.
  layer->setFocus(Qt::PopupFocusReason);
  return future;
}

// --- KeyMappingRow

KeyMappingRow::KeyMappingRow(const MappableKey& key, const QList<std::pair<qint64, KeyBinding>>& bindings,
                             std::function<void()> assign, std::function<void(qint64)> remove, QWidget* parent)
    : QWidget(parent), m_key(key), m_bindings(bindings), m_remove(std::move(remove)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 12, 8);
  row->setSpacing(10);
  auto* label = new TextBlock(key.label, 14, 600, TextRole::Normal, 2, this);
  label->setFixedWidth(150);
  row->addWidget(label, 0, Qt::AlignVCenter);
  if (m_bindings.isEmpty()) {
    const QString keys = defaultPcKeysText(key.id);
    // The default key's name wraps instead of being cut at a narrow width.
    row->addWidget(new TextBlock(keys.isEmpty() ? QStringLiteral("Mặc Định") : QStringLiteral("Mặc Định: ") + keys, 13, 500,
                                 TextRole::Muted, 0, this),
                   1, Qt::AlignVCenter);
  } else {
    auto* chips = new WrapBox(6, this);
    for (const auto& [code, binding] : m_bindings) {
      // A plain copy for the lambda, which runs long after the loop's reference has ended.
      const qint64 physical = code;
      chips->addItem(new BindingChip(binding.n, [this, physical] {
        if (m_remove) m_remove(physical);
      }, chips));
    }
    row->addWidget(chips, 1, Qt::AlignVCenter);
  }
  m_assign = new AppButton(AppIcon::Add, QStringLiteral("Gán"), ButtonPalette::grey(), 36, this);
  m_assign->setOnPressed(std::move(assign));
  row->addWidget(m_assign, 0, Qt::AlignVCenter);
}

QStringList KeyMappingRow::chipNames() const {
  QStringList names;
  for (const auto& [code, binding] : m_bindings) names << binding.n;
  return names;
}

void KeyMappingRow::removeChip(int index) {
  // An index outside the list, or a row without a remove callback, does nothing.
  if (index < 0 || index >= m_bindings.size() || !m_remove) return;
  m_remove(m_bindings[index].first);
}

// --- KeyMappingPage

KeyMappingPage::KeyMappingPage(QWidget* parent) : SubPage(QString::fromUtf16(kKeyMappingTitle), parent) {
  m_reset = new AppButton(AppIcon::RestartAlt, QStringLiteral("Mặc Định"), ButtonPalette::grey(), 36);
  setTrailing({m_reset});
}

// Binds to the settings once. If they are not found, m_settings stays null and the next show tries
// again.
void KeyMappingPage::showEvent(QShowEvent* e) {
  SubPage::showEvent(e);
  if (m_settings) return;
  AppServices* services = AppScope::find(this);
  if (!services || !services->settings) return;
  m_settings = services->settings;
  connect(m_settings, &AppSettings::changed, this, &KeyMappingPage::rebuild);
  rebuild();
}

void KeyMappingPage::rebuild() {
  if (!m_settings) return;
  const std::optional<KeyMap>& map = m_settings->values().keyMap;
  // A map that was never stored and an empty one count the same: there is nothing to reset, so the
  // button loses its callback.
  const bool any = map && !map->empty();
  QPointer<AppSettings> settings = m_settings;
  if (any) {
    m_reset->setOnPressed([settings] {
      if (settings) settings->update([](AppSettingsValues& v) { v.keyMap = KeyMap{}; });
    });
  } else {
    m_reset->setOnPressed(nullptr);
  }
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new TextBlock(QString::fromUtf16(kKeyMappingHint), 12.5, 500, TextRole::Muted, 0, content));
  auto* card = new PlainCard(content);
  // The old rows belong to the content being replaced, so their pointers are dropped before the
  // list is filled again.
  m_rows.clear();
  for (const MappableKey& key : mappableKeys()) {
    // The key is captured by value. The remove callback holds the settings and not the page, as it
    // needs nothing else.
    auto* row = new KeyMappingRow(
        key, bindingsOf(map, key.id), [this, key] { assign(key); },
        [settings](qint64 physical) {
          if (!settings) return;
          settings->update([&](AppSettingsValues& v) { v.keyMap = keyMapWithout(v.keyMap, physical); });
        });
    card->addRow(row);
    m_rows.append(row);
  }
  column->addWidget(card);
  column->addStretch(1);
  setScrollingContent(this, content, 16, 4, 16, 32);
}

void KeyMappingPage::assign(const MappableKey& key) {
  QPointer<AppSettings> settings = m_settings;
  const QString id = key.id;
  // The id and the settings are captured, not the row: a change in the settings while the dialog
  // is open replaces all rows.
  askPcKey(this, key.label).then(this, [settings, id](const std::optional<CapturedPcKey>& captured) {
    if (!captured || !settings) return;
    // The new map is computed from the one stored at this moment, so bindings made elsewhere while
    // the dialog was open are kept.
    settings->update([&](AppSettingsValues& v) {
      v.keyMap = keyMapWithBinding(v.keyMap, captured->physical, id, captured->name);
    });
  });
}

QFuture<void> openKeyMappingPage(QWidget* context) { return pushPlayPageReturningFocus(context, new KeyMappingPage()); }
