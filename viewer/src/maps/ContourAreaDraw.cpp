// Drawing of the contour plotter's area: the level series, marching
// squares, the overlays of a plane map and the curve of a 1D profile.
#include <cmath>

#include <QDebug>

#include "maps/ContourArea.h"

namespace {

// Size of the level table; at most kMaxLevels of it are used per sign.
constexpr int kLevelTable = 52;
constexpr int kMaxLevels = 50;

}  // namespace

// Builds rising entries as increment times multiplier times a power of the base. With increments
// 2, 4, 8, multiplier 1, base 10 and exponents -3 to 2, it gives 0.002, 0.004, 0.008, 0.02 and so
// on up to 800, 18 entries in all.
std::vector<float> ContourArea::advancedEntries() const {
  std::vector<float> a;
  // Without increments the inner loop would add nothing, and a.back() below would be called on an
  // empty vector.
  if (increments.isEmpty()) return a;
  float g = static_cast<float>(levelMultiplier * std::pow(static_cast<double>(levelBase), expMin));
  const double top = levelMultiplier * std::pow(static_cast<double>(levelBase), expMax);
  // maxContours limits the number of passes through the increments, not the number of entries.
  for (int d = 0; d < maxContours; ++d) {
    for (float inc : increments) {
      if (static_cast<int>(a.size()) == kLevelTable) return a;
      a.push_back(inc * g);
    }
    // The limit is tested after a full pass, so the last pass may go beyond it: with top = 100, a
    // pass ending at 80 continues, and 200, 400, 800 are still added before the loop stops.
    if (a.back() > top) break;
    g = g * levelBase;
  }
  return a;
}

// In the plain mode the table holds equal steps that are added up; in the logarithmic mode it
// holds the levels themselves. With step 0.05 and a range of -0.12 to 0.22, the result is 0.05,
// 0.10, 0.15, 0.20, the zero level, and -0.05, -0.10.
void ContourArea::levels(QList<float>* positive, QList<float>* negative, bool* zero) const {
  positive->clear();
  negative->clear();
  std::vector<float> a;
  if (logContours) {
    a = advancedEntries();
    qDebug() << "contours between " << (a.empty() ? 0.0f : a.front()) << " and "
             << (a.empty() ? 0.0f : a.back());
  } else {
    a.assign(kLevelTable, contourStep);
  }
  const int n = static_cast<int>(a.size());
  if (contourMax > 0 && n > 0) {
    // When the whole range lies above the first step, the plain series starts at the minimum
    // instead: a range of 3 to 4 begins at 3, not at 0.05.
    float L = std::max(a[0], static_cast<float>(contourMin));
    for (int i = 0; L < contourMax && i < kMaxLevels && i < n;) {
      positive->append(L);
      // The index is advanced and checked before the table is read, so the last entry is not
      // overrun; the loop condition then ends the series.
      if (++i < n) L = logContours ? a[static_cast<size_t>(i)] : L + a[static_cast<size_t>(i)];
    }
  }
  *zero = contourMin <= 0 && 0 <= contourMax;
  // Mirror image of the positive series, running downwards from the smaller of minus the first
  // entry and the maximum.
  if (contourMin < 0 && n > 0) {
    float L = std::min(-a[0], static_cast<float>(contourMax));
    for (int i = 0; L > contourMin && i < kMaxLevels && i < n;) {
      negative->append(L);
      if (++i < n) L = logContours ? -a[static_cast<size_t>(i)] : L - a[static_cast<size_t>(i)];
    }
  }
}

