// The games tab: folding for the search, the sorts and the size texts; the page's search, its
// empty and no-match cards, reorder mode and the drag that rewrites library.json; the tile menu
// and its rename, duplicate and delete.
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include "home_test_support.h"
#include "library/ui/game_tile_list.h"
#include "library/ui/games_tab.h"
#include "kit/dialogs.h"
#include "kit/menu_popup.h"
#include "kit/text_block.h"

using namespace hometest;

namespace {

// The name doubles as the id, so entries of one list need distinct names. Without a file name the
// field stays null, and a search can then match only by the name.
GameEntry entry(const QString& name, const QString& fileName = QString()) {
  GameEntry e;
  e.id = name;
  e.name = name;
  e.fileName = fileName;
  return e;
}

TEST(GamesTabText, SearchFoldsAccentsAndCase) {
  // Đ has no Unicode decomposition into D and a mark, so stripping marks alone would leave it as
  // đ. The expected "da" needs a mapping of that letter itself.
  EXPECT_EQ(searchKey(QStringLiteral("Gà Đá")), QStringLiteral("ga da"));
  EXPECT_EQ(searchKey(QStringLiteral("ĂN KHẾ TRẢ VÀNG")), QStringLiteral("an khe tra vang"));
  // Combining marks go; letters outside the list stay.
  EXPECT_EQ(searchKey(QStringLiteral("a\u0301e\u0323")), QStringLiteral("ae"));
  EXPECT_EQ(searchKey(QStringLiteral("Ñandú 123")), QStringLiteral("ñandu 123"));
  // Query, name and file name are folded alike and compared as substrings. "ga" finds "Other"
  // through "game.jar", while "so" misses "Stars" because its letters do not stand together.
  // Spaces around the query are dropped, so "   " becomes empty and matches every entry.
  struct Case {
    const char* query;
    const char* name;
    const char* file;
    bool matches;
  } cases[] = {
      {"ga", "Gà Đá", "", true},        {"ga", "Other", "game.jar", true},
      {"Đ", "dao", "", true},           {"Đ", "đảo", "", true},
      {"đ", "Dế", "", true},            {"so", "Sokoban", "", true},
      {"so", "Stars", "Stars.jar", false}, {"   ", "Anything", "", true},
      {" sok ", "Sokoban", "", true},   {"x", "Sokoban", "s.jar", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query + std::string(" / ") + c.name);
    // The literals hold multi-byte letters, so they must be read as UTF-8; read as Latin-1, "Đ"
    // would become two other characters and the folding cases would fail.
    EXPECT_EQ(matchesSearch(entry(QString::fromUtf8(c.name), QString::fromUtf8(c.file)), QString::fromUtf8(c.query)), c.matches);
  }
}

TEST(GamesTabText, SortsACopyAndSizes) {
  QList<GameEntry> games = {entry(QStringLiteral("banana")), entry(QStringLiteral("Apple")), entry(QStringLiteral("cherry"))};
  auto names = [](const QList<GameEntry>& list) {
    QStringList out;
    for (const GameEntry& e : list) out.append(e.name);
    return out;
  };
  EXPECT_EQ(names(sortLibraryGames(games, LibrarySort::name)), (QStringList{"Apple", "banana", "cherry"}));
  // Run after the sort by name on the same list: the old order is still there, so the first call
  // sorted a copy and left its argument alone.
  EXPECT_EQ(names(sortLibraryGames(games, LibrarySort::fixed)), (QStringList{"banana", "Apple", "cherry"}));
  // Played yesterday beats added today and never played.
  const qint64 day = 86'400'000'000LL;
  // Taken once, so that the ages below differ by exact days however long the test runs.
  const Timestamp now = Timestamp::now();
  games[0].addedAt = Timestamp::fromMicros(now.micros() - 10 * day);
  games[0].lastPlayedAt = Timestamp::fromMicros(now.micros() - day);
  games[1].addedAt = now;
  games[2].addedAt = Timestamp::fromMicros(now.micros() - 2 * day);
  // A game counts by when it was last played, or by when it was added if it was never played.
  // Apple is 0 days old, banana 1 (its 10 days since being added do not matter) and cherry 2,
  // which gives this order.
  EXPECT_EQ(names(sortLibraryGames(games, LibrarySort::recent)), (QStringList{"Apple", "banana", "cherry"}));
  // Apple's age grows from 0 to 3 days, behind banana's 1 and cherry's 2, so it moves from first
  // to last.
  games[1].addedAt = Timestamp::fromMicros(now.micros() - 3 * day);
  EXPECT_EQ(names(sortLibraryGames(games, LibrarySort::recent)), (QStringList{"banana", "cherry", "Apple"}));

  // Units are powers of 1024: 1,572,864 / 1,048,576 = 1.5, and 10,240 / 1024 = 10, shown without a
  // decimal. A size of zero or below counts as unknown and gives a dash.
  EXPECT_EQ(gameSizeText(1'572'864), QStringLiteral("1.5 MB"));
  EXPECT_EQ(gameSizeText(10'240), QStringLiteral("10 KB"));
  EXPECT_EQ(gameSizeText(0), QStringLiteral("—"));
  EXPECT_EQ(gameSizeText(-5), QStringLiteral("—"));
  // Each notice type has its mark; any other type (letter case counts) rings the bell.
  struct NoticeCase {
    const char* type;
    AppIcon want;
  };
  for (const NoticeCase& c : {NoticeCase{"megaphone", AppIcon::Megaphone}, NoticeCase{"gift", AppIcon::Gift},
                              NoticeCase{"warning", AppIcon::Warning}, NoticeCase{"info", AppIcon::Info},
                              NoticeCase{"star", AppIcon::Star}, NoticeCase{"fire", AppIcon::Fire},
                              NoticeCase{"tool", AppIcon::Wrench}, NoticeCase{"update", AppIcon::SystemUpdate},
                              NoticeCase{"event", AppIcon::Calendar}, NoticeCase{"heart", AppIcon::Heart},
                              NoticeCase{"game", AppIcon::Gamepad}, NoticeCase{"bell", AppIcon::Bell},
                              NoticeCase{"Fire", AppIcon::Bell}, NoticeCase{"", AppIcon::Bell}}) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(noticeIcon(QString::fromLatin1(c.type)), c.want);
  }
}

// The notice's cross says what it does under the pointer and hides the text for the process;
// hiding the notice leaves the banner itself in place (it draws nothing for that text).
TEST(NoticeBannerView, TheCrossHasItsTooltipAndHidesTheNotice) {
  ensureAppFonts();
  // The hidden text is state of the whole process. It is cleared here so that an earlier test
  // cannot hide this notice, and again at the end for the tests that follow.
  setHiddenNoticeText(QString());
  QWidget window;
  window.resize(480, 200);
  auto* banner = new NoticeBanner(&window);
  // The spaces around the text are deliberate: the hidden text is expected without them further
  // down, so the banner has to trim before it stores or compares.
  banner->setNotice(QStringLiteral("  bảo trì tối nay  "), QStringLiteral("tool"));
  // The window has no layout, so the banner gets its place by hand, with the height it asks for at
  // this width. The cross's rectangle is read only after that.
  banner->setGeometry(0, 0, 480, banner->heightForWidth(480));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QPoint cross = banner->closeRect().center();
  // Sent straight to the banner instead of hovering, which would depend on the real pointer and
  // the tooltip delay. The event carries the point twice, in the banner's coordinates for the hit
  // test and in the screen's for placing the tip.
  QHelpEvent onCross(QEvent::ToolTip, cross, banner->mapToGlobal(cross));
  QCoreApplication::sendEvent(banner, &onCross);
  EXPECT_EQ(QToolTip::text(), QString::fromUtf16(kHideNoticeTip));
  QHelpEvent onText(QEvent::ToolTip, QPoint(60, 20), banner->mapToGlobal(QPoint(60, 20)));
  QCoreApplication::sendEvent(banner, &onText);
  // Qt takes a tooltip down after a short delay, so the test waits, and accepts either an emptied
  // text or a tip that is no longer visible.
  EXPECT_TRUE(waitUntil([] { return QToolTip::text().isEmpty() || !QToolTip::isVisible(); }));
  QTest::mouseClick(banner, Qt::LeftButton, {}, cross);
  EXPECT_EQ(hiddenNoticeText(), std::optional<QString>(QStringLiteral("bảo trì tối nay")));
  EXPECT_TRUE(banner->shownText().isEmpty());
  EXPECT_TRUE(banner->isVisible()) << "the cross must not hide the widget";
  setHiddenNoticeText(QString());
}

TEST(GamesTabText, TileMenuFollowsWhereTheGameRuns) {
  auto labels = [](const TileState& s) {
    QStringList out;
    for (const TileMenuItem& i : tileMenuItems(s)) out.append(i.label);
    return out;
  };
  // The flags are filled by position, so a field added to TileState ahead of them would silently
  // shift their meaning. Only the first two entries depend on the state; the last four are the
  // same, in the same order, in both menus.
  EXPECT_EQ(labels({false, true, false}),
            (QStringList{"Chơi", "Mở Cửa Sổ Riêng", "Cài Đặt Game", "Đổi Tên", "Nhân Bản", "Xóa"}));
  // Running in another window: no own window, "Vào Game" and "Thoát Game".
  EXPECT_EQ(labels({true, false, false}), (QStringList{"Vào Game", "Thoát Game", "Cài Đặt Game", "Đổi Tên", "Nhân Bản", "Xóa"}));
}

// Four games whose names and file names serve the cases below: "so" occurs only in Sokoban, a "d"
// hides in g2's file name, Đảo Vàng needs folding, and the lower-case apple shows whether sorting
// heeds case.
struct Tab : testing::Test {
  Tab()
      : s({{"g1", "Stars", "Stars.jar", {}},
           {"g2", "Sokoban", "Sokoban-preverified.jar", {}},
           {"g3", "Đảo Vàng", "dao.jar", {}},
           {"g4", "apple", "a.jar", {}}}),
        w(s) {}
  LibraryHomePage* page() const { return w.shell->findChild<LibraryHomePage*>(); }
  // Declared before the window because the window is built over these services: members are built
  // in this order and destroyed in reverse, so the window goes first.
  HomeServices s;
  HomeWindow w;
};

// A tile is as high as it needs: long details take a second line, the "Mẫu" pill and the
// pills that do not fit one row take more; clicks find the tile under them at any height.
TEST(GameTiles, EachTileIsAsHighAsItsContent) {
  ensureAppFonts();
  GameTileList list;
  // Only the width matters here. The list sets its own height from its tiles, as the check of its
  // height below shows.
  list.resize(520, 10);
  list.show();
  // Every tile has the same name, version, size and plan id, so heights differ only by what a case
  // changes. Running also sets hasUpdate, which gives that tile all three pills at once.
  auto tile = [](const char* id, const char* vendor, bool sample = false, bool running = false) {
    GameTileList::Tile t;
    t.entry.id = QString::fromLatin1(id);
    t.entry.name = QStringLiteral("Game");
    t.entry.vendor = QString::fromUtf8(vendor);
    t.entry.version = QStringLiteral("1.0");
    t.entry.sizeBytes = 204800;
    t.entry.isSample = sample;
    t.entry.planGameId = QStringLiteral("c1");
    t.state.running = running;
    t.state.hasUpdate = running;
    return t;
  };
  const QString longVendor = QString(QStringLiteral("Nhà Phát Hành Rất Dài ")).repeated(4);
  // The temporary UTF-8 bytes of the long vendor live until the end of this statement, and tile()
  // copies them into a QString before that.
  list.setTiles({tile("short", "Gameloft"), tile("long", longVendor.toUtf8().constData()), tile("sample", "Gameloft", true),
                 tile("pills", "Gameloft", false, true)},
                false);
  const int plain = list.tileRect(0).height();
  EXPECT_GE(plain, GameTileList::kMinTileHeight);
  EXPECT_GT(list.tileRect(1).height(), plain) << "two lines of details";
  EXPECT_GE(list.tileRect(2).height(), plain);
  // QRect::bottom() is the last row inside the rectangle (top + height - 1), so the next tile
  // starts at bottom + 1 plus the gap. A tile at top 0 and 80 high has bottom 79, and the gap
  // begins at 80.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(list.tileRect(i).top(), list.tileRect(i - 1).bottom() + 1 + GameTileList::kTileGap);
  EXPECT_EQ(list.height(), list.tileRect(3).bottom() + 1 + GameTileList::kTileGap);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.tileAt(list.tileRect(i).center()), i);
    // bottom + 2 is the second row of the gap; a click there must belong to neither neighbour.
    EXPECT_EQ(list.tileAt(QPoint(10, list.tileRect(i).bottom() + 2)), -1) << "the gap below tile " << i;
  }
  // Narrower, the three pills of a running outdated game wrap onto a second row.
  list.resize(300, list.height());
  // Both tiles have the same text at the same width, so wrapped details cannot explain the
  // difference: only the pills can.
  EXPECT_GT(list.tileRect(3).height(), list.tileRect(0).height());
}

