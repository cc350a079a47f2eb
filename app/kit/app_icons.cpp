/*
 * Paints the application's icons and logo as vector paths, so they stay sharp at any size.
 * buildShape describes an icon as filled areas and stroked lines, shapeOf keeps that description
 * after its first use, and paintIcon scales it into the caller's box and paints it in one colour.
 * The keypad settings icon is instead composed of two other icons through paintIcon. The kept
 * shapes are shared without a lock, so painting has to stay on one thread. The logo uses none of
 * this: it has its own colours and measures everything from its box.
 */
#include "kit/app_icons.h"

#include "kit/app_theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QHash>
#include <QPainterPath>
#include <QTransform>

#include <cmath>

namespace {

QPainterPath roundedRect(double x, double y, double w, double h, double r) {
  QPainterPath path;
  path.addRoundedRect(QRectF(x, y, w, h), r, r);
  return path;
}

QPainterPath circle(double cx, double cy, double r) {
  QPainterPath path;
  path.addEllipse(QPointF(cx, cy), r, r);
  return path;
}

// The base shape with the strokes cut out of it (the icon's inner marks show the background).
QPainterPath cut(QPainterPath base, std::initializer_list<QPainterPath> strokes, double width) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  // createStroke turns a centre line into the area a pen of that width would cover, and
  // subtracting it leaves a real hole, so no background colour is needed. The round caps reach
  // half a width past the ends: at width 2.2 a line from y 9.5 to 14 removes 8.4 to 15.1.
  for (const QPainterPath& s : strokes) base = base.subtracted(stroker.createStroke(s));
  return base;
}

QPainterPath dot(double cx, double cy, double r) {
  QPainterPath path;
  path.addEllipse(QPointF(cx, cy), r, r);
  return path;
}

QPainterPath polygon(std::initializer_list<QPointF> pts) {
  QPainterPath path;
  bool first = true;
  for (const QPointF& pt : pts) {
    if (first) path.moveTo(pt); else path.lineTo(pt);
    first = false;
  }
  // Draws the last edge back to the first point, so callers list each corner once.
  path.closeSubpath();
  return path;
}

}  // namespace

