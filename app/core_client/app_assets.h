// The application's asset bundle: the folder data/ beside the executable (the runner loads
// the application image from it too), holding assets/ (the SoundFont, pictures).
#pragma once

#include <QString>

// The absolute path of an asset, relative names like "assets/sound/vqx_gm.sf2".
QString appAssetPath(const QString& relative);
// Tests point the bundle elsewhere; an empty root restores the default.
void setAppAssetRoot(const QString& root);
