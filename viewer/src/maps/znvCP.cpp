/*
 * Searches a gridded map for its critical points, divides the grid into basins around its extrema
 * and computes properties of each basin. criticalPtsSearch() drives the jobs: scanExtrema() tags
 * the map's point records with basin ids, and the later steps read those tags and the shared
 * basins table. After nameExtrema() an id below the atom count is the index of the atom owning
 * that basin. The order of jobs matters: radialSearch() makes the surfaces, searchAdjacent()
 * labels their points, and esForceCalculation() uses both. Without a new ascent the jobs work on
 * the basins of the previous search.
 */
#include "maps/znvCP.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QTextStream>
#include <QRegularExpression>

#include <cmath>
#include <iostream>
#include <limits>
#include <new>

#include "commons/UsefullFunctions.h"
#include "maps/map3d.h"
#include "molecule/Atom.h"
#include "molecule/Criticalpoint.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

namespace {

// Eigenvalues ascending, eigenvectors as columns; a matrix that does not
// decompose gives zeros.
void eigen(const arma::fmat33& H, arma::fvec3& l, arma::fmat33& e) {
  arma::fvec lv;
  arma::fmat ev;
  // Averaging with the transpose removes small differences between mirrored elements, since
  // eig_sym expects a symmetric matrix.
  const arma::fmat Hs = 0.5f * (arma::fmat(H) + arma::fmat(H).t());
  if (Hs.is_finite() && arma::eig_sym(lv, ev, Hs) && lv.n_elem == 3) {
    l = lv;
    e = ev;
  } else {
    // With zero eigenvalues findCP() gets no finite signature and leaves the point unclassified;
    // the identity still gives usable axes.
    l.zeros();
    e.eye();
  }
}

// Length of one grid step along an axis in the map's orthogonal coordinates. Subtracting the image
// of the origin cancels the map's offset, so the result is also right for a skewed cell.
float stepLength(const map3d* m, int axis) {
  arma::fvec3 u{0, 0, 0};
  u(arma::uword(axis)) = 1;
  return arma::norm(m->grid2orth(u) - m->grid2orth(arma::fvec3{0, 0, 0}));
}

}  // namespace

znvCP::znvCP(Viewer* v, QWidget* parent) : QWidget(parent), viewer(v) {
  setupUi(this);
  busy = false;
  // Stays disabled until updateMapList() brings at least one map.
  inputWidget->setEnabled(false);
  NRwidget->setEnabled(false);
  integrateMaps->hide();
  esfMaps->hide();
  label_esf->hide();
  radialWidget->hide();
}

void znvCP::connectAll() {
  connect(runButton, &QPushButton::clicked, this, &znvCP::criticalPtsSearch);
  connect(radialButton, &QPushButton::clicked, this, &znvCP::showRadialBasin);
  connect(jointSurfaces, &QPushButton::clicked, this, &znvCP::showRadialBasin_byNeighborBasin);
  connect(newtonBox, &QCheckBox::toggled, NRwidget, &QWidget::setEnabled);
  // The activated signal is sent when the user picks an entry, not when code sets the index, so
  // refilling the list in updateMapList() does not reset the ascent box.
  connect(primaryMaps, qOverload<int>(&QComboBox::activated), this, &znvCP::toggleCpSearch);
  connect(integrateBox, &QCheckBox::toggled, integrateMaps, &QWidget::setVisible);
  connect(esfBox, &QCheckBox::toggled, esfMaps, &QWidget::setVisible);
  connect(esfBox, &QCheckBox::toggled, label_esf, &QWidget::setVisible);
  connect(esfBox, &QCheckBox::toggled, this, &znvCP::popInfo);
  connect(radAlgoBox, &QRadioButton::toggled, radialWidget, &QWidget::setVisible);
}

// Besides collecting the jobs, this sets the state of the joint surface controls, so a call has a
// visible effect. The force and adjacency jobs need radial surfaces and are therefore listed under
// that box alone. The order of the list carries no meaning, as the driver asks with contains().
QList<JOBS> znvCP::getJobList() {
  QList<JOBS> jobs;
  if (ascentBox->isChecked()) jobs << ASCENT;
  if (descentBox->isChecked()) jobs << DESCENT;
  if (newtonBox->isChecked()) jobs << NEWTON_RAPHSON;
  if (integrateBox->isChecked()) jobs << INTEGRATION;
  if (radialBox->isChecked()) {
    jobs << RADIAL_BASINS;
    if (esfBox->isChecked()) jobs << ES_FORCE;
    if (searchAdjacentBasin->isChecked()) {
      jobs << ADJACENT_BASINS;
      jointEdit->setEnabled(true);
      jointSurfaces->setEnabled(true);
    } else {
      jointEdit->clear();
      jointEdit->setEnabled(false);
      jointSurfaces->setEnabled(false);
    }
  }
  return jobs;
}

void znvCP::toggleCpSearch(int index) {
  const map3d* m = viewer && index >= 0 ? viewer->getMap3D(primaryMaps->itemText(index)) : nullptr;
  if (!m) return;
  // A map without basin tags must go through the ascent, so the box is checked and locked. On a
  // map already tagged it is unchecked but free, and the search can reuse the tags.
  ascentBox->setEnabled(m->topoColored);
  ascentBox->setChecked(!m->topoColored);
}

void znvCP::disableWidget(bool disable) {
  // During a search the controls belong to criticalPtsSearch(), which restores them itself at the
  // end.
  if (busy) return;
  inputWidget->setEnabled(!disable);
  NRwidget->setEnabled(!disable && newtonBox->isChecked());
}

void znvCP::updateMapList(QStringList names) {
  // Each list keeps the map it shows (names identify maps) while it is loaded.
  for (QComboBox* box : {primaryMaps, integrateMaps, esfMaps}) {
    const QString kept = box->currentText();
    box->clear();
    box->addItems(names);
    // A map that has disappeared gives -1, and the list falls back to its first entry.
    const int at = names.indexOf(kept);
    if (!names.isEmpty()) box->setCurrentIndex(at >= 0 ? at : 0);
  }
  if (!busy) {
    inputWidget->setEnabled(primaryMaps->count() > 0);
    NRwidget->setEnabled(primaryMaps->count() > 0 && newtonBox->isChecked());
  }
}

void znvCP::popInfo(bool on) {
  if (!on) return;
  popDialog("Electrostatic force calculation",
            "This needs a grid with electrostatic potential as property.\nBe sure that you have supplied the right "
            "grid in the box near !",
            this, QMessageBox::Information, 1, "Sure !");
}

int znvCP::atomCount() const {
  const Molecule* mol = viewer ? viewer->getMol() : nullptr;
  return mol ? mol->getNbAtoms() : 0;
}