namespace {

// An icon's geometry on the 24-unit grid, built once: the cut-outs are path operations that
// are far too slow to repeat on every paint.
struct IconShape {
  // Areas painted with the icon's colour, before the strokes. With a translucent colour, parts
  // that overlap blend twice and look darker, so pieces that should look even are better joined
  // into one path.
  QList<QPainterPath> fills;
  // Centre lines, each with its pen width in grid units; the width shrinks and grows with the
  // icon.
  QList<std::pair<QPainterPath, double>> strokes;
};

// Collects the parts of one icon in grid coordinates, with y growing downwards. The switch has no
// default: an icon without a case gets an empty shape and paints nothing. Shapes hold neither
// colour nor size, which is what lets shapeOf keep one per icon.
IconShape buildShape(AppIcon icon) {
  IconShape shape;
  // The stroke and fill helpers append to the shape, while line and checkStroke just return a
  // path, so their results can also be handed to cut as holes.
  auto stroke = [&](const QPainterPath& path, double width = 2.2) { shape.strokes.append({path, width}); };
  auto fill = [&](const QPainterPath& path) { shape.fills.append(path); };
  auto line = [](double x1, double y1, double x2, double y2) {
    QPainterPath path;
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
    return path;
  };
  // A tick scaled by s about the grid's origin and then shifted, so a smaller tick needs an offset
  // to return to the middle. At s 0.72 with offset (3.4, 3.6) its points are (7.36, 12.6), (10.6,
  // 15.84) and (16.72, 9), centred near x 12.
  auto checkStroke = [&](double s, double dx, double dy) {
    QPainterPath path;
    path.moveTo(dx + 5.5 * s, dy + 12.5 * s);
    path.lineTo(dx + 10 * s, dy + 17 * s);
    path.lineTo(dx + 18.5 * s, dy + 7.5 * s);
    return path;
  };
  switch (icon) {
    case AppIcon::None:
    case AppIcon::KeypadSettingsIcon:  // two colours: painted by paintIcon itself
      break;
    case AppIcon::CheckCircle: {
      fill(cut(circle(12, 12, 10), {checkStroke(0.72, 3.4, 3.6)}, 2.2));
      break;
    }
    case AppIcon::Dangerous: {
      QPainterPath oct;
      for (int i = 0; i < 8; ++i) {
        // Starting at 22.5 degrees puts flat sides at the top, bottom, left and right; starting at
        // 0 would stand the octagon on a corner. The first corner lies at about (21.7, 16.0).
        const double a = (22.5 + 45.0 * i) * M_PI / 180.0;
        const QPointF pt(12 + 10.5 * std::cos(a), 12 + 10.5 * std::sin(a));
        if (i == 0) oct.moveTo(pt); else oct.lineTo(pt);
      }
      oct.closeSubpath();
      fill(cut(oct, {line(8.5, 8.5, 15.5, 15.5), line(15.5, 8.5, 8.5, 15.5)}, 2.2));
      break;
    }
    case AppIcon::Warning: {
      // The bar's hole ends at 15.1 with its round cap and the dot's begins at 17.5 - 1.3 = 16.2,
      // so 1.1 units of solid colour keep the two marks apart. A wider stroke or a larger dot eats
      // into that gap.
      fill(cut(polygon({{12, 2.5}, {22.5, 21}, {1.5, 21}}), {line(12, 9.5, 12, 14)}, 2.2)
               .subtracted(dot(12, 17.5, 1.3)));
      break;
    }
    case AppIcon::Info: {
      // The warning's mark turned over: the dot's hole ends at 8.8 and the bar's begins at 9.9,
      // again 1.1 units apart.
      fill(cut(circle(12, 12, 10), {line(12, 11, 12, 17)}, 2.2).subtracted(dot(12, 7.5, 1.3)));
      break;
    }
    case AppIcon::Close:
      stroke(line(6, 6, 18, 18));
      stroke(line(18, 6, 6, 18));
      break;
    case AppIcon::Add:
      stroke(line(12, 5, 12, 19));
      stroke(line(5, 12, 19, 12));
      break;
    case AppIcon::Sync: {
      QPainterPath a;
      // Qt measures arc angles counter-clockwise from three o'clock, and a negative sweep runs
      // clockwise: this arc goes from 200 to 50 degrees. arcMoveTo must come first, because arcTo
      // joins the current position to the arc's start with a straight line, which would otherwise
      // come from the grid's corner.
      a.arcMoveTo(QRectF(4, 4, 16, 16), 200);
      a.arcTo(QRectF(4, 4, 16, 16), 200, -150);
      stroke(a);
      fill(polygon({{16.5, 2.8}, {21.5, 7.4}, {15.2, 9.2}}));
      // The second half is the first turned by 180 degrees about (12, 12): the start angle differs
      // by 180, and an arrowhead corner such as (16.5, 2.8) becomes (7.5, 21.2). A change to one
      // half needs its counterpart in the other.
      QPainterPath b;
      b.arcMoveTo(QRectF(4, 4, 16, 16), 20);
      b.arcTo(QRectF(4, 4, 16, 16), 20, -150);
      stroke(b);
      fill(polygon({{7.5, 21.2}, {2.5, 16.6}, {8.8, 14.8}}));
      break;
    }
    case AppIcon::Checklist: {
      stroke(line(12, 7, 21, 7));
      stroke(line(12, 16, 21, 16));
      QPainterPath c1;
      c1.moveTo(3, 7);
      c1.lineTo(5, 9);
      c1.lineTo(9, 4.5);
      stroke(c1, 2);
      QPainterPath c2;
      // The same tick as above, 9 units lower, to match the second line's step from y 7 to 16.
      c2.moveTo(3, 16);
      c2.lineTo(5, 18);
      c2.lineTo(9, 13.5);
      stroke(c2, 2);
      break;
    }
    case AppIcon::ArrowBack: {
      // The shaft stops half a unit before the head's tip at x 4, so its round cap stays inside
      // the head's corner and doesn't blunt the point.
      stroke(line(20, 12, 4.5, 12));
      QPainterPath head;
      head.moveTo(11, 5);
      head.lineTo(4, 12);
      head.lineTo(11, 19);
      stroke(head);
      break;
    }
    case AppIcon::AspectRatio: {
      stroke(roundedRect(2.5, 5, 19, 14, 2), 2);
      QPainterPath a;
      a.moveTo(6, 11);
      a.lineTo(6, 8.5);
      a.lineTo(9, 8.5);
      stroke(a, 1.8);
      QPainterPath b;
      b.moveTo(18, 13);
      b.lineTo(18, 15.5);
      b.lineTo(15, 15.5);
      stroke(b, 1.8);
      break;
    }
    case AppIcon::Memory: {
      stroke(roundedRect(6, 6, 12, 12, 1.5), 2);
      fill(roundedRect(9.5, 9.5, 5, 5, 0.8));
      // One loop value serves as x for the pins above and below and as y for those at the sides,
      // which works because the chip is square and centred on 12. The pins start at 5 and 19,
      // where the outline's 2-unit pen ends.
      for (double x : {9.0, 12.0, 15.0}) {
        stroke(line(x, 2.5, x, 5), 1.6);
        stroke(line(x, 19, x, 21.5), 1.6);
        stroke(line(2.5, x, 5, x), 1.6);
        stroke(line(19, x, 21.5, x), 1.6);
      }
      break;
    }
    case AppIcon::Star: {
      QPainterPath star;
      for (int i = 0; i < 10; ++i) {
        // Ten corners, 36 degrees apart, alternate between the outer and the inner radius,
        // beginning with a point straight up at -90 degrees.
        const double r = (i % 2 == 0) ? 10.5 : 4.6;
        const double a = (-90 + 36.0 * i) * M_PI / 180.0;
        // The centre sits at 12.8 because a star reaches farther up than down: the top point lies
        // at 2.3 and the lower ones at about 21.3, which balances the figure around the middle of
        // the grid.
        const QPointF pt(12 + r * std::cos(a), 12.8 + r * std::sin(a));
        if (i == 0) star.moveTo(pt); else star.lineTo(pt);
      }
      star.closeSubpath();
      fill(star);
      break;
    }
    case AppIcon::GridView:
      // Two columns and two rows of 7.5-unit tiles: the first ends at 11 and the second starts at
      // 13, leaving a gap of 2.
      for (double x : {3.5, 13.0})
        for (double y : {3.5, 13.0}) fill(roundedRect(x, y, 7.5, 7.5, 1.5));
      break;
    case AppIcon::ViewList:
      for (double y : {4.0, 10.5, 17.0}) {
        fill(roundedRect(3, y, 4, 3.5, 0.8));
        fill(roundedRect(9, y, 12, 3.5, 0.8));
      }
      break;
    case AppIcon::Check:
      stroke(checkStroke(1.0, 0, 0), 2.6);
      break;
    case AppIcon::Delete: {
      stroke(line(4, 6.5, 20, 6.5));
      stroke(line(9.5, 6.5, 10, 3.5), 2);
      stroke(line(14.5, 6.5, 14, 3.5), 2);
      stroke(line(10, 3.5, 14, 3.5), 2);
      QPainterPath bin;
      bin.moveTo(6, 6.5);
      bin.lineTo(7.2, 20.5);
      bin.lineTo(16.8, 20.5);
      bin.lineTo(18, 6.5);
      stroke(bin, 2);
      stroke(line(10, 10, 10, 17), 1.6);
      stroke(line(14, 10, 14, 17), 1.6);
      break;
    }
    case AppIcon::Logout: {
      QPainterPath door;
      door.moveTo(10, 3.5);
      door.lineTo(4, 3.5);
      door.lineTo(4, 20.5);
      door.lineTo(10, 20.5);
      stroke(door, 2);
      stroke(line(9.5, 12, 20.5, 12), 2);
      QPainterPath head;
      head.moveTo(16, 7.5);
      head.lineTo(20.5, 12);
      head.lineTo(16, 16.5);
      stroke(head, 2);
      break;
    }
    case AppIcon::Devices:
      stroke(roundedRect(2.5, 4.5, 14, 10.5, 1.5), 2);
      stroke(line(5, 19, 13, 19), 2);
      fill(roundedRect(15.5, 8, 7, 12.5, 1.5));
      break;
    case AppIcon::FileCopy: {
      stroke(roundedRect(8, 7, 12, 14.5, 1.8), 2);
      // The sheet behind is an open path with just its left and top edges; its other sides would
      // lie under the front sheet, and nothing here hides what is underneath, since all parts
      // share one colour.
      QPainterPath back;
      back.moveTo(4.5, 16.5);
      back.lineTo(4.5, 4.3);
      back.quadTo(4.5, 2.8, 6, 2.8);
      back.lineTo(15, 2.8);
      stroke(back, 2);
      break;
    }
    case AppIcon::Apple: {
      QPainterPath body;
      body.moveTo(12, 7.6);
      body.cubicTo(9.5, 6.2, 4.2, 6.6, 4.2, 12.6);
      body.cubicTo(4.2, 17.4, 7.4, 21.8, 9.4, 21.8);
      body.cubicTo(10.8, 21.8, 11.2, 21.0, 12, 21.0);
      body.cubicTo(12.8, 21.0, 13.2, 21.8, 14.6, 21.8);
      body.cubicTo(16.4, 21.8, 18.6, 18.6, 19.6, 16.2);
      body.cubicTo(17.4, 15.2, 16.6, 11.4, 19.2, 9.4);
      body.cubicTo(17.6, 7.0, 14.4, 6.4, 12, 7.6);
      body.closeSubpath();
      fill(body);
      QPainterPath leaf;
      leaf.moveTo(12.2, 6.4);
      leaf.cubicTo(12.0, 4.4, 13.6, 2.4, 15.8, 2.2);
      leaf.cubicTo(16.0, 4.4, 14.4, 6.2, 12.2, 6.4);
      fill(leaf);
      break;
    }
    case AppIcon::Public: {
      stroke(circle(12, 12, 9.5), 1.9);
      stroke(line(2.5, 12, 21.5, 12), 1.6);
      QPainterPath meridian;
      // The ellipse has the circle's vertical radius of 9.5, so the meridian meets the outline at
      // the poles.
      meridian.addEllipse(QPointF(12, 12), 4.2, 9.5);
      stroke(meridian, 1.6);
      break;
    }
    case AppIcon::Support: {
      QPainterPath band;
      band.arcMoveTo(QRectF(4, 3, 16, 16), 180);
      // A clockwise half turn over the top, from (4, 11) to (20, 11); both ends meet the upper
      // edge of the ear pads drawn next.
      band.arcTo(QRectF(4, 3, 16, 16), 180, -180);
      stroke(band, 2);
      fill(roundedRect(3, 11, 4.5, 7, 1.5));
      fill(roundedRect(16.5, 11, 4.5, 7, 1.5));
      QPainterPath mic;
      mic.moveTo(19, 18);
      mic.quadTo(19, 21, 14, 21);
      stroke(mic, 1.8);
      break;
    }
    case AppIcon::Gamepad: {
      // The corner radius is half the height of 11, which rounds the ends into half circles. The
      // cross and the two buttons are holes, while GamepadOutline draws the same marks as solid
      // parts.
      fill(cut(roundedRect(1.5, 7, 21, 11, 5.5), {line(7, 10, 7, 15), line(4.5, 12.5, 9.5, 12.5)}, 1.8)
               .subtracted(dot(15.5, 11, 1.3))
               .subtracted(dot(18, 14, 1.3)));
      break;
    }
    case AppIcon::Keyboard: {
      // The keys are gathered into one path and subtracted once, which costs a single path
      // operation instead of eleven. They are 1.9 wide at a step of 3.3, so they never overlap;
      // overlapping parts of one path would cancel each other under the default odd-even fill.
      QPainterPath keys;
      for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 5; ++col) keys.addRect(QRectF(4.2 + col * 3.3, 8 + row * 3.3, 1.9, 1.9));
      keys.addRect(QRectF(7.5, 14.8, 9, 1.9));
      // This shape is also the large part of the keypad settings icon, so a change here shows
      // there too.
      fill(roundedRect(1.5, 5, 21, 14, 2.5).subtracted(keys));
      break;
    }
    case AppIcon::Tune:
      stroke(line(3, 6, 21, 6), 1.9);
      stroke(line(3, 12, 21, 12), 1.9);
      stroke(line(3, 18, 21, 18), 1.9);
      // Each knob is 6 high and starts 3 above its line, which centres it: 3 + 3 = 6, 9 + 3 = 12
      // and 15 + 3 = 18.
      fill(roundedRect(13, 3, 3.4, 6, 1.2));
      fill(roundedRect(6, 9, 3.4, 6, 1.2));
      fill(roundedRect(15, 15, 3.4, 6, 1.2));
      break;
    case AppIcon::Sweep:
      stroke(line(16, 3, 12.5, 11), 2.2);
      fill(polygon({{7, 10.5}, {18, 13.5}, {16, 21.5}, {3, 18}}));
      break;
    case AppIcon::Vibration: {
      fill(cut(roundedRect(8, 3, 8, 18, 1.8), {line(10.5, 6, 13.5, 6)}, 1.4));
      stroke(line(4.5, 8, 4.5, 16), 1.8);
      stroke(line(19.5, 8, 19.5, 16), 1.8);
      stroke(line(1.8, 10, 1.8, 14), 1.6);
      stroke(line(22.2, 10, 22.2, 14), 1.6);
      break;
    }
    case AppIcon::BookmarkAdd:
      fill(polygon({{5, 3}, {14, 3}, {14, 21}, {9.5, 17.5}, {5, 21}}));
      stroke(line(19, 3.5, 19, 10.5), 2.0);
      stroke(line(15.5, 7, 22.5, 7), 2.0);
      break;
    case AppIcon::DoneAll:
      // The same tick twice, 7 units apart; the second starts at x 9.6, before the first ends at
      // 12.4, so the two interlock.
      stroke(checkStroke(0.75, -1.5, 3.5), 2.2);
      stroke(checkStroke(0.75, 5.5, 3.5), 2.2);
      break;
    case AppIcon::Visibility: {
      QPainterPath eye;
      eye.moveTo(1.5, 12);
      // A quadratic curve gets just halfway to its control point: with the control at y 1 the
      // upper lid peaks at (12 + 1) / 2 = 6.5, and the lower one at 17.5.
      eye.quadTo(12, 1, 22.5, 12);
      eye.quadTo(12, 23, 1.5, 12);
      eye.closeSubpath();
      // The order matters: first a hole of radius 4.6 is made, then the pupil of radius 2.6 is put
      // back, leaving a clear ring 2 units wide. Uniting first would let the hole remove the
      // pupil.
      fill(eye.subtracted(circle(12, 12, 4.6)).united(circle(12, 12, 2.6)));
      break;
    }
    case AppIcon::RestartAlt: {
      QPainterPath a;
      a.arcMoveTo(QRectF(4, 5, 16, 16), 120);
      // Counter-clockwise from 120 to 420 degrees, which is 60, leaving a gap of 60 degrees at the
      // top. The arrowhead sits at the arc's start, so the arrow reads as turning clockwise
      // although the path is drawn the other way.
      a.arcTo(QRectF(4, 5, 16, 16), 120, 300);
      stroke(a);
      fill(polygon({{8.5, 2.5}, {13, 5.5}, {8.5, 9}}));
      break;
    }
    case AppIcon::Settings: {
      QPainterPath gear;
      for (int i = 0; i < 16; ++i) {
        // Sixteen sectors of 22.5 degrees alternate between tooth and gap, which gives eight
        // teeth. Each sector adds two corners at the same radius; sector 0 spans -11.25 to 11.25
        // degrees, so one tooth points right. The edge to the next sector's first corner changes
        // radius at the same angle, which makes the tooth sides radial.
        const double r = (i % 2 == 0) ? 10.2 : 7.6;
        const double a0 = (i * 22.5 - 11.25) * M_PI / 180.0;
        const double a1 = (i * 22.5 + 11.25) * M_PI / 180.0;
        const QPointF p0(12 + r * std::cos(a0), 12 + r * std::sin(a0));
        const QPointF p1(12 + r * std::cos(a1), 12 + r * std::sin(a1));
        if (i == 0) gear.moveTo(p0); else gear.lineTo(p0);
        gear.lineTo(p1);
      }
      gear.closeSubpath();
      gear.addEllipse(QPointF(12, 12), 3.2, 3.2);
      // The centre hole depends on this rule: the ellipse lies inside the outline, so points in it
      // cross two edges and count as outside. A winding fill may paint the hole over.
      gear.setFillRule(Qt::OddEvenFill);
      fill(gear);
      break;
    }
    case AppIcon::Folder: {
      QPainterPath f;
      f.moveTo(2.5, 6);
      f.quadTo(2.5, 4, 4.5, 4);
      f.lineTo(9.5, 4);
      f.lineTo(11.5, 6.5);
      f.lineTo(19.5, 6.5);
      f.quadTo(21.5, 6.5, 21.5, 8.5);
      f.lineTo(21.5, 18);
      f.quadTo(21.5, 20, 19.5, 20);
      f.lineTo(4.5, 20);
      f.quadTo(2.5, 20, 2.5, 18);
      f.closeSubpath();
      fill(f);
      break;
    }
    case AppIcon::Refresh: {
      QPainterPath a;
      a.arcMoveTo(QRectF(4, 4, 16, 16), 60);
      // Like RestartAlt, an arc of 300 degrees with its arrowhead at the start, here from 60
      // degrees, so the gap lies at the upper right.
      a.arcTo(QRectF(4, 4, 16, 16), 60, 300);
      stroke(a);
      fill(polygon({{14.5, 2.2}, {20.5, 4.6}, {16.5, 9.4}}));
      break;
    }
    case AppIcon::Person:
      fill(circle(12, 8, 4.5));
      {
        QPainterPath body;
        body.moveTo(3.5, 21);
        body.cubicTo(3.5, 15, 8, 14, 12, 14);
        body.cubicTo(16, 14, 20.5, 15, 20.5, 21);
        body.closeSubpath();
        fill(body);
      }
      break;
    case AppIcon::ChevronRight: {
      QPainterPath c;
      c.moveTo(9, 5.5);
      c.lineTo(15.5, 12);
      c.lineTo(9, 18.5);
      stroke(c);
      break;
    }
    case AppIcon::Menu:
      stroke(line(4, 6.5, 20, 6.5));
      stroke(line(4, 12, 20, 12));
      stroke(line(4, 17.5, 20, 17.5));
      break;
    case AppIcon::StopCircle:
      fill(circle(12, 12, 10).subtracted(roundedRect(8, 8, 8, 8, 1)));
      break;
    case AppIcon::PlayCircle:
      fill(circle(12, 12, 10).subtracted(polygon({{9.5, 7.5}, {17, 12}, {9.5, 16.5}})));
      break;
    case AppIcon::Edit: {
      fill(polygon({{4, 20}, {4.8, 16.2}, {15.5, 5.5}, {18.5, 8.5}, {7.8, 19.2}}));
      fill(polygon({{16.6, 4.4}, {17.8, 3.2}, {20.8, 6.2}, {19.6, 7.4}}));
      break;
    }
    case AppIcon::Send:
      // The last three points form a notch from the tail to (15, 12), which parts the plane into
      // two wings joined at the nose.
      fill(polygon({{3, 20.5}, {21.5, 12}, {3, 3.5}, {3, 10}, {15, 12}, {3, 14}}));
      break;
    case AppIcon::Save:
      fill(cut(roundedRect(4, 4, 16, 16, 2), {line(8, 8.5, 15, 8.5)}, 2.2).subtracted(circle(12, 15, 2.4)));
      break;
    case AppIcon::Help: {
      QPainterPath q;
      q.moveTo(9.3, 9.5);
      q.cubicTo(9.3, 6.2, 14.7, 6.2, 14.7, 9.5);
      q.cubicTo(14.7, 11.6, 12, 11.8, 12, 14);
      stroke(circle(12, 12, 9.5), 2);
      stroke(q, 2);
      fill(dot(12, 17.3, 1.3));
      break;
    }
    case AppIcon::Lock: {
      // The body's top edge at 10.5 is where the shackle's ends stop; the two have to move
      // together or the lock comes apart.
      fill(roundedRect(5, 10.5, 14, 10, 2).subtracted(dot(12, 15.5, 1.6)));
      QPainterPath shackle;
      shackle.moveTo(8, 10.5);
      shackle.lineTo(8, 8);
      shackle.cubicTo(8, 3.5, 16, 3.5, 16, 8);
      shackle.lineTo(16, 10.5);
      stroke(shackle);
      break;
    }
    case AppIcon::Moon: {
      // A second circle, shifted up and to the right, bites into the disc and leaves the crescent
      // at the lower left.
      fill(circle(12, 12, 8.5).subtracted(circle(16, 8.5, 7)));
      break;
    }
    case AppIcon::Sun: {
      fill(circle(12, 12, 4.5));
      for (int i = 0; i < 8; ++i) {
        const double a = i * 3.14159265 / 4;
        // Rays run from radius 7 to 9.5. With their round caps of 1 they begin at 6, leaving 1.5
        // units clear around the disc of radius 4.5.
        stroke(line(12 + 7 * std::cos(a), 12 + 7 * std::sin(a), 12 + 9.5 * std::cos(a), 12 + 9.5 * std::sin(a)), 2);
      }
      break;
    }
    case AppIcon::BrightnessAuto: {
      // The sun's disc with the letter cut out of it, its rays around.
      QPainterPath letter;
      // The letter's two legs stay an open path, since closing it would cut a base line as well.
      // The crossbar at y 13.4 runs between the points where the legs pass that height.
      letter.moveTo(9.1, 16);
      letter.lineTo(12, 8.2);
      letter.lineTo(14.9, 16);
      fill(cut(circle(12, 12, 6.6), {letter, line(10.2, 13.4, 13.8, 13.4)}, 1.7));
      for (int i = 0; i < 8; ++i) {
        // Turned by an eighth of pi, 22.5 degrees, so these rays stand between the directions that
        // the Sun icon uses.
        const double a = i * 3.14159265 / 4 + 3.14159265 / 8;
        stroke(line(12 + 8.4 * std::cos(a), 12 + 8.4 * std::sin(a), 12 + 10.4 * std::cos(a), 12 + 10.4 * std::sin(a)), 1.9);
      }
      break;
    }
    case AppIcon::DropDown:
      fill(polygon({{7, 10}, {17, 10}, {12, 15.5}}));
      break;
    case AppIcon::KeyboardHide: {
      // The keyboard raised, with a down arrow below it.
      QPainterPath keys;
      for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 5; ++col) keys.addRect(QRectF(4.2 + col * 3.3, 5.5 + row * 3.1, 1.9, 1.8));
      keys.addRect(QRectF(7.5, 11.8, 9, 1.8));
      fill(roundedRect(1.5, 2.5, 21, 13.5, 2.5).subtracted(keys));
      fill(polygon({{8, 18}, {16, 18}, {12, 22}}));
      break;
    }
    case AppIcon::MoreVert:
      fill(dot(12, 5.5, 2));
      fill(dot(12, 12, 2));
      fill(dot(12, 18.5, 2));
      break;
    case AppIcon::Move:
      // The shafts run from 3.5 to 20.5 and end inside the arrowheads, whose bases are at 5.5 and
      // 18.5 and whose tips reach 1.5 and 22.5, so the round caps don't show beyond the tips.
      stroke(line(12, 3.5, 12, 20.5), 2);
      stroke(line(3.5, 12, 20.5, 12), 2);
      fill(polygon({{12, 1.5}, {15.2, 5.5}, {8.8, 5.5}}));
      fill(polygon({{12, 22.5}, {15.2, 18.5}, {8.8, 18.5}}));
      fill(polygon({{1.5, 12}, {5.5, 8.8}, {5.5, 15.2}}));
      fill(polygon({{22.5, 12}, {18.5, 8.8}, {18.5, 15.2}}));
      break;
    case AppIcon::Flag:
      stroke(line(5.5, 3, 5.5, 21.5), 2.2);
      fill(polygon({{6.5, 3.5}, {19.5, 3.5}, {16, 8.5}, {19.5, 13.5}, {6.5, 13.5}}));
      break;
    case AppIcon::Replay:
    case AppIcon::History: {
      QPainterPath arc;
      arc.arcMoveTo(QRectF(4, 4, 16, 16), 160);
      // A clockwise sweep of 320 degrees from 160 leaves a gap of 40 degrees at the left. The
      // arrowhead covers the start and points down, so both icons read as turning backwards; they
      // differ just in the mark inside.
      arc.arcTo(QRectF(4, 4, 16, 16), 160, -320);
      stroke(arc, 2.2);
      fill(polygon({{1.5, 9.5}, {7.5, 9.5}, {4.2, 14.5}}));
      if (icon == AppIcon::Replay) {
        fill(polygon({{10, 8.5}, {15.5, 12}, {10, 15.5}}));
      } else {
        QPainterPath hands;
        hands.moveTo(12, 7.5);
        hands.lineTo(12, 12.5);
        hands.lineTo(15, 14.5);
        stroke(hands, 2);
      }
      break;
    }
    case AppIcon::ZoomIn:
      stroke(circle(10, 10, 6.5), 2.2);
      stroke(line(15, 15, 20.5, 20.5), 2.6);
      stroke(line(7, 10, 13, 10), 2);
      stroke(line(10, 7, 10, 13), 2);
      break;
    case AppIcon::ScreenRotation: {
      QPainterPath phone = roundedRect(7.5, 4, 9, 16, 1.8);
      // The phone is first centred on the origin, because rotation turns about it. The transform
      // then applies its steps to the points in reverse order of the calls: rotate by -40 degrees,
      // which is anticlockwise on the screen, then move back to (12, 12). Without this shift the
      // phone would swing around the grid's corner.
      phone.translate(-12, -12);
      QTransform t;
      t.translate(12, 12);
      t.rotate(-40);
      stroke(t.map(phone), 2);
      QPainterPath a1;
      a1.arcMoveTo(QRectF(2, 2, 20, 20), 100);
      a1.arcTo(QRectF(2, 2, 20, 20), 100, 50);
      stroke(a1, 1.6);
      QPainterPath a2;
      a2.arcMoveTo(QRectF(2, 2, 20, 20), 280);
      // Starts 180 degrees from the first arc with the same sweep, so the two arcs face each other
      // across the phone.
      a2.arcTo(QRectF(2, 2, 20, 20), 280, 50);
      stroke(a2, 1.6);
      break;
    }
    case AppIcon::Dashboard:
      // Both columns fill y 3 to 21 with a gap of 2, but split at different heights: 10 over 6 on
      // the left, 6 over 10 on the right.
      fill(roundedRect(3, 3, 8, 10, 1.2));
      fill(roundedRect(13, 3, 8, 6, 1.2));
      fill(roundedRect(3, 15, 8, 6, 1.2));
      fill(roundedRect(13, 11, 8, 10, 1.2));
      break;
    case AppIcon::Login: {
      QPainterPath door;
      door.moveTo(13, 3.5);
      door.lineTo(19.5, 3.5);
      door.lineTo(19.5, 20.5);
      door.lineTo(13, 20.5);
      stroke(door, 2.2);
      stroke(line(3.5, 12, 13, 12), 2.2);
      QPainterPath head;
      head.moveTo(9.5, 8);
      head.lineTo(13.5, 12);
      head.lineTo(9.5, 16);
      stroke(head, 2.2);
      break;
    }
    case AppIcon::OpenInNew: {
      QPainterPath box;
      box.moveTo(10.5, 4.5);
      box.lineTo(4.5, 4.5);
      box.lineTo(4.5, 19.5);
      box.lineTo(19.5, 19.5);
      box.lineTo(19.5, 13.5);
      stroke(box, 2);
      stroke(line(11, 13, 19.5, 4.5), 2);
      QPainterPath corner;
      corner.moveTo(14, 4.5);
      corner.lineTo(19.5, 4.5);
      corner.lineTo(19.5, 10);
      stroke(corner, 2);
      break;
    }
    case AppIcon::FileOpen: {
      QPainterPath page;
      page.moveTo(13.5, 2.5);
      page.lineTo(5.5, 2.5);
      page.lineTo(5.5, 21.5);
      page.lineTo(18.5, 21.5);
      page.lineTo(18.5, 7.5);
      // The closing edge runs from (18.5, 7.5) to (13.5, 2.5) and forms the page's slanted corner.
      page.closeSubpath();
      fill(cut(page, {line(9, 16, 15, 16), line(12, 12.5, 12, 18.5)}, 1.8));
      break;
    }
    case AppIcon::Download:
      stroke(line(12, 3.5, 12, 13));
      fill(polygon({{7, 10.5}, {17, 10.5}, {12, 16}}));
      stroke(line(4.5, 20, 19.5, 20));
      break;
    case AppIcon::SystemUpdate: {
      // A phone with a downward arrow on its screen.
      fill(roundedRect(6, 2, 12, 20, 2.5).subtracted(roundedRect(8, 5, 8, 14, 0.5)));
      stroke(line(12, 7, 12, 13), 2);
      fill(polygon({{9, 11.5}, {15, 11.5}, {12, 15.5}}));
      break;
    }
    case AppIcon::VisibilityOff: {
      QPainterPath eye;
      eye.moveTo(1.5, 12);
      eye.quadTo(12, 1, 22.5, 12);
      eye.quadTo(12, 23, 1.5, 12);
      eye.closeSubpath();
      QPainterPathStroker gap;
      // Twice the slash's own width of 2.2, so a clear band of 1.1 remains on each side once the
      // slash is drawn in its middle.
      gap.setWidth(4.4);
      gap.setCapStyle(Qt::FlatCap);
      const QPainterPath slash = line(3.5, 3.5, 20.5, 20.5);
      // The pupil is restored before the band is subtracted, so the band runs through it too; the
      // slash would otherwise merge with the pupil.
      fill(eye.subtracted(circle(12, 12, 4.6)).united(circle(12, 12, 2.6)).subtracted(gap.createStroke(slash)));
      stroke(slash, 2.2);
      break;
    }
    case AppIcon::Mail: {
      QPainterPath flap;
      flap.moveTo(4, 7.5);
      flap.lineTo(12, 13);
      flap.lineTo(20, 7.5);
      fill(cut(roundedRect(2.5, 5, 19, 14, 2), {flap}, 1.8));
      break;
    }
    case AppIcon::Shield: {
      QPainterPath s;
      s.moveTo(12, 2);
      s.lineTo(20, 5);
      s.lineTo(20, 11);
      s.cubicTo(20, 16, 16.5, 20, 12, 22);
      s.cubicTo(7.5, 20, 4, 16, 4, 11);
      s.lineTo(4, 5);
      s.closeSubpath();
      // Scaled by 0.55, the tick's middle lands at 5.4 + 12 * 0.55 = 12, the shield's axis.
      fill(cut(s, {checkStroke(0.55, 5.4, 5.2)}, 2));
      break;
    }
    case AppIcon::PersonAdd:
      fill(circle(10, 8, 4));
      {
        QPainterPath body;
        body.moveTo(2.5, 20.5);
        body.cubicTo(2.5, 15, 6.5, 14, 10, 14);
        body.cubicTo(13.5, 14, 17.5, 15, 17.5, 20.5);
        body.closeSubpath();
        fill(body);
      }
      stroke(line(19.5, 5, 19.5, 11), 2);
      stroke(line(16.5, 8, 22.5, 8), 2);
      break;
    case AppIcon::PersonOutline: {
      stroke(circle(12, 8, 3.8), 1.9);
      QPainterPath body;
      body.moveTo(4.5, 20.5);
      body.cubicTo(4.5, 15.5, 8.5, 14.5, 12, 14.5);
      body.cubicTo(15.5, 14.5, 19.5, 15.5, 19.5, 20.5);
      body.closeSubpath();
      stroke(body, 1.9);
      break;
    }
    case AppIcon::Notifications: {
      QPainterPath bell;
      bell.moveTo(5, 17);
      bell.lineTo(6.5, 15);
      bell.lineTo(6.5, 10.5);
      bell.cubicTo(6.5, 6.5, 9, 4, 12, 4);
      bell.cubicTo(15, 4, 17.5, 6.5, 17.5, 10.5);
      bell.lineTo(17.5, 15);
      bell.lineTo(19, 17);
      bell.closeSubpath();
      fill(bell);
      fill(circle(12, 19.5, 2.1));
      fill(circle(12, 3.2, 1.3));
      break;
    }
    case AppIcon::ManageAccounts:
      fill(circle(9, 8, 4));
      {
        QPainterPath body;
        body.moveTo(1.5, 20.5);
        body.cubicTo(1.5, 15, 5.5, 14, 9, 14);
        body.cubicTo(11, 14, 12.5, 14.3, 13.5, 14.8);
        // The shoulder ends in a straight edge at 13.5 to make room for the gear, whose leftmost
        // tooth reaches 18.5 - 3.9 - 1.1 = 13.5. Moving or enlarging the gear makes it run into
        // the body.
        body.lineTo(13.5, 20.5);
        body.closeSubpath();
        fill(body);
      }
      fill(circle(18.5, 17, 3.6).subtracted(circle(18.5, 17, 1.4)));
      for (int i = 0; i < 6; ++i) {
        const double a = i * M_PI / 3;
        // The teeth are separate discs that reach inwards to radius 2.8: below the ring's outer
        // 3.6, so they join it, and above the hole's 1.4, so the hole stays open.
        fill(circle(18.5 + 3.9 * std::cos(a), 17 + 3.9 * std::sin(a), 1.1));
      }
      break;
    case AppIcon::Pin: {
      QPainterPath holes;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) holes.addEllipse(QPointF(7.5 + 4.5 * c, 6.5 + 4.5 * r), 1.35, 1.35);
      fill(roundedRect(3, 2.5, 18, 19, 3.5).subtracted(holes));
      break;
    }
    case AppIcon::ErrorOutline:
      stroke(circle(12, 12, 9), 2);
      stroke(line(12, 7, 12, 13), 2.2);
      fill(dot(12, 16.6, 1.3));
      break;
    case AppIcon::CloudSync: {
      // The cloud outlined, with the two arrows of a sync inside it.
      stroke(roundedRect(3, 11, 18, 8.5, 4.25).united(circle(8.6, 12.4, 4.2)).united(circle(14, 9.8, 5.6)).simplified(), 1.6);
      QPainterPath a;
      a.arcMoveTo(QRectF(8.6, 10.2, 6.8, 6.8), 160);
      a.arcTo(QRectF(8.6, 10.2, 6.8, 6.8), 160, -130);
      stroke(a, 1.4);
      fill(polygon({{14.6, 10.2}, {16.4, 12.6}, {13.4, 12.9}}));
      break;
    }
    case AppIcon::CloudOff: {
      // The bar and the two circles are united and simplified into one outline before stroking;
      // stroked separately, their edges would show inside the cloud. The slash is drawn straight
      // over it, without the clear band of VisibilityOff.
      stroke(roundedRect(3, 12, 18, 7.5, 3.75).united(circle(8.6, 13.2, 4.2)).united(circle(14, 10.6, 5.6)).simplified(), 1.8);
      stroke(line(3.5, 3.5, 20.5, 20.5), 2);
      break;
    }
    case AppIcon::FolderZip: {
      fill(cut(polygon({{2.5, 5}, {9.5, 5}, {11.5, 7}, {21.5, 7}, {21.5, 19.5}, {2.5, 19.5}}),
               {line(15, 7, 15, 9), line(15, 11, 15, 13)}, 1.8)
               .subtracted(roundedRect(13.6, 14, 2.8, 3.4, 0.6)));
      break;
    }
    case AppIcon::Power: {
      QPainterPath ring;
      ring.arcMoveTo(QRectF(4, 4.5, 16, 16), 55);
      ring.arcTo(QRectF(4, 4.5, 16, 16), 55, 290);
      stroke(ring, 2.2);
      stroke(line(12, 2.5, 12, 11.5), 2.2);
      break;
    }
    case AppIcon::Hourglass: {
      stroke(line(6, 3, 18, 3));
      stroke(line(6, 21, 18, 21));
      // The glass narrows to a waist 1.6 units wide at y 12. The triangle taken out of the upper
      // half makes it look empty, while the lower half stays full.
      fill(polygon({{7, 4}, {17, 4}, {12.8, 12}, {17, 20}, {7, 20}, {11.2, 12}}).subtracted(polygon({{9, 5.5}, {15, 5.5}, {12, 10.5}})));
      break;
    }
    case AppIcon::EventBusy: {
      // At width 1.6 the caps add 0.8, so the header cut from 3.8 to 20.2 reaches exactly the
      // sides at 3 and 21 and separates the header from the days.
      fill(cut(roundedRect(3, 5, 18, 16, 2.2), {line(3.8, 9.8, 20.2, 9.8), line(9.2, 12.6, 14.8, 18.2), line(14.8, 12.6, 9.2, 18.2)}, 1.6));
      stroke(line(8, 2.8, 8, 6.6), 2);
      stroke(line(16, 2.8, 16, 6.6), 2);
      break;
    }
    case AppIcon::Pause:
      fill(roundedRect(6.5, 5, 4, 14, 1));
      fill(roundedRect(13.5, 5, 4, 14, 1));
      break;
    case AppIcon::Storage:
      // Each unit is 4.6 high, so the hole at y + 2.3 sits halfway down it.
      for (double y : {4.0, 10.0, 16.0}) fill(roundedRect(3, y, 18, 4.6, 1).subtracted(dot(6.5, y + 2.3, 1)));
      break;
    case AppIcon::Alarm: {
      stroke(circle(12, 13, 7.5), 2);
      QPainterPath hands;
      hands.moveTo(12, 9);
      hands.lineTo(12, 13.3);
      hands.lineTo(15, 15);
      stroke(hands, 1.9);
      stroke(line(3.2, 6.2, 6.6, 3.4), 2);
      stroke(line(20.8, 6.2, 17.4, 3.4), 2);
      break;
    }
    case AppIcon::LibraryAdd: {
      stroke(line(3.5, 7, 3.5, 20.5).united(line(3.5, 20.5, 17, 20.5)), 1.8);
      fill(cut(roundedRect(7, 3, 14, 14, 2), {line(14, 6.5, 14, 13.5), line(10.5, 10, 17.5, 10)}, 1.9));
      break;
    }
    case AppIcon::Monitor:
      fill(roundedRect(2.5, 4, 19, 13, 2).subtracted(roundedRect(4.6, 6.1, 14.8, 8.8, 0.6)));
      fill(roundedRect(8, 19, 8, 1.8, 0.9));
      stroke(line(12, 17, 12, 19), 1.8);
      break;
    case AppIcon::RamStick: {
      fill(roundedRect(2.5, 7, 19, 9, 1.2).subtracted(polygon({{10.8, 16}, {10.8, 13.8}, {13.2, 13.8}, {13.2, 16}})));
      // The contacts leave out the middle, where the notch from 10.8 to 13.2 opens the lower edge.
      for (double x : {4.5, 7.5, 15.5, 18.5}) stroke(line(x, 16.5, x, 19), 1.5);
      break;
    }
    case AppIcon::GamepadOutline: {
      stroke(roundedRect(2.4, 7.4, 19.2, 10.2, 5.1), 1.8);
      stroke(line(7, 10.3, 7, 14.7), 1.7);
      stroke(line(4.8, 12.5, 9.2, 12.5), 1.7);
      fill(dot(15.5, 11, 1.25));
      fill(dot(18, 14, 1.25));
      break;
    }
    case AppIcon::Cloud:
    case AppIcon::CloudOutline: {
      const QPainterPath cloud =
          roundedRect(3, 12, 18, 7.5, 3.75).united(circle(8.6, 13.2, 4.2)).united(circle(14, 10.6, 5.6)).simplified();
      // Both icons share one outline, so the filled and the outlined cloud have matching contours;
      // the outlined one is larger by half its pen, 0.9.
      if (icon == AppIcon::Cloud) fill(cloud);
      else stroke(cloud, 1.8);
      break;
    }
    case AppIcon::PlayCircleOutline:
      stroke(circle(12, 12, 9.1), 1.8);
      fill(polygon({{10, 8.3}, {15.8, 12}, {10, 15.7}}));
      break;
    case AppIcon::SettingsOutline: {
      QPainterPath gear;
      for (int i = 0; i < 16; ++i) {
        // The radii are smaller than in the filled gear because the pen adds 0.8 outside the line:
        // 9.8 becomes 10.6. The hub is stroked separately, so no fill rule is involved here.
        const double r = (i % 2 == 0) ? 9.8 : 7.4;
        const double a0 = (i * 22.5 - 11.25) * M_PI / 180.0;
        const double a1 = (i * 22.5 + 11.25) * M_PI / 180.0;
        const QPointF p0(12 + r * std::cos(a0), 12 + r * std::sin(a0));
        const QPointF p1(12 + r * std::cos(a1), 12 + r * std::sin(a1));
        if (i == 0) gear.moveTo(p0); else gear.lineTo(p0);
        gear.lineTo(p1);
      }
      gear.closeSubpath();
      stroke(gear, 1.6);
      stroke(circle(12, 12, 3.2), 1.7);
      break;
    }
    case AppIcon::UploadFile: {
      QPainterPath page;
      page.moveTo(13.5, 2.5);
      page.lineTo(5.5, 2.5);
      page.lineTo(5.5, 21.5);
      page.lineTo(18.5, 21.5);
      page.lineTo(18.5, 7.5);
      page.closeSubpath();
      QPainterPath head;
      head.moveTo(9, 14.5);
      head.lineTo(12, 11.5);
      head.lineTo(15, 14.5);
      // The subtracted triangle lies just inside the slanted corner and turns the slant into a
      // square step, which sets this page apart from that of FileOpen.
      fill(cut(page, {line(12, 18.5, 12, 12), head}, 1.8).subtracted(polygon({{13.5, 2.5}, {13.5, 7.5}, {18.5, 7.5}})));
      break;
    }
    case AppIcon::Upgrade:
      fill(polygon({{12, 3}, {19, 10}, {14.6, 10}, {14.6, 16}, {9.4, 16}, {9.4, 10}, {5, 10}}));
      stroke(line(6, 20, 18, 20), 2.2);
      break;
    case AppIcon::DeleteForever: {
      fill(cut(polygon({{6, 7.8}, {18, 7.8}, {16.9, 21}, {7.1, 21}}), {line(9.8, 11.2, 14.2, 16.6), line(14.2, 11.2, 9.8, 16.6)}, 1.7));
      fill(roundedRect(4, 4.6, 16, 2.2, 0.6));
      fill(roundedRect(9.5, 2.8, 5, 2.4, 0.6));
      break;
    }
    case AppIcon::Bell: {
      QPainterPath bell;
      bell.moveTo(6.2, 16.2);
      bell.lineTo(6.2, 11);
      bell.cubicTo(6.2, 7.6, 8.6, 5.2, 12, 5.2);
      bell.cubicTo(15.4, 5.2, 17.8, 7.6, 17.8, 11);
      bell.lineTo(17.8, 16.2);
      bell.lineTo(19.5, 18);
      bell.lineTo(4.5, 18);
      bell.closeSubpath();
      fill(bell);
      fill(dot(12, 4.4, 1.4));
      fill(dot(12, 20, 1.8));
      // The ringing marks at both sides.
      QPainterPath left;
      left.arcMoveTo(QRectF(1.8, 3.6, 9, 13), 110);
      left.arcTo(QRectF(1.8, 3.6, 9, 13), 110, 45);
      stroke(left, 1.6);
      QPainterPath right;
      right.arcMoveTo(QRectF(13.2, 3.6, 9, 13), 70);
      // The mirror image of the left mark about x 12: the box's 1.8 becomes 24 - 1.8 = 22.2, angle
      // 110 becomes 180 - 110 = 70, and the sweep changes its sign.
      right.arcTo(QRectF(13.2, 3.6, 9, 13), 70, -45);
      stroke(right, 1.6);
      break;
    }
    case AppIcon::Megaphone:
      fill(polygon({{3, 9.3}, {8, 9.3}, {15.5, 5}, {15.5, 19}, {8, 14.7}, {3, 14.7}}));
      fill(roundedRect(6, 14.2, 3.2, 5.6, 1));
      stroke(line(18.5, 12, 21.5, 12), 1.7);
      stroke(line(18.3, 8.2, 20.8, 6.7), 1.7);
      stroke(line(18.3, 15.8, 20.8, 17.3), 1.7);
      break;
    case AppIcon::Gift: {
      fill(cut(roundedRect(3, 8.5, 18, 12.5, 1.6), {line(12, 8.5, 12, 21), line(3, 13, 21, 13)}, 1.6));
      QPainterPath left;
      left.moveTo(12, 8.2);
      left.cubicTo(10.5, 4.2, 6.2, 4.2, 7, 6.8);
      left.cubicTo(7.4, 8.2, 10, 8.2, 12, 8.2);
      stroke(left, 1.6);
      QPainterPath right;
      right.moveTo(12, 8.2);
      // The right loop mirrors the left one by x to 24 - x, for example 10.5 to 13.5 and 7 to 17;
      // both start at the knot at (12, 8.2).
      right.cubicTo(13.5, 4.2, 17.8, 4.2, 17, 6.8);
      right.cubicTo(16.6, 8.2, 14, 8.2, 12, 8.2);
      stroke(right, 1.6);
      break;
    }
    case AppIcon::Fire: {
      QPainterPath flame;
      flame.moveTo(12.5, 2.2);
      flame.cubicTo(13.4, 6.5, 18.8, 8.6, 18.8, 14.6);
      flame.cubicTo(18.8, 18.6, 15.8, 21.6, 12, 21.6);
      flame.cubicTo(8.2, 21.6, 5.2, 18.6, 5.2, 14.8);
      flame.cubicTo(5.2, 11.6, 7, 9.6, 8.4, 8.3);
      flame.cubicTo(8.6, 10.6, 9.6, 12, 10.9, 12.6);
      flame.cubicTo(10.4, 8.6, 11.3, 5.2, 12.5, 2.2);
      flame.closeSubpath();
      QPainterPath inner;
      inner.moveTo(12, 13.4);
      inner.cubicTo(13.6, 15.2, 15, 16.2, 15, 17.9);
      inner.cubicTo(15, 19.5, 13.6, 20.2, 12, 20.2);
      inner.cubicTo(10.4, 20.2, 9, 19.5, 9, 17.9);
      inner.cubicTo(9, 16.3, 10.5, 14.8, 12, 13.4);
      inner.closeSubpath();
      // The inner flame lies wholly within the outer one, so subtracting it leaves a closed hole
      // rather than an opening at the edge.
      fill(flame.subtracted(inner));
      break;
    }
    case AppIcon::Heart: {
      QPainterPath heart;
      heart.moveTo(12, 21);
      heart.cubicTo(5, 15.5, 2.5, 12.5, 2.5, 8.8);
      heart.cubicTo(2.5, 5.8, 4.8, 3.5, 7.7, 3.5);
      heart.cubicTo(9.4, 3.5, 11, 4.3, 12, 5.6);
      heart.cubicTo(13, 4.3, 14.6, 3.5, 16.3, 3.5);
      heart.cubicTo(19.2, 3.5, 21.5, 5.8, 21.5, 8.8);
      heart.cubicTo(21.5, 12.5, 19, 15.5, 12, 21);
      heart.closeSubpath();
      fill(heart);
      break;
    }
    case AppIcon::Wrench: {
      stroke(line(4.6, 19.4, 12.6, 11.4), 3.4);
      // The wedge starts at the head's centre and runs past its rim, which opens the jaw to the
      // upper right. The handle ends about 4.2 units from that centre, inside the radius of 5.4,
      // so the two parts join.
      fill(circle(15.6, 8.4, 5.4).subtracted(polygon({{15.6, 8.4}, {17.2, 1.6}, {22.4, 6.8}})));
      break;
    }
    case AppIcon::Calendar: {
      fill(cut(roundedRect(3, 5, 18, 16, 2.2), {line(3.8, 9.8, 20.2, 9.8)}, 1.4).subtracted(roundedRect(13.5, 13.5, 4, 4, 0.6)));
      stroke(line(8, 2.8, 8, 6.6), 2);
      stroke(line(16, 2.8, 16, 6.6), 2);
      break;
    }
  }
  return shape;
}

