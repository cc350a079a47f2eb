// A painted piece of text for the kit's layouts: wraps on up to maxLines lines (the last one
// elided), and takes its colour from the theme when it paints, so theme changes reach it.
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QColor;

enum class TextRole { Normal, Muted, Primary, Custom };

class TextBlock final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TextBlock)

 public:
  TextBlock(const QString& text, double px, int weight, TextRole role = TextRole::Normal,
            int maxLines = 1, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return m_text; }
  void setAlignment(Qt::Alignment align);
  // With TextRole::Custom: the colour is asked at every paint.
  void setColourSource(std::function<QColor()> colour);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return m_maxLines != 1; }
  int heightForWidth(int width) const override;
  // What it shows now is less than its text: the last line elided, or lines below its height.
  bool isCut() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QString m_text;
  QFont m_font;
  TextRole m_role;
  int m_maxLines;
  Qt::Alignment m_align = Qt::AlignLeft;
  std::function<QColor()> m_colour;
  // The wrapped lines for one width, kept until the text or the width changes.
  mutable double m_linesWidth = -1;
  mutable QStringList m_lines;
  const QStringList& linesFor(double width) const;
};