TEST_F(Tab, SearchFindsByFoldedNameAndShowsNoMatchCard) {
  LibraryHomePage* p = page();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->shownIds(), (QStringList{"g1", "g2", "g3", "g4"}));
  // Typed into the field to cover the way from key presses to the filter; the later queries are
  // set directly.
  QTest::keyClicks(p->searchField(), QStringLiteral("so"));
  EXPECT_EQ(p->shownIds(), QStringList{"g2"});
  EXPECT_TRUE(p->isSearching());
  p->setQuery(QStringLiteral("dao"));
  EXPECT_EQ(p->shownIds(), QStringList{"g3"});
  // Đ folds to d: Đảo Vàng, and Sokoban through its file name "…preverified.jar".
  p->setQuery(QStringLiteral("Đ"));
  // Matches keep the library's order. A hit by file name is not ranked behind a hit by name, so g2
  // comes before g3.
  EXPECT_EQ(p->shownIds(), (QStringList{"g2", "g3"}));
  p->setQuery(QStringLiteral("zzz"));
  EXPECT_EQ(p->emptyState(), QStringLiteral("noMatch"));
  ASSERT_TRUE(p->findChild<QWidget*>(QStringLiteral("libraryNoMatch")));
  // "Xem Tất Cả" clears the search; so does Escape in the field.
  for (AppButton* b : p->findChildren<AppButton*>())
    if (b->label() == QStringLiteral("Xem Tất Cả")) b->click();
  EXPECT_EQ(p->shownIds().size(), 4);
  EXPECT_TRUE(p->searchField()->text().isEmpty());
  p->setQuery(QStringLiteral("so"));
  QTest::keyClick(p->searchField(), Qt::Key_Escape);
  EXPECT_FALSE(p->isSearching());
  EXPECT_EQ(p->shownIds().size(), 4);
  // Sorting by name, stored in prefs.json; the library order is untouched.
  p->setSort(LibrarySort::name);
  // The choice is written to disk asynchronously, so reading prefs.json before this write has
  // finished could find the old content.
  await(s.settings->lastWrite());
  settle();
  // Case is ignored, otherwise "Sokoban" would come before "apple". Đ is not folded to D as in the
  // search: Đảo Vàng comes after Stars, not between apple and Sokoban.
  EXPECT_EQ(p->shownIds(), (QStringList{"g4", "g2", "g1", "g3"}));
  EXPECT_EQ(s.library->games().first().id, QStringLiteral("g1"));
  QFile prefs(s.dir.filePath(QStringLiteral("prefs.json")));
  ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
  EXPECT_TRUE(prefs.readAll().contains("\"librarySort\": \"name\""));
}