// One steepest walk from `start`; returns the tag handed to its path. The
// steepest neighbour is the one of largest slope (value difference over
// distance): by raw differences the far corners of the 26 would win and
// the basins would lean along the cell's diagonals.
int znvCP::walk(int start, int direction, int maxIter, QList<int>& path) {
  // A tag of zero or more is a basin id and -2 marks a walk that reached no extremum; other values
  // count as not visited yet. Ascents and descents keep separate tags, so one point can belong to
  // a maximum's basin and to a minimum's.
  map3d& m = *primaryMap;
  const int nx = m.nxyz[0], ny = m.nxyz[1], nz = m.nxyz[2];
  const int nxy = nx * ny, n = nxy * nz;
  const bool up = direction > 0;
  std::vector<MAP_PT_PROPERTIES>& rec = m.pointRecords;
  const float* v = m.values.data();
  // The gradients are used when they hold three values for each grid point; otherwise the border
  // branch works from the map values alone.
  const float* g = m.gradients && m.gradients->size() == 3 * std::size_t(n) ? m.gradients->data() : nullptr;
  path.clear();
  int offsets[26];
  double weights[26];
  for (int dx = -1, o = 0; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dz = -1; dz <= 1; ++dz)
        if (dx || dy || dz) {
          // The three shifts form a base-3 index: step (-1, 0, 1) gives 0 * 9 + 1 * 3 + 2 = 5.
          // scanExtrema() fills the table before the first walk.
          weights[o] = invLength_[(dx + 1) * 9 + (dy + 1) * 3 + dz + 1];
          // Shift in the linear index, with x running fastest: for nx = 10 the step (1, -1, 0) is
          // 1 - 10 = -9.
          offsets[o++] = dx + nx * (dy + ny * dz);
        }
  int p = start;
  auto tagOf = [&](int i) { return up ? rec[std::size_t(i)].colorationUp : rec[std::size_t(i)].colorationDown; };
  auto setTag = [&](int i, int t) {
    if (up)
      rec[std::size_t(i)].colorationUp = t;
    else
      rec[std::size_t(i)].colorationDown = t;
  };
  // The whole path receives the tag of its end. Later walks stop at the first tagged point they
  // meet, so a point is put on a path once per direction, which keeps the scan of a large map
  // affordable.
  auto finish = [&](int t) {
    for (int i : path) setTag(i, t);
    return t;
  };
  for (;;) {
    const int t = tagOf(p);
    // Meeting a failed point ends the walk too, and the failure passes to the path that led there.
    if (t >= 0 || t == -2) return finish(t);
    // Inverse of p = x + nx * (y + ny * z). With nx = 10 and ny = 20, point 1234 is x = 4, y = 3,
    // z = 6.
    const int x = p % nx, y = (p % nxy) / nx, z = p / nxy;
    const bool onBorder = x == 0 || y == 0 || z == 0 || x == nx - 1 || y == ny - 1 || z == nz - 1;
    if (!onBorder) {
      // Inside, no step leaves the grid and no neighbour needs clamping.
      const double vp = double(v[p]);
      int q = -1;
      double d = 0;
      for (int o = 0; o < 26; ++o) {
        const int c = p + offsets[o];
        double s = (double(v[c]) - vp) * weights[o];
        if (!up) s = -s;
        // The comparison is strict, so between equal slopes the neighbour met first wins and the
        // result does not depend on where the walk came from.
        if (q < 0 || s > d) {
          d = s;
          q = c;
        }
      }
      // Tested before the extremum check below, so a walk that reaches a top after too many steps
      // fails as well.
      if (path.size() > maxIter) {
        path << p;
        return finish(-2);
      }
      // A step to an equal value is taken, so a flat patch does not count as an extremum. The walk
      // can circle in it, and the length limit above is what ends it.
      if (d >= 0) {
        path << p;
        p = q;
        continue;
      }
    } else {
    // Stage 1: the offset best aligned with the stored gradient (it only
    // tells whether the step leaves the grid; the values decide).
    int q = -1;
    if (g) {
      const float gx = g[3 * std::size_t(p)], gy = g[3 * std::size_t(p) + 1], gz = g[3 * std::size_t(p) + 2];
      float best = 0;
      bool first = true;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dz = -1; dz <= 1; ++dz) {
            if (!dx && !dy && !dz) continue;
            float s = gx * float(dx) + gy * float(dy) + gz * float(dz);
            if (!up) s = -s;
            if (first || s > best) {
              best = s;
              q = (x + dx) + nx * ((y + dy) + ny * (z + dz));
              first = false;
            }
          }
    } else {
      // Without gradients the point itself passes the range test below, and the values alone
      // choose the step.
      q = p;
    }
    double d = 0;
    if (q >= 0 && q < n) {
      const double vp = double(v[p]);
      bool first = true;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dz = -1; dz <= 1; ++dz) {
            if (!dx && !dy && !dz) continue;
            // Shifts past a face are pulled back onto it. Several of them may then name the same
            // neighbour, or the point itself, which is skipped.
            const int cx = std::min(std::max(x + dx, 0), nx - 1), cy = std::min(std::max(y + dy, 0), ny - 1),
                      cz = std::min(std::max(z + dz, 0), nz - 1);
            const int c = cx + nx * (cy + ny * cz);
            if (c == p) continue;
            // The weight is looked up by the shift really made: at x = 0 a step of dx = -1 becomes
            // 0, and the distance must be that of the remaining move.
            double s = (double(v[c]) - vp) * invLength_[(cx - x + 1) * 9 + (cy - y + 1) * 3 + cz - z + 1];
            if (!up) s = -s;
            if (first || s > d) {
              d = s;
              q = c;
              first = false;
            }
          }
    }
    // A border point with no better neighbour ends its walk with -2 and is not recorded as an
    // extremum, because its neighbourhood is incomplete. One with a better neighbour carries on
    // and can join a basin inside.
    if (q < 0 || q >= n || d < 0 || path.size() > maxIter) {
      path << p;
      return finish(-2);
    }
    path << p;
    p = q;
    continue;
    }
    // Every neighbour is strictly lower (higher for a descent): an extremum,
    // under a provisional id until the scan has found them all.
    const int id = nextBasinId_++;
    // Ids and this list grow together from the atom count, so entry k has the provisional id atom
    // count + k. nameExtrema() depends on that relation.
    found_ << Extremum{p, up ? -3 : 3};
    BASIN_PROPERTIES b;
    b.position = m.grid2orth(p);
    b.type = up ? -3 : 3;
    basins.insert(id, b);
    // The extremum was not added to the path, so it is tagged here; finish() then gives the same
    // id to the points leading to it.
    if (up) {
      rec[std::size_t(p)].colorationUp = id;
      rec[std::size_t(p)].cpSignature = -3;
    } else {
      rec[std::size_t(p)].colorationDown = id;
      rec[std::size_t(p)].cpSignature = 3;
    }
    return finish(id);
  }
}

// Each nucleus takes the maximum nearest to it within 1.0 A (of those that
// have it as their nearest atom); every other maximum and every minimum
// is numbered on from the atom count in the order found. A second maximum
// near an atom keeps a basin of its own rather than being merged into the
// atom's.
void znvCP::nameExtrema(const QList<arma::fvec3>& atoms) {
  // Must run on the complete scan, since a nucleus can be given its maximum just when all
  // candidates are known. On return the tags, the basins table and nextBasinId_ use the final ids.
  map3d& m = *primaryMap;
  const int nAtoms = atoms.size(), count = found_.size();
  QVector<int> finalId(count, -1), winner(nAtoms, -1);
  QVector<float> best(nAtoms, std::numeric_limits<float>::max());
  for (int k = 0; k < count; ++k) {
    if (found_[k].type != -3) continue;
    const arma::fvec3 pos = m.grid2orth(found_[k].point);
    int a = -1;
    float dist = std::numeric_limits<float>::max();
    for (int i = 0; i < nAtoms; ++i) {
      const float d = arma::norm(pos - atoms[i]);
      if (d < dist) {
        dist = d;
        a = i;
      }
    }
    // With maxima at 0.1 and 0.4 A from the same atom, the first wins the atom's index and the
    // second is numbered among the others. At equal distances the one found earlier stays.
    if (a >= 0 && dist <= 1.0f && dist < best[a]) {
      best[a] = dist;
      winner[a] = k;
    }
  }
  for (int a = 0; a < nAtoms; ++a)
    if (winner[a] >= 0) finalId[winner[a]] = a;
  // With 3 atoms and 5 extrema, where entry 0 belongs to atom 2 and entry 3 to atom 0, the final
  // ids are 2, 3, 4, 0 and 5, and the next free id is 6.
  int next = nAtoms;
  for (int k = 0; k < count; ++k)
    if (finalId[k] < 0) finalId[k] = next++;
  nextBasinId_ = next;
  // The ids are unchanged when no atom won a maximum, and the pass over all grid points can then
  // be skipped.
  bool identity = true;
  for (int k = 0; k < count && identity; ++k) identity = finalId[k] == nAtoms + k;
  if (!identity) {
    // Old and new ids overlap, so each tag is translated once through the table; renaming one
    // basin after another could merge two of them. Negative tags and ids outside the provisional
    // range pass through unchanged.
    auto renamed = [&](int t) { return t >= nAtoms && t < nAtoms + count ? finalId[t - nAtoms] : t; };
    for (MAP_PT_PROPERTIES& r : m.pointRecords) {
      r.colorationUp = renamed(r.colorationUp);
      r.colorationDown = renamed(r.colorationDown);
    }
    // Built as a second table for the same reason: inserting in place could overwrite a basin that
    // has not been moved yet.
    QMap<int, BASIN_PROPERTIES> table;
    for (int k = 0; k < count; ++k) table.insert(finalId[k], basins.value(nAtoms + k));
    basins = table;
  }
  const int nx = m.nxyz[0], nxy = nx * m.nxyz[1];
  for (int k = 0; k < count; ++k) {
    const int p = found_[k].point;
    qDebug() << "Critical point at : " << p % nx << (p % nxy) / nx << p / nxy << " (" << finalId[k] << ") "
             << (found_[k].type == -3 ? "up" : "down");
  }
}

QString znvCP::atomName(int atom) const {
  const Molecule* mol = viewer ? viewer->getMol() : nullptr;
  // Without a molecule, or for an index outside it, the number itself stands in for the name.
  if (!mol || atom < 0 || atom >= mol->getNbAtoms()) return QString::number(atom);
  const Atom* a = mol->getAtom(atom);
  return a->getOrtep() == 55501 ? a->getName() : a->getName() + " " + QString::number(a->getOrtep());
}

