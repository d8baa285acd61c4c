// The map object: construction, panel, geometry, statistics and the
// threaded iso-surface builds.
#include "maps/map3d.h"

#include <QApplication>
#include <QColorDialog>
#include <QDebug>
#include <QDoubleValidator>
#include <QGLWidget>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "commons/UsefullFunctions.h"
#include "maps/ThreadedMC.h"
#include "maps/colorchart.h"

namespace {
// Radians per degree, pi/180 cut to nine decimals; the cell angles it multiplies are floats, which
// resolve no more than that.
constexpr double kDegree = 0.017453292;
}

// ---- Construction -------------------------------------------------------

map3d::map3d(QString type, QString fileName, QString name, int ao) : QWidget(nullptr) {
  // The panel comes first in each constructor: defaults() already styles color_1 and color_2, and
  // later steps write into the labels and spin boxes.
  setupPanel();
  mapFile = fileName;
  mapName = name;
  aoIndex = ao;
  mapType = type;
  init(type, fileName, ao);
  // For a map read from a file, init() has created the workers by now. connectAll() has to follow,
  // because it also connects the finished signal of the workers it finds in the lists.
  connectAll();
  qDebug().noquote() << " Creating Map3D object: file " + fileName + ", type " + type + ", id " + name +
                            (type == "CUBE" ? ", atomic orbital " + QString::number(ao) : QString());
  topoColored = false;
}

// Builds a map on the grid of h but with other values. Geometry, unit power and integer flag are
// taken over; statistics, levels, gradients and box are worked out again from newValues.
map3d::map3d(const map3d& h, const std::vector<float>& newValues) : QWidget(nullptr) {
  setupPanel();
  mapType = h.mapType;
  // Resets cell, sizes and matrices to zero, so it has to run before the copies below and not
  // after them. It also leaves gradients null.
  defaults();
  values = newValues;
  isample = h.isample;
  iorigin = h.iorigin;
  iextend = h.iextend;
  cell = h.cell;
  std::copy(h.nxyz, h.nxyz + 3, nxyz);
  std::copy(h.maxIndex, h.maxIndex + 3, maxIndex);
  sectionSize = h.sectionSize;
  dxyz = h.dxyz;
  origin_grid = h.origin_grid;
  origin_frac = h.origin_frac;
  origin_orth = h.origin_orth;
  map_fract2orth = h.map_fract2orth;
  map_orth2fract = h.map_orth2fract;
  integerGrid = h.integerGrid;
  scaleFactor = h.scaleFactor;
  setValuePower(h.valuePower);
  fileAxes = h.fileAxes;
  derivStep = h.derivStep;
  // The count expected is that of h. If newValues has another length, complete() is false, no
  // gradients are computed and GetMapPolygones() refuses to build a surface.
  expectedCount_ = h.expectedCount_;
  // Needs values, expectedCount_ and integerGrid in place. rewriteParams() then needs its results,
  // and the matrices and origin as well, to place the box.
  closeStatistics();
  rewriteParams();
  // rewriteParams() has just written "NONE" here; a derived map shows an empty name instead.
  filename->setText(QString());
  if (complete()) ComputeGradients();
  setExtends();
  // The workers are handed the gradients pointer and the geometry when they are constructed, so
  // both must be settled before this call.
  createWorkers();
  connectAll();
}

// Builds a map from values already in memory. samples counts the grid steps along a whole cell
// edge, while first and last are the grid indices, both included, that the values cover.
map3d::map3d(QString type, QString title, const std::vector<float>& v, arma::ivec3 samples,
             arma::ivec3 first, arma::ivec3 last, arma::fvec6 c, bool integer)
    : QWidget(nullptr) {
  setupPanel();
  mapType = type;
  mapFile = title.trimmed();
  // For FOUR and TOPO this stops after defaults(): no file is read and no workers are created yet,
  // which is why createWorkers() is called at the end.
  init(type, QString(), -1);
  values = v;
  isample = samples;
  iorigin = first;
  iextend = last;
  cell = c;
  integerGrid = integer;
  // A Fourier synthesis is a density; the other computed grids are not.
  setValuePower(type == "FOUR" ? 3.0 : 0.0);
  for (int a = 0; a < 3; ++a) {
    // Both ends count: first = -2 and last = 5 give 8 points, with maxIndex 7.
    nxyz[a] = last(a) - first(a) + 1;
    maxIndex[a] = nxyz[a] - 1;
    // The step is the cell edge over its samples, not over the points held: an edge of 10 A with
    // 100 samples gives 0.1 A even if the map covers only part of the cell. At least 1 is used as
    // divisor.
    dxyz(a) = c(a) / float(std::max(1, int(samples(a))));
  }
  derivStep = dxyz / 2.f;
  sectionSize = nxyz[0] * nxyz[1];
  // Negative sizes, from a last below first, count as zero. The product is formed in 64 bits, so a
  // large grid does not overflow an int.
  expectedCount_ = std::uint64_t(std::max(0, nxyz[0])) * std::max(0, nxyz[1]) * std::max(0, nxyz[2]);
  map_fract2orth = map_getfract2orth();
  map_orth2fract = map_getorth2fract();
  origin_grid = first;
  // grid2frac() divides by isample only, so given the absolute index of the first point it yields
  // the absolute fractional origin. Later calls pass indices counted from that point and get
  // offsets.
  origin_frac = grid2frac(arma::conv_to<arma::fvec>::from(first));
  origin_orth = map_fract2orth * origin_frac;
  closeStatistics();
  rewriteParams();
  if (complete()) ComputeGradients();
  setExtends();
  createWorkers();
  connectAll();
}

map3d::~map3d() { reset(); }

// Records n for values held per angstrom^n and writes the unit label. It changes the label and the
// power only; scaling the values is the work of setCubeUnit().
void map3d::setValuePower(double power, const QString& note) {
  valuePower = power;
  QString per;
  // The power is doubled so that the half power of orbitals becomes a whole case label: 1.5 gives
  // 3 and 3 gives 6. A power without a label of its own, such as 6 (12 here), is spelled out by
  // the default.
  switch (int(std::lround(2.0 * power))) {
    case 0: per = QString(); break;
    case 2: per = "\u00c5"; break;
    case 3: per = "\u00c5^(3/2)"; break;
    case 4: per = "\u00c5\u00b2"; break;
    case 6: per = "\u00c5\u00b3"; break;
    case 8: per = "\u00c5\u2074"; break;
    case 10: per = "\u00c5\u2075"; break;
    default: per = "\u00c5^" + QString::number(power); break;
  }
  QString text = per.isEmpty() ? QString("Values as computed") : "Values per " + per;
  if (!note.isEmpty()) text += " (" + note + ")";
  unitlabel->setText(text);
}

// Tells whether two maps can be combined point by point: same counts, same step vectors and same
// origin, within small tolerances. The first mismatch is described in why, which may be null.
bool map3d::sameGrid(const map3d& other, QString* why) const {
  auto fail = [why](const QString& text) {
    if (why) *why = text;
    return false;
  };
  for (int a = 0; a < 3; ++a)
    if (nxyz[a] != other.nxyz[a])
      return fail(QString("%1 x %2 x %3 points against %4 x %5 x %6")
                      .arg(nxyz[0]).arg(nxyz[1]).arg(nxyz[2])
                      .arg(other.nxyz[0]).arg(other.nxyz[1]).arg(other.nxyz[2]));
  double smallest = 1e30;
  for (int a = 0; a < 3; ++a) {
    // A column of map_fract2orth is a whole cell edge in angstrom; divided by the samples it is
    // one grid step. Maps with different cells but equal steps therefore still match.
    const arma::fvec3 s = map_fract2orth.col(a) / float(std::max(1, int(isample(a))));
    const arma::fvec3 t = other.map_fract2orth.col(a) / float(std::max(1, int(other.isample(a))));
    const double len = arma::norm(s);
    smallest = std::min(smallest, len);
    // The difference is taken between vectors, so steps of equal length but different direction
    // fail too. For a step of 0.1 A the tolerance is 1.1e-5 A; the fixed part keeps it above zero
    // for tiny steps.
    if (arma::norm(s - t) > 1e-4 * len + 1e-6)
      return fail(QString("steps of %1 and %2 A along axis %3").arg(len, 0, 'f', 5).arg(double(arma::norm(t)), 0, 'f', 5).arg(a + 1));
  }
  const double shift = arma::norm(origin_orth - other.origin_orth);
  // Origins may differ by 0.001 A plus a thousandth of the smallest step: 0.0011 A when that step
  // is 0.1 A.
  if (shift > 1e-3 + 1e-3 * smallest)
    return fail(QString("origins %1 A apart").arg(shift, 0, 'f', 4));
  return true;
}

// Factor from values per angstrom^n to values per bohr^n, with n = valuePower. For a density, n =
// 3, it is about 0.148; for n = 0 it is 1.
float map3d::cubeFactor() const { return float(std::pow(0.5291772108, valuePower)); }

