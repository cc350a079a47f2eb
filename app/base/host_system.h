// The name of the desktop system this build runs on, as the about box says it.
#pragma once

#include <QString>

QString hostSystemName();
