// Grids the 3D grid dialog computes itself: spherical densities and
// closest-atom maps from tables, the potential of a density map on worker
// threads, the Hirshfeld weight map and the atoms at the surface.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTextStream>

#include <cmath>
#include <memory>

#include "commons/GlobalConfig.h"
#include "commons/UsefullFunctions.h"
#include "maps/Box3d.h"
#include "maps/map3d.h"
#include "maps/vz3d.h"
#include "maps/vz3dTables.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "selection/advancedSelection.h"
#include "viewer/Viewer.h"

namespace {

// Computes grids for the dialog inside the viewer and loads the results as new maps.
// simpleSurfaceCalculation and hirshfeldSurface loop on the GUI thread and process events on the
// way, so LoopGuard marks them as running, and computeElecPot and hirshfeldSurface refuse to start
// while isComputing() holds. The potential takes another path: computeElecPot copies its input
// into potData, splits the points among the ThreadedPOT workers and returns, and rebuild_potmap
// joins the pieces when the last one has finished. Grids are stored with x running fastest, then
// y, then z. selectAtomsAtSurface makes no map; it replaces the selection with the atoms that are
// outermost along a fixed set of directions.
int atomicNumber(Atom* a) {
  atomProperties* p = a->getProperties();
  return p ? p->atomicNumber : 0;
}

// Counts a GUI-thread loop as a running computation for as long as it lives.
struct LoopGuard {
  int& n;
  // A count instead of a flag: if event processing lets a second loop start inside the first, the
  // end of the inner one does not clear the mark of the outer one. The destructor also covers
  // early returns.
  explicit LoopGuard(int& count) : n(count) { ++n; }
  ~LoopGuard() { --n; }
};

}  // namespace

// ---- Fast grids -----------------------------------------------------------

void vz3d::resetVZernaProgress() {
  // reset() rewinds the bar to before its minimum, so nothing of the last run shows until the
  // first setValue.
  vzernaprogress->reset();
  vzernaprogress->setFormat("%v %");
}

void vz3d::initGrid(float value, std::vector<float>* grid) {
  // A null grid is accepted and ignored; an empty one is left as it is.
  if (grid) std::fill(grid->begin(), grid->end(), value);
}

// Squared length of a difference given along the cell axes, with ca, cb and cg the cosines of
// alpha, beta and gamma. Right angles make the three cross terms vanish. With dx = dy = 1 and
// gamma = 120 degrees the result is 1 + 1 - 1 = 1. Rounding can push a tiny result below zero, so
// a caller that takes the root has to clamp it first.
float vz3d::getDist2(float dx, float dy, float dz, float ca, float cb, float cg) {
  float s = dx * dx + dy * dy + dz * dz;
  s = s + 2 * ca * dy * dz;
  s = s + 2 * cb * dx * dz;
  s = s + 2 * cg * dx * dy;
  return s;
}

// Grid index of a point, cut towards zero: 1.0 from the origin with a step of 0.3 gives 3. A point
// less than one step below the origin also gives 0, and one further out gives a negative index, so
// callers have to clamp.
arma::ivec3 vz3d::getBoundaries(arma::fvec3 p, arma::fvec3 origin, arma::fvec3 steps) {
  arma::ivec3 r;
  for (int a = 0; a < 3; ++a) r(a) = int((p(a) - origin(a)) / steps(a));
  return r;
}

// Appends three vectors to the list in a fixed order, divisions per cell, first index and last
// index, and returns the steps. simpleSurfaceCalculation picks them by position, so the order is
// part of the contract. A limit whose text is not a number is read as 0 by toFloat.
arma::fvec3 vz3d::initVarFromCell(QList<arma::ivec3>* list, arma::fvec6 cell) {
  const int n[3] = {box->ui.nx_spin->value(), box->ui.ny_spin->value(), box->ui.nz_spin->value()};
  const float lo[3] = {box->ui.ui_xmin->text().toFloat(), box->ui.ui_ymin->text().toFloat(),
                       box->ui.ui_zmin->text().toFloat()};
  const float hi[3] = {box->ui.ui_xmax->text().toFloat(), box->ui.ui_ymax->text().toFloat(),
                       box->ui.ui_zmax->text().toFloat()};
  // The points VZerna would compute for this box (one rule for all).
  const BoxGrid g = boxGrid(arma::fvec3{lo[0], lo[1], lo[2]}, arma::fvec3{hi[0], hi[1], hi[2]},
                            arma::ivec3{n[0], n[1], n[2]}, arma::fvec3{cell(0), cell(1), cell(2)});
  const arma::fvec3 steps = g.step;
  const arma::ivec3 isample = g.perCell, iorigin = g.first, iextend = g.last;
  printInfoLine(QString(" dx == %1 ; dy == %2 ; dz == %3").arg(steps(0)).arg(steps(1)).arg(steps(2)));
  printInfoLine(
      QString(" isampleX == %1 ; isampleY == %2 ; isampleZ == %3").arg(isample(0)).arg(isample(1)).arg(isample(2)));
  printInfoLine(QString(" ioriginX == %1 ioriginY == %2 ioriginZ == %3").arg(iorigin(0)).arg(iorigin(1)).arg(iorigin(2)));
  printInfoLine(
      QString(" iextendX == %1 ; iextendY == %2 ; iextendZ == %3").arg(iextend(0)).arg(iextend(1)).arg(iextend(2)));
  *list << isample << iorigin << iextend;
  return steps;
}