// Finds what a cube's values are from its comment text. A bracketed statement decides alone when
// there is one; otherwise words of the title are tried. The statement has the form that
// valueStatement() writes.
map3d::FileUnit map3d::fileUnitOf(const QString& comment) {
  FileUnit u;
  // The suite's statement, the last one when a comment holds several.
  static const QRegularExpression statement("\\[values: ([^\\]]*)\\]");
  QString body;
  for (QRegularExpressionMatchIterator it = statement.globalMatch(comment); it.hasNext();) body = it.next().captured(1);
  if (!body.isEmpty()) {
    // The unit follows the last ", ", so the quantity may itself contain commas. Without one the
    // unit is empty, matches nothing below, and the default FileUnit is returned.
    const int comma = body.lastIndexOf(", ");
    const QString quantity = (comma < 0 ? body : body.left(comma)).trimmed();
    // Lower case here is what lets the patterns below list "a" and "bohr" only once.
    const QString unit = comma < 0 ? QString() : body.mid(comma + 2).trimmed().toLower();
    // Takes "/" or "per ", a length and an optional power that may be a fraction. "per bohr^3"
    // gives 3, "e/bohr" gives 1 by default, and "per bohr^(3/2)" captures 3 and 2, which are
    // divided to 1.5.
    static const QRegularExpression length(
        "(?:/|per )\\s*(bohr|a|\u00e5|angstrom)(?:\\^\\(?([0-9]+(?:\\.[0-9]+)?)(?:/([0-9]+))?\\)?)?$");
    const QRegularExpressionMatch m = length.match(unit);
    static const QRegularExpression angstrom("^(a|\u00e5|angstrom)$");
    if (unit == "no unit") {
      u.power = 0;
    } else if (angstrom.match(unit).hasMatch()) {
      // A distance, written in angstrom: the values are taken as they are.
      u.power = 0;
      u.bohr = false;
      u.length = "A";
    } else if (m.hasMatch()) {
      u.power = m.captured(2).isEmpty() ? 1.0 : m.captured(2).toDouble();
      if (!m.captured(3).isEmpty()) u.power /= m.captured(3).toDouble();
      u.bohr = m.captured(1) == "bohr";
    } else {
      // The quantity is dropped as well, and the title words are not tried: a statement with an
      // unreadable unit does not fall back to guessing.
      return FileUnit{};  // a unit the file does not give: taken as it is
    }
    u.quantity = quantity.isEmpty() ? QString("values") : quantity;
    // Set only for a bracketed statement. A quantity found by title words leaves it at its
    // default, so setCubeUnit() can tell the two apart.
    u.stated = true;
    return u;
  }
  // A foreign title: the quantity by the words that name it, the more
  // particular ones first (an ELF or a potential "of the density").
  const QString t = comment.toLower();
  // The patterns run on the lower-cased title, and \b keeps short words such as "elf" from
  // matching inside longer ones like "itself".
  auto has = [&t](const char* pattern) { return QRegularExpression(pattern).match(t).hasMatch(); };
  auto known = [](const char* quantity, double power) {
    FileUnit k;
    k.quantity = quantity;
    k.power = power;
    return k;
  };
  // From here the order decides. "Potential of the total density" must meet "potential" before
  // "density", and "reduced gradient" must be caught before the plain gradient test.
  if (has("\\belf\\b|locali[sz]ation")) return known("electron localization function", 0);
  if (has("reduced (density )?gradient|\\brdg\\b|\\bnci\\b")) return known("reduced density gradient", 0);
  // Powers follow from the derivative: a density is per length^3, its gradient adds one power (4)
  // and its Laplacian two (5).
  if (has("laplacian")) return known("Laplacian of the electron density", 5);
  // A Fourier map of neutron data: the nuclear density, in fm.
  const bool nuclear = has("nuclear density");
  if (has("gradient"))
    return has("potential") ? known("gradient of the electrostatic potential", 2)
           : nuclear        ? known("gradient of the nuclear density", 4)
                            : known("gradient of the electron density", 4);
  if (has("potential|\\besp\\b|\\bmep\\b")) return known("electrostatic potential", 1);
  if (has("distance|\\bmask\\b")) return known("distance or mask", 0);
  // Has to precede the next test, whose "density" would also match and call it an electron
  // density.
  if (nuclear) return known("nuclear density", 3);
  if (has("density|\\brho\\b")) return known("electron density", 3);
  return u;
}

namespace {

const double kBohrLength = 0.5291772108;

// The unit box's entries: as in the file, then per bohr^0 to bohr^5, and
// bohr^(3/2) for the orbitals.
const double kBoxPowers[] = {-1, 0, 1, 2, 3, 4, 5, 1.5};

// Words for the unit in the form fileUnitOf() reads back, so 1.5 is written as the fraction 3/2
// and 1 without an exponent.
QString powerText(double p) {
  if (p == 1.5) return "bohr^(3/2)";
  if (p == 1) return "bohr";
  return "bohr^" + QString::number(p);
}

}  // namespace

// Chooses how the file's values are read: per bohr^perBohr, or as in the file when perBohr is
// negative. With convert the held values are rescaled; without it only the records, label and box
// are set, for values that already carry the factor.
void map3d::setCubeUnit(double perBohr, bool convert) {
  // Values per bohr^n become values per angstrom^n: for n = 3 the factor is 1 / 0.148, about 6.75.
  // For 0 and for a negative perBohr it is 1.
  const double factor = perBohr < 0 ? 1.0 : 1.0 / std::pow(kBohrLength, perBohr);
  if (convert && factor != fileToMap_) {
    std::vector<float> v(values);
    // The values already carry fileToMap_, so only the ratio is applied. Going from per bohr^3
    // back to as in the file multiplies by 1 / 6.75, with no need to read the file again.
    const double r = factor / fileToMap_;
    for (float& x : v) x = float(x * r);
    // A refusal leaves before any member has changed; unitChosen() relies on this to see that the
    // old unit still holds.
    if (!replaceValues(v)) return;
    // replaceValues() dropped the triangles and reset isoLevel from the new statistics, so a
    // surface on show is rebuilt at the default level of the converted values.
    for (int s = 0; s < 2; ++s)
      if (showSurface[s]) GetMapPolygones(s, isoLevel(s));
  }
  cubePerBohr_ = perBohr;
  fileToMap_ = factor;
  const QString of = fileUnit.stated ? ": " + fileUnit.quantity : QString();
  if (perBohr > 0) {
    setValuePower(perBohr, "read per " + powerText(perBohr) + of);
  } else if (perBohr == 0) {
    setValuePower(0.0, "no length unit" + of);
  } else if (fileUnit.known() && !fileUnit.bohr) {
    // Stated per angstrom: as the map holds its values.
    setValuePower(fileUnit.power, "as the file states" + of);
    // A stated length, such as a distance map, has power 0, for which setValuePower() would write
    // "Values as computed"; the label is written over with the unit.
    if (!fileUnit.length.isEmpty()) unitlabel->setText("Values in \u00c5 (as the file states" + of + ")");
  } else {
    setValuePower(0.0);
    unitlabel->setText(fileUnit.known() ? "Values as in the file" : "Values as in the file (quantity not stated)");
  }
  // Entry 0, as in the file, stands when no entry equals perBohr. The search relies on the box
  // listing its entries in the order of kBoxPowers.
  int index = 0;
  for (int i = 0; i < int(sizeof kBoxPowers / sizeof kBoxPowers[0]); ++i)
    if (kBoxPowers[i] == perBohr) index = i;
  const QSignalBlocker block(unitbox);
  unitbox->setCurrentIndex(index);
}

void map3d::unitChosen(int index) {
  if (index < 0 || index >= int(sizeof kBoxPowers / sizeof kBoxPowers[0])) return;
  const double previous = cubePerBohr_;
  // Success is read from cubePerBohr_, which moves only when the conversion went through. Choosing
  // the current entry again looks the same and just rewrites label and box.
  setCubeUnit(kBoxPowers[index], true);
  if (cubePerBohr_ == previous) {
    // Refused (surfaces being built): the box shows the unit kept.
    setCubeUnit(previous, false);
    return;
  }
  // Both surfaces are announced, since a conversion clears the triangles of the two alike, shown
  // or not.
  emit updateCurrentmap(0);
  emit updateCurrentmap(1);
}

// Writes the bracketed statement that fileUnitOf() understands, for example "[values: electron
// density, per bohr^3]". It speaks of bohr although the map holds values per angstrom^n;
// cubeFactor() is the matching scale.
QString map3d::valueStatement() const {
  // With neither a power nor a known quantity there is nothing to state, and the result is empty.
  if (valuePower == 0 && !fileUnit.known()) return QString();
  const QString quantity = fileUnit.known() ? fileUnit.quantity : QString("values");
  if (valuePower == 0 && !fileUnit.length.isEmpty()) return "[values: " + quantity + ", " + fileUnit.length + "]";
  return "[values: " + quantity + ", " + (valuePower == 0 ? QString("no unit") : "per " + powerText(valuePower)) + "]";
}

