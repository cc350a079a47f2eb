// Dialogs that are windows of the desktop (Qt's file dialog, message boxes), as opposed to the
// overlay's layers (dialogs.h). A dialog whose parent sits inside the UI zoom's scene would be
// embedded into that scene as an unpainted item; these are parented to the real top-level window
// that shows the scene instead, are window-modal to it, are centred on it with their title bar
// inside the screen's work area, and give the keyboard back to the widget that had it when they
// close.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QFileDialog;
class QWidget;

// The real top-level window that shows context, across the UI zoom's boundary (the view's own
// window), or nullptr without context.
QWidget* desktopWindowOf(const QWidget* context);

// Shows `dialog` (made with desktopWindowOf(context) as its parent, or none) window-modal over
// context's window, centred on it and kept on its screen; when it finishes, the window is
// activated again and the widget that had the keyboard gets it back.
void openDesktopDialog(QDialog* dialog, const QWidget* context);

struct FileDialogRequest {
  QString title;
  QStringList nameFilters;
  bool multiple = false;
  // Empty: Qt's choice (the process's current folder or the last one).
  QString folder;
  QString objectName;
};

// Qt's own file-open dialog (the same on every desktop, in Vietnamese) for context's window.
// `done` receives the chosen full paths exactly once: empty on cancel and when the dialog goes
// away unanswered (its window closed). The dialog deletes itself after it closed.
QFileDialog* openFileDialog(const QWidget* context, const FileDialogRequest& request,
                            std::function<void(const QStringList&)> done);

// Loads the Vietnamese texts of Qt's own dialogs (file dialog, standard buttons) once per
// process.
void installQtTranslations();