TEST_F(Tab, ReorderModeClearsTheSearchAndADragRewritesTheLibrary) {
  LibraryHomePage* p = page();
  p->setSort(LibrarySort::name);
  p->setQuery(QStringLiteral("so"));
  p->startReorder();
  EXPECT_TRUE(p->isReordering());
  // The drop turns a row of the shown list into a place in the library, so reordering needs the
  // whole list in its stored order: both the filter and the sort by name have to go.
  EXPECT_FALSE(p->isSearching());
  EXPECT_EQ(s.settings->values().librarySort, LibrarySort::fixed);
  EXPECT_EQ(p->shownIds(), (QStringList{"g1", "g2", "g3", "g4"}));
  EXPECT_TRUE(p->doneButton()->isVisible());
  // Drag the first tile's handle below the third.
  GameTileList* list = p->tileList();
  const QPoint start = list->handleRect(0).center();
  // Half the distance between the tops of tiles 0 and 2, which is one row with its gap when the
  // tiles are equally high. Two steps carry the handle to the third row.
  const int step = (list->tileRect(2).top() - list->tileRect(0).top()) / 2;
  QTest::mousePress(list, Qt::LeftButton, {}, start);
  for (int y = start.y(); y <= start.y() + 2 * step; y += 20) {
    // A move names no button of its own; the held left button is in the second argument, which is
    // how a drag is told from a plain hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(start.x(), y), list->mapToGlobal(QPointF(start.x(), y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &move);
  }
  // The index is the place after the dragged tile has been taken out: g1 leaves g2, g3, g4 and
  // goes in at 2, giving g2, g3, g1, g4.
  EXPECT_EQ(list->dropIndex(), 2);
  QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(start.x(), start.y() + 2 * step));
  settle();
  EXPECT_EQ(p->shownIds(), (QStringList{"g2", "g3", "g1", "g4"}));
  // The page shows the new order at once, but the file follows asynchronously, hence the polling.
  ASSERT_TRUE(waitUntil([&] { return s.fileOrder() == QStringList({"g2", "g3", "g1", "g4"}); }, 5000)) << s.fileOrder().join(',').toStdString();
  // In reorder mode a click plays nothing.
  QTest::mouseClick(list, Qt::LeftButton, {}, list->tileRect(1).center());
  EXPECT_TRUE(s.core.starts.empty());
  p->doneButton()->click();
  EXPECT_FALSE(p->isReordering());
}

