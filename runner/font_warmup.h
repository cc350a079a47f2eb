// The font configuration of the system, read ahead: the application's first text (the home's
// fonts and labels) otherwise waits on the UI thread while fontconfig parses its configuration
// files and maps its caches.
#pragma once

// Starts reading it on a thread of its own that nothing waits for, also not the exit; the
// library is safe to use from several threads, so the first use on the UI thread takes what is
// ready or reads along.
void StartFontConfigWarmUp();
