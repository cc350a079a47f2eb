// The product's name and version as the about box and the self-updater show and compare them.
#pragma once

#include <QString>

inline constexpr int kAppBuildNumber = 31;
inline QString appProductName() { return QStringLiteral("Kavrilo"); }
inline QString appVersionText() { return QStringLiteral("1.2.0"); }