// Collects the atomic numbers first, so that the table is read for the elements concerned. The
// selection check box is passed along, as the atoms chosen here should agree with those of
// initListsAtoms.
void vz3d::initDensityMapFromFile(QHash<int, QList<float> >* table, Molecule* molecule) {
  const QList<int> numbers =
      densityTableAtomicNumbers(molecule, viewer->getSelection(), box->ui.usesel->isChecked());
  readDensityTable(densityTablePath(Global_Config->tableOrSuite()), numbers, table);
}

void vz3d::initCustomVdwRadius(QHash<QString, float>* table) {
  readCustomVdwRadii(customVdwRadiiFileLabel->text(), table);
}

// Fills parallel lists: entry i of each belongs to the same atom, and the coordinates are
// fractional. If the box asks for the selection but nothing is selected, the whole molecule is
// used instead. The custom radii may be null; an element missing from them falls back to the
// radius of the atom.
void vz3d::initListsAtoms(QList<float>* x, QList<float>* y, QList<float>* z, QList<int>* zs, QList<float>* radii,
                          Molecule* molecule, QHash<QString, float>* custom) {
  QList<int> atoms;
  advancedSelection* sel = viewer->getSelection();
  if (box->ui.usesel->isChecked() && sel && sel->size() > 0) {
    for (int i = 0; i < sel->size(); ++i) atoms << sel->at(i);
  } else {
    // The smaller of the two counts bounds the loop, so an index is valid by both measures.
    const int n = std::min(molecule->getNbAtoms(), molecule->getNbAtomsInModel());
    for (int i = 0; i < n; ++i) atoms << i;
  }
  for (int i = 0; i < atoms.size(); ++i) {
    Atom* a = molecule->getAtom(atoms[i]);
    const arma::fvec3 f = a->getFracCoords();
    *x << f(0);
    *y << f(1);
    *z << f(2);
    *zs << atomicNumber(a);
    *radii << (custom && custom->contains(a->getChem()) ? custom->value(a->getChem()) : a->getVdwRad());
    // Reading the atoms covers the first fifth of the bar. With no atoms the loop body is not
    // entered, so there is no division by zero.
    vzernaprogress->setValue(20 * i / atoms.size());
  }
}

void vz3d::sphericalActions(bool colour, float current, float d2, std::vector<float>* values,
                            std::vector<float>* colours, int Z, int index, QHash<int, QList<float> >* table) {
  const QList<float>& entry = (*table)[Z];
  const float r = float(double(std::sqrt(d2)) / 0.05);
  const int lo = int(std::floor(r)), hi = int(std::ceil(r));
  // A short or missing entry adds nothing beyond its end.
  const double vlo = tableDensity(entry, lo), vhi = tableDensity(entry, hi);
  // In colour mode values holds the largest single contribution met so far, not a sum, and colours
  // holds the atomic number it came from. On equal contributions the earlier atom stays.
  if (colour) {
    const double rho = lo == hi ? vlo : interpol_lineaire(vlo, vhi, r, lo, hi);
    if (rho > current) {
      (*colours)[std::size_t(index)] = float(Z);
      (*values)[std::size_t(index)] = float(rho);
    }
  } else {
    // On an exact table entry lo equals hi and both weights would be 0, losing the contribution,
    // hence the separate case.
    const double add = lo == hi ? vlo : (r - lo) * vhi + (hi - r) * vlo;
    (*values)[std::size_t(index)] = float(double(current) + add);
  }
}

// Turns the adjacency lists into bonds listed once. The first element of an entry is the atom
// itself, the rest are its neighbours, and an atom whose entry is done is skipped as a neighbour
// afterwards. The entries (1, 2), (2, 1, 3) and (3, 2) give the pairs 1-2 and 2-3. An empty entry
// is not allowed, since first() is taken unchecked.
void vz3d::initPairs(QList<QList<Atom*>*>* adjacency, QList<QPair<int, int> >* pairs) {
  QSet<int> visited;
  const int m = adjacency->size();
  for (int e = 0; e < m; ++e) {
    QList<Atom*>* entry = adjacency->at(e);
    const int a = entry->first()->getNumber();
    if (entry->size() > 1 && !visited.contains(a))
      for (int b = 1; b < entry->size(); ++b)
        if (!visited.contains(entry->at(b)->getNumber())) *pairs << qMakePair(a, entry->at(b)->getNumber());
    visited.insert(a);
    vzernaprogress->setValue(50 + 12 * e / m);
  }
}