TEST_F(Tab, EmptyLibraryShowsTheImportCard) {
  for (const char* id : {"g1", "g2", "g3", "g4"}) await(s.library->remove(QString::fromLatin1(id)));
  settle();
  EXPECT_EQ(page()->emptyState(), QStringLiteral("empty"));
  ASSERT_TRUE(page()->findChild<QWidget*>(QStringLiteral("libraryEmpty")));
}

TEST_F(Tab, TheEmptyCardFitsTheTabAndScrollsOnlyWhenTheWindowIsTooSmall) {
  for (const char* id : {"g1", "g2", "g3", "g4"}) await(s.library->remove(QString::fromLatin1(id)));
  auto* card = page()->findChild<QWidget*>(QStringLiteral("libraryEmpty"));
  ASSERT_TRUE(card);
  auto scrollBarShown = [&] {
    for (QScrollBar* bar : page()->findChildren<QScrollBar*>())
      if (bar->isVisible()) return true;
    return false;
  };
  struct Case {
    int height;  // of the window's content under its top bar and over its status bar
    bool scrolls;
  } cases[] = {{390, false}, {700, false}, {160, true}};
  // One window goes through all heights in turn. The small one comes last, so the bar has to
  // appear after sizes that needed none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    w.host->resize(550, c.height);
    settle();
    EXPECT_EQ(scrollBarShown(), c.scrolls);
    if (!c.scrolls) {
      // Centred in what the tab shows below its toolbar.
      const QRect shown = page()->scrollArea()->viewport()->rect();
      // Both centres are compared in the viewport's coordinates, with 16 pixels of tolerance for
      // margins and rounding.
      EXPECT_NEAR(card->mapTo(page()->scrollArea()->viewport(), card->rect().center()).y(), shown.center().y(), 16);
    }
  }
}

