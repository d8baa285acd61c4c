// The contour plotter's drawing area: reading a 2D grid file, bonds of the
// plane's atoms, painting dispatch, label moves and the image export.
#include "maps/ContourArea.h"

#include <cmath>
#include <iostream>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QTextStream>

#include "commons/UsefullFunctions.h"
#include "molecule/Atom.h"

namespace {

// Splits on the space character and drops empty parts, so a run of spaces counts as one separator:
// "C1  0.5 0.5 0" gives four fields. A tab does not separate.
QStringList fields(const QString& line) { return line.split(' ', Qt::SkipEmptyParts); }

// Single-precision number with nothing else in the field.
bool toNumber(const QString& text, float* value) {
  // toFloat ignores white space around the number but refuses a second number after it. It yields
  // 0 on failure, so *value is overwritten even when the result is false.
  bool ok = false;
  *value = text.toFloat(&ok);
  return ok;
}

// Chemical symbol (or pseudo-species) of an atom line's name; "cp" marks a
// critical point.
QString speciesOf(const QString& name, bool* known) {
  *known = true;
  // The tests ignore case and the first match wins, so their order decides ambiguous names; the
  // element table is consulted last.
  const QString n = name.toLower();
  if (n.contains("cp")) return "cp";
  if (n.startsWith("q")) return n.contains("qlp") ? "QLp" : "Q";
  if (n.contains("unk")) return "Unk";
  if (n.contains("lp")) return "QLp";
  if (n.contains("dum")) return "Dum";
  if (n.startsWith("d")) return "Dum";
  // A leading 1, 2 or 3 means hydrogen. This must be tested before the digits are stripped below:
  // 2HG would otherwise be looked up as Hg.
  if (n.startsWith("1") || n.startsWith("2") || n.startsWith("3")) return "H";
  // Names such as CA or Ca1 become carbon before the table is consulted, so calcium cannot be
  // reached through them.
  if (n.startsWith("ca")) return "C";
  // Digits are removed and the rest is cased like a symbol: CL12 becomes Cl. If the table has no
  // such entry, the first letter alone is tried, so OXT becomes Oxt and then O.
  QString bare = name;
  bare.remove(QRegExp("[0-9]"));
  bare = bare.trimmed().toLower();
  if (bare.isEmpty()) return "Unk";
  const QString s = bare.left(1).toUpper() + bare.mid(1);
  if (Atom::properties.contains(s)) return Atom::properties.value(s)->symbol;
  if (Atom::properties.contains(s.left(1))) return Atom::properties.value(s.left(1))->symbol;
  *known = false;
  // known turns false just here. readGrid then leaves out its success message, but the atom is
  // still kept, as Unk.
  qDebug().noquote() << " Unknow element type : '" + name + "' !";
  return "Unk";
}

}  // namespace

// Qt fills the area with the palette's Base colour before paintEvent runs, which matters because
// the map and curve drawing erase nothing themselves. setColorimage turns this off, since the
// picture covers the whole area.
ContourArea::ContourArea(QWidget* parent) : QWidget(parent) {
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
}

// ---- Reading ---------------------------------------------------------------