// Modes 0 to 2 work from tabulated densities and modes 3 to 5 from the nearest atom; 2 and 4
// output atomic numbers. One loop over atoms serves them all, each atom touching just the grid
// points in its reach, so the cost follows the number of atoms and not atoms times grid size.
void vz3d::simpleSurfaceCalculation(int mode) {
  Molecule* mol = viewer->getMol();
  if (!mol || mode < 0 || mode > 5) return;
  // Placed after the refusals and before the first processEvents, so the run is already marked
  // when other events are handled.
  LoopGuard guard(loops);
  const bool cylinders = makeCylinderCheckBox->isChecked();
  static const char* const info[6] = {" very fast spherical", "fast spherical ", "fast spherical color ",
                                      "closest atom ", "closest atom color ", " closest atom distance / vdW"};
  printInfoLine(info[mode]);
  resetVZernaProgress();
  timer.start();
  QHash<int, QList<float> > table;
  if (mode <= 2) initDensityMapFromFile(&table, mol);
  const arma::fvec6 cell = mol->getCell();
  QList<arma::ivec3> geo;
  arma::fvec3 steps = initVarFromCell(&geo, cell);
  const arma::ivec3 isample = geo[0], iorigin = geo[1], iextend = geo[2];
  // The map puts point i at i a / isample: compute the values there, not at
  // the box's own step, which differs by the rounding of isample.
  for (int k = 0; k < 3; ++k)
    if (isample(k) > 0) steps(k) = cell(k) / float(isample(k));
  // The last index is included, hence the + 1: from -3 to 10 there are 14 points.
  const int nx = iextend(0) - iorigin(0) + 1, ny = iextend(1) - iorigin(1) + 1, nz = iextend(2) - iorigin(2) + 1;
  const float ca = std::cos(mol->getAlphaAngleRads()), cb = std::cos(mol->getBetaAngleRads()),
              cg = std::cos(mol->getGammaAngleRads());
  // Positions in this method are lengths along the cell axes, not Cartesian coordinates, which is
  // why distances go through getDist2 with the cosines.
  const arma::fvec3 origin{iorigin(0) * steps(0), iorigin(1) * steps(1), iorigin(2) * steps(2)};
  printInfoLine(QString(" igridX == %1 ; igridY == %2 ; igridZ == %3").arg(nx).arg(ny).arg(nz));
  printInfoLine(QString(" xmin == %1 ; ymin == %2 ; zmin == %3").arg(origin(0)).arg(origin(1)).arg(origin(2)));
  QList<float> fx, fy, fz, radii;
  QList<int> zs;
  QHash<QString, float> custom;
  if (mode <= 4) {
    printInfoLine(" start init lists of coords and atomic number");
    initListsAtoms(&fx, &fy, &fz, &zs, &radii, mol, nullptr);
    printInfoLine(" done init lists");
  } else {
    // Mode 5 alone divides by the radius, so it is the one mode that loads the custom radii.
    initCustomVdwRadius(&custom);
    initListsAtoms(&fx, &fy, &fz, &zs, &radii, mol, &custom);
  }
  const std::size_t N = std::size_t(nx) * ny * nz;
  // The nearest-atom modes look for a minimum and need a start above it. In modes 3 and 4 the grid
  // holds squared distances, so 16 means 4: a point farther than that from all atoms keeps 16,
  // which becomes 4 in mode 3 and leaves the colour at 0 in mode 4. In mode 5 the same 16 is a
  // ratio.
  std::vector<float> values(N, mode >= 3 ? 16.f : 0.f), colours;
  if (mode == 2 || mode == 4) colours.assign(N, 0.f);
  const int n = fx.size();
  const float a = cell(0), b = cell(1), c = cell(2);
  for (int at = 0; at < n; ++at) {
    // Mode 0 gains its speed from a shorter reach, 2.01 for hydrogen and 2.51 for other atoms
    // against 4.01. The density limit below is taken 0.1 shorter, for example 3.91 squared, while
    // the minimum modes use the whole block of points.
    const float cut = mode == 0 ? (zs[at] == 1 ? 2.01f : 2.51f) : 4.01f;
    const float X = fx[at] * a, Y = fy[at] * b, Zs = fz[at] * c;
    const float P[3] = {X, Y, Zs};
    const int cnt[3] = {nx, ny, nz};
    int lo[3], hi[3];
    bool empty = false;
    // Whole grid indices round the reach, the top one included.
    for (int k = 0; k < 3; ++k) {
      // The clamping keeps the indexes inside the grid. If an atom lies too far outside, lo ends
      // up above hi on some axis and the atom is skipped.
      lo[k] = std::max(int(std::floor((P[k] - cut - origin(k)) / steps(k))), 0);
      hi[k] = std::min(int(std::ceil((P[k] + cut - origin(k)) / steps(k))), cnt[k] - 1);
      if (lo[k] > hi[k]) empty = true;
    }
    if (empty) continue;
    const float limit = float(double(cut - 0.1f) * double(cut - 0.1f));
    for (int k = lo[2]; k <= hi[2]; ++k) {
      for (int j = lo[1]; j <= hi[1]; ++j)
        for (int i = lo[0]; i <= hi[0]; ++i) {
          // This index order has to match the one map3d uses, which computeElecPot also relies on
          // when it takes p apart again.
          const int idx = i + nx * (j + ny * k);
          float d2 = getDist2(X - (i * steps(0) + origin(0)), Y - (j * steps(1) + origin(1)),
                              Zs - (k * steps(2) + origin(2)), ca, cb, cg);
          // Rounding in the cross terms can leave a slightly negative square, and its root would
          // be NaN.
          if (d2 < 0) d2 = 0;
          float& v = values[std::size_t(idx)];
          if (mode == 3 || mode == 4) {
            if (v > d2) {
              v = d2;
              if (mode == 4) colours[std::size_t(idx)] = float(zs[at]);
            }
          } else if (mode == 5) {
            // Dividing by the radius makes 1 the van der Waals surface of whichever atom is
            // nearest in this measure; smaller values lie inside.
            const float q = std::sqrt(d2) / radii[at];
            if (v > q) v = q;
          } else if (d2 <= limit) {
            // The current value is handed over as a copy, so the method compares or adds against
            // the state before this atom.
            sphericalActions(mode == 2, v, d2, &values, &colours, zs[at], idx, &table);
          }
        }
      // Run once per z layer, which keeps the window alive without paying for it at each point.
      QCoreApplication::processEvents();
    }
    vzernaprogress->setValue(mode == 5 ? 10 + 40 * at / n : 20 + 80 * at / n);
  }
  vzernaprogress->setValue(mode == 5 ? 60 : 100);
  // The root is taken once at the end, because comparing squares gives the same nearest atom.
  if (mode == 3)
    for (float& v : values) v = std::sqrt(v);
  if (cylinders) {
    printInfoLine("doing cylinders ...");
    QList<QPair<int, int> > pairs;
    initPairs(mol->getAdjencyList(), &pairs);
    const float R = float(cylinderRadiusDoubleSpinBox->value());
    const int P = pairs.size();
    const arma::fvec3 abc{a, b, c};
    for (int p = 0; p < P; ++p) {
      // The % operator of Armadillo multiplies element by element, turning fractional coordinates
      // into lengths along the axes, the same frame as origin and steps.
      const arma::fvec3 S = mol->getAtom(pairs[p].first)->getFracCoords() % abc;
      const arma::fvec3 E = mol->getAtom(pairs[p].second)->getFracCoords() % abc;
      const arma::ivec3 iA = getBoundaries(S, origin, steps), iB = getBoundaries(E, origin, steps);
      int w[6];
      for (int k = 0; k < 3; ++k) {
        // The block around both ends is widened by the radius expressed in steps. It may reach
        // beyond the grid, so the loops below clamp it again; their upper bound is exclusive.
        w[k] = int(float(std::min(iA(k), iB(k))) - R / steps(k));
        w[k + 3] = int(float(std::max(iA(k), iB(k))) + R / steps(k));
      }
      const arma::fvec3 u = normalizedfvec3(arma::fvec3(E - S));
      for (int i = std::max(w[0], 0); i < std::min(w[3], nx); ++i) {
        for (int j = std::max(w[1], 0); j < std::min(w[4], ny); ++j)
          for (int k = std::max(w[2], 0); k < std::min(w[5], nz); ++k) {
            const arma::fvec3 pt{i * steps(0) + origin(0), j * steps(1) + origin(1), k * steps(2) + origin(2)};
            // The product is negative just for points inside the sphere that has the bond as its
            // diameter, so points beyond the ends drop out. For a bond from 0 to 1.4 along x, the
            // point (0.7, 0.5, 0) gives -0.49 + 0.25 and passes, while (0.7, 0.8, 0) gives -0.49 +
            // 0.64 and does not.
            if (arma::dot(S - pt, E - pt) < 0) {
              // The cross product with a unit vector has the length of the distance to the axis.
              // Divided by R it is 1 on the cylinder, the same scale as the ratio of mode 5, so
              // taking the minimum merges both shapes.
              const float d = arma::norm(arma::cross(arma::fvec3(pt - S), u)) / R;
              float& v = values[std::size_t(i + nx * (j + ny * k))];
              v = std::min(v, d);
            }
          }
        QCoreApplication::processEvents();
      }
      vzernaprogress->setValue(75 + 25 * p / std::max(P, 1));
    }
    vzernaprogress->setValue(100);
  }
  printInfoLine("Loading map...");
  // Cuts the working directory and one separator from the front: with /w as directory, /w/a.pdb
  // becomes a.pdb.
  const QString label = mol->getName().right(mol->getName().length() - viewer->getWorkdir().length() - 1);
  static const char* const remarks[6] = {"REMARK value of Spherical Surface : ", "REMARK value of Spherical Surface : ",
                                         "REMARK Z of atom contributing most to density : ",
                                         "REMARK distance of closest atoms: ",
                                         "REMARK Z atomic number of closest atoms : ",
                                         "REMARK distance of closest atoms / vdW "};
  const bool colour = mode == 2 || mode == 4;
  const QString remark = remarks[mode] + label + (colour ? " Integer" : "");
  // In the colour modes the values grid was just the scratch space for the comparison; the atomic
  // numbers are what becomes the map.
  auto* m = new map3d("TOPO", remark, colour ? colours : values, isample, iorigin, iextend, cell, colour);
  // The spherical densities of the table are per Å³; distances and atomic
  // numbers are what they are.
  if (mode <= 1) m->setValuePower(3.0);
  m->mapComment = remark;
  m->rewriteParams();
  const QString name =
      mapfiletext->text().simplified() + (colour ? "_color" : "") + mapformatlist->currentText().simplified();
  viewer->loadmap(name, "TOPO", m);
  printInfoLine("Map loaded !");
  printInfoLine("Operation DONE in : " + QString::number(timer.elapsed()) + "ms");
}

