// The word to the user when library.json could not be used at start-up: which file was set
// aside and how many games came back from their jars, or that the file could not be read and is
// left as it is.
#pragma once

#include <QString>

#include "library/library_store.h"

class QWidget;

// The notice's title and its details.
struct LibraryFileNoticeText {
  QString title;
  QString details;
};
LibraryFileNoticeText libraryFileNoticeText(const LibraryFileTrouble& trouble);

// Opens the notice over the context's window (not modal to the rest of the application).
void showLibraryFileNotice(QWidget* context, const LibraryFileTrouble& trouble);
