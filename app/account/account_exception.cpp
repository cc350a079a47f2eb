#include "account/account_exception.h"

AccountException::AccountException(QString code, QString message, int status, QHash<QString, QString> fields)
    : AppError(QStringLiteral("AccountException(") + code + QStringLiteral(", ") + QString::number(status) +
               QStringLiteral("): ") + message),
      m_code(std::move(code)),
      m_message(std::move(message)),
      m_status(status),
      m_fields(std::move(fields)) {}