// ---- Potential of a density grid ------------------------------------------

ThreadedPOT::~ThreadedPOT() {
  // The order matters: the request lets run leave its loop early, and wait then blocks until it
  // has. Destroying a QThread that is still running would abort the program.
  stop();
  wait();
}

// The range is half open, from f up to but not including l. Only the pointer to the data is kept,
// so the data must stay alive and unchanged until the worker ends, and this must not be called
// while it runs. Clearing the stop flag keeps an earlier stop from ending the new run at once.
void ThreadedPOT::setup_portion(int f, int l, const Data* d, const QString& mapName) {
  first = f;
  last = l;
  data = d;
  stopRequest = false;
  own.clear();
  qDebug() << " setting up thread from " << f << " to " << l << " for map " << ("\"" + mapName + "\"");
}

// Called after the values have been joined, since it discards them. With a null data pointer run
// returns immediately.
void ThreadedPOT::reset() {
  own.clear();
  data = nullptr;
  first = last = 0;
}

// Sums charge over distance, nuclei counted positive and the density charges negative. It reads
// nothing but the shared data, which is why several workers can call it on the same data.
float ThreadedPOT::potentialAt(const Data& d, int i) {
  const float px = d.x[std::size_t(i)], py = d.y[std::size_t(i)], pz = d.z[std::size_t(i)];
  float nuclear = 0;
  for (std::size_t j = 0; j < d.ax.size(); ++j) {
    const float dx = d.ax[j] - px, dy = d.ay[j] - py, dz = d.az[j] - pz;
    const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A nucleus that falls on the grid point is left out rather than divided by zero.
    if (double(r) > 1e-6) nuclear += d.charge[j] / r;
  }
  // Eight lanes the compiler keeps in vector registers; the point itself is
  // left out by summing the two ranges round it.
  constexpr int W = 8;
  float lane[W] = {};
  auto range = [&](std::size_t from, std::size_t to) {
    const float* X = d.x.data();
    const float* Y = d.y.data();
    const float* Z = d.z.data();
    const float* Q = d.q.data();
    std::size_t j = from;
    // Whole blocks of eight go to the lanes and the remainder goes to lane 0: of 19 points, 16 are
    // handled here and 3 in the loop below.
    for (; j + W <= to; j += W)
      for (int l = 0; l < W; ++l) {
        const float dx = X[j + l] - px, dy = Y[j + l] - py, dz = Z[j + l] - pz;
        lane[l] += Q[j + l] / std::sqrt(dx * dx + dy * dy + dz * dz);
      }
    for (; j < to; ++j) {
      const float dx = X[j] - px, dy = Y[j] - py, dz = Z[j] - pz;
      lane[0] += Q[j] / std::sqrt(dx * dx + dy * dy + dz * dz);
    }
  };
  // For the first point this range is empty, and for the last point the next one is, so neither
  // needs a case of its own.
  range(0, std::size_t(i));
  range(std::size_t(i) + 1, d.x.size());
  // The lanes are added up in double before the subtraction, because the nuclear and electronic
  // sums can be large and nearly cancel.
  double electronic = 0;
  for (float v : lane) electronic += double(v);
  return float(double(nuclear) - electronic);
}