// Puts levels, flags and geometry back to their starting state. The surface flags have to agree
// with the initial ticks in setupPanel(), because the slots flip these flags instead of reading
// the boxes.
void map3d::defaults() {
  valMean = valSigma = valAbsMean = 0;
  scaleFactor = 1.0f;
  delete gradients;
  gradients = nullptr;
  // Started here so that restart() and elapsed() work on a running clock from the first build on.
  surfaceClock[0].start();
  surfaceClock[1].start();
  isoLevel.zeros();
  showSurface[0] = showSurface[1] = false;
  surfaceBuilt[0] = surfaceBuilt[1] = false;
  filledSurface[0] = filledSurface[1] = true;
  twoSided[0] = twoSided[1] = false;
  cullBackFaces[0] = cullBackFaces[1] = true;
  surfaceAlpha.ones();
  invertNormals[0] = invertNormals[1] = false;
  boxDrawn = nearestTexel = colorInt = chartBound = limitSurface = false;
  specularLights = true;
  surfaceColor[0] = Qt::blue;
  surfaceColor[1] = Qt::red;
  dxyz.zeros();
  iorigin.zeros();
  iextend.zeros();
  cell.zeros();
  std::fill(nxyz, nxyz + 3, 0);
  std::fill(maxIndex, maxIndex + 3, 0);
  map_fract2orth.zeros();
  map_orth2fract.zeros();
  derivStep.fill(0.02f);
  levelStep = 0.01;
  // Maximum below minimum marks an empty range; closeStatistics() replaces both as soon as there
  // is a value.
  valMax = -1000000;
  valMin = 1000000;
  // Lower bounds start high and upper bounds low, so the first corner seen by setup_mapbox()
  // replaces all six.
  const double ext[6] = {100000, -100000, 100000, -100000, 100000, -100000};
  std::copy(ext, ext + 6, mapExtent);
  setButtonStyle(color_1, surfaceColor[0]);
  setButtonStyle(color_2, surfaceColor[1]);
}

// Prepares the map for its type. FOUR and TOPO get their values from elsewhere and stop at the
// defaults; other types are read from the file, with the panel marked invalid on failure.
void map3d::init(QString type, QString fileName, int ao) {
  defaults();
  if (type == "FOUR" || type == "TOPO") return;
  gradients = new std::vector<float>();
  if (readmap(type, fileName, ao)) {
    mapFile = fileName;
    filename->setText(fileName);
    fillLabels();
    // Cleared before setExtends(), which ticks it again when the map spans exactly one cell and
    // never clears it itself.
    usePBC->setChecked(false);
    setExtends();
  } else {
    readFailed = true;
    invalidPanel();
    mapFile = "INVALID" + fileName;
    filename->setText("INVALID " + fileName);
  }
  // Runs after a failed read too, so the worker lists are filled either way.
  createWorkers();
}

void map3d::fillLabels() {
  maximum->setText(QString::number(valMax, 'f', 4));
  minimum->setText(QString::number(valMin, 'f', 4));
  average->setText(QString::number(valMean, 'f', 4));
  sigmalabel->setText(QString::number(valSigma, 'f', 4));
  absolute->setText(QString::number(valAbsMean, 'f', 5));
  samplinglabel->setText(QString("%1 %2 %3").arg(nxyz[0]).arg(nxyz[1]).arg(nxyz[2]));
  // The edge lengths come from mapBox, so the box has to be set up before the labels are filled.
  auto edge = [&](int a) { return QString::number(double(mapBox.getLength(a)), 'f', 2); };
  dimlabel->setText(edge(1) + "x" + edge(2) + "x" + edge(3));
  valisolevel_1->setText(QString::number(isoLevel(0), 'f', 3));
  valisolevel_2->setText(QString::number(isoLevel(1), 'f', 3));
}

void map3d::invalidPanel() {
  qCritical() << "A problem occured while reading the map";
  for (QLabel* l : {maximum, minimum, average, absolute, sigmalabel}) l->setText("0.0");
  samplinglabel->setText("0 0 0");
  dimlabel->setText("0.0 x 0.0 x 0.0");
  valisolevel_1->setText("0.0");
  valisolevel_2->setText("0.0");
  for (QGroupBox* g : {groupBox, groupBox_2, groupBox_3, extendbox}) g->setEnabled(false);
}

void map3d::createWorkers() {
  // idealThreadCount() may fail to tell the number of cores; at least one worker per surface is
  // kept.
  nThreads = std::max(1, QThread::idealThreadCount());
  // Each surface has a full set of its own, so both can be built at the same time. The workers get
  // the address of values, which stays the same when replaceValues() assigns new contents.
  for (int i = 0; i < nThreads; ++i)
    for (int s = 0; s < 2; ++s)
      mcWorkers[s].append(new ThreadedMC(&values, gradients, nxyz[0], sectionSize, isample,
                                         origin_orth, map_fract2orth));
}

// Replaces all workers by n per surface, or by one if n is below 1. Builds under way are given up,
// after waiting for their threads to end.
void map3d::setThreadCount(int n) {
  for (int s = 0; s < 2; ++s) {
    ++generation[s];
    building[s] = false;
  }
  deleteWorkers();
  workersDone[0] = workersDone[1] = 0;
  // This makes as many as the machine suggests and sets nThreads accordingly; the lists are then
  // cut or extended. With 8 suggested and n = 3, five per surface go; with n = 12, four are added.
  createWorkers();
  nThreads = std::max(1, n);
  for (int s = 0; s < 2; ++s) {
    while (mcWorkers[s].size() > nThreads) delete mcWorkers[s].takeLast();
    while (mcWorkers[s].size() < nThreads)
      mcWorkers[s].append(new ThreadedMC(&values, gradients, nxyz[0], sectionSize, isample, origin_orth,
                                         map_fract2orth));
  }
  // The new workers carry no connections yet. Without these the finished signals would reach
  // nobody and a build would never be gathered.
  for (int i = 0; i < nThreads; ++i) {
    connect(mcWorkers[0][i], &QThread::finished, this, &map3d::rebuild_surface1);
    connect(mcWorkers[1][i], &QThread::finished, this, &map3d::rebuild_surface2);
  }
}

void map3d::deleteWorkers() {
  for (int s = 0; s < 2; ++s) {
    while (!mcWorkers[s].isEmpty()) {
      ThreadedMC* w = mcWorkers[s].takeLast();
      // Destroying a QThread that still runs ends the program, so each worker is waited for before
      // it is deleted.
      w->wait();
      delete w;
    }
  }
}

// Called once per object. A second call would connect the slots twice, and those that flip a flag
// would then undo themselves on each click.
void map3d::connectAll() {
  connect(color_1, &QPushButton::clicked, this, &map3d::setcolor1);
  connect(color_2, &QPushButton::clicked, this, &map3d::setcolor2);
  // The flipping slots hang on clicked, which setChecked() does not emit, so setting a box from
  // code leaves the flag alone. The show boxes use toggled, and their slot takes the state itself.
  connect(ShowMapBox, &QCheckBox::clicked, this, &map3d::setboxdrawn);
  connect(showbutton_1, &QCheckBox::toggled, this, &map3d::setcontour1visible);
  connect(showbutton_2, &QCheckBox::toggled, this, &map3d::setcontour2visible);
  connect(updatelvl_1, &QPushButton::clicked, this, &map3d::updatecontour1);
  connect(updatelvl_2, &QPushButton::clicked, this, &map3d::updatecontour2);
  connect(iso_plus_1, &QPushButton::clicked, this, &map3d::increasecontour1);
  connect(iso_moins_1, &QPushButton::clicked, this, &map3d::decreasecontour1);
  connect(iso_plus_2, &QPushButton::clicked, this, &map3d::increasecontour2);
  connect(iso_moins_2, &QPushButton::clicked, this, &map3d::decreasecontour2);
  connect(transp_1, QOverload<int>::of(&QSpinBox::valueChanged), this, &map3d::transpchanged_1);
  connect(transp_2, QOverload<int>::of(&QSpinBox::valueChanged), this, &map3d::transpchanged_2);
  connect(filled_1, &QCheckBox::clicked, this, &map3d::setfilled1);
  connect(filled_2, &QCheckBox::clicked, this, &map3d::setfilled2);
  connect(cullfaces1, &QCheckBox::clicked, this, &map3d::cullbackfaces1);
  connect(cullfaces2, &QCheckBox::clicked, this, &map3d::cullbackfaces2);
  connect(invertcheck_1, &QCheckBox::clicked, this, &map3d::invertnormals1);
  connect(invertcheck_2, &QCheckBox::clicked, this, &map3d::invertnormals2);
  connect(twofacescheck1, &QCheckBox::clicked, this, &map3d::settwoside1);
  connect(twofacescheck2, &QCheckBox::clicked, this, &map3d::settwoside2);
  for (int i = 0; i < mcWorkers[0].size(); ++i) {
    connect(mcWorkers[0][i], &QThread::finished, this, &map3d::rebuild_surface1);
    connect(mcWorkers[1][i], &QThread::finished, this, &map3d::rebuild_surface2);
  }
  // valueChanged also fires on setValue(): setExtends() blocks it, while setFieldOfView() lets it
  // move the box.
  for (QDoubleSpinBox* b : {xmin_extend, ymin_extend, zmin_extend, xmax_extend, ymax_extend, zmax_extend})
    connect(b, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &map3d::adjust_mapbox);
  connect(limit_surface, &QCheckBox::toggled, this, &map3d::setFilter);
  connect(print, &QPushButton::clicked, this, &map3d::print_property);
  connect(unitbox, QOverload<int>::of(&QComboBox::activated), this, &map3d::unitChosen);
}

