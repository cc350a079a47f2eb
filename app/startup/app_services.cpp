/*
 * Builds the container with only the process-wide window state filled in.
 */
#include "startup/app_services.h"

#include "startup/window_geometry.h"

AppServices::AppServices(QObject* parent) : QObject(parent), windowState(&WindowState::instance()) {}
