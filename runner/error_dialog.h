// The runner's error before the application image is loaded (a bad command line, a game file
// that is not a jar, an image that cannot be loaded): the application's dialog as the runner can
// draw it without the image (a card in the application's light colours with the error mark, the
// Vietnamese text and one "Đóng" button), a real top-level window centred on the screen. It
// blocks until closed, as the runner ends right after it.
#pragma once

#include <QString>

class QDialog;

inline constexpr char kErrorDialogName[] = "runnerErrorDialog";

// The dialog for the message, not yet shown (for tests); ShowErrorDialog runs it.
QDialog* MakeErrorDialog(const QString& message);
void ShowErrorDialog(const QString& message);