// Gives up running builds and releases values, gradients, triangles, workers and texture.
// Afterwards complete() is false and the worker lists are empty, so GetMapPolygones() returns at
// once.
void map3d::reset() {
  qDebug() << " starting reset";
  // Workers read the values: they finish before anything is released.
  for (int s = 0; s < 2; ++s) {
    ++generation[s];
    building[s] = false;
    workersDone[s] = 0;
    for (ThreadedMC* w : mcWorkers[s]) w->wait();
  }
  values.clear();
  // clear() alone would keep the memory allocated; for a large grid that is most of what the map
  // uses.
  values.shrink_to_fit();
  qDebug() << " reset 2";
  delete gradients;
  gradients = nullptr;
  qDebug() << " reset 1";
  for (int s = 0; s < 2; ++s) {
    qDebug() << " workers of surface" << s + 1 << ":" << mcWorkers[s].size();
    surfaceTriangles[s].clear();
    surfaceBuilt[s] = false;
  }
  deleteWorkers();
  if (textureId) {
    // OpenGL can delete a texture only with a current context, which may be missing when the
    // widget is destroyed. With the id back at 0, drawmap() would create a new one.
    if (QGLContext::currentContext()) glDeleteTextures(1, &textureId);
    textureId = 0;
  }
  qDebug() << "Reset done";
}

// True when the grid has a size along each axis and holds exactly as many values as expected.
// Gradients and surfaces depend on it, as they index the array by the grid sizes.
bool map3d::complete() const {
  return expectedCount_ > 0 && values.size() == expectedCount_ && nxyz[0] > 0 && nxyz[1] > 0 &&
         nxyz[2] > 0;
}

// ---- Statistics ---------------------------------------------------------

// Extremes start from the first value, the variance is kept from going
// below zero by rounding, and the classes of an integer grid are whole
// numbers compared as such.
void map3d::closeStatistics() {
  // Without values the former statistics stay, since there is no first value to start from.
  const std::size_t n = values.size();
  if (n == 0) return;
  double sum = 0, sum2 = 0, sumAbs = 0, vmax = values[0], vmin = values[0];
  for (float f : values) {
    // Summed in double: over millions of points a float sum would lose the small contributions,
    // and sum2 even more so.
    const double v = f;
    sum += v;
    sum2 += v * v;
    sumAbs += std::fabs(v);
    if (v > vmax) vmax = v;
    if (v < vmin) vmin = v;
  }
  const double N = expectedCount_ ? double(expectedCount_) : double(n);
  valMax = vmax;
  valMin = vmin;
  valMean = sum / N;
  valAbsMean = sumAbs / N;
  valSigma = std::sqrt(std::max(0.0, sum2 / N - valMean * valMean));
  const double s3 = 3 * valSigma;
  // The level starts at 3 sigma but no higher than half the maximum: maximum 10 and sigma 0.5 give
  // 1.5, while sigma 4 gives 5 instead of 12. The second level mirrors this at the minimum.
  isoLevel(0) = float(valMax >= 0 ? std::min(0.5 * valMax, s3) : std::max(2 * valMax, -s3));
  isoLevel(1) = float(valMin <= 0 ? std::max(0.5 * valMin, -s3) : std::min(2 * valMin, s3));
  if (integerGrid) {
    integerValues.clear();
    for (float f : values) {
      const int v = int(f);
      // A linear search is enough, as the list stops at 16 distinct classes. A grid with more
      // keeps the first 16 met in storage order, sorted afterwards.
      if (std::find(integerValues.begin(), integerValues.end(), v) == integerValues.end()) {
        integerValues.push_back(v);
        if (integerValues.size() == 16) break;
      }
    }
    std::sort(integerValues.begin(), integerValues.end());
  }
}

// Puts new values on the same grid and renews all that depends on them. Returns false, with
// nothing changed, while a surface is being built, since its workers read the array that would be
// replaced.
bool map3d::replaceValues(const std::vector<float>& newValues) {
  if (surfaceBusy(0) || surfaceBusy(1)) {
    qWarning().noquote() << " The surfaces of " + mapName + " are being built: its values are kept";
    return false;
  }
  values = newValues;
  for (int s = 0; s < 2; ++s) {
    surfaceTriangles[s].clear();
    surfaceBuilt[s] = false;
  }
  closeStatistics();
  if (complete()) ComputeGradients();
  else if (gradients) gradients->clear();
  rewriteParams();
  return true;
}

void map3d::rewriteParams() {
  const double s3 = 3 * valSigma;
  // A NaN extreme fails each comparison and would slip through as a level; the previous level is
  // kept instead.
  if (!std::isnan(valMax))
    isoLevel(0) = float(valMax >= 0 ? std::min(s3, 0.5 * valMax) : std::max(2 * valMax, -s3));
  if (!std::isnan(valMin))
    isoLevel(1) = float(valMin <= 0 ? std::max(0.5 * valMin, -s3) : std::min(s3, 2 * valMin));
  // Must precede fillLabels(), which reads the edge lengths from the box.
  setup_mapbox(Qt::white);
  fillLabels();
  // These replace the level texts that fillLabels() has just written: 3 sigma, held within the
  // extremes of the map. updatecontour() takes its level from these fields.
  valisolevel_1->setText(QString::number(s3 > valMax ? valMax : s3, 'f', 3));
  valisolevel_2->setText(QString::number(valMin > -s3 ? valMin : -s3, 'f', 3));
  for (QGroupBox* g : {groupBox, groupBox_2, groupBox_3}) g->setEnabled(true);
  filecomment->setText(mapComment);
  filename->setText("NONE");
}

// ---- Geometry -----------------------------------------------------------

arma::fmat33 map3d::map_getfract2orth() const {
  const double ca = std::cos(float(cell(3) * kDegree)), cb = std::cos(float(cell(4) * kDegree)),
               cg = std::cos(float(cell(5) * kDegree));
  const double sg = std::sin(float(cell(5) * kDegree));
  const float V = float(map_getCellVolume());
  arma::fmat33 m(arma::fill::zeros);
  m(0, 0) = cell(0);
  m(0, 1) = float(cell(1) * cg);
  m(0, 2) = float(cell(2) * cb);
  m(1, 1) = float(cell(1) * sg);
  m(1, 2) = float(cell(2) * (ca - cb * cg) / sg);
  // The height of c above the ab plane, volume over base area. With a = 5, b = 6, c = 7 and right
  // angles it is 210 / 30 = 7.
  m(2, 2) = float(V / (cell(0) * cell(1) * sg));
  return m;
}

// The inverse of map_getfract2orth(), written out entry by entry instead of inverted numerically.
// Both must keep the same axis convention, or orth2grid() no longer undoes grid2orth().
arma::fmat33 map3d::map_getorth2fract() const {
  const double ca = std::cos(float(cell(3) * kDegree)), cb = std::cos(float(cell(4) * kDegree)),
               cg = std::cos(float(cell(5) * kDegree));
  const double sg = std::sin(float(cell(5) * kDegree));
  const double V = float(map_getCellVolume());
  const double a = cell(0), b = cell(1), c = cell(2);
  arma::fmat33 m(arma::fill::zeros);
  m(0, 0) = float(1 / a);
  m(0, 1) = float(-cg / (a * sg));
  m(0, 2) = float(b * c * (ca * cg - cb) / (V * sg));
  m(1, 1) = float(1 / (b * sg));
  m(1, 2) = float(-a * c * (ca - cb * cg) / (V * sg));
  m(2, 2) = float(a * b * sg / V);
  return m;
}

double map3d::map_getCellVolume() const {
  const double ca = std::cos(cell(3) * kDegree), cb = std::cos(cell(4) * kDegree),
               cg = std::cos(cell(5) * kDegree);
  const float abc = cell(0) * cell(1) * cell(2);
  // The root argument is held at zero or above, so rounding, or three angles that cannot form a
  // cell, do not turn the volume into NaN.
  return abc * std::sqrt(std::max(0.0, 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg));
}

// Divides by the samples of a whole cell, not by the points held. An index counted from the first
// point gives an offset from origin_frac; an absolute index gives an absolute position.
arma::fvec3 map3d::grid2frac(arma::fvec3 g) const {
  return {g(0) / float(isample(0)), g(1) / float(isample(1)), g(2) / float(isample(2))};
}

arma::fvec3 map3d::frac2grid(arma::fvec3 f) const {
  return {f(0) * float(isample(0)), f(1) * float(isample(1)), f(2) * float(isample(2))};
}

// g counts from the first point of the map, so the origin is added here; orth2grid() subtracts it
// again.
arma::fvec3 map3d::grid2orth(arma::fvec3 g) const { return origin_orth + map_fract2orth * grid2frac(g); }

// Splits a position in the array, where i runs fastest and k slowest. With nx = 4 and 12 points
// per section, index 29 gives k = 2, j = 5 / 4 = 1 and i = 1, as 1 + 4 + 24 = 29.
void map3d::decompose(int index, int& i, int& j, int& k) const {
  // At least 1, so that a map without a grid does not divide by zero.
  const int nx = std::max(1, nxyz[0]), nxy = std::max(1, sectionSize);
  i = index % nx;
  j = (index % nxy) / nx;
  k = index / nxy;
}

arma::fvec3 map3d::grid2orth(int index) const {
  int i, j, k;
  decompose(index, i, j, k);
  return grid2orth(float(i), float(j), float(k));
}

arma::fvec3 map3d::orth2grid(arma::fvec3 x) const { return frac2grid(map_orth2fract * (x - origin_orth)); }

