// What the tests of the account's pages share: the window's X input, waits and shots, and the
// main window over the real account controller and the local test service.
#pragma once

#include "common/service_window_test.h"
#include "common/window_test_support.h"

namespace accountui {

using hometest::settle;
using hometest::toastText;
using hometest::waitUntil;
using windowtest::accountPages;
using windowtest::referenceSize;
using windowtest::ServiceWindowTest;
using windowtest::shoot;
using windowtest::shown;
using windowtest::waitShown;
using windowtest::xclick;
using windowtest::xkey;
using windowtest::xtype;

inline QString u8(const char* s) { return QString::fromUtf8(s); }

}  // namespace accountui