void ThreadedPOT::run() {
  if (!data) return;
  own.reserve(std::size_t(std::max(0, last - first)));
  for (int i = first; i < last; ++i) {
    // Tested once per point, so a stop takes effect after one complete sum at the latest. The
    // worker then leaves fewer values than its range holds, which rebuild_potmap notices by the
    // total size.
    if (stopRequest) return;
    own.push_back(potentialAt(*data, i));
  }
}

// Returns true when the workers have been started, not when the potential is ready; that comes
// through rebuild_potmap. Each point is summed against all others, so doubling the points along
// each axis makes eight times the points and about 64 times the work.
bool vz3d::computeElecPot() {
  if (viewer->getActiveMap() == -1) {
    qCritical() << " There is no currently active map. Nothing to integrate !";
    qCritical() << " Aborting";
    return false;
  }
  Molecule* mol = viewer->getMol();
  if (!mol) {
    qCritical() << " No molecule: no nuclei to integrate";
    return false;
  }
  // Has to come before potData is replaced, because workers of an earlier run would still be
  // reading it.
  if (isComputing()) return false;
  map3d* D = viewer->getMap3D(viewer->getActiveMap());
  const int N = D->getSize();
  // Workers read copies: the map or the molecule may go while they run.
  potData = ThreadedPOT::Data();
  potData.x.resize(std::size_t(N));
  potData.y.resize(std::size_t(N));
  potData.z.resize(std::size_t(N));
  potData.q.resize(std::size_t(N));
  // One cell's volume |a.(b x c)|: exact for oblique axes. A box is summed
  // by the trapezoid rule, its faces at half weight. An axis that holds as
  // many points as the cell has divisions is one whole period (a whole-cell
  // map: the last point one step before the next cell's first), where no
  // point is an end and each weighs 1; one that repeats its first plane at
  // the far end keeps the halves, which count that plane once.
  bool period[3];
  for (int a = 0; a < 3; ++a) period[a] = D->nxyz[a] > 1 && D->nxyz[a] == D->isample(a);
  const arma::fvec3 o = D->grid2orth(0.f, 0.f, 0.f);
  // The step vectors are differences from the origin, so any offset of the grid cancels and a
  // point is found below by adding multiples of them.
  const arma::fvec3 ea = D->grid2orth(1.f, 0.f, 0.f) - o, eb = D->grid2orth(0.f, 1.f, 0.f) - o,
                    ec = D->grid2orth(0.f, 0.f, 1.f) - o;
  // The triple product is negative for a left-handed set of vectors, and the absolute value keeps
  // the charges from changing sign.
  const float volume = std::fabs(arma::dot(ea, arma::cross(eb, ec)));
  const int nx = D->nxyz[0], ny = D->nxyz[1];
  for (int p = 0; p < N; ++p) {
    // Undoes the index order x, then y, then z. With nx = 10 and ny = 20, point 437 is ix = 7, iy
    // = 3, iz = 2, since 7 + 10 * (3 + 20 * 2) = 437.
    const int ix = p % nx, iy = (p % (nx * ny)) / nx, iz = p / (nx * ny);
    const arma::fvec3 P = o + float(ix) * ea + float(iy) * eb + float(iz) * ec;
    potData.x[std::size_t(p)] = P(0);
    potData.y[std::size_t(p)] = P(1);
    potData.z[std::size_t(p)] = P(2);
    float w = 1;
    const int idx[3] = {ix, iy, iz};
    // The halves multiply: on a box without a periodic axis a face point weighs 1/2, an edge point
    // 1/4 and a corner 1/8.
    for (int a = 0; a < 3; ++a)
      if (!period[a] && (idx[a] == 0 || idx[a] == D->maxIndex[a])) w *= 0.5f;
    // Density times volume gives the charge standing for this point, which potentialAt divides by
    // distance.
    potData.q[std::size_t(p)] = w * volume * D->valueAt(p);
  }
  for (int j = 0; j < mol->getNbAtomsInModel(); ++j) {
    Atom* a = mol->getAtom(j);
    const arma::fvec3 c = a->getCoords();
    potData.ax.push_back(c(0));
    potData.ay.push_back(c(1));
    potData.az.push_back(c(2));
    // An atom without properties enters with charge 0 and so adds nothing.
    potData.charge.push_back(float(atomicNumber(a)));
  }
  delete potTemplate;
  // A copy of the header with a zero grid, from which the result is built later. It does not
  // depend on the source map still being loaded by then.
  potTemplate = new map3d(*D, std::vector<float>(std::size_t(N), 0.f));
  // Points cost about the same, so equal counts share the work evenly. The division rounds down
  // and the last worker takes the rest: 1003 points on 4 threads give the bounds 0, 250, 500, 750,
  // 1003. With fewer points than threads the last worker gets them all.
  const int s = N / nbThreads;
  QList<int> bounds;
  for (int k = 0; k < nbThreads; ++k) bounds << k * s;
  bounds << N;
  qDebug() << N << nbThreads;
  qDebug() << bounds;
  for (int e = 1; e <= 4; ++e) qDebug() << D->mapBox.getLength(e);
  vzernaprogress->reset();
  vzernaprogress->setFormat("%v %");
  vzernaprogress->setRange(1, 100);
  vzernaprogress->setValue(1);
  setglobalstate(1);
  // Reset before any worker starts, because rebuild_potmap counts up from here to find the last
  // one.
  nbFinished = 0;
  potStopped = false;
  emit vzernastatus(true);
  qDebug() << " Number of threads  = " << potThreads.size();
  timer.start();
  for (int k = 0; k < nbThreads; ++k) potThreads[k]->setup_portion(bounds[k], bounds[k + 1], &potData, D->mapName);
  for (int k = 0; k < nbThreads; ++k) {
    qDebug() << " running thread = " << k;
    potThreads[k]->start(QThread::InheritPriority);
  }
  return true;
}