// Why a nucleus inside the map has no maximum of its own, and which basin
// its nearest grid point (so, as a rule, its density) went to.
void znvCP::checkNuclei(const QList<arma::fvec3>& atoms) {
  lostNuclei_.clear();
  const map3d& m = *primaryMap;
  float step = 0;
  // The coarsest of the three grid steps, quoted in the message about a map too coarse for the
  // peak.
  for (int a = 0; a < 3; ++a) step = std::max(step, stepLength(&m, a));
  for (int a = 0; a < atoms.size(); ++a) {
    // Relies on the final ids of nameExtrema(), where a basin numbered like an atom is that atom's
    // own.
    if (basins.contains(a)) continue;
    NucleusNote note;
    note.atom = a;
    const arma::fvec3 g = m.orth2grid(atoms[a]);
    bool outside = false, edge = false;
    int i[3];
    for (int c = 0; c < 3; ++c) {
      const float x = g(arma::uword(c)), last = float(m.nxyz[c] - 1);
      // Written as a negated range test so that a coordinate that is not a number also counts as
      // outside.
      outside = outside || !(x >= 0.0f && x <= last);
      // With 50 points along an axis the last index is 49, and nuclei below 1 or above 48 are set
      // aside. The nearest point may then be a border point, where walk() records no extremum.
      edge = edge || x < 1.0f || x > last - 1.0f;
      i[c] = std::min(std::max(int(std::lround(x)), 0), m.nxyz[c] - 1);
    }
    const int p0 = i[0] + m.nxyz[0] * (i[1] + m.nxyz[1] * i[2]);
    if (outside) {
      note.outside = true;
      note.why = "its nucleus lies outside the map";
      lostNuclei_ << note;
      continue;
    }
    // This can be negative, when the walk from that point reached no extremum; holderText() turns
    // that into words.
    note.holder = m.pointRecords[std::size_t(p0)].colorationUp;
    if (edge) {
      note.why = "its nucleus lies within one grid step of the map's faces, where no maximum is searched";
      lostNuclei_ << note;
      continue;
    }
    const float v0 = m.valueAt(p0);
    int higher = 0;
    float top = v0, topDist = 0;
    // The edge test above keeps the rounded point at least one step from each face, so the 26
    // neighbours exist and need no clamping.
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          if (!dx && !dy && !dz) continue;
          const float w = m.valueAt(i[0] + dx, i[1] + dy, i[2] + dz);
          // Equal values are counted as well, since a strict maximum has to exceed them, while the
          // quoted neighbour has to be really higher.
          if (w >= v0) ++higher;
          if (w > top) {
            top = w;
            topDist = 1.0f / float(invLength_[(dx + 1) * 9 + (dy + 1) * 3 + dz + 1]);
          }
        }
    const float d0 = arma::norm(m.grid2orth(p0) - atoms[a]);
    // The point is a maximum, yet this atom has no basin, so nameExtrema() gave the maximum to
    // another atom or numbered it as non-nuclear.
    if (m.pointRecords[std::size_t(p0)].cpSignature == -3) {
      note.why = QString("the maximum at its nucleus (%1 A away) is nearer to %2")
                     .arg(d0, 0, 'f', 2)
                     .arg(note.holder >= 0 && note.holder < atoms.size() ? atomName(note.holder) : "another maximum");
    } else if (higher <= 6) {
      // Higher than nearly all its neighbours (a slope has a third of them
      // higher): a peak whose top falls between the grid's points.
      note.why = QString("the grid point nearest its nucleus (%1 A away) has a higher neighbour %2 A from it: "
                         "the grid step (%3 A) is too coarse to hold this maximum")
                     .arg(d0, 0, 'f', 2)
                     .arg(topDist, 0, 'f', 2)
                     .arg(step, 0, 'f', 2);
    } else {
      note.why = QString("the map does not peak at its nucleus (%1 of the 26 neighbours of the nearest grid point "
                         "are not lower)")
                     .arg(higher);
    }
    lostNuclei_ << note;
  }
}

QString znvCP::holderText(int id) const {
  if (id < 0) return "in no basin";
  const QString of = id < atomCount() ? atomName(id) : basins.value(id).type == 3 ? "a minimum" : "non-nuclear";
  return "counted in basin " + QString::number(id) + " (" + of + ")";
}

QString znvCP::basinName(int id) const {
  const BASIN_PROPERTIES b = basins.value(id);
  QString name;
  if (id >= 0 && id < atomCount()) {
    name = atomName(id);
  } else if (b.type == 3) {
    name = "-";
  } else {
    name = "non-nuclear";
    const Molecule* mol = viewer ? viewer->getMol() : nullptr;
    int nearest = -1;
    float dist = std::numeric_limits<float>::max();
    for (int a = 0; mol && a < mol->getNbAtoms(); ++a) {
      const float d = arma::norm(arma::fvec3(b.position) - mol->getAtom(a)->getCoords());
      if (d < dist) {
        dist = d;
        nearest = a;
      }
    }
    if (nearest >= 0) name += QString(", %1 A from %2").arg(dist, 0, 'f', 2).arg(atomName(nearest));
  }
  // Nuclei without a maximum are listed with the basin that holds their nearest grid point, as in
  // "C1 (+H2)", which shows whose density the basin also contains.
  QStringList held;
  for (const NucleusNote& n : lostNuclei_)
    if (n.holder == id) held << atomName(n.atom);
  if (!held.isEmpty()) name += " (+" + held.join(' ') + ")";
  return name;
}

void znvCP::scanExtrema(bool descent, int maxIter, const QList<arma::fvec3>& atoms) {
  map3d& m = *primaryMap;
  // Numbering starts at the atom count so that the indices below it stay free for the nuclei.
  // This, the records and the step table have to be ready before the first walk.
  nextBasinId_ = atoms.size();
  basins.clear();
  found_.clear();
  lostNuclei_.clear();
  m.initProperties();
  const arma::fvec3 o = m.grid2orth(arma::fvec3{0, 0, 0});
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dz = -1; dz <= 1; ++dz) {
        const float len = arma::norm(m.grid2orth(arma::fvec3{float(dx), float(dy), float(dz)}) - o);
        // Inverse distances turn value differences into slopes in walk(). The central entry has no
        // length and gets 0, as would a degenerate step, instead of a division by zero.
        invLength_[(dx + 1) * 9 + (dy + 1) * 3 + dz + 1] = len > 0.0f ? 1.0 / double(len) : 0.0;
      }
  const int n = m.getSize();
  QList<int> path;
  // At least 1, because a map of fewer than 100 points would otherwise make the modulo below
  // divide by zero.
  const int percent = std::max(1, n / 100);
  for (int s = 0; s < n; ++s) {
    walk(s, 1, maxIter, path);
    if (descent) walk(s, -1, maxIter, path);
    // Events once per percent keep the scan fast and the bar moving.
    if (s % percent == 0) {
      cpProgressBar->setValue(int(float(s) / float(n) * 100.0f));
      QApplication::processEvents();
    }
  }
  // The nuclei can be checked just after the renaming, since checkNuclei() looks basins up by atom
  // index.
  nameExtrema(atoms);
  checkNuclei(atoms);
  // Set last, so that an exception during the scan does not reach it. toggleCpSearch() reads it to
  // decide whether the ascent may be skipped.
  m.topoColored = true;
}

// Adds one point to the view for each basin, placed at the grid position of its extremum without
// refinement. Density, Hessian and curvatures are evaluated at that position.
void znvCP::interpolateCriticalPts() {
  const int nAtoms = viewer ? viewer->getNbAtoms() : 0;
  for (auto it = basins.cbegin(); it != basins.cend(); ++it) {
    const int k = it.key();
    const arma::fvec3 p = it.value().position;
    const int kind = it.value().type == -3 ? 3 : 4;
    const arma::fmat33 H = primaryMap->getHessianMatrix(p, 1, false);
    arma::fvec3 l;
    arma::fmat33 e;
    eigen(H, l, e);
    const float rho = float(primaryMap->getGridValue(p, 0, true));
    // Ellipticity from the two lowest curvatures: -0.6 and -0.5 give 1.2 - 1 = 0.2. A zero second
    // curvature gives 0 instead of a division by zero.
    const float ell = l(1) != 0.0f ? l(0) / l(1) - 1.0f : 0.0f;
    // An id below the atom count is the atom's index, so the point can be linked to it; other
    // extrema get -1. The sum of the Hessian's diagonal passed here is the Laplacian.
    auto* cp = new Criticalpoint(kind, "", QString::number(k), p, {}, {}, "", k < nAtoms ? k : -1, -1, true, true,
                                 viewer->getCpBpColor(kind), viewer->getCpBpColor(5 + kind), rho,
                                 H(0, 0) + H(1, 1) + H(2, 2), l(0), l(1), l(2), ell, e.col(0), e.col(1), e.col(2),
                                 55501, false, false);
    viewer->add_one_cp(cp);
  }
}

