// The remote screen page of a cloud tab, as far as it is built: a full page with the back arrow
// and the tab's name, closed by the back arrow. The viewer itself comes later.
#pragma once

#include <QWidget>

#include "cloud/cloud_records.h"

class AccountController;

class TabScreenPage final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TabScreenPage)

 public:
  TabScreenPage(AccountController* account, const CloudTab& tab, QWidget* parent = nullptr);
  const QString& tabId() const { return m_tabId; }

 private:
  QString m_tabId;
};