// Runs once for each worker that ends and does its real work on the last. The template doubles as
// the sign of a run in progress: without it a call is ignored.
void vz3d::rebuild_potmap() {
  if (!potTemplate) return;
  ++nbFinished;
  qDebug() << " Potential thread(s) finished = " << nbFinished << "/ " << nbThreads;
  vzernaprogress->setValue(nbFinished * 100 / nbThreads);
  if (nbFinished < nbThreads) return;
  std::vector<float> joined;
  // The order of the list is the order of the ranges handed out, so plain appending restores the
  // point order, whichever worker finished first.
  for (ThreadedPOT* t : potThreads) joined.insert(joined.end(), t->values->begin(), t->values->end());
  qDebug() << " TOTAL ELAPSED TIME = " << timer.elapsed() << " ms ";
  // Takes over the template, which is then freed on leaving the method, and the null pointer makes
  // a further call return at the top.
  std::unique_ptr<map3d> header(potTemplate);
  potTemplate = nullptr;
  // The workers drop their pointers to potData before its contents are thrown away in the next
  // step.
  for (ThreadedPOT* t : potThreads) t->reset();
  potData = ThreadedPOT::Data();
  // A stopped or incomplete run loads no map, but the state and signal below are still sent, so
  // the dialog does not stay busy.
  if (!potStopped && joined.size() == std::size_t(header->getSize())) {
    auto* m = new map3d(*header, joined);
    m->setValuePower(1.0, "potential");
    m->mapFile = "POT_FROM_DENSGRID";
    m->valMean = m->valSigma = m->valMax = m->valMin = 0;
    m->rewriteParams();
    viewer->loadmap("POT_FROM_DENSGRID", header->mapType, m);
  }
  setglobalstate(2);
  emit vzernastatus(false);
}

