// Built-in addresses of the service. The API base URL is a setting; this is its default, from
// which the site origin for relative addresses is also derived.
#pragma once

#include <QString>

inline QString defaultApiBaseUrl() { return QStringLiteral("https://kavrilo.example/api"); }