namespace {

// The crossing points of one level on one cell, joined as marching squares
// join them; appends the segments.
void traceCell(float ratio, double level, const GRILLE& c, std::vector<QLine>& out) {
  // Pairs of corner indices. The order matters: with four crossings, pts[k] belongs to edge k, and
  // the saddle cases below rely on that.
  static const int edges[4][2] = {{0, 1}, {0, 2}, {3, 1}, {3, 2}};
  QPointF pts[4];
  int n = 0;
  for (const auto& e : edges) {
    const double va = c.values[e[0]], vb = c.values[e[1]];
    // An end lying exactly on the level counts as crossed, whichever side the other end is on.
    const bool crossed = va > level ? vb <= level : vb >= level;
    if (!crossed) continue;
    const float dv = c.values[e[1]] - c.values[e[0]];
    // Both ends on the level: no single crossing point on that edge.
    if (dv == 0.0f) continue;
    // Linear interpolation along the edge: values 0.2 and 0.6 with level 0.3 give t = 0.25, a
    // quarter of the way from the first corner.
    const double t = (level - va) / dv;
    const QPointF& a = c.corners[e[0]];
    const QPointF& b = c.corners[e[1]];
    const double vert = a.x() + t * (b.x() - a.x()), horiz = a.y() + t * (b.y() - a.y());
    // Turns the stored (vertical, horizontal) pair into the painter's (x, y) and scales it to the
    // size being drawn.
    const QPointF q(ratio * horiz, ratio * vert);
    // A node on the level is the crossing of both its edges: count it once,
    // or the cell would show three points and lose its piece of the line.
    bool seen = false;
    for (int k = 0; k < n; ++k) seen = seen || pts[k] == q;
    if (!seen) pts[n++] = q;
  }
  auto line = [&](const QPointF& p, const QPointF& q) {
    out.emplace_back(static_cast<int>(p.x()), static_cast<int>(p.y()), static_cast<int>(q.x()),
                     static_cast<int>(q.y()));
  };
  // A single point means that the level merely touches a corner, and nothing is drawn for it.
  if (n == 2) {
    line(pts[0], pts[1]);
  } else if (n == 4) {
    // Saddle cell: opposite corners lie on the same side of the level. If corners 0 and 3 are
    // high, the lines cut off corners 1 and 2; otherwise they cut off 0 and 3. Either way the two
    // high corners stay connected through the middle.
    if (c.values[0] > level && c.values[3] > level) {
      line(pts[0], pts[2]);
      line(pts[1], pts[3]);
    } else if (c.values[0] < level && c.values[3] < level) {
      line(pts[0], pts[1]);
      line(pts[2], pts[3]);
    }
  }
}

}  // namespace

// Draws one cell with the painter's current pen, without the skipping tests that contourSegments
// applies.
void ContourArea::traceSquare(float ratio, QPainter* p, double level, const GRILLE& cell) {
  std::vector<QLine> l;
  traceCell(ratio, level, cell, l);
  if (!l.empty()) p->drawLines(l.data(), static_cast<int>(l.size()));
}

std::vector<QLine> ContourArea::contourSegments(float ratio, double level) const {
  std::vector<QLine> out;
  for (const GRILLE& c : cells) {
    // A cell whose values all lie on one side of the level has no crossing.
    if (skipCells && (level > c.hi || level < c.lo)) continue;
    // The comparison is exact, so a corner of 1e-9 does not exclude its cell, and the rule
    // concerns the zero level alone: the same cell is still traced for 0.05.
    if (level == 0.0 &&
        (c.values[0] == 0.0f || c.values[1] == 0.0f || c.values[2] == 0.0f || c.values[3] == 0.0f))
      continue;
    traceCell(ratio, level, c, out);
  }
  return out;
}

// Uses whatever pen the painter has, so the caller must set colour and style first.
void ContourArea::tracePass(float ratio, QPainter* p, double level) {
  segments_ = contourSegments(ratio, level);
  if (!segments_.empty()) p->drawLines(segments_.data(), static_cast<int>(segments_.size()));
}