// ---- Hirshfeld surface ----------------------------------------------------

void vz3d::hirshfeldSurface() {
  resetVZernaProgress();
  auto refuse = [this](const char* text) {
    popDialog("Error !", text, this, QMessageBox::Critical, 0);
    qCritical() << "No grid found ! Aborting jobs !";
  };
  // The maps the lists name.
  const int pi = primaryMaps->currentIndex(), si = secondaryMaps->currentIndex();
  map3d* A = viewer->getMap3D(primaryMaps->currentText());
  map3d* B = viewer->getMap3D(secondaryMaps->currentText());
  if (!A) return refuse("No pirmary grid found !");
  if (!B) return refuse("No secondary grid found !");
  if (isComputing()) return;
  // The secondary map is read by the primary map's indexes: the same points.
  QString why;
  if (!A->sameGrid(*B, &why)) {
    popDialog("Error !", "The two grids have different sizes ! (" + why + ")", this, QMessageBox::Critical, 0);
    qCritical() << "The primary and secondary grids differ in size ! Aborting jobs !";
    return;
  }
  // Taken after all refusals; from here on events are processed and another start must see the
  // run.
  LoopGuard guard(loops);
  vzernaprogress->setValue(20);
  const int N = A->getSize();
  const double t = 0.001;
  std::vector<float> w(static_cast<std::size_t>(N));
  // The minimum starts at 2, above the weights 0 and 1 assigned below, so the first point replaces
  // it.
  float mx = 0, mn = 2, sum = 0, sum2 = 0;
  for (int i = 0; i < N; ++i) {
    const float f = A->valueAt(i), g = B->valueAt(i), h = f + g;
    float v;
    // Prevents a division by zero. The cases after it settle points where a map is below 0.001:
    // 0.0005 against 0.02 gives 0, 0.02 against 0.0005 gives 1, and when both are below, the
    // larger wins. The ratio remains for the rest, such as 0.03 against 0.01, which gives 0.75.
    if (h == 0.f) v = 0;
    else if (f < t && g > t) v = 0;
    else if (f > t && g < t) v = 1;
    else if (f < t && g < t && g > f) v = 0;
    else if (f < t && g < t && f > g) v = 1;
    else v = f / h;
    w[std::size_t(i)] = v;
    mx = std::max(mx, v);
    mn = std::min(mn, v);
    sum += v;
    sum2 += v * v;
    if (i % 4096 == 4095) {
      // The long long factor matters: 80 * i would overflow an int above about 26.8 million
      // points.
      vzernaprogress->setValue(20 + int(80LL * i / N));
      QCoreApplication::processEvents();
    }
  }
  auto* m = new map3d(*A, w);
  // The weights are ratios without a unit, hence the power 0.
  m->setValuePower(0.0, "weights");
  const QString name = viewer->getMol() ? viewer->getMol()->getName() : QString();
  const int L = viewer->getWorkdir().length();
  m->mapFile = "REMARK Z Hirshfield Surface : " + (name.length() < L + 1 ? name : name.mid(L + 1));
  const float mean = sum / float(N);
  m->valMax = mx;
  m->valMin = mn;
  m->valMean = mean;
  // Mean of the squares minus the square of the mean can come out slightly negative for a nearly
  // constant map, and the root would then be NaN.
  m->valSigma = std::sqrt(std::max(0.f, sum2 / float(N) - mean * mean));
  m->rewriteParams();
  vzernaprogress->setValue(100);
  viewer->loadmap(viewer->getWorkdir() + "/" + Hirshfeld_fileName->text().simplified() + ".xplor", "TOPO", m);
  printInfoLine("Map loaded !");
  primaryMaps->setCurrentIndex(pi);
  secondaryMaps->setCurrentIndex(si);
}

