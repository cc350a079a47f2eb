/*
 * Builds the light and dark colour sets, blends between them and turns a set into a QPalette, next
 * to small colour helpers and the font factory. The controller holds the current theme: a switch
 * either installs the built target at once or replays blends from the current colours towards it,
 * and each step ends in changed(), after which listeners can read the new colours. The controller
 * and the font registration are both set up on first use and shared by the whole process.
 */
#include "kit/app_theme.h"

#include <QEasingCurve>
#include <QFontDatabase>
#include <QVariantAnimation>

// Replaces the colour's own alpha rather than multiplying it; values outside 0 to 1 are clamped.
QColor withAlpha(const QColor& c, double alpha) {
  QColor out = c;
  out.setAlphaF(float(qBound(0.0, alpha, 1.0)));
  return out;
}

// Linear per channel, alpha included: a red of 0.2 and one of 0.6 at t = 0.25 give 0.3. t isn't
// clamped here.
QColor mixColour(const QColor& a, const QColor& b, double t) {
  auto lerp = [t](float x, float y) { return float(x + (y - x) * t); };
  return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()),
                          lerp(a.blueF(), b.blueF()), lerp(a.alphaF(), b.alphaF()));
}

// Flattens a translucent top onto base. The result is opaque, since base's own alpha is ignored:
// white at alpha 0.25 over black gives 0.25 in each channel.
QColor over(const QColor& base, const QColor& top) {
  const double a = top.alphaF();
  return QColor::fromRgbF(float(base.redF() * (1 - a) + top.redF() * a),
                          float(base.greenF() * (1 - a) + top.greenF() * a),
                          float(base.blueF() * (1 - a) + top.blueF() * a), 1.0f);
}

AppTheme buildAppTheme(bool dark) {
  AppTheme t;
  t.dark = dark;
  t.error = QColor(0xDC2626);
  if (!dark) {
    t.primary = QColor(0x16A34A);
    t.onPrimary = Qt::white;
    t.violet = QColor(0x7C3AED);
    t.surface = Qt::white;
    t.background = QColor(0xF3FBF5);
    t.inputFill = QColor(0xF1FAF3);
    t.onSurface = QColor(0x17201B);
    t.muted = QColor(0x5B6760);
    t.outline = QColor(0x85918A);
    t.outlineVariant = QColor(0xC5D0C8);
    t.neutralContainer = QColor(0xE0E6E1);
  } else {
    t.primary = QColor(0x7BCF9C);
    t.onPrimary = QColor(0x00391C);
    t.violet = QColor(0xC4B5FD);
    t.surface = QColor(0x1D2420);
    t.background = QColor(0x121614);
    t.inputFill = QColor(0x252D29);
    t.onSurface = QColor(0xE0E6E1);
    t.muted = QColor(0xA2AEA6);
    t.outline = QColor(0x89938C);
    t.outlineVariant = QColor(0x3E4842);
    t.neutralContainer = QColor(0x343C37);
  }
  t.bar = t.surface;
  return t;
}

// The last animation step also comes through here, so a field missing from this list would stay at
// its default even after the switch has finished.
AppTheme mixTheme(const AppTheme& a, const AppTheme& b, double t) {
  AppTheme m;
  // A flag can't be blended, so it flips halfway; t = 0.5 already takes b.
  m.dark = t < 0.5 ? a.dark : b.dark;
  auto mix = [t](const QColor& x, const QColor& y) { return mixColour(x, y, t); };
  m.primary = mix(a.primary, b.primary);
  m.onPrimary = mix(a.onPrimary, b.onPrimary);
  m.error = mix(a.error, b.error);
  m.violet = mix(a.violet, b.violet);
  m.surface = mix(a.surface, b.surface);
  m.background = mix(a.background, b.background);
  m.inputFill = mix(a.inputFill, b.inputFill);
  m.onSurface = mix(a.onSurface, b.onSurface);
  m.muted = mix(a.muted, b.muted);
  m.outline = mix(a.outline, b.outline);
  m.outlineVariant = mix(a.outlineVariant, b.outlineVariant);
  m.neutralContainer = mix(a.neutralContainer, b.neutralContainer);
  m.bar = mix(a.bar, b.bar);
  return m;
}

QPalette themePalette(const AppTheme& t) {
  QPalette p;
  p.setColor(QPalette::Window, t.background);
  p.setColor(QPalette::WindowText, t.onSurface);
  p.setColor(QPalette::Base, t.inputFill);
  p.setColor(QPalette::AlternateBase, t.surface);
  p.setColor(QPalette::Text, t.onSurface);
  p.setColor(QPalette::PlaceholderText, t.muted);
  p.setColor(QPalette::Button, t.surface);
  p.setColor(QPalette::ButtonText, t.onSurface);
  p.setColor(QPalette::Highlight, t.primary);
  p.setColor(QPalette::HighlightedText, t.onPrimary);
  p.setColor(QPalette::ToolTipBase, t.surface);
  p.setColor(QPalette::ToolTipText, t.onSurface);
  // Must follow the general Text entry, which sets all colour groups and would overwrite this one.
  p.setColor(QPalette::Disabled, QPalette::Text, t.muted);
  return p;
}

ThemeController::ThemeController(QObject* parent) : QObject(parent) {}

void ThemeController::setDark(bool dark, bool animate) {
  // A repeated request is dropped only once the theme has settled; during a fade it goes on, so a
  // call without animation can still jump to the end.
  if (dark == m_targetDark && (!m_animation || m_animation->state() != QAbstractAnimation::Running))
    return;
  m_targetDark = dark;
  // Stopped first, so that no later step overwrites a theme installed directly below.
  if (m_animation) m_animation->stop();
  const AppTheme target = buildAppTheme(dark);
  if (!animate) {
    m_theme = target;
    Q_EMIT changed();
    return;
  }
  // Starting from the colours now shown keeps a reversal in mid-fade from jumping.
  m_from = m_theme;
  if (!m_animation) {
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Connected once; m_from and m_targetDark are read at each step, so the same connection serves
    // later switches.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      m_theme = mixTheme(m_from, buildAppTheme(m_targetDark), v.toDouble());
      Q_EMIT changed();
    });
  }
  m_animation->start();
}

ThemeController& themeController() {
  static ThemeController* controller = new ThemeController();
  return *controller;
}

void ensureAppFonts() {
  // The static's initialiser runs once, so later calls cost nothing.
  static const bool loaded = [] {
    for (const char* face : {"Light", "Regular", "Medium", "Bold"})
      QFontDatabase::addApplicationFont(QStringLiteral(":/kavrilo/fonts/Quicksand-%1.ttf")
                                            .arg(QLatin1String(face)));
    return true;
  }();
  (void)loaded;
}

QFont appFont(double px, int weight) {
  ensureAppFonts();
  QFont f(QStringLiteral("Quicksand"));
  // Qt rejects pixel sizes of zero or less, hence the floor of 1; 13.6 becomes 14.
  f.setPixelSize(qMax(1, qRound(px)));
  f.setWeight(QFont::Weight(qBound(100, weight, 900)));
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}