bool ContourArea::readGrid(QString fileName) {
  if (fileName.isEmpty())
    fileName = askOpenFileName(this, "Select grid file", QString(), ";;All files (*)");
  if (fileName.isEmpty()) return false;
  QFileInfo info(fileName);
  if (!info.exists()) {
    qWarning() << " No 'grid' file found in working directory! ";
    return false;
  }
  // Remembered as the folder in which saveImage opens its file dialog.
  gridDir = info.absolutePath();
  QFile file(fileName);
  file.open(QIODevice::ReadOnly | QIODevice::Text);
  // A file cannot announce more atoms or values than its bytes can hold:
  // at least 8 per atom line ("a 0 0 0" and its end) and 2 per value.
  const qint64 bytes = info.size();
  QTextStream in(&file);
  const QString malformed = " Grid file \"" + info.fileName() + "\"seems incorrect !!";
  // Logs the offending line and returns false, so that a caller can report and leave in one return
  // statement.
  auto lineFailure = [&](const QString& line) {
    qCritical().noquote() << " Problem while reading grid file at line : \"" + line + "\"";
    return false;
  };

  // The first character of the title line is dropped and white space is collapsed: "# my   plane"
  // is stored as "my plane".
  const QString first = in.readLine();
  qDebug() << " Reading : " << first;
  comment = first.mid(1).simplified();

  // Header line: atom count, then the two plane dimensions. Each conversion runs only if the one
  // before succeeded, so a later success cannot hide an earlier failure.
  QStringList w = fields(in.readLine());
  bool ok = w.size() >= 3;
  if (ok) natoms = w[0].toInt(&ok, 10);
  if (ok) ok = toNumber(w[1], &dimX);
  if (ok) ok = toNumber(w[2], &dimY);
  // Stops an absurd count before the atom loop starts: a file of 800 bytes may announce at most
  // 100 atoms.
  if (!ok || natoms > bytes / 8) {
    qCritical().noquote() << malformed;
    return false;
  }

  for (int i = 0; i < natoms; ++i) {
    const QString line = in.readLine();
    w = fields(line);
    if (w.size() < 4) {
      qWarning().noquote() << " Grid file has an incorrect atom line : \"" + line + "\"";
      return false;
    }
    ATOM2D a;
    a.name = w[0].trimmed();
    float x, y, z;
    if (!toNumber(w[1], &x) || !toNumber(w[2], &y) || !toNumber(w[3], &z)) {
      qCritical().noquote() << malformed;
      return false;
    }
    a.pos = {x, y, z};
    LABEL2D label;
    // The label gets its own copy of the position, so moveLabel can shift the text while the
    // atom's marker stays where it is.
    label.pos = a.pos;
    label.text = a.name;
    bool known = true;
    a.species = speciesOf(a.name, &known);
    if (a.species == "cp") label.isCP = true;
    if (known) qDebug() << " Finally found atomic species = " << a.species;
    // Labels of atoms and critical points share one list in file order. The index given to
    // changeSelectedLabel refers to this list, not to atoms or cps.
    labels.append(label);
    // Critical points go to their own list, which keeps them out of makeBonds and gives them their
    // own markers.
    if (label.isCP) {
      a.radius = 0.0f;
      a.color = cpColor;
      cps.append(a);
    } else {
      // A species without a table entry keeps radius 0 and an unset colour. It can still be bonded
      // if its neighbour's radius alone spans the distance.
      const atomProperties* p = Atom::properties.value(a.species, nullptr);
      if (p) {
        a.radius = p->covalentRadius;
        a.color = p->color;
      }
      atoms.append(a);
    }
  }

  const QString dimLine = in.readLine();
  w = fields(dimLine);
  ok = w.size() >= 2;
  if (ok) cont_nx = w[0].toInt(&ok, 10);
  if (ok) cont_ny = w[1].toInt(&ok, 10);
  if (!ok) return lineFailure(dimLine);
  qDebug() << " n6lignes = " << cont_nx / 5 << " reste = " << cont_nx % 5 << " cont_nx = " << cont_nx
           << " cont_ny = " << cont_ny;
  // A single node is refused because a curve needs two points: drawCurve divides by the number of
  // values minus one.
  if (cont_nx <= 0 || cont_ny <= 0 || (cont_nx == 1 && cont_ny == 1)) {
    qCritical() << " Something is wrong with that grid (nx = 0 or ny = 0 or both nx and ny = 1) !! ";
    return false;
  }
  // Checked before the value array is allocated. The product is taken in 64 bits because two large
  // int counts, such as 100000 by 100000, would overflow.
  if (static_cast<qint64>(cont_nx) * cont_ny * 2 > bytes) return lineFailure(dimLine);
  // A profile may be stored along either direction; a 1 by 200 grid becomes 200 by 1, so that the
  // code below can loop over cont_nx. The signal goes out before the values are read, so a slot
  // called directly finds the curve still unfilled.
  if (cont_nx == 1 || cont_ny == 1) {
    is1d = true;
    if (cont_nx == 1) {
      cont_nx = cont_ny;
      cont_ny = 1;
    }
    emit set1d(true);
  }
  // The aspect ratio and the bond lengths depend on both dimensions. A profile uses neither, so
  // zero is accepted there.
  if (!is1d && (dimX == 0.0f || dimY == 0.0f)) {
    qCritical() << " Grid dimensions are not compatible with 2D grid !! ";
    return false;
  }
  move(12, 31);

  if (is1d) {
    aspectratio = 2.0f;
    setMinimumSize(400, 200);
    double lo = 1e20, hi = -1e20;
    // A profile has one value per line, and the whole line is passed to toNumber, so a second
    // number on it is an error.
    for (int i = 0; i < cont_nx; ++i) {
      const QString line = in.readLine();
      float v;
      if (!toNumber(line, &v)) return lineFailure(line);
      curve.append(v);
      lo = std::min(lo, static_cast<double>(v));
      hi = std::max(hi, static_cast<double>(v));
    }
    contourMin = gridMin = lo;
    contourMax = gridMax = hi;
    return true;
  }

  // The longer side gets a minimum of 400 pixels and the other follows the ratio: dimensions 8 by
  // 4 give 2 and a minimum size of 400 by 200.
  aspectratio = dimX / dimY;
  qDebug() << "aspectratio= " << aspectratio;
  if (dimX == dimY)
    setMinimumSize(400, 400);
  else if (dimX > dimY)
    setMinimumSize(400, static_cast<int>(400.0f / aspectratio));
  else
    setMinimumSize(static_cast<int>(aspectratio * 400.0f), 400);
  // Must follow setMinimumSize, which enlarges a smaller widget at once, because bond ends are
  // stored in pixels of the current size.
  makeBonds(height(), width());

  std::vector<float> v(static_cast<size_t>(cont_nx) * static_cast<size_t>(cont_ny));
  // Nodes with the same ix lie next to each other in memory: with cont_ny = 40, node (2,3) is
  // element 83. The file runs the other way, with ix changing fastest.
  auto at = [&](int ix, int iy) -> float& { return v[static_cast<size_t>(ix) * cont_ny + iy]; };
  float sum = 0.0f;
  double lo = 1e20, hi = -1e20;
  for (int iy = 0; iy < cont_ny; ++iy) {
    int ix = 0;
    while (ix < cont_nx) {
      // Each row of constant iy starts on a new line and holds five values per line, the last line
      // taking the remainder: 12 nodes are read as 5, 5 and 2. Surplus fields are ignored.
      const int want = std::min(5, cont_nx - ix);
      const QString line = in.readLine();
      w = fields(line);
      if (w.size() < want) return lineFailure(line);
      for (int k = 0; k < want; ++k) {
        float x;
        if (!toNumber(w[k], &x)) return lineFailure(line);
        at(ix + k, iy) = x;
        sum += x;
        lo = std::min(lo, static_cast<double>(x));
        hi = std::max(hi, static_cast<double>(x));
      }
      ix += want;
    }
  }
  // Levels and curve scaling work from the contour pair, not from the grid pair; both start as the
  // full range of the file.
  contourMin = gridMin = lo;
  contourMax = gridMax = hi;

  const char* info_ = kInfoPrefix;
  std::cout << info_ << " Statistics on grid : " << std::endl;
  std::cout << info_ << " Min value = " << lo << std::endl;
  std::cout << info_ << " Max value = " << hi << std::endl;
  std::cout << info_ << " Average   = " << sum / static_cast<float>(cont_nx * cont_ny) << std::endl;
  std::cout << info_ << " Atoms : " << std::endl;
  for (int i = 0; i < atoms.size(); ++i)
    std::cout << "Atom Nb " << i << " is " << atoms[i].name.toStdString() << " of species "
              << atoms[i].species.toStdString() << " located at " << atoms[i].pos[0] << ", " << atoms[i].pos[1]
              << std::endl;

  // Nodes are spread so that the first lies at pixel 0 and the last at the full width or height:
  // with W = 400 and 81 nodes, node 40 is at 200. Both counts are at least 2 here, so the divisors
  // below are not zero.
  const float W = width(), H = height();
  cells.reserve((cont_nx - 1) * (cont_ny - 1));
  for (int ix = 0; ix + 1 < cont_nx; ++ix)
    for (int iy = 0; iy + 1 < cont_ny; ++iy) {
      GRILLE c;
      const int nx[4] = {ix, ix, ix + 1, ix + 1}, ny[4] = {iy, iy + 1, iy, iy + 1};
      for (int k = 0; k < 4; ++k) {
        const float vert = static_cast<float>(ny[k]) * H / static_cast<float>(cont_ny - 1);
        const float horiz = static_cast<float>(nx[k]) * W / static_cast<float>(cont_nx - 1);
        // x() holds the vertical pixel and y() the horizontal one; traceCell swaps them back when
        // it builds drawing points.
        c.corners[k] = QPointF(vert, horiz);
        c.values[k] = at(nx[k], ny[k]);
      }
      // Stored so that contourSegments can reject a cell with two comparisons instead of testing
      // its four edges.
      c.lo = std::min(std::min(c.values[0], c.values[1]), std::min(c.values[2], c.values[3]));
      c.hi = std::max(std::max(c.values[0], c.values[1]), std::max(c.values[2], c.values[3]));
      cells.append(c);
    }
  return true;
}