// Newton-Raphson search for a point of zero gradient, started where two basins meet. A search that
// does not converge, or whose point fails the tests further down, adds nothing to the view. The
// basin ids name the point and decide whether it joins two atoms.
void znvCP::findCP(arma::fvec3 start, int maxIter, double step, int basinA, int basinB) {
  qDebug() << "Starting pt at" << start(0) << start(1) << start(2);
  const map3d& m = *primaryMap;
  // The box holds the exponent: 4 requires a gradient norm of at most 0.0001.
  const float eps = float(std::pow(10.0, -powGradBox->value()));
  const float alpha = float(step);
  arma::fvec3 x = start, r = start;
  float N = 0;
  // Ten times the starting norm, so that the first convergence test fails unless the gradient is
  // already tiny: with a norm N the first difference is 9 N.
  double Nprev = 10.0 * double(arma::norm(m.getGradientVector(x, 1, true)));
  int pass = -1;
  bool converged = false;
  for (;;) {
    const arma::fvec3 g = m.getGradientVector(x, 1, true);
    N = arma::norm(g);
    arma::fmat33 H(arma::fill::zeros);
    if (N != 0.0f) H = m.getHessianMatrix(x, 1, false);
    // The step needs the inverse Hessian, so a singular matrix ends the search before arma::inv()
    // is called.
    if (arma::det(H) == 0.0f) {
      qWarning() << "Hessian matrix not inversible during CP search !";
      break;
    }
    if (++pass >= maxIter) {
      qWarning() << "Number of maximum iterations reached during CP search !";
      break;
    }
    // alpha scales the Newton step; 0.5 goes half the way, which is slower but steadier where the
    // map is far from quadratic.
    const arma::fvec3 next = x - alpha * arma::fvec3(arma::inv(H) * g);
    // Convergence means that the gradient norm has stopped changing, which is not yet a small
    // gradient. That is tested separately against eps below.
    if (std::fabs(Nprev - double(N)) <= 0.00001) {
      r = x;
      converged = true;
      break;
    }
    Nprev = N;
    x = next;
  }
  if (!converged) return;
  const float rho = float(m.getGridValue(r, 1, false));
  const arma::fvec3 gr = m.orth2grid(r);
  // Points within a distance of 1 of a face along any axis are dropped. With 51 points at a step
  // of 0.1 the axis is 5.0 long, and positions from 1.0 to 4.0 are kept.
  for (int a = 0; a < 3; ++a) {
    const float s = stepLength(&m, a);
    const float u = gr(arma::uword(a)) * s, L = float(m.nxyz[a] - 1) * s;
    if (u < 1.0f || u > L - 1.0f) return;
  }
  if (N > eps || rho < 0.0001f) return;
  const arma::fmat33 H = m.getHessianMatrix(r, 1, false);
  arma::fvec3 l;
  arma::fmat33 e;
  eigen(H, l, e);
  float sig = 0;
  // Sums the signs of the curvatures: (-0.5, -0.4, 0.3) gives -1, a bond point. A zero curvature
  // gives 0 / 0, which is not finite, and the signature becomes 0.
  for (int i = 0; i < 3; ++i) sig += l(arma::uword(i)) / std::fabs(l(arma::uword(i)));
  const int s = std::isfinite(sig) ? int(sig) : 0;
  // Signatures not handled below, -3 included, keep kind -1, an empty type and the gray colour.
  int kind = -1, a1 = -1, a2 = -1;
  QString type;
  if (s == 3) {
    kind = 4;
    type = " (3,+3) cage ";
  } else if (s == 1) {
    kind = 2;
    type = " (3,+1) cycle ";
  } else if (s == -1) {
    kind = 1;
    type = " (3,-1) non covalent bond ";
    const int nAtoms = viewer->getNbAtoms();
    const Molecule* mol = viewer->getMol();
    // Ids below the atom count are atoms. The bond is labelled covalent when both basins are atoms
    // that the molecule connects; in the other cases it stays non covalent.
    if (mol && basinA >= 0 && basinB >= 0 && basinA < nAtoms && basinB < nAtoms) {
      a1 = basinA;
      a2 = basinB;
      if (mol->getAtom(basinA)->isConnectedTo(mol->getAtom(basinB))) {
        kind = 0;
        type = " (3,-1) covalent bond ";
      }
    }
  }
  // Bond paths: up the gradient from both sides of the point, along the
  // first positive curvature axis, until an attractor is reached.
  QList<arma::fvec3> path1, path2;
  // The eigenvalues ascend, so at a bond point this is the last one, whose axis runs along the
  // bond.
  int firstPositive = -1;
  for (int i = 0; i < 3 && firstPositive < 0; ++i)
    if (l(arma::uword(i)) > 0) firstPositive = i;
  if (firstPositive >= 0) {
    const arma::fvec3 A = basins.value(basinA).position, B = basins.value(basinB).position;
    const arma::fvec3 ev = e.col(arma::uword(firstPositive));
    // The gradient vanishes at the point itself, so each path starts 0.01 to one side of it.
    const arma::fvec3 d = 0.01f * ev / arma::norm(ev);
    // Follows the unit gradient in steps of 0.01 and stops near either basin position. The number
    // of points is bounded by maxIter, which also bounds the length: 200 allows a path of about
    // 2.0.
    auto trace = [&](arma::fvec3 p, QList<arma::fvec3>& path) {
      // The zero vector makes the first dot product 0, so the turn-back test cannot end the path
      // on its first step.
      arma::fvec3 prev{0, 0, 0};
      while (path.size() <= maxIter) {
        if (arma::norm(p - A) <= 0.01f || arma::norm(p - B) <= 0.01f) return;
        path << p;
        const arma::fvec3 g = m.getGradientVector(p, 1, false);
        const float gn = arma::norm(g);
        if (gn == 0.0f) return;
        const arma::fvec3 u = g / gn;
        // The grid attractor may sit half a step off the interpolated
        // maximum: the path ends where it turns back.
        if (arma::dot(u, prev) < 0) return;
        prev = u;
        p = p + 0.01f * u;
      }
    };
    trace(r + d, path1);
    trace(r - d, path2);
  }
  const float ell = l(1) != 0.0f ? l(0) / l(1) - 1.0f : 0.0f;
  const QColor colour = kind >= 0 ? viewer->getCpBpColor(kind) : QColor(Qt::gray);
  // The path colours follow the five point kinds; an unclassified point uses the first of them
  // instead of an index below the range.
  const QColor pathColour = viewer->getCpBpColor(5 + std::max(kind, 0));
  auto* cp = new Criticalpoint(kind, "", QString::number(basinA) + "-" + QString::number(basinB), r, path1, path2,
                               type, a1, a2, true, true, colour, pathColour, rho, H(0, 0) + H(1, 1) + H(2, 2), l(0),
                               l(1), l(2), ell, e.col(0), e.col(1), e.col(2), 55501, false, false);
  viewer->add_one_cp(cp);
}

// Walks the straight line between two extrema and collects the ascent basins it crosses. They
// count as adjacent when exactly two are met, so a third basin in between rules the pair out. On
// success borderIndex is the first grid point met in the second basin, which serves as the start
// for findCP().
bool znvCP::areAdjacent(int a, int b, int& borderIndex) {
  const arma::fvec3 A = basins.value(a).position, B = basins.value(b).position;
  const arma::fvec3 d = B - A;
  const float D = arma::norm(d);
  // Pairs further apart than 5 are not sampled, and coinciding positions would give no direction.
  if (D == 0.0f || D > 5.0f) return false;
  const arma::fvec3 u = d / D;
  const map3d& m = *primaryMap;
  const float h = stepLength(&m, 0);
  const int nx = m.nxyz[0], ny = m.nxyz[1], nz = m.nxyz[2];
  QList<int> met;
  for (arma::fvec3 w{0, 0, 0}; D > arma::norm(w); w += h * u) {
    const arma::fvec3 g = m.orth2grid(A + w);
    const int x = int(std::floor(g(0))), y = int(std::floor(g(1))), z = int(std::floor(g(2)));
    // Samples that fall outside the grid are skipped, not treated as the end of the line.
    if (x < 0 || y < 0 || z < 0 || x >= nx || y >= ny || z >= nz) continue;
    const int idx = x + nx * (y + ny * z);
    const int t = m.pointRecords[std::size_t(idx)].colorationUp;
    if (t >= 0 && !met.contains(t)) {
      met << t;
      borderIndex = idx;
    }
  }
  return met.size() == 2;
}

