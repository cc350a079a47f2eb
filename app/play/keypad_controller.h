// KeypadController: the on-screen keypad's part of one play page, apart from the widgets that
// draw it: whether the keypad area is shown (the app-wide keypadOn and the game's showKeypad),
// whether it stands beside the game, the window growth made to show it, arrange mode with the
// layout being edited, and the saving of layouts and templates. A game that names a template
// stays tied to it: whenever its keypad is saved, the template and every game using it take the
// new keypad.
//
// The window growth made to show the keypad outlives a main-window page that hands its game
// over (keypadWindowGrowth); arrange mode keeps its own growth and undoes exactly it. The
// window is reached through KeypadWindow so tests can script it. UI thread only.
#pragma once

#include <QFuture>
#include <QObject>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

#include "library/game_entry.h"
#include "play/keypad_layout.h"

class AppServices;
class AppSettings;
class WindowState;
struct KeypadTemplate;

// The window as the keypad sizes it (logical px of the application).
class KeypadWindow {
 public:
  virtual ~KeypadWindow() = default;
  virtual QSizeF logicalSize() = 0;
  // Maximised or snapped.
  virtual bool filled() = 0;
  // The window's bottom and its work area's bottom (screen px) with its scale; none on failure.
  struct Info {
    int bottom = 0;
    int workBottom = 0;
    double scale = 1;
  };
  virtual QFuture<std::optional<Info>> info() = 0;
  virtual void setSize(double width, double height) = 0;
  // A filled window only raises the resize generation.
  virtual void growBy(QSizeF from, double dw, double dh) = 0;
  virtual double uiZoom() = 0;
  // The count of size changes the window did not ask for (the user's), WindowState's.
  virtual int resizeCount() { return 0; }
};

// The process's port: the window channel, or the one installed (tests; nullptr goes back).
KeypadWindow& processKeypadWindow();
void setKeypadWindow(KeypadWindow* window);

struct KeypadGrowth {
  double height = 0;
  double width = 0;
  bool beside = false;
  bool operator==(const KeypadGrowth&) const = default;
};
// The process-wide growth made to show the keypad, or none.
std::optional<KeypadGrowth>& keypadWindowGrowth();

// What a play page in a window that outlives it (the main window, the emulator window) took of
// the window's size to fit it to a fixed game screen: the logical size the window had before,
// without the keypad's growth, and the window's resizeCount then. Kept when the page hands its
// window over to the next page; given back when the last one goes, unless the user resized the
// window meanwhile (a size set by hand is kept; the keypad's growth alone is then given back).
struct WindowLoan {
  QSizeF home;
  int resizeCount = 0;
};
std::optional<WindowLoan>& playWindowLoan();

