// The tabs page's cards as this folder makes them: CloudTabCard with its live preview, the
// preview's rule of which tabs can stream, and the paused-previews banner, through the page's
// TabCardKit.
#pragma once

#include "cloud/ui/tab_card_kit.h"

TabCardKit cloudTabCardKit();