bool map3d::is_inMapVolume(arma::fvec3 x) const {
  const arma::fvec3 g = orth2grid(x);
  for (int a = 0; a < 3; ++a)
    if (!(g(a) >= 0 && g(a) <= float(maxIndex[a]))) return false;
  return true;
}

// Stricter than is_inMapVolume(): the point must lie more than one step from each face, which
// leaves grid points around it on both sides. With maxIndex 10, coordinates between 1 and 9 pass.
bool map3d::is_inMapVolume_fuzzy(arma::fvec3 x) const {
  const arma::fvec3 g = orth2grid(x);
  for (int a = 0; a < 3; ++a)
    if (!(g(a) > 1 && g(a) < float(maxIndex[a] - 1))) return false;
  return true;
}

bool map3d::isInGrid(int i, int j, int k) const {
  return i >= 0 && i <= maxIndex[0] && j >= 0 && j <= maxIndex[1] && k >= 0 && k <= maxIndex[2];
}

bool map3d::isInGrid(int index) const {
  if (index < 0) return false;
  int i, j, k;
  decompose(index, i, j, k);
  // decompose() keeps i and j in range for a grid with points, so an index past the end shows up
  // as a k above maxIndex[2].
  return isInGrid(i, j, k);
}

bool map3d::isOnBorder(int i, int j, int k) const {
  return i == 0 || i == maxIndex[0] || j == 0 || j == maxIndex[1] || k == 0 || k == maxIndex[2];
}

bool map3d::isOnBorder(int index) const {
  int i, j, k;
  decompose(index, i, j, k);
  return isOnBorder(i, j, k);
}

void map3d::checkValues(int& i, int& j, int& k) const {
  i = std::min(std::max(i, 0), maxIndex[0]);
  j = std::min(std::max(j, 0), maxIndex[1]);
  k = std::min(std::max(k, 0), maxIndex[2]);
}

void map3d::checkValues(int& index) const {
  int i, j, k;
  if (index < 0) {
    index = 0;
    return;
  }
  decompose(index, i, j, k);
  // For an index past the end only k is too large, and i and j survive. On a 4 x 3 x 5 grid, index
  // 75 is (3, 0, 6); k becomes 4 and the index 3 + 48 = 51.
  checkValues(i, j, k);
  index = i + nxyz[0] * j + sectionSize * k;
}

void map3d::setup_mapbox(QColor colour) {
  qDebug() << " Setting up map box";
  qDebug() << " Using sampling " << maxIndex[0] << maxIndex[1] << maxIndex[2];
  const int I = maxIndex[0], J = maxIndex[1], K = maxIndex[2];
  // Corner order: the four of the low y face, going round it, then the same four at high y.
  // adjust_mapbox() fills its rows in this same order and must keep to it.
  const int corners[8][3] = {{0, 0, 0}, {I, 0, 0}, {I, 0, K}, {0, 0, K},
                             {0, J, 0}, {I, J, 0}, {I, J, K}, {0, J, K}};
  arma::fmat box(8, 3);
  for (int r = 0; r < 8; ++r) {
    const arma::fvec3 p = grid2orth(float(corners[r][0]), float(corners[r][1]), float(corners[r][2]));
    box.row(r) = p.t();
    for (int a = 0; a < 3; ++a) {
      // The extent only grows from what it was; defaults() is what empties it.
      mapExtent[2 * a] = std::min(mapExtent[2 * a], double(p(a)));
      mapExtent[2 * a + 1] = std::max(mapExtent[2 * a + 1], double(p(a)));
    }
  }
  mapBox.setedges(box);
  mapBox.setColor(colour);
  mapBox.setWidth(0.5f);
}

void map3d::setExtends() {
  // Without the blockers each setValue() would run adjust_mapbox() and redraw with limits that are
  // only partly set.
  const QSignalBlocker b0(xmin_extend), b1(ymin_extend), b2(zmin_extend), b3(xmax_extend),
      b4(ymax_extend), b5(zmax_extend);
  QDoubleSpinBox* maxes[3] = {xmax_extend, ymax_extend, zmax_extend};
  QDoubleSpinBox* mins[3] = {xmin_extend, ymin_extend, zmin_extend};
  for (int a = 0; a < 3; ++a) maxes[a]->setValue(origin_frac(a) + float(maxIndex[a]) / float(isample(a)));
  for (int a = 0; a < 3; ++a) mins[a]->setValue(origin_frac(a));
  bool cellOnly = true;
  // The spin boxes round to two decimals, so this compares rounded limits: 249 steps of 250
  // samples is 0.996, held as 1.00, and counts as a full cell.
  for (int a = 0; a < 3; ++a) cellOnly = cellOnly && mins[a]->value() == 0 && maxes[a]->value() == 1;
  if (cellOnly) usePBC->setChecked(true);
}

void map3d::adjust_mapbox() {
  const double x0 = xmin_extend->value(), y0 = ymin_extend->value(), z0 = zmin_extend->value();
  const double x1 = xmax_extend->value(), y1 = ymax_extend->value(), z1 = zmax_extend->value();
  const double c[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1},
                          {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}};
  arma::fmat box = mapBox.getedges();
  for (int r = 0; r < 8; ++r) {
    const arma::fvec3 f = {float(c[r][0]), float(c[r][1]), float(c[r][2])};
    // The fields hold absolute fractional coordinates, so no origin is added, unlike in
    // grid2orth().
    box.row(r) = (map_fract2orth * f).t();
  }
  mapBox.setedges(box);
  // The argument is the surface index, 0 or 1; -1 names neither, for changes that leave both
  // surfaces as they are.
  emit updateCurrentmap(-1);
}

// Sets the limits to the smallest fractional box around up to eight points given in orthogonal
// coordinates. In an oblique cell that box can be larger than the region the points enclose.
void map3d::setFieldOfView(const arma::fmat* points) {
  arma::fvec3 lo(arma::fill::value(100000.f)), hi(arma::fill::value(-100000.f));
  for (arma::uword r = 0; r < points->n_rows && r < 8; ++r) {
    const arma::fvec3 f = map_orth2fract * arma::fvec3(points->row(r).t());
    lo = arma::min(lo, f);
    hi = arma::max(hi, f);
  }
  // Signals are left on, so each field that changes moves the drawn box through adjust_mapbox().
  // The spin boxes cut values to between -50 and 50.
  xmin_extend->setValue(lo(0));
  ymin_extend->setValue(lo(1));
  zmin_extend->setValue(lo(2));
  xmax_extend->setValue(hi(0));
  ymax_extend->setValue(hi(1));
  zmax_extend->setValue(hi(2));
  emit updateCurrentmap(-1);
}

// ---- Surfaces -----------------------------------------------------------

bool map3d::surfaceBusy(int s) const {
  // Stays set after the threads have ended, until rebuild_surface() has gathered their triangles.
  // The loop below also catches workers still running for a build that was given up.
  if (building[s]) return true;
  for (const ThreadedMC* w : mcWorkers[s])
    if (w->isRunning()) return true;
  return false;
}

// Starts the build of surface s at the given level and returns at once. The workers share the z
// range, and their finished signals lead through workerDone() to rebuild_surface(), which makes
// the result available.
void map3d::GetMapPolygones(int s, float level) {
  if (s < 0 || s > 1 || mcWorkers[s].isEmpty()) return;
  // No surface without every value and its gradient; no second build on a
  // surface whose workers still run.
  if (!complete() || !gradients || gradients->size() != 3 * values.size()) {
    qWarning() << " No surface for map" << mapName << ": the map misses values";
    return;
  }
  if (surfaceBusy(s)) return;
  surfaceClock[s].restart();
  qDebug() << "GetMapPolygones";
  (s == 0 ? updatelvl_1 : updatelvl_2)->setEnabled(false);
  surfaceTriangles[s].clear();
  std::cout << kInfoPrefix << " Computing surface. Number of threads = " << nThreads << std::endl;
  const double lo[3] = {xmin_extend->value(), ymin_extend->value(), zmin_extend->value()};
  const double hi[3] = {xmax_extend->value(), ymax_extend->value(), zmax_extend->value()};
  int r0[3], r1[3];
  for (int a = 0; a < 3; ++a) {
    // Turns a fractional limit into an index counted from the first point: with origin 0, 100
    // samples and maxIndex 99, limits 0.25 and 0.5 become 25 and 50.
    const double start = (lo[a] - origin_frac(a)) * isample(a);
    const double end = (hi[a] - origin_frac(a)) * isample(a);
    // Bounded while still a double, so a limit far outside the map does not overflow the int. The
    // end is then kept at or above the start.
    r0[a] = start > 0 ? int(std::min(start, double(maxIndex[a]))) : 0;
    r1[a] = end > 0 ? int(std::min(double(maxIndex[a]), end)) : 0;
    r1[a] = std::max(r1[a], r0[a]);
  }
  const int T = mcWorkers[s].size();
  // Layers per worker, rounded down. From 25 to 50 with four workers it is 6: slabs start at 25,
  // 31, 37 and 43, and the last runs on to 50. With fewer layers than workers it is 0 and the last
  // one does all.
  const int w = (r1[2] - r0[2]) / T;
  // The new number is stamped on each worker below, so that workerDone() can tell this build's
  // signals from older ones.
  ++generation[s];
  workersDone[s] = 0;
  building[s] = true;
  // Set already at the start, so that ticking Show during the build does not ask for another one.
  surfaceBuilt[s] = true;
  for (int t = 0; t < T; ++t) {
    ThreadedMC* m = mcWorkers[s][t];
    m->setProperty("generation", generation[s]);
    m->isoLevel = level;
    m->xStart = r0[0];
    m->xEnd = r1[0];
    m->yStart = r0[1];
    m->yEnd = r1[1];
    m->zStart = r0[2] + t * w;
    m->zEnd = t == T - 1 ? r1[2] : r0[2] + (t + 1) * w;
    qDebug() << " i = " << t << " / " << T << m->zStart << level;
  }
  // Started in a loop of its own, once every slab and the counters are set.
  for (ThreadedMC* m : mcWorkers[s]) m->start(QThread::HighestPriority);
}

