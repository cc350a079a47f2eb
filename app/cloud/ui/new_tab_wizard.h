// The page through which a new cloud tab is opened: one of the rentals with a free slot, a game
// version, the tab's screen and an optional name. A choice fills in the version's screen until
// the user types a size; the size is checked as it is typed and again when the tab is asked for.
// The page closes with the created tab (createdTab) or with nothing when the user leaves it.
// One creation runs at a time; its busy flag clears whatever the outcome.
#pragma once

#include <QFuture>
#include <QList>
#include <QPointer>

#include <optional>

#include "account/ui/account_controls.h"
#include "cloud/cloud_records.h"
#include "cloud/new_tab_rules.h"

class AccountController;
class AppButton;
class ChoiceTile;
class GradientButton;
class PixelField;
class TextBlock;

class NewTabWizard final : public AccountSubPage {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(NewTabWizard)

 public:
  NewTabWizard(AccountController* account, CloudOverview overview, QWidget* parent = nullptr);

  const TabRental* selectedRental() const;
  const GameVersion* selectedVersion() const;
  bool sizeEdited() const { return m_sizeEdited; }
  bool isBusy() const { return m_busy; }
  const std::optional<QString>& error() const { return m_error; }
  const std::optional<CloudTab>& createdTab() const { return m_created; }

  void fillSize(bool force = false);
  QFuture<void> submit();

 private:
  void selectRental(const QString& id);
  void selectVersion(const QString& id);
  void refresh();

  QPointer<AccountController> m_account;
  CloudOverview m_overview;
  NewTabChoices m_choices;
  bool m_sizeEdited = false;
  bool m_filling = false;
  bool m_busy = false;
  std::optional<QString> m_error;
  std::optional<CloudTab> m_created;

  QWidget* m_bannerBox;
  QList<ChoiceTile*> m_rentalTiles;
  QList<ChoiceTile*> m_versionTiles;
  PixelField* m_width;
  PixelField* m_height;
  TextBlock* m_sizeLine;
  AppButton* m_resetSize;
  AccountTextField* m_name;
  GradientButton* m_submit;
};
