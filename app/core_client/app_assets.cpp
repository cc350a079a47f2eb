/*
 * Joins asset names to a root chosen afresh at each call; a name that is already absolute comes
 * back unchanged.
 */
#include "core_client/app_assets.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString g_root;
}

QString appAssetPath(const QString& relative) {
  const QString root = g_root.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data")) : g_root;
  return QDir(root).filePath(relative);
}

void setAppAssetRoot(const QString& root) { g_root = root; }
