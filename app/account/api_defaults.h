// Where the service is. The API base URL is built in (the CMake setting KV_API_BASE_URL) and
// may be replaced for a run by the environment variable VQX_API_BASE_URL, taken only when it is
// an https URL, so that tokens never travel in clear. VQX_API_CA_FILE names a PEM file of CA
// certificates that the service's certificate may chain up to besides the system's roots (a
// test or staging service); certificates are always checked.
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

// The built-in base URL.
QString defaultApiBaseUrl();
// The base URL of this run (read once).
QString apiBaseUrlSetting();
// The given text as a base URL when it is an https URL (trailing slashes dropped), else the
// built-in one.
QString apiBaseUrlFrom(QString given);
// The extra CA certificates of this run; none when the variable is unset or its file unreadable.
QList<QSslCertificate> apiExtraCaCertificates();