void znvCP::computeBasinsSurfaces() {
  map3d& m = *primaryMap;
  const int nx = m.nxyz[0], nxy = nx * m.nxyz[1];
  std::vector<MAP_PT_PROPERTIES>& rec = m.pointRecords;
  for (int p = 0; p < m.getSize(); ++p) {
    // Border points are left out, so the neighbour offsets below stay inside the array.
    if (m.isOnBorder(p)) continue;
    MAP_PT_PROPERTIES& own = rec[std::size_t(p)];
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          const MAP_PT_PROPERTIES& o = rec[std::size_t(p + dx + dy * nx + dz * nxy)];
          // A neighbour in no basin does not make a border; the flag marks contact with another
          // basin.
          if (o.colorationUp != own.colorationUp && o.colorationUp >= 0) own.borderUp = true;
          if (o.colorationDown != own.colorationDown && o.colorationDown >= 0) own.borderDown = true;
        }
  }
}

// Mode 0 looks up the tag of the grid point below the position, so it needs a finished ascent.
// Other modes climb the interpolated gradient from the position and accept it when the climb comes
// within dmin of the centre.
bool znvCP::isInBasin(arma::fvec3 p, arma::fvec3 centre, int basin, int mode) {
  const map3d& m = *primaryMap;
  if (mode == 0) {
    // Each index is tested: a point past the last x plane is outside, not
    // on the next row.
    const arma::fvec3 g = m.orth2grid(p);
    const int x = int(std::floor(g(0))), y = int(std::floor(g(1))), z = int(std::floor(g(2)));
    if (!m.isInGrid(x, y, z)) return false;
    return m.pointRecords[std::size_t(x + m.nxyz[0] * (y + m.nxyz[1] * z))].colorationUp == basin;
  }
  const arma::fvec3 d = p - centre;
  const float len = arma::norm(d);
  if (len == 0.0f) return true;  // the centre belongs to its own basin
  const arma::fvec3 u = d / len;
  const int N = nbStepsBox->value();
  const float dmin = float(distMinBox->value()), s = float(gradStepBox->value());
  arma::fvec3 q = p;
  for (int i = 0;; ++i) {
    if (!m.is_inMapVolume(q)) return false;
    const arma::fvec3 G = m.getGradientVector(q, 1, true);
    const float gn = arma::norm(G);
    const arma::fvec3 g = gn != 0.0f ? arma::fvec3(G / gn) : arma::fvec3(arma::fill::zeros);
    // The step grows with the alignment between gradient and ray: with s = 0.2 it is 0.25 when
    // they are parallel and 0.05 when perpendicular. The constant part keeps a sideways climb
    // moving.
    const float h = float(double(std::fabs(arma::dot(g, u)) * s) + 0.05);
    q += h * g;
    // Where the gradient is zero the position does not move, and this limit ends the loop with a
    // refusal.
    if (i >= N) return false;
    if (arma::norm(q - centre) < dmin) return true;
  }
}

