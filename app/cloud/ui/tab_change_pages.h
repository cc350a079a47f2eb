// The three pages that change one cloud tab, each a full page over the home: the tab's settings
// (name, screen size, game version with the choice to carry the saved data over), a copy of it
// in a rental with a free slot, and its restart schedule. A page closes itself only after its
// request succeeded, with the answer (result()); back closes it without one. Each runs one
// request at a time: its busy flag disables the inputs and is cleared whatever the outcome,
// and a failure stays on the page in its banner, inputs kept, for another try. Answers that
// come after the page closed change nothing.
#pragma once

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QTime>

#include <functional>
#include <optional>

#include "account/ui/account_controls.h"
#include "cloud/cloud_records.h"
#include "kit/control_kit.h"

class AccountController;
class ChoiceTile;
class PixelField;
class QVBoxLayout;
class TextBlock;

// A page of the cloud over the home: the title bar and column of the account pages on the
// full pages' background.
class CloudSheet : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CloudSheet)

 public:
  explicit CloudSheet(const QString& title, QWidget* parent = nullptr);
  // The banner's text; none while no banner shows.
  std::optional<QString> bannerText() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  // The box the banner goes into (hidden while there is no text).
  QWidget* makeBannerBox(QWidget* parent);
  void showBanner(const std::optional<QString>& text);
  // Runs the page's request (request() gives its future): busy, which refresh shows, until it
  // has ended; answered, done gets the answer and the page closes with true; failed, the banner
  // says why and the inputs stay for another try. Nothing more happens once the page is gone.
  template <typename Request, typename Done>
  QFuture<void> runRequest(bool* busy, std::function<void()> refresh, Request request, Done done);

 private:
  QWidget* m_bannerBox = nullptr;
};

class TabSettingsSheet final : public CloudSheet {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TabSettingsSheet)

 public:
  TabSettingsSheet(AccountController* account, const CloudTab& tab, const QList<GameVersion>& versions,
                   QWidget* parent = nullptr);
  const std::optional<CloudTab>& result() const { return m_result; }
  AccountTextField* nameField() const { return m_name; }
  PixelField* widthField() const { return m_width; }
  PixelField* heightField() const { return m_height; }
  TextBlock* sizeLine() const { return m_sizeLine; }
  // The version tiles in their order, by version id.
  const QList<ChoiceTile*>& versionTiles() const { return m_tiles; }
  SwitchRow* carryRow() const { return m_carryRow; }
  TextBlock* sameStoreNote() const { return m_sameStore; }
  GradientButton* saveButton() const { return m_save; }
  bool isSaving() const { return m_saving; }
  const std::optional<QString>& selectedVersionId() const { return m_selected; }
  bool carryFlag() const { return m_carry; }
  QFuture<void> save();

 private:
  void refreshSize();
  void rebuildVersions();
  void refreshBusy();

  QPointer<AccountController> m_account;
  CloudTab m_tab;
  QList<GameVersion> m_versions;
  std::optional<QString> m_selected;
  bool m_carry = false;
  bool m_saving = false;
  std::optional<CloudTab> m_result;
  AccountTextField* m_name;
  PixelField* m_width;
  PixelField* m_height;
  TextBlock* m_sizeLine;
  QWidget* m_versionBox;
  QVBoxLayout* m_versionRows;
  QList<ChoiceTile*> m_tiles;
  SwitchRow* m_carryRow = nullptr;
  TextBlock* m_sameStore = nullptr;
  GradientButton* m_save;
};

class CloneTabSheet final : public CloudSheet {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CloneTabSheet)

 public:
  CloneTabSheet(AccountController* account, const CloudTab& tab, const QList<TabRental>& rentals,
                QWidget* parent = nullptr);
  const std::optional<CloudTab>& result() const { return m_result; }
  const QList<ChoiceTile*>& rentalTiles() const { return m_tiles; }
  AccountTextField* nameField() const { return m_name; }
  SwitchRow* enabledRow() const { return m_enabledRow; }
  GradientButton* cloneButton() const { return m_clone; }
  const std::optional<QString>& selectedRentalId() const { return m_selected; }
  bool enabledFlag() const { return m_enabled; }
  bool isBusy() const { return m_busy; }
  QFuture<void> clone();

 private:
  void refresh();

  QPointer<AccountController> m_account;
  CloudTab m_tab;
  QList<TabRental> m_rentals;
  std::optional<QString> m_selected;
  bool m_enabled = true;
  bool m_busy = false;
  std::optional<CloudTab> m_result;
  QList<ChoiceTile*> m_tiles;
  AccountTextField* m_name;
  SwitchRow* m_enabledRow;
  GradientButton* m_clone;
};

// One weekday of a restart time: a chip, filled while the day is chosen.
class WeekdayChip final : public PaintedButton {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(WeekdayChip)

 public:
  WeekdayChip(const QString& label, bool selected, KitAction onTap, QWidget* parent = nullptr);
  bool isSelected() const { return m_selected; }
  const QString& label() const { return m_label; }
  QSize sizeHint() const override { return {40, 30}; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString m_label;
  bool m_selected;
};

// The time picker of a restart time: a 24-hour hour and minute field whatever the system's
// clock, "Hủy" and "Chọn". Completes with the time chosen, or none when cancelled.
QFuture<std::optional<QTime>> showRestartTimePicker(QWidget* context, const QTime& initial);

class RestartScheduleSheet final : public CloudSheet {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(RestartScheduleSheet)

 public:
  RestartScheduleSheet(AccountController* account, const CloudTab& tab, QWidget* parent = nullptr);
  const QList<RestartSlot>& slots() const { return m_slots; }
  bool isSaving() const { return m_saving; }
  GradientButton* saveButton() const { return m_save; }
  // The rows' controls (tests): the time button, the removal and the day chips of slot i.
  AppButton* timeButton(int i) const;
  AppButton* removeButton(int i) const;
  WeekdayChip* dayChip(int i, int day) const;
  AppButton* addButton() const { return m_add; }
  // Opens the picker for slot i, or for a new slot when i is -1.
  QFuture<void> pickTime(int i);
  void toggleDay(int i, int day);
  QFuture<void> save();

 private:
  void rebuildSlots();

  QPointer<AccountController> m_account;
  CloudTab m_tab;
  QList<RestartSlot> m_slots;
  bool m_saving = false;
  bool m_picking = false;
  QWidget* m_slotBox;
  QVBoxLayout* m_slotRows;
  QWidget* m_rowsContent = nullptr;
  AppButton* m_add = nullptr;
  GradientButton* m_save;
};