void ContourArea::makeBonds(float height, float width) {
  // The function is run again for an export and after it, and the loop below appends, so old ends
  // must go first or the bonds would pile up.
  for (ATOM2D& a : atoms) a.bondEnds.clear();
  for (int i = 0; i < atoms.size(); ++i) {
    // A dummy atom has no bonds, whichever of the pair comes first.
    if (atoms[i].species.toLower() == "dum") continue;
    for (int j = i + 1; j < atoms.size(); ++j) {
      if (atoms[j].species.toLower() == "dum") continue;
      const arma::fvec3& p = atoms[i].pos;
      const arma::fvec3& q = atoms[j].pos;
      // In-plane positions are fractions and must be turned into lengths before they can be
      // compared with radii: with dimX = 10, fractions 0.2 and 0.35 are 1.5 apart. z is already a
      // distance.
      const float dx = (q[0] - p[0]) * dimX, dy = (q[1] - p[1]) * dimY, dz = q[2] - p[2];
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (atoms[i].radius + atoms[j].radius >= d) {
        // Both atoms store the midpoint, so each draws its own half of the bond, in its own colour
        // if wanted. Fractions 0.2 and 0.4 on a width of 400 meet at pixel 120.
        const arma::fvec3 end = {(p[0] + q[0]) * width / 2.0f, (p[1] + q[1]) * height / 2.0f, dz / 2.0f};
        atoms[i].bondEnds.append(end);
        atoms[j].bondEnds.append(end);
      }
    }
  }
}