TEST_F(Tab, RenameDuplicateAndDeleteThroughTheirDialogs) {
  LibraryHomePage* p = page();
  auto openLayer = [&]() -> DialogLayer* {
    for (DialogLayer* l : w.host->findChildren<DialogLayer*>())
      if (!l->isFinished()) return l;
    return nullptr;
  };
  // Rename: the field holds the name; Enter saves the typed text; blanks are ignored.
  p->runTileAction(QStringLiteral("g1"), TileAction::rename);
  // The action ends only when its dialog does, so awaiting it here would never return. Settling
  // just lets the dialog open.
  settle();
  ASSERT_TRUE(openLayer());
  auto* field = openLayer()->findChild<QLineEdit*>(QStringLiteral("renameField"));
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), QStringLiteral("Stars"));
  field->setText(QStringLiteral("Sao Băng"));
  QTest::keyClick(field, Qt::Key_Return);
  settle();
  EXPECT_EQ(s.library->findById(QStringLiteral("g1"))->name, QStringLiteral("Sao Băng"));
  p->runTileAction(QStringLiteral("g1"), TileAction::rename);
  settle();
  ASSERT_TRUE(openLayer());
  // Looked up again because the earlier field belonged to the first dialog, which is finished.
  field = openLayer()->findChild<QLineEdit*>(QStringLiteral("renameField"));
  ASSERT_TRUE(field);
  field->setText(QStringLiteral("   "));
  QTest::keyClick(field, Qt::Key_Return);
  settle();
  EXPECT_EQ(s.library->findById(QStringLiteral("g1"))->name, QStringLiteral("Sao Băng"));

  await(p->runTileAction(QStringLiteral("g2"), TileAction::duplicate));
  settle();
  EXPECT_EQ(s.library->games().size(), 5);
  EXPECT_TRUE(toastText().startsWith(QStringLiteral("Đã Nhân Bản: Sokoban"))) << toastText().toStdString();

  // Delete a game that runs here: "Hủy" keeps it; "Xóa" stops it, then removes jar and saves.
  const QString rms = s.libraryFolder() + QStringLiteral("/rms/g3");
  QDir().mkpath(rms);
  QFile save(rms + QStringLiteral("/6162.rms"));
  ASSERT_TRUE(save.open(QIODevice::WriteOnly));
  save.close();
  auto session = s.run(QStringLiteral("g3"));
  // The future is kept so that the test can answer the dialog first and await the end of the
  // action afterwards.
  QFuture<void> kept = p->runTileAction(QStringLiteral("g3"), TileAction::remove);
  settle();
  DialogLayer* layer = openLayer();
  ASSERT_TRUE(layer);
  layer->finish(false);
  await(kept);
  EXPECT_TRUE(s.library->findById(QStringLiteral("g3")).has_value());
  QFuture<void> removed = p->runTileAction(QStringLiteral("g3"), TileAction::remove);
  settle();
  layer = openLayer();
  ASSERT_TRUE(layer);
  auto* actions = layer->findChild<DialogActions*>();
  ASSERT_TRUE(actions);
  EXPECT_EQ(actions->confirmButton()->label(), QStringLiteral("Xóa"));
  actions->confirmButton()->click();
  await(removed);
  // Exactly one: the cancelled attempt did not stop the game, and the confirmed one stopped it
  // once.
  EXPECT_EQ(session->disposes, 1);
  EXPECT_FALSE(s.running.isRunning(QStringLiteral("g3")));
  EXPECT_FALSE(s.library->findById(QStringLiteral("g3")).has_value());
  EXPECT_FALSE(QFile::exists(s.libraryFolder() + QStringLiteral("/games/g3.jar")));
  EXPECT_FALSE(QFileInfo::exists(rms));
}

