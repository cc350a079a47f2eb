// The application's two themes and the process's current one. Every window is its own process
// with one root, so the theme is process-wide: the root decides light or dark from the theme
// mode and the desktop, animates between them, and every painted control reads appTheme() when
// it paints. Sizes of fonts are logical pixels.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>

class QVariantAnimation;

struct AppTheme {
  bool dark = false;
  QColor primary, onPrimary, error, violet;
  QColor surface, background, inputFill;
  QColor onSurface, muted, outline, outlineVariant, neutralContainer;
  QColor bar;  // the top bar and the status bar
};

// The accent colours that the pages' icons, cards and pills share, the same in both themes.
namespace accent {
inline const QColor violet{0x7C3AED};
inline const QColor green{0x16A34A};
inline const QColor red{0xDC2626};
inline const QColor amber{0xF59E0B};
}  // namespace accent

// The fixed colours of the product, for one brightness.
AppTheme buildAppTheme(bool dark);
// a at t = 0, b at t = 1; `dark` follows the nearer end.
AppTheme mixTheme(const AppTheme& a, const AppTheme& b, double t);
// A palette for the few standard widgets (text fields) inside painted screens.
QPalette themePalette(const AppTheme& theme);

class ThemeController final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ThemeController)

 public:
  explicit ThemeController(QObject* parent = nullptr);
  const AppTheme& theme() const { return m_theme; }
  bool isDark() const { return m_targetDark; }
  // Switches to the theme of that brightness; with animate the colours move over 200 ms.
  void setDark(bool dark, bool animate);

 Q_SIGNALS:
  // Every change of the colours, also on each animation step.
  void changed();

 private:
  AppTheme m_theme = buildAppTheme(false);
  AppTheme m_from = m_theme;
  bool m_targetDark = false;
  QVariantAnimation* m_animation = nullptr;
};

ThemeController& themeController();
inline const AppTheme& appTheme() { return themeController().theme(); }

// Loads the Quicksand faces of the application's resources (once).
void ensureAppFonts();
// Quicksand at a logical pixel size and a CSS weight (100-900; missing weights take the nearest
// face).
QFont appFont(double px, int weight = 500);

QColor withAlpha(const QColor& c, double alpha);
// a mixed t of the way towards b.
QColor mixColour(const QColor& a, const QColor& b, double t);
// b over a at b's alpha, as an opaque colour.
QColor over(const QColor& base, const QColor& top);