void ContourArea::drawImage(float scale, float height, float width, QPainter* p, bool exporting) {
  // s enlarges pens, markers, fonts and label offsets, while r enlarges the contour points, whose
  // pixels were fixed at reading. A height of 800 drawn for a 400 pixel area gives r = 2. The same
  // r serves both axes, so the width must be scaled by the same factor.
  const float s = (exporting && scale != -1.0f) ? scale : 1.0f;
  const float r = std::fabs(height - static_cast<float>(this->height())) < 0.1f
                      ? 1.0f
                      : height / static_cast<float>(this->height());
  p->setRenderHint(QPainter::Antialiasing, false);
  p->setRenderHint(QPainter::TextAntialiasing, false);

  QList<float> pos, neg;
  bool zero = false;
  levels(&pos, &neg, &zero);
  pen.setStyle(Qt::SolidLine);
  // Exported lines thicken with the square root of the scale: scale 1 gives 2 pixels and scale 4
  // gives 3.
  pen.setWidth(exporting ? std::max(1, static_cast<int>(std::sqrt(s)) + 1) : 1);
  brush.setStyle(Qt::SolidPattern);

  // QPainter keeps its own copy of the pen, so a change to the member takes effect only after
  // setPen. The same holds for the brush further down.
  auto pass = [&](const QColor& colour, bool dashed) {
    pen.setColor(colour);
    pen.setStyle(dashed ? Qt::DotLine : Qt::SolidLine);
    p->setPen(pen);
  };
  if (!pos.isEmpty()) {
    pass(posColor, posDashed);
    for (float L : pos) tracePass(r, p, L);
  }
  if (zero) {
    pass(zeroColor, zeroDashed);
    tracePass(r, p, 0.0);
  }
  if (!neg.isEmpty()) {
    pass(negColor, negDashed);
    for (float L : neg) tracePass(r, p, L);
  }

  // Overlays.
  pen.setStyle(Qt::SolidLine);
  pen.setWidth(static_cast<int>(static_cast<float>(bondWidth) * s));
  brush.setStyle(Qt::SolidPattern);
  const float R = static_cast<float>(markerRadius) * s;
  auto cross = [&](const QPointF& P) {
    p->drawLine(QPointF(P.x() + R, P.y() + R), QPointF(P.x() - R, P.y() - R));
    p->drawLine(QPointF(P.x() - R, P.y() + R), QPointF(P.x() + R, P.y() - R));
  };
  auto square = [&](const QPointF& P) { return QRectF(P.x() - R, P.y() - R, 2 * R, 2 * R); };

  if (showBonds) {
    pen.setColor(bondAxisColor);
    p->setPen(pen);
    p->setBrush(brush);
    // Each atom draws its half up to the shared midpoint, and both the atom and the midpoint's z
    // must be within dplane. With dplane = 1 and atoms at z = 0 and 1.6, the first half is drawn
    // (0 and 0.8) and the second is not.
    for (const ATOM2D& a : atoms) {
      if (!(std::fabs(a.pos[2]) < dplane)) continue;
      if (useSpeciesColors) {
        pen.setColor(a.color);
        p->setPen(pen);
      }
      const QPointF P(a.pos[0] * width, a.pos[1] * height);
      for (const arma::fvec3& e : a.bondEnds)
        if (std::fabs(e[2]) < dplane) p->drawLine(P, QPointF(e[0], e[1]));
    }
  }
  if (showAtoms) {
    pen.setColor(atomColor);
    brush.setColor(atomColor);
    p->setPen(pen);
    p->setBrush(brush);
    for (const ATOM2D& a : atoms) {
      // Dummy atoms get no marker, but their label is still written, since labels come from a
      // separate list.
      if (a.species == "Dum") continue;
      if (useSpeciesColors) {
        pen.setColor(a.color);
        brush.setColor(a.color);
        p->setPen(pen);
        p->setBrush(brush);
      }
      if (!(std::fabs(a.pos[2]) < dplane)) continue;
      const QPointF P(a.pos[0] * width, a.pos[1] * height);
      // With showAboveBelow set, a cross marks atoms above the plane, an open circle those below
      // it and a disc those within 0.1 of it.
      if (showAboveBelow && a.pos[2] > 0.1f) {
        cross(P);
      } else if (showAboveBelow && a.pos[2] < -0.1f) {
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(square(P));
        // The filled brush must be restored, or the next disc would come out hollow when species
        // colours are off.
        p->setBrush(brush);
      } else {
        p->drawEllipse(square(P));
      }
    }
    p->setBrush(brush);
  }
  if (showCPs) {
    pen.setColor(cpColor);
    p->setPen(pen);
    for (const ATOM2D& c : cps) {
      const QPointF P(c.pos[0] * width, c.pos[1] * height);
      // Style 2 is a filled disc, 1 an open circle, and other values give a cross.
      if (cpStyle == 2) {
        p->setBrush(QBrush(cpColor, Qt::SolidPattern));
        p->drawEllipse(square(P));
      } else if (cpStyle == 1) {
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(square(P));
      } else {
        cross(P);
      }
    }
    p->setBrush(brush);
  }
  // Writes one kind of label, chosen by cp. The offset keeps text clear of the marker and grows
  // with the scale: 10 pixels become 20 at scale 2.
  auto writeLabels = [&](bool cp, const QFont& font, const QColor& colour) {
    QFont f = font;
    f.setPointSizeF(font.pointSizeF() * s);
    p->setFont(f);
    pen.setColor(colour);
    p->setPen(pen);
    for (const LABEL2D& l : labels) {
      if (l.isCP != cp || !(std::fabs(l.pos[2]) <= dplane)) continue;
      p->drawText(QPointF(l.pos[0] * width + labelOffsetX * s, l.pos[1] * height + labelOffsetY * s), l.text);
    }
  };
  if (showAtomLabels) writeLabels(false, atomFont, atomLabelsColor);
  if (showCPLabels) writeLabels(true, cpFont, cpLabelsColor);
}