// ---- Atoms at the surface -------------------------------------------------

arma::fvec3 vz3d::rotateCoord(int d, arma::fvec3 p) {
  const float x = p(0), y = p(1), z = p(2);
  const double s2 = std::sqrt(2.0), s3 = std::sqrt(3.0), s6 = std::sqrt(6.0);
  auto q = [](float v, double s) { return float(double(v) / s); };
  switch (d) {
    case 0: return {x, y, z};
    case 1: return {y, z, x};
    case 2: return {z, x, y};
    case 3: return {z, q(y - x, s2), q(x + y, s2)};
    case 4: return {z, q(-x - y, s2), q(y - x, s2)};
    case 5: return {q(z - x, s2), y, q(x + z, s2)};
    case 6: return {q(-x - z, s2), y, q(z - x, s2)};
    case 7: return {x, q(y + z, s2), q(z - y, s2)};
    case 8: return {x, q(z - y, s2), q(-y - z, s2)};
    // The divisors are the lengths of the vectors, so distances stay as they were and one cell
    // size and one depth fit all directions. The point (1, 1, 1) becomes (0, 0, 1.73) here.
    case 9: return {q(z - y, s2), q(-2 * x + y + z, s6), q(x + y + z, s3)};
    case 10: return {q(y - z, s2), q(-2 * x - y - z, s6), q(x - y - z, s3)};
    case 11: return {q(-y - z, s2), q(-2 * x + y - z, s6), q(x + y - z, s3)};
    default: return {q(y + z, s2), q(-2 * x - y + z, s6), q(x - y + z, s3)};
  }
}

// Looks at the molecule along each direction through a grid of square columns and takes the first
// and last atom of each column, then adds the atoms lying close enough behind them. The previous
// selection is dropped.
void vz3d::selectAtomsAtSurface() {
  advancedSelection* S = viewer->getSelection();
  Molecule* M = viewer->getMol();
  if (!S || !M) return;
  if (S->size() > 0) S->clear();
  const int n = M->getNbAtoms();
  const float D = float(surfacePointPrecision->value());
  qDebug() << "square length : " << D;
  QElapsedTimer clock;
  clock.start();
  const int t = int(2000.f / D);
  // Numbers the columns row by row, shifted by 1000 so that negative coordinates stay positive.
  // With D = 2 there are 1000 columns in a row, and the place (3, -5) gives 501 + 1000 * 497 =
  // 497501. The numbers are distinct while coordinates stay within about 1000 of the origin.
  auto key = [&](const arma::fvec3& r) { return int((r(0) + 1000.f) / D) + t * int((r(1) + 1000.f) / D); };
  struct Cell {
    int top, bottom;  // atom indexes of the largest and the smallest depth
    float ztop, zbottom;
  };
  QList<QHash<int, Cell> > tables;
  for (int d = 0; d < 13; ++d) {
    QHash<int, Cell> cells;
    for (int k = 0; k < n; ++k) {
      const arma::fvec3 r = rotateCoord(d, M->getAtom(k)->getCoords());
      auto it = cells.find(key(r));
      if (it == cells.end()) {
        // The first atom of a column is both its top and its bottom, so a column with one atom
        // selects that atom.
        cells.insert(key(r), Cell{k, k, r(2), r(2)});
      } else {
        // Strict comparison: of two atoms at the same depth, the one with the lower index stays.
        if (r(2) > it->ztop) {
          it->top = k;
          it->ztop = r(2);
        }
        if (r(2) < it->zbottom) {
          it->bottom = k;
          it->zbottom = r(2);
        }
      }
    }
    tables << cells;
  }
  for (const QHash<int, Cell>& cells : tables)
    for (const Cell& c : cells) {
      S->add_quiet(M->getAtom(c.top)->getNumber());
      S->add_quiet(M->getAtom(c.bottom)->getNumber());
    }
  const float P = float(profSpinBox->value());
  QList<int> R;
  // Just the atoms not yet selected go through the second pass.
  for (int k = 0; k < n; ++k)
    if (!S->getAll()->contains(k)) R << k;
  for (int d = 0; d < 13; ++d)
    for (int i = 0; i < R.size();) {
      const arma::fvec3 r = rotateCoord(d, M->getAtom(R[i])->getCoords());
      // The lookup finds a cell for each atom, because the first pass entered all atoms with the
      // same rotation and key.
      const Cell c = tables[d].value(key(r));
      // With a depth of 1 and a top at 10, an atom at 9.4 is taken and one at 8.5 is not, unless
      // it is that close to the bottom. One direction is enough.
      if (c.ztop - r(2) <= P || r(2) - c.zbottom <= P) {
        S->add_quiet(R[i]);
        // Removal moves the next atom into position i, so i must not advance here. The atom is not
        // tested again in later directions.
        R.removeAt(i);
      } else {
        ++i;
      }
    }
  // Called once, after all the additions, instead of after each atom.
  S->changeSelection(0);
  printInfoLine("Selection done in :" + QString::number(clock.elapsed()) + "ms ");
}