class KeypadController final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(KeypadController)

 public:
  // window may be null: the process's window channel. givesWindowBack: the page's window
  // outlives it (the main window, the emulator window), so its growth goes with the page.
  KeypadController(AppServices* services, QString gameId, bool standalone, KeypadWindow* window = nullptr,
                   QObject* parent = nullptr, std::optional<bool> givesWindowBack = std::nullopt);
  ~KeypadController() override;

  void setServices(AppServices* services) { m_services = services; }
  // The page got its services: keypadShown from keypadOn, beside from the recorded growth.
  void start();
  std::optional<GameEntry> currentGame() const;
  // The page's keypad area has this laid-out height (0 when it has none); the page reports it
  // after every layout.
  void setAreaHeight(double height) { m_areaHeight = height; }

  // The keypad is switched on: keypadOn of the page and the game's own showKeypad ("Hiện Bàn
  // Phím" is checked).
  bool keypadShown() const;
  bool keypadBeside() const { return m_keypadBeside; }
  // The keypad area is present: arrange mode, or shown with a drawable key.
  bool keypadAreaPresent() const;
  bool arranging() const { return m_arrangeLayout.has_value(); }
  const std::optional<KeyLayoutList>& arrangeLayout() const { return m_arrangeLayout; }
  std::optional<KeypadGrowth> arrangeGrowth() const { return m_arrangeGrowth; }
  // The layout the keypad draws.
  KeyLayoutList drawnLayout() const;

  void toggleKeypad();
  // After the page's first frame: grows the window for a shown keypad unless a growth exists.
  void growAfterFirstFrame();
  // From the start's growth being asked for until the window has its new size: the game area
  // is about to change, so no session starts from it.
  bool growing() const { return m_growing; }
  QFuture<std::optional<KeypadGrowth>> growForKeypad(QSizeF windowSize);
  void shrinkForKeypad(QSizeF windowSize);
  // A turn of the window: a shown keypad stands beside the game or below it from now on, and a
  // growth made for it becomes the growth of that side (the turned window holds the keypad there).
  // belowHeight: the area's height when it stands below the game.
  void placeForRotation(bool beside, double belowHeight);
  // The keypad area's height below the game (its grid and margins), as last laid out.
  double areaHeight() const { return m_areaHeight; }
  // The page goes away: it gives arrange mode's growth back, and a main-window page not handed
  // over the keypad's growth too.
  void dispose(bool handedOver);

  void enterArrangeMode();
  void moveKeypadKey(const QString& id, KeypadCell cell);
  bool hasUnsavedLayout() const;
  // Asks before dropping moves (ask answers true when the player confirms).
  QFuture<void> leaveArrangeMode();
  void endArrangeMode();
  // Saves the arranged layout for the game (and as template name when given).
  void saveKeypadLayout(std::optional<QString> toast = std::nullopt, std::optional<QString> templateName = std::nullopt);
  QFuture<void> saveKeypadTemplate();

  // What the page supplies: the question before discarding moves, the template name dialog,
  // a toast, a haptic tick, focus back to the game, a frame to wait for.
  std::function<QFuture<bool>()> confirmDiscard;
  std::function<QFuture<std::optional<QString>>(const QList<KeypadTemplate>&)> askTemplateName;
  std::function<void(const QString&)> toast;
  std::function<void()> haptic;
  std::function<void()> focusGame;
  // Runs the function after the next frame (default: queued).
  std::function<void(std::function<void()>)> afterFrame;

 Q_SIGNALS:
  // Anything the keypad shows changed (rebuild).
  void changed();
  // The start's growth is done (growing() turned false).
  void growthSettled();

 private:
  void runAfterFrame(std::function<void()> f);
  KeypadWindow& window() const;

  AppServices* m_services;
  QString m_gameId;
  bool m_standalone;
  bool m_givesWindowBack;
  KeypadWindow* m_window;
  // Without a window of its own: one over the services' window state, made on first use.
  mutable std::unique_ptr<KeypadWindow> m_servicesWindow;
  mutable WindowState* m_servicesWindowState = nullptr;
  bool m_started = false;
  bool m_growing = false;
  bool m_disposed = false;
  bool m_keypadShown = false;
  bool m_keypadBeside = false;
  double m_areaHeight = 0;
  std::optional<KeyLayoutList> m_arrangeLayout;
  std::optional<KeypadGrowth> m_arrangeGrowth;
  int m_arrangeSerial = 0;
};

// The first template of the settings that the game settings use (sameTemplateName), or none.
std::optional<KeypadTemplate> findKeypadTemplate(const AppSettings& settings, const GameSettings& game);
bool sameKeypad(const GameSettings& a, const GameSettings& b);
// After a game's keypad changed: its template takes it, and so does every game using it.
void syncKeypadTemplate(AppServices* services, const GameSettings& settings);
GameSettings applyKeypadTemplate(const GameSettings& settings, const KeypadTemplate& t);
void deleteKeypadTemplate(AppSettings& settings, const QString& name);

inline constexpr double kKeypadSideWidth = 324;
inline constexpr char16_t kLayoutSavedToast[] = u"Đã Lưu Vị Trí Nút";
inline constexpr char16_t kTemplateSavedToast[] = u"Đã Lưu Mẫu: ";