// The blocking form of GetMapPolygones(): it returns when the triangles have been gathered, or at
// once if no build could start.
void map3d::buildSurface(int s, float level) {
  GetMapPolygones(s, level);
  while (s >= 0 && s < 2 && surfaceBusy(s)) {
    for (ThreadedMC* w : mcWorkers[s]) w->wait();
    // wait() sees the threads end, but building is cleared only by rebuild_surface(), which the
    // queued finished signals call in this thread. Without delivering them here the loop would not
    // end.
    QCoreApplication::sendPostedEvents(this);
    QCoreApplication::processEvents();
  }
}

void map3d::workerDone(int s) {
  auto* w = qobject_cast<ThreadedMC*>(sender());
  // A signal queued before reset or before a newer build is stale.
  if (w && (!mcWorkers[s].contains(w) || w->property("generation").toUInt() != generation[s])) return;
  // The triangles are gathered once, by the last worker to report; until then some workers may
  // still be filling theirs.
  if (++workersDone[s] >= mcWorkers[s].size()) rebuild_surface(s);
}

void map3d::rebuild_surface1() { workerDone(0); }
void map3d::rebuild_surface2() { workerDone(1); }

void map3d::rebuild_surface(int s) {
  qDebug() << "rebuild surface";
  // Cleared before the signals below go out, so a receiver may already start another build or
  // replace the values.
  building[s] = false;
  surfaceTriangles[s].clear();
  workersDone[s] = 0;
  std::size_t total = 0;
  for (const ThreadedMC* w : mcWorkers[s]) total += w->triangles.size();
  surfaceTriangles[s].reserve(total);
  // Joined in worker order, so the triangles run by slabs of rising z whichever worker finished
  // first.
  for (const ThreadedMC* w : mcWorkers[s])
    surfaceTriangles[s].insert(surfaceTriangles[s].end(), w->triangles.begin(), w->triangles.end());
  (s == 0 ? updatelvl_1 : updatelvl_2)->setEnabled(true);
  // A triangle takes 18 floats, three vertices of position and normal: 36000 floats are 2000
  // triangles.
  std::cout << kInfoPrefix << " There are " << surfaceTriangles[s].size() / 18
            << " triangles to draw surface " << s << " of map " << mapName.toStdString() << " drawn in "
            << surfaceClock[s].elapsed() << " ms, using " << mcWorkers[s].size() << " thread(s)"
            << std::endl;
  qDebug() << "filter" << limitSurface;
  if (s == 0 && limitSurface) {
    // The limiting tool cuts the surface and then announces it itself.
    emit lim_surface(this);
    return;
  }
  emit updateCurrentmap(s);
  emit surfaceReady(this, s);
}

// Issues the OpenGL calls for surface s from its stored triangles and puts the state it changed
// back for whatever is drawn next. It needs a current context.
void map3d::drawmap(int s) {
  if (s < 0 || s > 1) return;
  QElapsedTimer clock;
  clock.start();
  const std::vector<float>& t = surfaceTriangles[s];
  // An incomplete triangle would shift the reading of later vertices, so the array is refused as a
  // whole.
  if (t.size() % 18) {
    qCritical() << " Something wrong with triangle array, contour nb " << s + 1;
    return;
  }
  // Surface 1 takes the chart's colours: a texture coordinate per vertex,
  // or a colour per vertex for an integer reference map.
  const bool charted = s == 0 && chartBound && mapChart;
  const map3d* bound = charted ? mapChart->getBoundMap() : nullptr;
  const bool intColours = charted && colorInt;
  const bool textured = charted && !colorInt;
  if (filledSurface[s]) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_LIGHTING);
  } else {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glLineWidth(3);
  }
  if (cullBackFaces[s]) glEnable(GL_CULL_FACE);
  else glDisable(GL_CULL_FACE);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSided[s]);
  glColor4f(float(surfaceColor[s].redF()), float(surfaceColor[s].greenF()), float(surfaceColor[s].blueF()),
            surfaceAlpha(s));
  if (textured) {
    if (!textureId) glGenTextures(1, &textureId);
    glEnable(GL_TEXTURE_1D);
    glBindTexture(GL_TEXTURE_1D, textureId);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, chartTexture);
    // Nearest shows the chart in separate bands, linear blends neighbouring colours. The minifying
    // filter has to be set too, as its default expects mipmaps, which are not supplied.
    const GLint filter = nearestTexel ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // With a separate specular colour the highlights are added after texturing and stay white
    // instead of taking the chart's colour.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, specularLights ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
    // GL_MODULATE multiplies texture and surface colour, so white lets the chart colours through;
    // transparency still comes from the alpha.
    glColor4f(1, 1, 1, surfaceAlpha(s));
  }
  glEnable(GL_NORMALIZE);
  glPushMatrix();
  // Only the normals are turned, which changes the lighting. Which faces are culled depends on the
  // vertex order and is unaffected.
  const double sign = invertNormals[s] ? -1 : 1;
  const std::size_t n = t.size() / 18;
  // The stored order turns towards the higher values: a surface around
  // maxima is drawn backwards so that its front faces look outwards.
  const bool reverse = isoLevel(s) >= 0;
  for (std::size_t q = 0; q < n; ++q) {
    const std::size_t tri = reverse ? n - 1 - q : q;
    glBegin(GL_TRIANGLES);
    for (int v = 0; v < 3; ++v) {
      // 18 floats per triangle and 6 per vertex, position then normal. Reversed, the vertices are
      // taken as 2, 1, 0, which swaps front and back.
      const float* p = &t[18 * tri + 6 * std::size_t(reverse ? 2 - v : v)];
      glNormal3d(sign * p[3], sign * p[4], sign * p[5]);
      if (textured) {
        glTexCoord1f(mapChart->coordOn(bound, p[0], p[1], p[2]));
      } else if (intColours) {
        const QColor c = mapChart->colorOn_int(bound, p[0], p[1], p[2]);
        glColor4f(float(c.redF()), float(c.greenF()), float(c.blueF()), surfaceAlpha(s));
      }
      glVertex3d(p[0], p[1], p[2]);
    }
    glEnd();
  }
  glPopMatrix();
  // Culling is left on, whatever this surface used; the calls below likewise undo fill mode,
  // texturing and lighting.
  glEnable(GL_CULL_FACE);
  glDisable(GL_NORMALIZE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  glDisable(GL_TEXTURE_1D);
  glDisable(GL_LIGHTING);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
  glFrontFace(GL_CCW);
  std::cout << kInfoPrefix << " Map display list compiled in " << clock.elapsed() << " ms " << std::endl;
}

// ---- Panel slots ----------------------------------------------------------

void map3d::setcolor1() {
  const QColor c = QColorDialog::getColor(surfaceColor[0], this);
  // A cancelled dialog returns an invalid colour, and the old one stays.
  if (!c.isValid()) return;
  surfaceColor[0] = c;
  setButtonStyle(color_1, c);
  emit updateCurrentmap(0);
}

void map3d::setcolor2() {
  const QColor c = QColorDialog::getColor(surfaceColor[1], this);
  if (!c.isValid()) return;
  surfaceColor[1] = c;
  setButtonStyle(color_2, c);
  emit updateCurrentmap(1);
}

void map3d::setboxdrawn() {
  boxDrawn = !boxDrawn;
  emit updateCurrentmap(-1);
}

// A surface shown before any Update is built at the level of its field.
void map3d::setcontourvisible(int s, bool on) {
  showSurface[s] = on;
  emit updateCurrentmap(-1);
  if (on && !surfaceBuilt[s]) updatecontour(s);
}

void map3d::setcontour1visible(bool on) { setcontourvisible(0, on); }
void map3d::setcontour2visible(bool on) { setcontourvisible(1, on); }

void map3d::updatecontour(int s) {
  // The field is the source of the level: isoLevel follows it here. Text that is not a number
  // reads as 0.
  const double level = (s == 0 ? valisolevel_1 : valisolevel_2)->text().toDouble();
  isoLevel(s) = float(level);
  GetMapPolygones(s, isoLevel(s));
}

void map3d::updatecontour1() { updatecontour(0); }
void map3d::updatecontour2() { updatecontour(1); }

void map3d::stepcontour(int s, double delta) {
  QLineEdit* e = s == 0 ? valisolevel_1 : valisolevel_2;
  // Steps from what the field shows, including a value typed but not yet applied. Three decimals
  // are kept, so a levelStep below 0.0005 could leave the text unchanged.
  e->setText(QString::number(e->text().toDouble() + delta, 'f', 3));
  updatecontour(s);
}

