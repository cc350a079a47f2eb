// The key mapping page ("Gán Phím"): one row per phone key with the PC keys bound to it, a
// button that captures a PC key for it, and "Mặc Định", which empties the map. It keeps no state:
// it shows the settings' keyMap and redraws when the settings change (also from another
// window). Every edit is one AppSettings::update, saved at once.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "play/key_mapping.h"
#include "play/ui/page_kit.h"

class AppButton;
class AppSettings;
class KeyEventCapture;

// A captured PC key: its name and physical code.
struct CapturedPcKey {
  QString name;
  qint64 physical = 0;
};

// The capture dialog "Gán Cho <label>": takes the next key press of any key (modifiers, function
// and numpad keys too) and nothing reaches the game or the application meanwhile. Escape, "Hủy"
// and every other way of closing give nothing.
QFuture<std::optional<CapturedPcKey>> askPcKey(QWidget* context, const QString& label);

class KeyMappingRow final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(KeyMappingRow)

 public:
  KeyMappingRow(const MappableKey& key, const QList<std::pair<qint64, KeyBinding>>& bindings,
                std::function<void()> assign, std::function<void(qint64)> remove, QWidget* parent = nullptr);
  const MappableKey& key() const { return m_key; }
  // The names of the chips, in order; empty when the row shows "Mặc Định".
  QStringList chipNames() const;
  // Clicks the chip's "Bỏ Gán" (tests and keyboard users).
  void removeChip(int index);
  AppButton* assignButton() const { return m_assign; }

 private:
  MappableKey m_key;
  QList<std::pair<qint64, KeyBinding>> m_bindings;
  std::function<void(qint64)> m_remove;
  AppButton* m_assign;
};

class KeyMappingPage final : public SubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(KeyMappingPage)

 public:
  explicit KeyMappingPage(QWidget* parent = nullptr);
  QList<KeyMappingRow*> rows() const { return m_rows; }
  AppButton* resetButton() const { return m_reset; }
  // The assign action of a row (the "Gán" button).
  void assign(const MappableKey& key);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void rebuild();

  QPointer<AppSettings> m_settings;
  AppButton* m_reset = nullptr;
  QList<KeyMappingRow*> m_rows;
};

// Pushes the key mapping page over the window that shows context; when it closed, the focus goes
// back to context (from a play page: the game).
QFuture<void> openKeyMappingPage(QWidget* context);

inline constexpr char16_t kKeyMappingTitle[] = u"Gán Phím";
inline constexpr char16_t kKeyMappingHint[] =
    u"Bấm Gán Rồi Nhấn Phím Máy Tính Muốn Dùng — Phân Biệt Bàn Phím Số (Numpad) Với Hàng Số Trên. Phím Chưa Gán "
    u"Chạy Như Mặc Định (Mũi Tên, Enter, F1 / F2, Số, * #).";
inline constexpr char16_t kCaptureMessage[] = u"Nhấn Phím Trên Bàn Phím Máy Tính… (Esc Để Hủy)";