// Builds a shape on first request and keeps it for the rest of the process. The reference points
// into the hash, and inserting another icon may move its entries, so a caller must finish with it
// before asking for a different icon.
const IconShape& shapeOf(AppIcon icon) {
  static QHash<int, IconShape> shapes;
  auto it = shapes.find(int(icon));
  if (it == shapes.end()) it = shapes.insert(int(icon), buildShape(icon));
  return *it;
}

}  // namespace

namespace {

// The keyboard and its gear badge; the badge's sizes are those of a 22 px icon scaled to the box.
void paintKeypadSettingsIcon(QPainter& p, const QRectF& box, const QColor& colour) {
  const double side = std::min(box.width(), box.height());
  // The largest centred square of the box, the same choice paintIcon makes, so the badge keeps its
  // place on the keyboard when the box isn't square.
  const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  paintIcon(p, AppIcon::Keyboard, square, colour);
  const double unit = side / 22.0;
  const double disc = 12.32 * unit, ring = 1.5 * unit, gear = 8.87 * unit;
  // The badge overhangs the square's lower right corner by 1.5 units. For a 22-pixel square at the
  // origin the centre is 22 - 6.16 + 1.5 = 17.34 and the disc ends at 23.5, with half the ring
  // beyond that, so a painter clipped tightly to the box cuts it off.
  const QPointF centre(square.right() - disc / 2 + 1.5 * unit, square.bottom() - disc / 2 + 1.5 * unit);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  // The ring takes the theme's surface colour to look like a gap between badge and keyboard. It
  // fits where the icon lies on that surface, and half its width covers the green disc's edge.
  p.setPen(QPen(appTheme().surface, ring));
  p.setBrush(QColor(0x16A34A));
  p.drawEllipse(centre, disc / 2, disc / 2);
  p.restore();
  // Painted after the disc, since it lies on top of it. Its white and the disc's green are fixed;
  // the caller's colour reaches just the keyboard.
  paintIcon(p, AppIcon::Settings, QRectF(centre.x() - gear / 2, centre.y() - gear / 2, gear, gear), Qt::white);
}

}  // namespace