QStringList ContourArea::getLabels() const {
  QStringList l;
  for (const LABEL2D& x : labels) l << x.text;
  return l;
}

// ---- Image, reset, slots ---------------------------------------------------

void ContourArea::setColorimage(QImage image) {
  // This flag takes precedence over is1d and the plane map, both in paintEvent and in saveImage.
  showColorimage = true;
  setAutoFillBackground(false);
  colorimage = image;
  move(12, 31);
  aspectratio = static_cast<float>(image.width()) / static_cast<float>(image.height());
  if (image.width() == image.height())
    setMinimumSize(400, 400);
  else if (image.width() > image.height())
    setMinimumSize(400, static_cast<int>(400.0f / aspectratio));
  else
    setMinimumSize(static_cast<int>(400.0f * aspectratio), 400);
}

void ContourArea::reset() {
  atoms.clear();
  cells.clear();
  curve.clear();
}

// Nothing drawn depends on the selection, so no repaint is needed; the range is checked in
// moveLabel.
void ContourArea::changeSelectedLabel(int i) { selectedLabel = i; }

void ContourArea::changeCPstyle(int s) {
  cpStyle = s;
  update();
}

void ContourArea::changeDplane(double d) {
  dplane = static_cast<float>(d);
  update();
}

void ContourArea::moveLabel(float dx, float dy) {
  // The chooser lists exactly the labels; an index past them moves nothing.
  if (selectedLabel < 0 || selectedLabel >= labels.size()) return;
  // Positions are fractions of the area, so a step of 0.01 is 4 pixels on a width of 400. Vertical
  // pixels grow downwards, hence the negative step for moving up.
  arma::fvec3& p = labels[selectedLabel].pos;
  p[0] = static_cast<float>(static_cast<double>(p[0]) + dx);
  p[1] = static_cast<float>(static_cast<double>(p[1]) + dy);
  update();
}

