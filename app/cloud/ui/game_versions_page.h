// The game versions of the account: the page that lists the versions tabs may run and the
// user's own uploads with their review state (upload and delete from there), and the page
// through which a .jar of the user's own is sent with a name, a note and a screen size.
//
// Only the newest load's answer is applied, so a slow older answer never replaces a newer list.
// Every request clears its busy flag whatever its outcome; failures that are not the service's
// show the generic text. A chosen file is measured before it is read, and one over the limit is
// never held in memory.
#pragma once

#include <QFuture>
#include <QPointer>

#include <optional>

#include "account/ui/account_controls.h"
#include "cloud/ui/cloud_controls.h"
#include "cloud/cloud_records.h"
#include "cloud/game_versions.h"

class AccountController;
class AppButton;
class GradientButton;
class PixelField;
class PlatformJarPicker;
class QPlainTextEdit;
class TextBlock;

class GameVersionsPage final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(GameVersionsPage)

 public:
  explicit GameVersionsPage(AccountController* account, QWidget* parent = nullptr);
  const std::optional<EmulatorGamesInfo>& info() const { return m_info; }
  const std::optional<QString>& error() const { return m_error; }
  bool isLoading() const { return m_loads.running() > 0; }
  // The picker the upload page uses (tests); null: the file dialog.
  void setJarPickerForTesting(PlatformJarPicker* picker) { m_picker = picker; }

  QFuture<void> load();
  QFuture<void> openUpload();
  QFuture<void> confirmDelete(GameVersion version);

 private:
  void rebuild();
  QWidget* uploadCard(const EmulatorGamesInfo& info, QWidget* parent);
  QWidget* versionCard(const GameVersion& version, bool mine, QWidget* parent);
  QWidget* versionRows(const QList<GameVersion>& versions, bool mine, QWidget* parent);

  QPointer<AccountController> m_account;
  std::optional<EmulatorGamesInfo> m_info;
  std::optional<QString> m_error;
  NewestLoad m_loads;
  PlatformJarPicker* m_picker = nullptr;
};

class UploadVersionPage final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(UploadVersionPage)

 public:
  UploadVersionPage(AccountController* account, EmulatorGamesInfo info, QWidget* parent = nullptr);
  ~UploadVersionPage() override;
  void setJarPickerForTesting(PlatformJarPicker* picker) { m_picker = picker; }

  const std::optional<QString>& error() const { return m_error; }
  bool isUploading() const { return m_uploading; }
  std::optional<QString> validate() const;
  QFuture<void> pickFile();
  QFuture<void> upload();

 private:
  void refresh();

  QPointer<AccountController> m_account;
  EmulatorGamesInfo m_info;
  std::optional<PickedUpload> m_file;
  std::optional<QString> m_error;
  bool m_uploading = false;
  PlatformJarPicker* m_picker = nullptr;

  QWidget* m_bannerBox;
  TextBlock* m_fileText;
  AppButton* m_pickButton;
  AccountTextField* m_name;
  PixelField* m_width;
  PixelField* m_height;
  QPlainTextEdit* m_note;
  GradientButton* m_uploadButton;
};
