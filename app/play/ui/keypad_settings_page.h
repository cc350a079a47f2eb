// The keypad settings page ("Cài Đặt Bàn Phím") of one game, or of the default keypad that
// newly imported games take. Its content is the KeypadSettingsSheet, which edits one
// GameSettings record: keypad shown, template, which keys are shown (with the key picker for
// the extra character keys), key size, key opacity and haptics. The sheet keeps no copy: it shows
// the settings its owner gives and reports a changed copy; the owner stores it and gives the
// stored value back. Changes of the template, the keys and the key size also reach the template
// the settings name (and every game using it). Only the key picker keeps a working copy of the
// hidden keys, and it reports every change at once.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "library/app_settings.h"
#include "library/game_settings.h"
#include "play/keypad_layout.h"
#include "play/ui/page_kit.h"

class AppButton;
class OptionSelector;
class QSlider;
class SwitchRow;
class TextBlock;
class DialogLayer;

// One key of the hide/show grid: filled while shown, muted (and struck through, unless a lone
// symbol) while hidden.
class KeyToggleChip final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(KeyToggleChip)

 public:
  KeyToggleChip(const KeypadKey& key, bool shown, std::function<void()> onTap, QWidget* parent = nullptr);
  const QString& keyId() const { return m_key.id; }
  bool isShown() const { return m_shown; }
  // Whether the face text is drawn struck through (hidden, and not a single non-alphanumeric).
  bool isStruckThrough() const;
  void tap();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  KeypadKey m_key;
  bool m_shown;
  std::function<void()> m_onTap;
};

// One key of the key picker: its face, selected (with a check) while the key is shown.
class KeyPickerChip final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(KeyPickerChip)

 public:
  KeyPickerChip(QString keyId, QString face, std::function<void()> onTap, QWidget* parent = nullptr);
  const QString& keyId() const { return m_id; }
  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  void tap();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QString m_id;
  QString m_face;
  bool m_selected = false;
  std::function<void()> m_onTap;
};

// The picker's line: "Chạm Để Thêm/Bỏ · Còn n Ô Trống".
QString keyPickerLine(const HiddenKeys& hidden);
// The picker's groups in order ("Số", "Chữ Hoa", "Chữ Thường", "Ký Hiệu") with their key ids.
QList<std::pair<QString, QStringList>> keyPickerGroups();

// A small keypad on which a tap hides or shows a key; the rows that hold a key, six columns.
class HiddenKeysGrid final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(HiddenKeysGrid)

 public:
  explicit HiddenKeysGrid(std::function<void(const HiddenKeys&)> onChange, QWidget* parent = nullptr);
  void setKeys(const HiddenKeys& hidden, const KeyLayoutMap& layout);
  QList<KeyToggleChip*> chips() const { return m_chips; }
  KeyToggleChip* chip(const QString& id) const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void place();

  std::function<void(const HiddenKeys&)> m_onChange;
  HiddenKeys m_hidden;
  QList<KeyToggleChip*> m_chips;
  QList<KeypadCell> m_cells;
  QList<int> m_rows;
};

class KeypadSettingsSheet final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(KeypadSettingsSheet)

 public:
  KeypadSettingsSheet(GameSettings settings, std::function<void(const GameSettings&)> onChanged,
                      QWidget* parent = nullptr);
  const GameSettings& settings() const { return m_settings; }
  // The stored value, shown.
  void setSettings(const GameSettings& settings);
  // onChanged, then the template the settings name follows them.
  void apply(const GameSettings& settings);
  void saveTemplate();
  // Opens the key picker (the "Phím" button).
  DialogLayer* openKeyPicker();
  void showAllKeys();
  // The keys the picker reported last, applied over the current settings.
  void applyHiddenKeys(const HiddenKeys& hidden);

  SwitchRow* keypadSwitch() const { return m_show; }
  HiddenKeysGrid* keysGrid() const { return m_grid; }
  AppButton* showAllButton() const { return m_showAll; }
  QSlider* opacitySlider() const { return m_opacity; }
  QString opacityTitle() const;
  // The template chips' labels and the selected one.
  QStringList templateChips() const;
  QString selectedTemplateChip() const;
  void chooseTemplateChip(const QString& label);
  void deleteTemplateChip(const QString& label);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void refresh();
  void refreshTemplates();

  GameSettings m_settings;
  std::function<void(const GameSettings&)> m_onChanged;
  QPointer<AppSettings> m_app;
  SwitchRow* m_show;
  QWidget* m_templates;
  AppButton* m_showAll;
  HiddenKeysGrid* m_grid;
  OptionSelector* m_size;
  TextBlock* m_opacityTitle;
  QSlider* m_opacity;
  SwitchRow* m_haptics;
  QStringList m_chipLabels;
  QString m_selectedChip;
};

// The page: the default keypad without a game id, else the keypad of that game.
class DefaultKeypadPage final : public SubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(DefaultKeypadPage)

 public:
  explicit DefaultKeypadPage(std::optional<QString> gameId, QWidget* parent = nullptr);
  KeypadSettingsSheet* sheet() const { return m_sheet; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void rebuild();

  std::optional<QString> m_gameId;
  class AppServices* m_services = nullptr;
  QPointer<KeypadSettingsSheet> m_sheet;
  bool m_showsGone = false;
};

// After asking: every game that is not a sample takes the default keypad (one after the other).
QFuture<void> applyDefaultKeypadToAll(QWidget* context);

// Pushes the page over the window that shows context; when it closed, the focus goes back to
// context (from a play page: the game).
QFuture<void> openKeypadSettingsPage(QWidget* context, std::optional<QString> gameId);

inline constexpr char16_t kKeypadSettingsTitle[] = u"Cài Đặt Bàn Phím";
inline constexpr char16_t kKeypadFullToast[] = u"Bàn Phím Đã Hết Ô Trống — Bỏ Bớt Phím Hoặc Ẩn Nút Không Dùng";