// Finds the basin's surface as one distance per direction. The points form L + 1 latitude rows of
// L longitudes, with ray (f, i) at index f * L + i; L = 4 gives 20 points. Both the adjacency and
// the force steps rely on this order.
void znvCP::radialSearch(int b) {
  const Molecule* mol = viewer ? viewer->getMol() : nullptr;
  arma::fvec3 O = basins.value(b).position;
  if (startPointsBox->currentIndex() == 0 && mol && b >= 0 && b < mol->getNbAtoms()) O = mol->getAtom(b)->getCoords();
  const int L = latBox->value();
  const float a = float(radStepBox->value()), tau = float(tolBox->value());
  const int M = iterationsBox->value();
  const int mode = radAlgoBox->isChecked() ? 1 : 0;
  const float dTheta = float(3.1415926536 / L);
  QList<arma::fvec3> surface;
  // Starts at the origin, so a first ray without a bracket stores the centre itself.
  arma::fvec3 last = O;
  for (int f = 0; f <= L; ++f)
    for (int i = 0; i < L; ++i) {
      const float theta = float(f) * dTheta, phi = float(i) * 2.0f * dTheta;
      const arma::fvec3 d{std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
      // Each ray brackets on its own; one that cannot repeats the previous
      // ray's point instead of inventing one.
      float inner = 0, outer = 0, r = 0.2f;
      bool seenIn = false, seenOut = false;
      // Moves outward while inside and inward while outside until both have been seen. With a =
      // 0.1, a ray inside at 0.20 and 0.22 and outside at 0.242 is bracketed between the last two.
      for (int j = 0; !(seenIn && seenOut); ++j) {
        const bool in = isInBasin(O + r * d, O, b, mode);
        float next;
        if (in) {
          inner = r;
          next = r * (1 + a);
          seenIn = true;
        } else {
          outer = r;
          next = r * (1 - a);
          seenOut = true;
        }
        if (seenIn && seenOut) break;
        // Ends a ray that never changes side after the iteration limit, or at once when the radius
        // would shrink to zero.
        if (next <= 0 || j > M) break;
        r = next;
        if (j % 64 == 0) QApplication::processEvents();
      }
      if (!(seenIn && seenOut)) {
        surface << last;
        continue;
      }
      // Bisection between the two sides: a bracket 0.022 wide drops below a tolerance of 0.001
      // after five halvings. The iteration limit ends it when the tolerance is too small to be
      // reached.
      for (int k = 0; std::fabs(outer - inner) > tau && k <= M; ++k) {
        r = 0.5f * (outer + inner);
        if (isInBasin(O + r * d, O, b, mode))
          inner = r;
        else
          outer = r;
      }
      last = O + d * (0.5f * (outer + inner));
      surface << last;
    }
  // The record is copied, changed and put back, which keeps what earlier jobs stored in its other
  // fields.
  BASIN_PROPERTIES rec = basins.value(b);
  rec.surface = surface;
  basins.insert(b, rec);
}

void znvCP::showRadialBasin() {
  QHash<int, QList<arma::fvec3>> hash;
  // Ids are picked out of free text by their digits, so "1, 4-6" shows basins 1, 4 and 6 and not a
  // range. Numbers without a basin are skipped.
  QRegularExpression digits("(\\d+)");
  auto it = digits.globalMatch(radialLine->text());
  while (it.hasNext()) {
    bool ok = false;
    const int k = it.next().captured(1).toInt(&ok);
    if (basins.contains(ok ? k : 0)) hash.insert(ok ? k : 0, basins.value(ok ? k : 0).surface);
  }
  // nbLatitudes is the row length used when the surfaces were made, which the view needs to join
  // the points into a mesh.
  viewer->setBasinsDisplayListsRad(hash, nbLatitudes);
}

void znvCP::showRadialBasin_byNeighborBasin() {
  QHash<int, QList<arma::fvec3>> hash;
  QHash<int, QList<int>> labels;
  QRegularExpression digits("(\\d+)");
  auto it = digits.globalMatch(jointEdit->text());
  while (it.hasNext()) {
    bool ok = false;
    int k = it.next().captured(1).toInt(&ok);
    if (!ok) k = 0;
    if (!basins.contains(k)) continue;
    hash.insert(k, basins.value(k).surface);
    // The labels run parallel to the surface points, so the two lists have to come from the same
    // search.
    labels.insert(k, basins.value(k).neighbours);
  }
  viewer->setBasinsDisplayListsRad(hash, labels, nbLatitudes);
}

// Labels each surface point with the basin met just outside it, walking
// along the outward normal of its triangle.
void znvCP::searchAdjacent() {
  jobLabel->setText("Search of basin adjacent");
  cpProgressBar->setValue(0);
  QApplication::processEvents();
  // lastKey() below requires a table that is not empty.
  if (basins.isEmpty()) return;
  const int G = nbLatitudes;
  const int K = basins.lastKey();
  const map3d& m = *primaryMap;
  // Corners of a surface quad: the point, the one below it in the next latitude row, that one's
  // neighbour in longitude, and the point's own neighbour in longitude.
  const int offs[4] = {0, G, G + 1, 1};
  // Gives the ascent basin of the nearest grid point, or -2 outside the map, which later counts as
  // the map's border.
  auto label = [&](const arma::fvec3& p) {
    if (!m.is_inMapVolume(p)) return -2;
    const arma::fvec3 g = m.orth2grid(p);
    int i[3];
    for (int a = 0; a < 3; ++a) i[a] = int(std::lround(g(arma::uword(a))));
    if (!m.isInGrid(i[0], i[1], i[2])) return -2;
    return m.pointRecords[std::size_t(i[0] + m.nxyz[0] * (i[1] + m.nxyz[1] * i[2]))].colorationUp;
  };
  for (auto itb = basins.begin(); itb != basins.end(); ++itb) {
    const int k = itb.key();
    BASIN_PROPERTIES& R = itb.value();
    const QList<arma::fvec3>& P = R.surface;
    const int n = P.size();
    // A surface with no more than one row and a point has no quad to work on.
    if (n <= G + 1) continue;
    QList<int> labels;
    for (int i = 0; i < n; ++i) labels << -2;
    bool any = false;
    // Stops early enough for the furthest corner, i + G + 1, to stay within the list.
    for (int i = 0; i < n - G - 1; ++i) {
      int idx[4];
      for (int c = 0; c < 4; ++c) {
        idx[c] = i + offs[c];
        // Closes each latitude row on itself. With G = 4 and i = 3 the corners 3, 7, 8, 4 become
        // 3, 7, 4, 0. In the first column the multiples of G are correct corners and stay.
        if (idx[c] % G == 0 && idx[c] != 0 && i % G != 0) idx[c] -= G;
      }
      const arma::fvec3 q[4] = {P[idx[0]], P[idx[1]], P[idx[2]], P[idx[3]]};
      bool inside = true;
      for (const arma::fvec3& v : q) inside = inside && potentialMap->is_inMapVolume_fuzzy(v);
      if (!inside) continue;
      any = true;
      int lab[4] = {-2, -2, -2, -2};
      // Walks from the vertices of one triangle share one budget of ten
      // steps; a triangle without area has no normal and labels nothing.
      auto walks = [&](const arma::fvec3& m3, const arma::fvec3& centroid, bool strict, const int* which, int count) {
        const float len = arma::norm(m3);
        if (len == 0.0f || !std::isfinite(len)) return;
        const float side = arma::dot(m3, centroid - arma::fvec3(R.position));
        // The sign turns the normal away from the basin's position, and the division makes each
        // step 0.2 long, so the ten steps reach 2.0 at most.
        const arma::fvec3 step = ((strict ? side > 0 : side >= 0) ? 1.0f : -1.0f) * m3 / len / 5.0f;
        int budget = 10;
        for (int w = 0; w < count && budget > 0; ++w) {
          arma::fvec3 p = q[which[w]];
          int l = -2;
          // Walks on while still in the basin itself, keeping one step in reserve for each vertex
          // to come. With three vertices that all stay inside, the first takes eight steps and the
          // other two take one each.
          do {
            p += step;
            l = label(p);
            --budget;
          } while (l == k && budget > 0 && (w == count - 1 || budget > count - 1 - w));
          lab[which[w]] = l;
        }
      };
      const int t1[3] = {0, 1, 3}, t2[1] = {2};
      // The first triangle labels three corners and the second just the remaining one, so no
      // corner is labelled twice within a quad.
      walks(0.5f * arma::cross(q[1] - q[0], q[3] - q[0]), (q[0] + q[1] + q[3]) / 3.0f, false, t1, 3);
      walks(0.5f * arma::cross(q[3] - q[2], q[1] - q[2]), (q[1] + q[2] + q[3]) / 3.0f, true, t2, 1);
      // Neighbouring quads share vertices, so a vertex ends up with the label of the last quad
      // that contains it.
      for (int c = 0; c < 4; ++c) labels[idx[c]] = lab[c];
      if (i % 64 == 0) {
        cpProgressBar->setValue(int((float(i) / float(n) + float(k)) / float(K + 1) * 100.0f));
        QApplication::processEvents();
      }
    }
    if (any) R.neighbours = labels;
  }
}

// Gauss's law and the Maxwell stress tensor over each radial basin surface,
// with the field of the potential map.
void znvCP::esForceCalculation() {
  // Runs after searchAdjacent(), whose neighbours decide to which basin each part of the flux is
  // credited.
  jobLabel->setText("Electrostatic force computation");
  cpProgressBar->setValue(0);
  const int L = nbLatitudes;
  const int dmax = basins.isEmpty() ? 0 : basins.lastKey();
  const int offs[4] = {0, L, L + 1, 1};
  const bool adjacency = radialBox->isChecked() && searchAdjacentBasin->isChecked();
  for (auto itb = basins.begin(); itb != basins.end(); ++itb) {
    BASIN_PROPERTIES& rec = itb.value();
    const QList<arma::fvec3>& P = rec.surface;
    const int N = P.size();
    arma::fvec3 F(arma::fill::zeros);
    float flux = 0, border = 0;
    QMap<int, float> transfer;
    // The labels are used when there is one for each surface point; the length test also keeps the
    // index below within range.
    const bool X = adjacency && rec.neighbours.size() == N;
    for (int i = 0; i < N - 1 - L; ++i) {
      arma::fvec3 q[4];
      for (int c = 0; c < 4; ++c) {
        int j = i + offs[c];
        // The same closing of the latitude row as in searchAdjacent(), so labels and corners refer
        // to the same points.
        if (j % L == 0 && j != 0 && i % L != 0) j -= L;
        q[c] = P[j];
      }
      // The quad is skipped when its first corner lies outside the potential map, so its flux is
      // missing from both the charge and the force.
      if (!potentialMap->is_inMapVolume_fuzzy(q[0])) continue;
      const arma::fvec3* tri[2][3] = {{&q[0], &q[1], &q[3]}, {&q[1], &q[2], &q[3]}};
      for (int t = 0; t < 2; ++t) {
        const arma::fvec3 g = (*tri[t][0] + *tri[t][1] + *tri[t][2]) / 3.0f;
        const arma::fvec3 E = -potentialMap->getGradientVector(g, 1, true);
        // Half the cross product is the normal scaled by the triangle's area. With these corners
        // latitude is crossed with longitude, which points outward for both triangles, so no sign
        // test is needed.
        const arma::fvec3 n = t == 0 ? arma::fvec3(0.5f * arma::cross(q[1] - q[0], q[3] - q[0]))
                                     : arma::fvec3(0.5f * arma::cross(q[3] - q[2], q[1] - q[2]));
        const float e = arma::norm(E);
        // Maxwell stress without its prefactor, which is applied to the sum later. A field of 2
        // along x gives the diagonal (2, -2, -2).
        const arma::fmat33 T = E * E.t() - float(0.5 * double(e * e)) * arma::fmat33(arma::fill::eye);
        F += T * n;
        const float phi = arma::dot(E, n);
        flux += phi;
        // Each corner carries a third of the triangle's flux, credited to the basin in its label
        // or to the border if it has none. Transfers and border thus add up to the whole flux,
        // apart from rounding.
        if (X) {
          const int corners[2][3] = {{0, 1, 3}, {1, 2, 3}};
          for (int v : corners[t]) {
            int j = i + offs[v];
            if (j % L == 0 && j != 0 && i % L != 0) j -= L;
            const int tag = rec.neighbours[j];
            if (tag == -2 || tag < 0)
              border += phi / 3.0f;
            else
              transfer[tag] += phi / 3.0f;
          }
        }
      }
      if (i % 256 == 0) QApplication::processEvents();
    }
    // Division by 4 pi turns the flux into the enclosed charge and completes the stress tensor's
    // prefactor.
    rec.force = arma::fvec3(F / 12.566371f);
    rec.charge = float(double(flux) / 12.5663706144);
    // Stored also when the labels did not fit the surface; the transfers are then empty and the
    // border is zero, which replaces the results of an earlier run.
    if (adjacency) {
      for (auto t = transfer.begin(); t != transfer.end(); ++t) t.value() = float(double(t.value()) / 12.5663706144);
      rec.eFlux = transfer;
      rec.borderFlux = float(double(border) / 12.5663706144);
    }
    cpProgressBar->setValue(dmax > 0 ? int(float(itb.key()) / float(dmax) * 100.0f) : 100);
  }
}

// Both tags of a point count (a maximum's basin and a minimum's basin
// overlap); the report keeps the two families' totals apart.
void znvCP::integrateGridValue() {
  jobLabel->setText("Integration of supplied map value");
  cpProgressBar->setValue(0);
  const map3d& m = *primaryMap;
  const arma::fvec3 o = m.grid2orth(arma::fvec3{0, 0, 0});
  const arma::fvec3 a = m.grid2orth(arma::fvec3{1, 0, 0}) - o, b = m.grid2orth(arma::fvec3{0, 1, 0}) - o,
                    c = m.grid2orth(arma::fvec3{0, 0, 1}) - o;
  // Volume of one grid cell as a triple product, valid for skewed axes. Orthogonal steps of 0.1,
  // 0.1 and 0.2 give 0.002.
  const double w = std::fabs(double(arma::dot(a, arma::cross(b, c))));
  const int n = m.getSize();
  // The tags are indexed by the primary map's points, so a map of another size cannot be summed
  // with them.
  if (integrationMap->getSize() != n) return;
  QMap<int, double> sums;
  const int percent = std::max(1, n / 100);
  for (int p = 0; p < n; ++p) {
    // Points on the map's faces are left out of the sums, even if their walk led them into a
    // basin.
    if (!m.isOnBorder(p)) {
      const MAP_PT_PROPERTIES& r = m.pointRecords[std::size_t(p)];
      const double v = double(integrationMap->valueAt(p)) * w;
      if (r.colorationUp >= 0) sums[r.colorationUp] += v;
      if (r.colorationDown >= 0) sums[r.colorationDown] += v;
    }
    if (p % percent == 0) {
      cpProgressBar->setValue(int(float(p) / float(n) * 75.0f));
      QApplication::processEvents();
    }
  }
  for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
    BASIN_PROPERTIES rec = basins.value(it.key());
    rec.integratedValue = it.value();
    basins.insert(it.key(), rec);
  }
  cpProgressBar->setValue(100);
}

