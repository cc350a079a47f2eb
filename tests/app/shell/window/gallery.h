// The kit gallery: one window with every control of the kit in its usual states, used for the
// reference screenshots and the painting benchmark.
#pragma once

class QWidget;

QWidget* makeKitGallery();
