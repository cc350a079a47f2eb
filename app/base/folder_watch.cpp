/*
 * Defines the watch's destructor out of line, outside the header.
 */
#include "base/folder_watch.h"

FolderWatch::~FolderWatch() = default;