void ContourArea::moveLabelUp() { moveLabel(0.0f, -0.01f); }
void ContourArea::moveLabelDown() { moveLabel(0.0f, 0.01f); }
void ContourArea::moveLabelLeft() { moveLabel(-0.01f, 0.0f); }
void ContourArea::moveLabelRight() { moveLabel(0.01f, 0.0f); }

// Ignored mouse events are passed on by Qt to the parent widget.
void ContourArea::mousePressEvent(QMouseEvent* e) { e->ignore(); }
void ContourArea::mouseReleaseEvent(QMouseEvent* e) { e->ignore(); }
void ContourArea::mouseMoveEvent(QMouseEvent* e) { e->ignore(); }

void ContourArea::resizeEvent(QResizeEvent* e) { qDebug() << "Area Resized to " << e->size(); }

void ContourArea::paintEvent(QPaintEvent*) {
  const float W = width(), H = height();
  painter.begin(this);
  if (showColorimage)
    painter.drawImage(QRectF(0, 0, W, H), colorimage);
  else if (is1d)
    drawCurve(H, W, &painter);
  else
    drawImage(-1, H, W, &painter, false);
  // Drawn last so that neither picture, curve nor contours cover the frame. Exports do not include
  // it.
  drawBorder(H, W, &painter);
  painter.end();
}

void ContourArea::drawBorder(float height, float width, QPainter* p) {
  pen = QPen(Qt::black, 2, Qt::SolidLine);
  p->setPen(pen);
  const int h = static_cast<int>(height), w = static_cast<int>(width);
  p->drawLine(0, 0, 0, h);
  p->drawLine(0, h, w, h);
  p->drawLine(0, 0, w, 0);
  p->drawLine(w, 0, w, h);
}

void ContourArea::drawColorImage(float height, float width, QPainter* p) {
  p->drawImage(QRectF(0, 0, width, height), colorimage);
}

// ---- Export ----------------------------------------------------------------

bool ContourArea::saveImage(float scale) {
  qDebug() << " Saving image with scale " << scale;
  QString name = askSaveFileName(this, "Select image file", gridDir, "PNG (*.png);;BMP (*.bmp)");
  if (name.isEmpty()) return false;
  const QString lower = name.toLower();
  // QImage::save is given no format and deduces it from the suffix, so a name without a listed one
  // gets .png: "map.v2" becomes "map.v2.png".
  if (!lower.endsWith(".jpg") && !lower.endsWith(".png") && !lower.endsWith(".bmp")) name += ".png";
  qDebug().noquote() << " using file : \"" + name + "\"";
  qDebug() << " creating image ";
  const float W = width(), H = height();
  const float Ws = W * scale, Hs = H * scale;
  // Rounded rather than truncated: a width of 333 at scale 1.5 gives 499.5 and so 500 pixels.
  QImage image(static_cast<int>(std::lround(static_cast<double>(W) * scale)),
               static_cast<int>(std::lround(static_cast<double>(H) * scale)), QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // A new QImage has undefined pixels, so the background must be painted before anything else.
  p.setPen(Qt::white);
  p.setBrush(QBrush(Qt::white, Qt::SolidPattern));
  p.drawRect(QRect(0, 0, image.width(), image.height()));
  if (showColorimage) {
    drawColorImage(Hs, Ws, &p);
  } else if (is1d) {
    qDebug() << " Drawing 1D curve now ";
    drawCurve(Hs, Ws, &p);
  } else {
    qDebug() << " Painting 2D map now ";
    // Bond ends are stored in pixels, so they are recomputed for the export size before the map is
    // drawn.
    makeBonds(Hs, Ws);
    drawImage(scale, Hs, Ws, &p, true);
  }
  p.end();
  qDebug() << " Now drawing image ";
  const bool saved = image.save(name, nullptr, 100);
  // Puts the bond ends back to screen pixels. This happens before the result is examined, so a
  // failed save also leaves the screen drawing correct.
  if (!showColorimage && !is1d) makeBonds(H, W);
  if (!saved) {
    qWarning().noquote() << " Could not write image file \"" + name + "\" ";
    popDialog("Save Image", "The image could not be written to\n" + name, nullptr, QMessageBox::Warning, 1, "OK");
    return false;
  }
  std::cout << kInfoPrefix << " Saving a " << scale << "X scaled image of current contour map to file "
            << name.toStdString() << std::endl;
  return true;
}