void paintIcon(QPainter& p, AppIcon icon, const QRectF& box, const QColor& colour) {
  if (icon == AppIcon::None) return;
  // Handled before shapeOf, whose shape for this icon is empty. The helper calls back into
  // paintIcon with two ordinary icons, so the recursion ends after one level.
  if (icon == AppIcon::KeypadSettingsIcon) {
    paintKeypadSettingsIcon(p, box, colour);
    return;
  }
  const IconShape& shape = shapeOf(icon);
  const double side = std::min(box.width(), box.height());
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  // The move comes before the scaling so that it is measured in the box's units. For a 40 by 20
  // box at the origin the side is 20, the offset (10, 0) and the scale 0.83; the grid's middle
  // (12, 12) lands on (20, 10), the box's centre.
  p.translate(box.center().x() - side / 2, box.center().y() - side / 2);
  p.scale(side / 24.0, side / 24.0);
  for (const QPainterPath& path : shape.fills) p.fillPath(path, colour);
  // The width given here is replaced for each stroke; the round caps and joins are what matters.
  // The pen is scaled with the grid, so a width of 2.2 comes out as 1.83 in a 20-unit box.
  QPen pen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  for (const auto& [path, width] : shape.strokes) {
    pen.setWidthF(width);
    p.strokePath(path, pen);
  }
  // Takes back the scaling, the offset and the render hint, so the caller's painter is left as it
  // was.
  p.restore();
}

