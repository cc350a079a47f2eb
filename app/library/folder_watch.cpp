/*
 * Gives the destructor declared in the header its out-of-line definition.
 */
#include "library/folder_watch.h"

FolderWatch::~FolderWatch() = default;
