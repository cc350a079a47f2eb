/*
 * Brings a game to the front of a page stack, reusing a play page where it can.
 * openGameInMainWindow tries the page still pending from an earlier push, then the mounted main
 * play page, and otherwise clears the stack down and pushes a new page. g_pending and the pending
 * route belong together: they are set as a pair in pushRoute and cleared as a pair here. Pages are
 * popped through popPage so that their controllers are disposed first.
 */
#include "play/ui/game_route.h"

#include <QPointer>

#include "play/play_controller.h"
#include "play/ui/play_keypad.h"
#include "play/ui/play_page.h"
#include "kit/control_kit.h"

namespace {

QPointer<PlayPage> g_pending;

bool onStack(PageStack* stack, QWidget* page) { return page && PageStack::of(page) == stack; }

// A popped play page is disposed at once (deleteLater comes later): a start it had queued must
// not run.
void popPage(PageStack* stack) {
  if (auto* page = qobject_cast<PlayPage*>(stack->top())) page->controller().dispose();
  stack->pop();
}

// When page is not on the stack this pops everything that can be popped, so the route callbacks
// check the top again afterwards.
void popUntilTop(PageStack* stack, QWidget* page) {
  while (stack->top() != page && stack->canPop()) popPage(stack);
}

PlayPage* pushRoute(PageStack* stack, const QString& gameId) {
  PlayPage* page = gamePageRoute(stack, gameId);
  // Registered before the push, so code that runs during it already finds the pending route.
  g_pending = page;
  setPendingGameRoute(gameId);
  stack->push(page);
  return page;
}

PlayPage* pageOf(PlayController* controller, PageStack* stack) {
  if (!controller) return nullptr;
  for (PlayPage* page : stack->findChildren<PlayPage*>())
    if (&page->controller() == controller) return page;
  return nullptr;
}

}  // namespace

PlayPage* pendingGamePage() { return g_pending; }

PlayPage* gamePageRoute(PageStack* stack, const QString& gameId) {
  QPointer<PageStack> guard(stack);
  // The callbacks are needed to construct the page they refer to, so they share a pointer that is
  // filled in afterwards. It turns null when the page is deleted, and they then do nothing.
  auto self = std::make_shared<QPointer<PlayPage>>();
  PlayPlace place;
  place.popRoute = [guard, self] {
    if (!guard || !*self) return;
    popUntilTop(guard, *self);
    if (guard->top() == *self) popPage(guard);
  };
  place.replaceRoute = [guard, self](const QString& next) {
    if (!guard || !*self) return;
    popUntilTop(guard, *self);
    if (guard->top() == *self) popPage(guard);
    pushRoute(guard, next);
  };
  auto* page = new PlayPage(nullptr, gameId, false, std::move(place));
  PageStack::setPageFade(page, 120, 140);
  *self = page;
  return page;
}

void openGameInMainWindow(QWidget* context, const QString& gameId) {
  PageStack* stack = qobject_cast<PageStack*>(context);
  if (!stack) stack = PageStack::of(context);
  if (!stack) return;
  // Asking again for the pending game just uncovers its page; another game replaces it.
  if (g_pending && pendingGameRoute() && onStack(stack, g_pending)) {
    popUntilTop(stack, g_pending);
    if (*pendingGameRoute() == gameId) return;
    popPage(stack);
    pushRoute(stack, gameId);
    return;
  }
  // The pending pair no longer describes a page on this stack, so both halves are dropped.
  g_pending = nullptr;
  setPendingGameRoute(std::nullopt);
  PlayController* main = mainGamePage();
  PlayPage* shown = pageOf(main, stack);
  if (shown && main->isMounted() && !main->isLeaving()) {
    popUntilTop(stack, shown);
    if (main->gameId() == gameId) return;
    if (shown->keypad().controller().hasUnsavedLayout()) {
      // Moved keys are not dropped unasked: "Ở Lại" keeps the page and its game.
      QPointer<PlayPage> guard(shown);
      shown->keypad().confirmDiscardLayout().then(shown, [guard, gameId](bool discard) {
        if (!discard || !guard) return;
        PlayController& c = guard->controller();
        // The question is answered later, when the page may be leaving or already show this game,
        // so the state is checked again.
        if (c.isMounted() && !c.isLeaving() && c.gameId() != gameId) c.switchGame(gameId);
      });
      return;
    }
    main->switchGame(gameId);
    return;
  }
  while (stack->canPop()) popPage(stack);
  pushRoute(stack, gameId);
}