void map3d::increasecontour1() { stepcontour(0, levelStep); }
void map3d::decreasecontour1() { stepcontour(0, -levelStep); }
void map3d::increasecontour2() { stepcontour(1, levelStep); }
void map3d::decreasecontour2() { stepcontour(1, -levelStep); }

void map3d::setfilled1() {
  filledSurface[0] = !filledSurface[0];
  emit updateCurrentmap(0);
}
void map3d::setfilled2() {
  filledSurface[1] = !filledSurface[1];
  emit updateCurrentmap(1);
}
void map3d::transpchanged_1(int v) {
  // The box holds transparency in percent and the surface opacity: 25 gives an alpha of 0.75.
  surfaceAlpha(0) = float(100 - v) / 100.f;
  emit updateCurrentmap(0);
}
void map3d::transpchanged_2(int v) {
  surfaceAlpha(1) = float(100 - v) / 100.f;
  emit updateCurrentmap(1);
}
void map3d::settwoside1() {
  twoSided[0] = !twoSided[0];
  emit updateCurrentmap(0);
}
void map3d::settwoside2() {
  twoSided[1] = !twoSided[1];
  emit updateCurrentmap(1);
}
void map3d::cullbackfaces1() {
  cullBackFaces[0] = !cullBackFaces[0];
  emit updateCurrentmap(0);
}
void map3d::cullbackfaces2() {
  cullBackFaces[1] = !cullBackFaces[1];
  emit updateCurrentmap(1);
}
void map3d::invertnormals1() {
  invertNormals[0] = !invertNormals[0];
  emit updateCurrentmap(0);
}
void map3d::invertnormals2() {
  invertNormals[1] = !invertNormals[1];
  emit updateCurrentmap(1);
}

// The list's entry 0 is "None": it names no map and asks for nothing.
void map3d::print_property() {
  if (!chartBound) return;
  qDebug() << mapName;
  // This is the place in the list box, where "None" comes first and this map is left out, so it is
  // not a position in the list of maps. The second signal gives the name, which does not depend on
  // that.
  const int index = maplist1->currentIndex();
  if (index <= 0) return;
  emit print_mapSurface_Property(index);
  emit print_mapSurface_PropertyOf(maplist1->currentText());
}

void map3d::updateMapList(QStringList names) {
  // The choice is kept by name, since places shift when maps come and go. If the chosen map has
  // gone, "None" is selected.
  const QString current = maplist1->currentText();
  const QSignalBlocker block(maplist1);
  maplist1->clear();
  maplist1->addItem("None");
  for (const QString& n : names)
    if (n != mapName) maplist1->addItem(n);
  const int i = maplist1->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive);
  maplist1->setCurrentIndex(i < 0 ? 0 : i);
}

QColor map3d::get_color_int(float x, float y, float z) const {
  // Mid grey, opaque, when no chart is bound.
  return mapChart ? mapChart->getColorFromGrad_int(x, y, z) : QColor(128, 128, 128, 255);
}

// Reads as many bytes as chartTexture holds, so t must supply them all. drawmap() uploads 256
// texels of four bytes, 1024 in all.
void map3d::set_texture(const unsigned char* t) { std::copy(t, t + sizeof chartTexture, chartTexture); }

// A null chart unbinds it: surface 1 goes back to its plain colour and print_property() does
// nothing.
void map3d::setMapColorchart(colorchart* chart) {
  mapChart = chart;
  chartBound = chart != nullptr;
}

void map3d::initProperties() {
  qDebug() << " Initiating map topological properties array";
  // One fresh record per grid point, dropping earlier ones. It must run before setColorationAt().
  pointRecords.assign(std::size_t(std::max(0, getSize())), MAP_PT_PROPERTIES());
}

void map3d::setColorationAt(int index, int value, int which) {
  // at() throws for an index outside the array; a negative one turns into a huge unsigned number
  // and is caught the same way.
  MAP_PT_PROPERTIES& r = pointRecords.at(std::size_t(index));
  (which > 0 ? r.colorationUp : r.colorationDown) = value;
}

QList<int> map3d::getColorations() const {
  QList<int> out;
  for (const MAP_PT_PROPERTIES& r : pointRecords)
    for (int v : {r.colorationUp, r.colorationDown})
      if (v >= 0 && !out.contains(v)) out << v;
  return out;
}

// Walks from start in steps of fixed length along the gradient, upwards for direction 1 and
// downwards for -1, and returns the points visited. At most maxSteps steps are taken when it is 1
// or more: 100 steps of 0.02 A reach 2 A.
QList<arma::fvec3> map3d::followGradientVectorPath(arma::fvec3 start, int direction, bool check, int mode,
                                                   float minLength, float stepLength, int maxSteps,
                                                   float minCosine) const {
  QList<arma::fvec3> path;
  if (check && !is_inMapVolume_fuzzy(start)) return path;
  const float step = float(direction) * stepLength;
  // The position is carried in double, so the rounding of many short steps does not build up; it
  // is cut to float only for lookups and output.
  arma::vec3 p = arma::conv_to<arma::vec>::from(start);
  path << start;
  arma::vec3 previous(arma::fill::zeros);
  for (int r = 1;; ++r) {
    const arma::vec3 g = arma::conv_to<arma::vec>::from(getGradientVector(arma::conv_to<arma::fvec>::from(p), mode, false));
    const double len = arma::norm(g);
    const arma::vec3 d = len > 0 ? arma::vec3(g / len) : arma::vec3(arma::fill::zeros);
    // A sharp turn ends the path, as when a step jumps over a maximum and the gradient points
    // back. With minCosine 0 that is a turn beyond 90 degrees. The first round has no previous
    // direction to compare.
    bool last = r >= 2 && float(arma::dot(d, previous)) < minCosine;
    // last does not prevent this step: after a sharp turn one more point is still added. With a
    // gradient at or below minLength no step is made.
    if (float(len) > minLength) {
      p += double(step) * d;
      const arma::fvec3 q = arma::conv_to<arma::fvec>::from(p);
      const arma::fvec3 gp = orth2grid(q);
      bool inside = true;
      for (int a = 0; a < 3; ++a) inside = inside && gp(a) >= 0 && gp(a) <= float(maxIndex[a]);
      // A point beyond the grid is not stored, so the path ends at the last one inside.
      if (inside) path << q;
      else last = true;
    } else {
      last = true;
    }
    previous = d;
    if (r >= maxSteps) last = true;
    if (last) break;
  }
  return path;
}

// ---- Panel ------------------------------------------------------------------