// Writes the same results twice at most: the file always, and the log window when the molecule has
// no more than nine atoms. The columns follow the check boxes as they stand now, so values of jobs
// just finished match their headings.
void znvCP::printBasinsproperties() {
  const bool I = integrateBox->isChecked();
  const bool E = radialBox->isChecked() && esfBox->isChecked();
  const bool X = E && searchAdjacentBasin->isChecked();
  auto fx = [](double v) { return QString::number(v, 'f', 3); };
  // The charge each basin sends to every other, keyed by basin id.
  auto transferTable = [this, fx](const QString& rule, const QString& head, const QString& sep) {
    QString t;
    t += rule + "\n" + rule + "\nE_flux integration = Charge transfer between basins\nFrom \\ To";
    for (int k : basins.keys()) t += head + QString::number(k);
    t += "\t|   Total\t|   border\t|    Total\t|\n";
    QMap<int, double> columns;
    // One row per source basin and one column per target; a pair without contact reads as zero.
    // The border column holds the flux with no target basin, and the last column is the row's sum
    // including it.
    for (auto it = basins.cbegin(); it != basins.cend(); ++it) {
      t += "basin" + QString::number(it.key()) + sep;
      double row = 0;
      for (int k : basins.keys()) {
        const float v = it.value().eFlux.value(k);
        row += double(v);
        columns[k] += double(v);
        t += fx(v) + sep;
      }
      t += fx(row) + sep + fx(it.value().borderFlux) + sep + fx(row + double(it.value().borderFlux)) + "\t|\n";
    }
    t += "Total" + sep;
    for (int k : basins.keys()) t += fx(columns.value(k)) + sep;
    return t + "\t|\t|\t|\n";
  };
  // The nuclei within the map that have no basin of their own, and where
  // their points went; those outside it (symmetry mates, as a rule) on one
  // line.
  auto lostTable = [this](const QString& sep) {
    QString t;
    QStringList outside;
    // Nuclei inside the map get a line each with holder and reason, while those outside are
    // gathered on a single line.
    for (const NucleusNote& n : lostNuclei_)
      if (n.outside)
        outside << atomName(n.atom);
      else
        t += atomName(n.atom) + sep + holderText(n.holder) + sep + n.why + "\n";
    if (!t.isEmpty()) t = "Nuclei without a maximum of their own on this map:\n" + t;
    if (!outside.isEmpty()) t += "Nuclei outside the map: " + outside.join(' ') + "\n";
    return t;
  };
  const int N = atomCount();
  const QString fileName = (viewer ? viewer->getWorkdir() : QString()) + "/basinProperty.log";
  // Maxima and minima are summed separately because their basins cover the same points; a joint
  // total would count density twice.
  double totMax = 0, totMin = 0;
  for (auto it = basins.cbegin(); it != basins.cend(); ++it)
    (it.value().type == 3 ? totMin : totMax) += float(it.value().integratedValue);
  if (N > 9) {
    std::cout << kInfoPrefix
              << "Writing basins properties in File \"basinProperty.log\" because there are too many atoms for display "
                 "in log window"
              << std::endl;
  } else {
    std::cout << kInfoPrefix << "Basins properties are printed below :" << std::endl;
    std::cout << "\t|   " << " CP" << "\t|   " << (I ? "Integrated\t|" : "")
              << (E ? "\t    Electro-Static   \t|   " " Norm" "\t|    " "   E_flux_Integration" "\t|" : "")
              << (I || E ? "   " : "") << "Basin of\t|" << std::endl;
    std::cout << "Number" << "\t|   " << "Type" << "\t|   " << (I ? " Property\t|   " : "")
              << (E ? "force_x\t|   force_y\t|   force_z\t|   ES_force\t|           Basin_charge\t|   " : "")
              << "atom\t|" << std::endl;
    std::cout << "--------------------|-------------------|" << (I ? "-------------------|" : "")
              << (E ? "-------------------|-------------------|-------------------|-------------------|"
                      "---------------------------------------|"
                    : "")
              << "-------------------|" << std::endl;
    for (auto it = basins.cbegin(); it != basins.cend(); ++it) {
      const BASIN_PROPERTIES& b = it.value();
      std::cout << it.key() << "\t|   " << b.type << "\t|   ";
      if (I) std::cout << fx(b.integratedValue).toStdString() << "\t|   ";
      if (E)
        std::cout << fx(b.force(0)).toStdString() << "\t|   " << fx(b.force(1)).toStdString() << "\t|   "
                  << fx(b.force(2)).toStdString() << "\t|   " << fx(arma::norm(arma::fvec3(b.force))).toStdString()
                  << "\t|              " << fx(b.charge).toStdString() << "\t\t|   ";
      std::cout << basinName(it.key()).toStdString() << "\t|" << std::endl;
    }
    std::cout << "Total (3,-3)\t|\t|   " << (I ? fx(totMax).toStdString() + "\t|   " : "") << std::endl;
    std::cout << "Total (3,+3)\t|\t|   " << (I ? fx(totMin).toStdString() + "\t|   " : "") << std::endl;
    std::cout << lostTable("\t|   ").toStdString();
    if (X) std::cout << transferTable(QString(183, '/'), "\t|   basin", "\t|   ").toStdString();
  }
  QFile file(fileName);
  // If the file cannot be opened, what was printed to the log window is all that remains.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return;
  QTextStream out(&file);
  out.setCodec("UTF-8");
  out << "\n";
  out << "\t\t|   " << " CP" << "\t\t| " << (I ? "Integrated\t|" : "")
      << (E ? "\t\t\t Electro-Static \t\t| " " Norm" "\t\t| " "E_flux_Integration" "|" : "") << " Basin of\t|\n";
  out << "Number" << "\t| " << "  Type" << "\t| " << (I ? " Property\t\t| " : "")
      << (E ? "force_x\t| force_y\t| force_z\t| ES_force\t|     Basin_charge\t| " : "") << "atom\t|\n";
  out << "--------|-----------|" << (I ? "---------------|" : "")
      << (E ? "-----------|-----------|-----------|-----------|-------------------|" : "") << "---------------|\n";
  double fMax = 0, fMin = 0;
  for (auto it = basins.cbegin(); it != basins.cend(); ++it) {
    const BASIN_PROPERTIES& b = it.value();
    out << it.key() << "\t\t|   " << b.type << "\t\t|   ";
    if (I) out << fx(b.integratedValue) << "\t\t|   ";
    if (E)
      out << fx(b.force(0)) << "\t|   " << fx(b.force(1)) << "\t|   " << fx(b.force(2)) << "\t|   "
          << fx(arma::norm(arma::fvec3(b.force))) << "\t|\t\t" << fx(b.charge) << "\t\t|   ";
    out << basinName(it.key()) << "\t|\n";
    (it.value().type == 3 ? fMin : fMax) += float(it.value().integratedValue);
  }
  out << "Total (3,-3)\t|\t\t\t|   " << (I ? fx(fMax) + "\t\t|   " : "") << "\n";
  out << "Total (3,+3)\t|\t\t\t|   " << (I ? fx(fMin) + "\t\t|   " : "") << "\n";
  out << lostTable("\t\t|   ");
  if (X) out << transferTable(QString(105, '/'), "\t|   basin\t", "\t\t|   ");
}