// Every length but the corner radius is a fraction of the box's width, so the box should be
// square: in a taller one the phone would stay near the top. The radius comes in the painter's
// units, and the caller scales it with the box.
void paintAppLogo(QPainter& p, const QRectF& box, double cornerRadius) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  QLinearGradient g(box.topLeft(), box.bottomRight());
  g.setColorAt(0, QColor(0x4ADE80));
  g.setColorAt(0.5, QColor(0x22B85A));
  g.setColorAt(1, QColor(0x15803D));
  QPainterPath outer;
  outer.addRoundedRect(box, cornerRadius, cornerRadius);
  p.fillPath(outer, g);
  // A phone outline with a play triangle on its screen.
  const double s = box.width();
  // For a width of 100 the phone spans 30 to 70 across and 16 to 84 down, so it is centred both
  // ways.
  const QRectF phone(box.left() + s * 0.30, box.top() + s * 0.16, s * 0.40, s * 0.68);
  QPainterPath body;
  body.addRoundedRect(phone, s * 0.07, s * 0.07);
  p.fillPath(body, Qt::white);
  // The lower inset is larger than the upper to leave room for the button. At width 100 the screen
  // ends at 84 - 16 = 68, and the button around y 76 with radius 3.5 fits between that and the
  // phone's edge at 84.
  const QRectF screen = phone.adjusted(s * 0.045, s * 0.07, -s * 0.045, -s * 0.16);
  QPainterPath glass;
  glass.addRoundedRect(screen, s * 0.025, s * 0.025);
  p.fillPath(glass, QColor(0x15803D));
  QPainterPath play;
  const QPointF c = screen.center();
  play.moveTo(c.x() - s * 0.05, c.y() - s * 0.07);
  play.lineTo(c.x() + s * 0.07, c.y());
  play.lineTo(c.x() - s * 0.05, c.y() + s * 0.07);
  play.closeSubpath();
  p.fillPath(play, Qt::white);
  p.setBrush(QColor(0x15803D));
  // Without this the button would be outlined with whatever pen the caller had set; the earlier
  // parts use fillPath, which ignores the pen.
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(phone.center().x(), phone.bottom() - s * 0.08), s * 0.035, s * 0.035);
  p.restore();
}
