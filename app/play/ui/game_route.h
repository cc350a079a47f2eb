// The play page inside the main window: at most one, always directly above the home on the
// window's page stack. openGameInMainWindow shows a game there, reusing the pushed page that has
// not started yet or the page already shown (switching its game), and otherwise cuts the stack
// back to the home and pushes a fresh page. UI thread only.
#pragma once

#include <QString>

class PageStack;
class PlayPage;
class QWidget;

// A play page for the game, not standalone, whose leaving pops it and whose switch replaces it.
PlayPage* gamePageRoute(PageStack* stack, const QString& gameId);
void openGameInMainWindow(QWidget* context, const QString& gameId);
// The pushed page that has not started yet, or null.
PlayPage* pendingGamePage();
