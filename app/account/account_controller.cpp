#include "account/account_controller.h"

QString displayLabel(const AccountUser& user) {
  const QString name = user.displayName.trimmed();
  return name.isEmpty() ? user.username : name;
}