TEST_F(Tab, TheTileMenuHighlightsItsTileAndPlaysFromAClick) {
  LibraryHomePage* p = page();
  GameTileList* list = p->tileList();
  QTest::mouseClick(list, Qt::LeftButton, {}, list->menuButtonRect(1).center());
  settle();
  EXPECT_EQ(openMenuGameId(), std::optional<QString>(QStringLiteral("g2")));
  auto* popup = w.host->findChild<MenuPopup*>();
  ASSERT_TRUE(popup);
  QStringList labels;
  // Entries of other kinds, such as separators, have no label to compare and are passed over.
  for (const MenuEntry& e : popup->panel(0)->entries())
    if (e.kind == MenuEntry::Kind::Action) labels.append(e.action.label);
  EXPECT_EQ(labels, (QStringList{"Chơi", "Mở Cửa Sổ Riêng", "Cài Đặt Game", "Đổi Tên", "Nhân Bản", "Xóa"}));
  popup->closeAll();
  settle();
  EXPECT_FALSE(openMenuGameId().has_value());
  // A click on the tile opens the game's play page over the home.
  QTest::mouseClick(list, Qt::LeftButton, {}, list->tileRect(1).center());
  settle();
  EXPECT_EQ(w.stack->depth(), 2);
  // The play page opens first and the core starts later, so the start has to be waited for.
  ASSERT_TRUE(waitUntil([&] { return !s.core.starts.empty(); }, 3000));
  EXPECT_TRUE(s.running.isRunning(QStringLiteral("g2")));
  // The running pill and "Vào Game" follow.
  w.shell->goToTab(HomeTab::games);
  settle();
  // Going to a tab closes the play page above the home, yet the game keeps running, which the
  // tile's state then shows.
  EXPECT_EQ(w.stack->depth(), 1);
  EXPECT_TRUE(p->tileState(*s.library->findById(QStringLiteral("g2"))).running);
}

}  // namespace