void ContourArea::drawCurve(float height, float width, QPainter* p) {
  const double H = height, W = width;
  qDebug() << " Painting curve ";
  p->setRenderHint(QPainter::Antialiasing, false);
  p->setRenderHint(QPainter::TextAntialiasing, false);
  pen = QPen(bondAxisColor, bondWidth, Qt::SolidLine);
  brush = QBrush(bondAxisColor, Qt::SolidPattern);
  p->setPen(pen);
  p->setBrush(brush);
  p->drawLine(QPointF(30, 20), QPointF(30, H - 20));
  QFont font("Arial", 8, 75, false);
  p->setFont(font);
  p->drawText(QPointF(3, 25), "Max");
  p->drawText(QPointF(3, H - 25), "Min");
  // The horizontal axis goes to the top when the whole range is negative, as that is the end
  // nearest zero.
  if (contourMax < 0 && contourMin < 0)
    p->drawLine(QPointF(30, 20), QPointF(W - 30, 20));
  else
    p->drawLine(QPointF(30, H - 20), QPointF(W - 30, H - 20));
  const double range = contourMax - contourMin;
  // A flat curve has no vertical scale and would cause divisions by zero below, so just the axes
  // and their captions are drawn.
  if (range == 0) return;
  pen.setColor(bondAxisColor);
  pen.setStyle(Qt::DashLine);
  p->setPen(pen);
  if (contourMin <= 0 && 0 <= contourMax) {
    // Same mapping as the curve's, measured from the bottom: with a range of -1 to 3 and H = 250,
    // zero lies at 250 - (50 + 25) = 175.
    const double y0 = H - ((0 - contourMin) / range * (H - 50) + 25);
    p->drawLine(30, static_cast<int>(y0), static_cast<int>(W - 20), static_cast<int>(y0));
    p->drawText(QPointF(W - 15, y0 + 5), "0");
  }
  qDebug() << " Now Atoms ... ";
  pen = QPen(atomColor, bondWidth, Qt::SolidLine);
  brush = QBrush(atomColor, Qt::SolidPattern);
  p->setPen(pen);
  p->setBrush(brush);
  auto mark = [&](const ATOM2D& a, bool disc, bool label) {
    // Uses the first fraction alone, mapped to a band with 35 pixels of margin: on a width of 400,
    // fraction 0.5 is at 200.
    const double X = 35 + a.pos[0] * (W - 70);
    if (disc) p->drawEllipse(QRectF(X - 6, H - 27, 12, 12));
    if (label) p->drawText(QPointF(X, H - 1), a.name);
  };
  for (const ATOM2D& a : atoms) mark(a, showAtoms, showAtomLabels);
  for (const ATOM2D& c : cps) mark(c, showCPs, showCPLabels);
  qDebug() << " Now plot ... ";
  pen = QPen(posColor, bondWidth, Qt::SolidLine);
  brush = QBrush(posColor, Qt::SolidPattern);
  p->setPen(pen);
  p->setBrush(brush);
  // The first value sits at the left end of the band and the last at its
  // right end, where the atoms at fractions 0 and 1 are.
  const int n = curve.size();
  // With fewer than two values the loop does not run, so n - 1 is not zero where it divides. The
  // maximum is placed 25 pixels from the top and the minimum 25 from the bottom.
  for (int i = 0; i + 1 < n; ++i) {
    const double x0 = 35 + static_cast<double>(i) / (n - 1) * (W - 70);
    const double x1 = 35 + static_cast<double>(i + 1) / (n - 1) * (W - 70);
    const double y0 = 25 + (contourMax - curve[i]) / range * (H - 50);
    const double y1 = 25 + (contourMax - curve[i + 1]) / range * (H - 50);
    p->drawLine(QPointF(x0, y0), QPointF(x1, y1));
  }
}
