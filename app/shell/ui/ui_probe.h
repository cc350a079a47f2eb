// A test tool for driving the real program with real input: with the environment variable
// VQX_UI_PROBE set to a folder, each window process writes there, in the file named by its process
// id and ".json", three times a second, where its visible controls stand on the screen, so that a
// test can move the real pointer onto them.
//
// The file is a JSON array, one object per visible widget of the window's content: "c" its class,
// "n" its name (the accessible name, a button's label, a text's words, else the tool tip or the
// object name; may be empty), "x", "y", "w", "h" its rectangle in screen pixels, and "cut": true
// for a text that does not show whole (a text block elided or clipped, a field's hint elided;
// a painted target says so with "cut" in its map), with "p" its parent's object name, else its
// class (the row whose design may elide it). A control that
// paints several targets itself (tabs, chips, keys, menu entries) answers them through an
// invokable `probeItems` (a list of maps with "n" and a QRect "r" in its own coordinates); each
// becomes one more object with "c" the class followed by ".item".
#pragma once

class QWidget;

// Starts the writing for the root widget of the window when VQX_UI_PROBE is set; nothing else.
void startUiProbe(QWidget* root);