void map3d::setupPanel() {
  setObjectName("map3d");
  setWindowTitle("MapTab");
  resize(714, 420);
  // No minimum of its own: the layout's keeps every label whole (a smaller
  // one clipped "Filled" and overlapped the Parameters rows when docked).
  QFont small = font();
  small.setPointSize(8);
  QFont groupFont = font();
  groupFont.setBold(true);
  auto* top = new QGridLayout(this);
  top->setSpacing(6);
  top->setContentsMargins(9, 9, 9, 9);

  // Header: file name and comment.
  auto* header = new QHBoxLayout;
  auto* caption = new QLabel("Map File", this);
  caption->setObjectName("mapfilename");
  filename = new QLabel("filename", this);
  filename->setObjectName("filename");
  header->addWidget(caption);
  header->addWidget(filename);
  header->addStretch();
  top->addLayout(header, 0, 0, 1, 3);
  filecomment = new QLabel("Comment", this);
  filecomment->setObjectName("filecomment");
  top->addWidget(filecomment, 1, 0, 1, 2);
  unitlabel = new QLabel(this);
  unitlabel->setObjectName("unitlabel");
  // Placed after the caption and the file name but before the stretch, which keeps all of them to
  // the left.
  header->insertWidget(2, unitlabel);
  // A cube's values are per bohr^n by what the file says; the user may
  // take them otherwise. Shown for cube maps only.
  unitbox = new QComboBox(this);
  unitbox->setObjectName("unitbox");
  unitbox->setToolTip("The unit of the cube file's values: as in the file, or per bohr^n (the map holds them per "
                      "\u00c5^n)");
  // The order has to match kBoxPowers, since unitChosen() uses the entry's number as an index
  // there.
  unitbox->addItems({"as in the file", "per bohr^0", "per bohr", "per bohr^2", "per bohr^3", "per bohr^4",
                     "per bohr^5", "per bohr^(3/2)"});
  unitbox->hide();
  header->insertWidget(3, unitbox);

  // Check boxes show their box after the text, except "Limit surface".
  auto check = [&](QWidget* parent, const QString& name, const QString& text, bool on) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    c->setChecked(on);
    c->setLayoutDirection(Qt::RightToLeft);
    c->setFont(small);
    return c;
  };
  auto button = [&](QWidget* parent, const QString& name, const QString& text, int w, int h) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFixedSize(w, h);
    return b;
  };
  // Builds the controls both surfaces share. The widget pointers come in as references, so the
  // members themselves are filled.
  auto surfaceBox = [&](int s, QGroupBox*& box, QLineEdit*& level, QPushButton*& colour, QPushButton*& update,
                        QPushButton*& plus, QPushButton*& minus, QCheckBox*& show, QCheckBox*& filled,
                        QCheckBox*& cull, QCheckBox*& invert, QCheckBox*& twoside, QSpinBox*& transp) {
    const QString n = QString::number(s + 1);
    box = new QGroupBox("Isosurface " + n, this);
    box->setObjectName(s == 0 ? "groupBox" : "groupBox_2");
    box->setFont(groupFont);
    box->setMinimumWidth(400);
    if (s == 0) box->setMinimumHeight(150);
    auto* g = new QGridLayout(box);
    g->setObjectName(s == 0 ? "gridLayout" : "gridLayout_2");
    auto* row0 = new QHBoxLayout;
    show = check(box, "showbutton_" + n, "Show", false);
    auto* levelCaption = new QLabel("Isovalue", box);
    levelCaption->setObjectName(s == 0 ? "contourslabel" : "contourslabel_2");
    level = new QLineEdit(box);
    level->setObjectName("valisolevel_" + n);
    level->setMaxLength(10);
    level->setMinimumWidth(80);
    plus = button(box, "iso_plus_" + n, "+", 20, 25);
    minus = button(box, "iso_moins_" + n, "-", 20, 25);
    // Holding the button down keeps stepping the level.
    plus->setAutoRepeat(true);
    minus->setAutoRepeat(true);
    update = button(box, "updatelvl_" + n, "Update", 60, 30);
    auto* levelRow = new QHBoxLayout;
    levelRow->setSpacing(0);
    levelRow->addWidget(level);
    levelRow->addWidget(plus);
    levelRow->addWidget(minus);
    row0->addWidget(show);
    row0->addWidget(levelCaption);
    row0->addLayout(levelRow);
    row0->addWidget(update);
    g->addLayout(row0, 0, 0);
    auto* row1 = new QHBoxLayout;
    cull = check(box, "cullfaces" + n, "Cull back\nfaces", true);
    twoside = check(box, "twofacescheck" + n, "Two faces\nlightning", false);
    invert = check(box, "invertcheck_" + n, "Invert\nnormals", false);
    filled = check(box, "filled_" + n, "Filled ", true);
    if (s == 0) {
      cull->setToolTip(
          "<html><head/><body><p>Check this if you want to draw the faces of the surface which are normally not "
          "visible (e.g. in case of transparency).</p></body></html>");
      twoside->setToolTip(
          "<html><head/><body><p>Check this if you want to see light effects inside closed surfaces (e.g. in case "
          "of clipping of the surface).</p></body></html>");
    }
    auto* transpCaption = new QLabel("Transp. :", box);
    transpCaption->setObjectName("transplabel_" + n);
    transp = new QSpinBox(box);
    transp->setObjectName("transp_" + n);
    // Starts at 0, fully opaque, which agrees with surfaceAlpha in defaults().
    transp->setRange(0, 100);
    transp->setSingleStep(1);
    colour = button(box, "color_" + n, "Color", 60, 30);
    // The list type is spelled out because the widgets are of different classes, from which the
    // compiler cannot deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{cull, twoside, invert, filled, transpCaption, transp, colour})
      row1->addWidget(w);
    g->addLayout(row1, 1, 0);
    top->addWidget(box, s == 0 ? 2 : 5, 0, 2, 1);
  };
  surfaceBox(0, groupBox, valisolevel_1, color_1, updatelvl_1, iso_plus_1, iso_moins_1, showbutton_1, filled_1,
             cullfaces1, invertcheck_1, twofacescheck1, transp_1);
  surfaceBox(1, groupBox_2, valisolevel_2, color_2, updatelvl_2, iso_plus_2, iso_moins_2, showbutton_2, filled_2,
             cullfaces2, invertcheck_2, twofacescheck2, transp_2);
  // Rows 2 and 4 of surface 1: its colouring, limiting and printing.
  auto* g1 = static_cast<QGridLayout*>(groupBox->layout());
  auto* chartRow = new QHBoxLayout;
  auto* chartCaption = new QLabel("Color isosurface 1 according to  : ", groupBox);
  chartCaption->setObjectName("label");
  maplist1 = new QComboBox(groupBox);
  maplist1->setObjectName("maplist1");
  maplist1->setMinimumWidth(170);
  // Entry 0 is "None" from the start, as print_property() and updateMapList() expect.
  maplist1->addItem("None");
  chartRow->addWidget(chartCaption);
  chartRow->addWidget(maplist1);
  g1->addLayout(chartRow, 2, 0);
  auto* limitRow = new QHBoxLayout;
  limit_surface = new QCheckBox("Limit surface", groupBox);
  limit_surface->setObjectName("limit_surface");
  limit_surface->setFont(small);
  auto* printCaption = new QLabel("print property on surface  : ", groupBox);
  printCaption->setObjectName("label_10");
  print = button(groupBox, "print", "print", 50, 30);
  limitRow->addWidget(limit_surface);
  limitRow->addWidget(printCaption);
  limitRow->addWidget(print);
  g1->addLayout(limitRow, 4, 0);

  // Statistics.
  groupBox_3 = new QGroupBox("Parameters", this);
  groupBox_3->setObjectName("groupBox_3");
  groupBox_3->setFont(groupFont);
  auto* form = new QFormLayout(groupBox_3);
  form->setObjectName("formLayout");
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  auto stat = [&](const QString& captionName, const QString& caption, const QString& name, const QString& text) {
    auto* c = new QLabel(caption, groupBox_3);
    c->setObjectName(captionName);
    auto* v = new QLabel(text, groupBox_3);
    v->setObjectName(name);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    form->addRow(c, v);
    return v;
  };
  maximum = stat("mapfilename_2", "Maximum", "maximum", "0.0");
  minimum = stat("mapfilename_3", "Minimum", "minimum", "0.0");
  average = stat("mapfilename_5", "Average", "average", "0.0");
  absolute = stat("absolutelabel", "Absolute avg.", "absolute", "0.0");
  sigmalabel = stat("mapfilename_4", "Std. dev.", "sigmalabel", "0.0");
  samplinglabel = stat("label_2", "Nx, Ny, Nz", "samplinglabel", "0 0 0");
  dimlabel = stat("label_3", "Dimensions", "dimlabel", "0.0 x 0.0 x 0.0");
  top->addWidget(groupBox_3, 2, 1, 1, 2);

  // Extent and box.
  extendbox = new QGroupBox("Extend (fractional coordinates)", this);
  extendbox->setObjectName("extendbox");
  extendbox->setFont(groupFont);
  auto* ge = new QGridLayout(extendbox);
  ge->setObjectName("gridLayout_4");
  const int rows[3] = {0, 1, 5};
  const char* axes[3] = {"X :", "Y :", "Z :"};
  // Pointers to the member pointers, so that the loop below can create the spin boxes and store
  // them in the members axis by axis.
  QDoubleSpinBox** mins[3] = {&xmin_extend, &ymin_extend, &zmin_extend};
  QDoubleSpinBox** maxs[3] = {&xmax_extend, &ymax_extend, &zmax_extend};
  const char* minNames[3] = {"xmin_extend", "ymin_extend", "zmin_extend"};
  const char* maxNames[3] = {"xmax_extend", "ymax_extend", "zmax_extend"};
  auto spin = [&](const char* name) {
    auto* b = new QDoubleSpinBox(extendbox);
    b->setObjectName(name);
    // Two decimals make the limits multiples of 0.01 of a cell edge; setExtends() relies on this
    // rounding when it looks for a map of exactly one cell.
    b->setDecimals(2);
    b->setRange(-50, 50);
    b->setSingleStep(0.01);
    b->setValue(0);
    return b;
  };
  for (int a = 0; a < 3; ++a) {
    auto* l = new QLabel(axes[a], extendbox);
    l->setObjectName(QString("label_%1").arg(4 + a));
    ge->addWidget(l, rows[a], 0);
    *mins[a] = spin(minNames[a]);
    ge->addWidget(*mins[a], rows[a], 1);
    auto* dash = new QLabel("-", extendbox);
    dash->setObjectName(QString("label_%1").arg(7 + a));
    dash->setAlignment(Qt::AlignCenter);
    ge->addWidget(dash, rows[a], 2, 1, 3);
    *maxs[a] = spin(maxNames[a]);
    ge->addWidget(*maxs[a], rows[a], 5);
  }
  fittoviewButton = new QPushButton("Fit to View", extendbox);
  fittoviewButton->setObjectName("fittoviewButton");
  ge->addWidget(fittoviewButton, 7, 1, 2, 1);
  ShowMapBox = check(extendbox, "ShowMapBox", "Show Box", false);
  ShowMapBox->setEnabled(true);
  ge->addWidget(ShowMapBox, 7, 5);
  usePBC = check(extendbox, "usePBC", "Use PBC", false);
  ge->addWidget(usePBC, 8, 5);
  top->addWidget(extendbox, 5, 1, 1, 2);

  auto* bottom = new QHBoxLayout;
  bottom->setObjectName("horizontalLayout_7");
  deletemap = new QPushButton("Delete \n Map", this);
  deletemap->setObjectName("deletemap");
  deletemap->setMinimumWidth(75);
  deletemap->setMaximumHeight(50);
  bottom->addStretch();
  bottom->addWidget(deletemap);
  top->addLayout(bottom, 6, 1, 1, 2);
}