// Runs the checked jobs in their order of dependence: ascent, search between basins, radial
// surfaces, integration, adjacency, forces and the report. The controls are locked from the moment
// the maps have been accepted, and each exit after that point goes through release().
void znvCP::criticalPtsSearch() {
  QElapsedTimer timer;
  timer.start();
  cpProgressBar->setValue(0);
  std::cout << kInfoPrefix << "Starting critical points search..." << std::endl;
  // The maps the lists name; a second map counts only for the job that
  // reads it, and must have its points where the first has them.
  primaryMap = viewer ? viewer->getMap3D(primaryMaps->currentText()) : nullptr;
  if (!primaryMap) {
    popDialog("Error !", "No grid found !", this, QMessageBox::Critical, 0);
    qCritical() << "No grid found ! Aborting jobs !";
    return;
  }
  const QList<JOBS> wanted = getJobList();
  map3d* integrated = viewer->getMap3D(integrateMaps->currentText());
  map3d* potential = viewer->getMap3D(esfMaps->currentText());
  // A list that names no loaded map falls back to the primary map, so both pointers are valid for
  // the jobs below.
  integrationMap = integrated ? integrated : primaryMap;
  potentialMap = potential ? potential : primaryMap;
  // A map whose job was not asked for enters as null and is not compared, so its grid may differ.
  for (const map3d* other : {wanted.contains(INTEGRATION) ? integrationMap : nullptr,
                             wanted.contains(ES_FORCE) ? potentialMap : nullptr}) {
    QString why;
    if (other && !primaryMap->sameGrid(*other, &why)) {
      popDialog("Error !", "The maps " + primaryMap->mapName + " and " + other->mapName +
                               " do not share their grid points (" + why + ") !",
                this, QMessageBox::Critical, 0);
      qCritical() << "All maps must have the same dimensions ! Aborting jobs !";
      return;
    }
  }
  qDebug() << "Dimensions :" << primaryMap->nxyz[0] << primaryMap->nxyz[1] << primaryMap->nxyz[2];
  if (!busy) {
    inputWidget->setEnabled(false);
    NRwidget->setEnabled(false);
  }
  // The jobs let events through while they run, and this flag keeps updateMapList() and
  // disableWidget() from enabling the controls meanwhile. The returns above come before it and
  // need no release.
  busy = true;
  const int maxIter = iterationsBox->value();
  const QList<JOBS> jobs = getJobList();
  auto release = [&]() {
    busy = false;
    inputWidget->setEnabled(true);
    NRwidget->setEnabled(newtonBox->isChecked());
  };
  // When this is unchecked, the tags and basins of the previous search stay in use.
  if (jobs.contains(ASCENT)) {
    jobLabel->setText("Extremal points search");
    QList<arma::fvec3> atoms;
    if (const Molecule* mol = viewer->getMol())
      for (int i = 0; i < mol->getNbAtoms(); ++i) atoms << mol->getAtom(i)->getCoords();
    try {
      scanExtrema(jobs.contains(DESCENT), maxIter, atoms);
    } catch (const std::bad_alloc& e) {
      // The scan was cut short, so its partial basins are dropped and the later jobs are not
      // started.
      basins.clear();
      found_.clear();
      lostNuclei_.clear();
      popDialog("Bad alloc !",
                "Not enough memory available to do this operation !\n You should free some memory or use a smaller "
                "map.",
                this, QMessageBox::Critical, 0);
      qCritical() << e.what() << ": not enough memory to compute properties !";
      release();
      return;
    }
    // Both steps use the final ids and tags that scanExtrema() leaves behind.
    interpolateCriticalPts();
    computeBasinsSurfaces();
    // A nucleus without a maximum is said, with the basin that holds it
    // (two lines: the log window breaks longer ones).
    QStringList lost, outside;
    for (const NucleusNote& n : lostNuclei_) {
      (n.outside ? outside : lost) << atomName(n.atom);
      // Details are logged for the first ten nuclei; the summary below still gives the full count.
      if (n.outside || lost.size() > 10) continue;
      qWarning().noquote() << "No maximum at atom " + atomName(n.atom) + " on map " + primaryMap->mapName +
                                  (n.holder >= 0 ? ": its grid points are " + holderText(n.holder) : QString());
      qWarning().noquote() << atomName(n.atom) + ": " + n.why;
    }
    auto first = [](const QStringList& names) {
      return names.mid(0, 10).join(' ') + (names.size() > 10 ? " ..." : "");
    };
    // Nuclei outside the map are taken off the total, so the warning compares like with like: 12
    // atoms with 2 outside are reported as 10.
    const int inMap = atoms.size() - outside.size();
    if (!lost.isEmpty())
      qWarning().noquote() << QString("%1 of the %2 nuclei within map %3 have no maximum of their own: %4 (see "
                                      "\"basinProperty.log\")")
                                  .arg(lost.size())
                                  .arg(inMap)
                                  .arg(primaryMap->mapName, first(lost));
    if (!outside.isEmpty())
      std::cout << kInfoPrefix
                << QString("%1 of %2 nuclei lie outside map %3: %4")
                       .arg(outside.size())
                       .arg(atoms.size())
                       .arg(primaryMap->mapName, first(outside))
                       .toStdString()
                << std::endl;
    // The map now has its tags, so the next search may leave the ascent out.
    ascentBox->setEnabled(true);
    const int active = viewer->getActiveMap();
    if (active >= 0 && active < viewer->getNbMapsLoaded()) emit viewer->activeMapisColored(viewer->getMap3D(active)->topoColored);
  }
  std::cout << kInfoPrefix << "Extremal points search done in " << timer.elapsed() << " ms" << std::endl;
  timer.restart();
  std::cout << kInfoPrefix << "Now starting remaining jobs..." << std::endl;
  // Taken after the ascent, which may have rebuilt the table with new ids.
  const QList<int> ids = basins.keys();
  if (jobs.contains(NEWTON_RAPHSON)) {
    jobLabel->setText("(3,-1) and (3,+1) critical points search");
    cpProgressBar->setValue(0);
    const double alpha = alphaBox->value();
    qDebug() << "Going to check adjacency";
    const int nx = primaryMap->nxyz[0], nxy = nx * primaryMap->nxyz[1];
    for (int i = 0; i < ids.size(); ++i) {
      // Each pair is tested once, so 40 basins mean 780 tests; areAdjacent() turns the distant
      // ones away early.
      for (int j = i + 1; j < ids.size(); ++j) {
        int b = 0;
        if (areAdjacent(ids[i], ids[j], b)) {
          qDebug() << ids[i] << "and" << ids[j] << "adjacent";
          // Turns the linear index of the border point back into grid steps, from which findCP()
          // starts.
          const arma::ivec3 g{b % nx, (b % nxy) / nx, b / nxy};
          findCP(primaryMap->grid2orth(arma::fvec3{float(g(0)), float(g(1)), float(g(2))}), maxIter, alpha, ids[i],
                 ids[j]);
        }
      }
      cpProgressBar->setValue(int(float(i) / float(ids.size()) * 100.0f));
      QApplication::processEvents();
    }
  }
  if (jobs.contains(RADIAL_BASINS)) {
    QList<int> todo = ids;
    // The view's selection can replace the full list of basins, its numbers being used as basin
    // ids; this matches the atoms because their basins carry their indices.
    if (selectButton->isChecked() && viewer->getSelection()) todo = *viewer->getSelection()->getAll();
    jobLabel->setText("Radial basins search");
    // Recorded before the surfaces are built, since the later steps and the display need this row
    // length even if the box is changed afterwards.
    nbLatitudes = latBox->value();
    for (int k = 0; k < todo.size(); ++k) {
      radialSearch(todo[k]);
      cpProgressBar->setValue(int(float(k) / float(todo.size()) * 100.0f));
    }
  }
  if (jobs.contains(INTEGRATION)) integrateGridValue();
  // Has to come before the forces, which read the neighbours it stores, and after the radial
  // search, which supplies the surfaces.
  if (jobs.contains(ADJACENT_BASINS)) searchAdjacent();
  if (jobs.contains(ES_FORCE)) esForceCalculation();
  printBasinsproperties();
  emit cpsLoaded();
  viewer->setCpsDisplayList();
  viewer->setBpsDisplayList(0);
  std::cout << kInfoPrefix << "Remaining jobs done in " << timer.elapsed() << " ms" << std::endl;
  jobLabel->setText("None");
  cpProgressBar->setValue(100);
  // Last, so that the controls stay locked until the report and the display are finished.
  release();
}
