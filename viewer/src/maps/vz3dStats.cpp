// Statistics of one or two maps over the iso-surface of the active map:
// averages, deviations and correlation of float maps, element surfaces and
// contact enrichment of atomic-number maps, written to "Statistics.log".
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QProgressBar>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "commons/UsefullFunctions.h"
#include "maps/map3d.h"
#include "maps/vz3d.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

namespace {

const char* const kRule = "----------------------------------------------------";

QString f6(double v) { return QString::asprintf("%6.6f", v); }
// Pads to six characters, so 1.5 becomes "  1.50" and table columns line up for values up to
// 999.99. statMapColor also reads this text back as a number.
QString f2(double v) { return QString::asprintf("%6.2f", v); }
// A text stream's default real form.
QString num(double v) { return QString::number(v, 'g', 6); }

// A triangle takes 18 floats, six per corner, and the first three of those six are the position.
// Triangle 2, corner 1 starts at 2 * 18 + 1 * 6 = 42 and reads elements 42 to 44. The index is not
// checked, so tri must stay below size / 18 and c below 3.
arma::fvec3 corner(const std::vector<float>& t, int tri, int c) {
  const std::size_t b = std::size_t(tri) * 18 + std::size_t(c) * 6;
  return {t[b], t[b + 1], t[b + 2]};
}

// Half the length of the cross product of two edges: perpendicular edges of 3 and 4 give 6. The
// norm drops the sign, so the winding of the corners has no effect.
float area(const std::vector<float>& t, int tri) {
  const arma::fvec3 c1 = corner(t, tri, 0), c2 = corner(t, tri, 1), c3 = corner(t, tri, 2);
  return arma::norm(-0.5f * arma::cross(arma::fvec3(c3 - c1), arma::fvec3(c2 - c1)));
}

// The cast cuts off the fraction, so 8.0 and 8.9 both give 8. The element surfaces and the contact
// table both classify corners through this function, which keeps their keys comparable.
int colourAt(map3d* m, const arma::fvec3& p) { return int(m->getGridValue(p, 2, true)); }

// Pending events every few thousand triangles, not every one.
void breathe(int i) {
  // The first call comes at i = 2047, so a smaller surface is processed without handling events.
  if (i % 2048 == 2047) QCoreApplication::processEvents();
}

// The stream buffers its text and flushes it when destroyed. Two of these alive on one file could
// write out of order, so each is kept in a scope that ends before the next writer starts. The file
// is borrowed and must outlive the object.
struct Lines {
  QFile* f;
  QTextStream s;
  explicit Lines(QFile* file) : f(file), s(file) { s.setCodec("UTF-8"); }
  Lines& operator<<(const QString& l) {
    s << l << "\n";
    return *this;
  }
};

}  // namespace

// Returns one value per corner, stored at 3 * t + c, and one area per triangle. corners must
// therefore be 3 * triangles.
QPair<arma::fvec, arma::fvec> vz3d::getSurfacePointByPoint(int corners, int triangles, std::vector<float>* list,
                                                           map3d* property, map3d* surface) {
  arma::fvec values(std::size_t(corners), arma::fill::zeros), areas(std::size_t(triangles), arma::fill::zeros);
  for (int t = 0; t < triangles; ++t) {
    for (int c = 0; c < 3; ++c) values(std::size_t(3 * t + c)) = float(property->getGridValue(corner(*list, t, c), 2, true));
    // The first corner decides for the whole triangle. One that fails the test keeps area 0: its
    // three values stay in the plain mean but weigh nothing in the weighted sums of floatBlock.
    if (surface->is_inMapVolume_fuzzy(corner(*list, t, 0))) areas(std::size_t(t)) = area(*list, t);
    breathe(t);
  }
  return qMakePair(values, areas);
}

// Averages, deviations and RMS of one float map; the corner values, their
// mean and deviation serve the correlation.
void vz3d::floatBlock(QFile* file, map3d* P, map3d* surface, arma::fvec* v, float* mean, float* sd) {
  std::vector<float>& tri = statTriangles;
  const int T = int(tri.size() / 18);
  QPair<arma::fvec, arma::fvec> s = getSurfacePointByPoint(3 * T, T, &tri, P, surface);
  *v = s.first;
  const arma::fvec& a = s.second;
  const int N = 3 * T;
  // An empty surface yields zeros here, since Armadillo has no mean of an empty vector.
  const float m = N ? float(arma::mean(*v)) : 0.f, ma = T ? float(arma::mean(a)) : 0.f;
  float wsum = 0, wv = 0, wv2 = 0, sq = 0;
  for (int i = 0; i < N; ++i) {
    // Corner i belongs to triangle i / 3 and carries that triangle's full area; the factor of
    // three cancels in the ratios. With areas 1 and 3 and corner values of 2 and 6 throughout,
    // wsum is 12 and wv is 60, so the weighted average is 5 where the plain one is 4.
    const float w = a(std::size_t(i / 3)), x = (*v)(std::size_t(i));
    wsum += w;
    wv += w * x;
    sq += float(double(x) * double(x));
    wv2 += float(double(w) * double(x) * double(x));
  }
  const float W = wsum != 0 ? wv / wsum : 0.f;
  // arma::var divides by N - 1, so a deviation needs at least two values.
  const float s1 = N > 1 ? std::sqrt(float(arma::var(*v))) : 0.f, sA = T > 1 ? std::sqrt(float(arma::var(a))) : 0.f;
  const float R = N ? std::sqrt(sq / float(N)) : 0.f, WR = wsum != 0 ? std::sqrt(wv2 / wsum) : 0.f;
  Lines out(file);
  out << "" << "Average grid value on surface : " + f6(m) << "Average surface of triangles : " + f6(ma);
  qDebug() << "Average grid value on surface : " << m << "Average surface of triangles : " << ma;
  out << "" << "Weighted Average grid value : " + f6(W) << "";
  out << "Standard deviation of grid value at surface : " + f6(s1)
      << "Standard deviation of triangles surfaces : " + f6(sA) << "";
  out << "RMS value of map : " + P->mapName << "RMS grid value : " + f6(R);
  out << "" << "Weighted RMS grid value : " + f6(WR) << "";
  *mean = m;
  *sd = s1;
}

// QHash keeps no order, so the keys are sorted. This ascending order is what ties the percentages
// appended by statMapColor to the rows and columns of integrateMapColors: entry k of each list
// belongs to order[k].
QList<int> vz3d::labelOrder(QHash<int, QString>* labels) const {
  QList<int> order = labels->keys();
  std::sort(order.begin(), order.end());
  return order;
}

// Adds to surfaces and appends to percents, so the caller must pass zeroed areas and an empty
// list. One percentage is appended per label, even for an element that has no surface.
float vz3d::statMapColor(map3d* surface, map3d* colours, QHash<int, QString>* labels, QList<float>* percents,
                         QHash<int, float>* surfaces, QFile* file) {
  const std::vector<float>& tri = statTriangles;
  const int T = int(tri.size() / 18);
  for (int t = 0; t < T; ++t) {
    int c[3];
    for (int j = 0; j < 3; ++j) c[j] = colourAt(colours, corner(tri, t, j));
    if (surface->is_inMapVolume_fuzzy(corner(tri, t, 0))) {
      const float A = area(tri, t);
      // Each corner receives a third of the triangle. An area of 6 with corners 6, 6 and 8 adds 4
      // to element 6 and 2 to element 8.
      for (int j = 0; j < 3; ++j) (*surfaces)[c[j]] = surfaces->value(c[j], 0.f) + A / 3;
    }
    breathe(t);
  }
  vzernaprogress->setValue(20);
  float total = 0;
  // Key 0 stands for surface not near an atom. It is reported separately below and left out of the
  // total, so the percentages refer to the assigned surface only.
  for (auto it = surfaces->begin(); it != surfaces->end(); ++it)
    if (it.key() != 0) total += it.value();
  Lines out(file);
  if (surfaces->contains(0))
    out << "" << "There is a part of the surface that is not near an atom "
        << "Empty surface : " + QString::number(int(surfaces->value(0))) << "";
  out << "Total surface : " + num(total) + " (A^2)" << "";
  const QList<int> order = labelOrder(labels);
  QString atoms = "atom ", surf = "surf    ", pct = "%       ";
  float S = 0, Psum = 0;
  for (int z : order) {
    atoms += "      " + labels->value(z);
    const QString s = f2(surfaces->value(z));
    surf += s + " ";
    // Sums the rounded text, so this figure matches the printed row and can differ slightly from
    // total.
    S += s.toFloat();
    const float p = surfaces->value(z) / total * 100;
    pct += f2(p) + " ";
    *percents << p;
    Psum += p;
  }
  out << atoms << surf << pct << "" << "sum = " + num(S) + " (A^2)" << "sum = " + num(Psum) + "%" << "" << "";
  return total;
}

// Rows follow the elements of M1 and columns those of M2. p1 and p2 must come from statMapColor
// runs with the same labels, because they are read by position in order.
void vz3d::integrateMapColors(std::vector<float>* tri, map3d* M1, map3d* M2, map3d* surface, QList<int> order,
                              QHash<int, QString>* labels, QFile* file, QList<float>* p1, QList<float>* p2) {
  QHash<int, QHash<int, float> > contacts;
  for (int r : order)
    for (int c : order) contacts[r][c] = 0;
  const int T = int(tri->size() / 18);
  for (int t = 0; t < T; ++t) {
    if (surface->is_inMapVolume_fuzzy(corner(*tri, t, 0))) {
      const float A = area(*tri, t);
      for (int j = 0; j < 3; ++j) {
        const arma::fvec3 p = corner(*tri, t, j);
        // Both maps are read at the same point. A corner with 6 in M1 and 8 in M2 adds its third
        // of the area to contacts[6][8], not to contacts[8][6].
        contacts[colourAt(M1, p)][colourAt(M2, p)] += A / 3;
      }
    }
    breathe(t);
  }
  vzernaprogress->setValue(80);
  float total = 0;
  // A corner counts only when both maps give it an element; row 0 and column 0 are left out.
  for (auto r = contacts.begin(); r != contacts.end(); ++r)
    if (r.key() != 0)
      for (auto c = r->begin(); c != r->end(); ++c)
        if (c.key() != 0) total += c.value();
  const int n = order.size();
  QString symbols;
  for (int z : order) symbols += "      " + labels->value(z);
  Lines out(file);
  out << kRule << kRule << "" << "Name of selected surface: " + surface->mapName
      << "Integration of the property on surface : " + M1->mapName + " according to " + M2->mapName
      << "Total surface : " + num(total) << "";
  printInfoLine("Name of selected surface: " + surface->mapName);
  printInfoLine("Integration of the property on surface : " + M1->mapName + " according to " + M2->mapName);
  auto table = [&](const QString& prefix, const std::vector<float>& v, bool lower) {
    for (int r = 0; r < n; ++r) {
      QString row = labels->value(order[r]) + "\t    ";
      // The values are stored row by row, n to a row. With lower set, row r stops at the diagonal,
      // which is enough for the merged tables because they are symmetric.
      for (int c = 0; c < (lower ? r + 1 : n); ++c) row += f2(v[std::size_t(r * n + c)]) + " ";
      out << row;
    }
    (void)prefix;
  };
  std::vector<float> actual(std::size_t(n * n)), percent(std::size_t(n * n)), random(std::size_t(n * n));
  float asum = 0, psum = 0, rsum = 0;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      const float v = contacts.value(order[r]).value(order[c], 0.f);
      actual[std::size_t(r * n + c)] = v;
      asum += v;
      percent[std::size_t(r * n + c)] = v / total * 100;
      psum += v / total * 100;
      // The share expected if the two maps were independent, in percent: 40% in p1 and 30% in p2
      // give 40 * 30 / 100 = 12%.
      random[std::size_t(r * n + c)] = p2->value(c) * p1->value(r) / 100;
      rsum += random[std::size_t(r * n + c)];
    }
  out << kRule << "Actual contacts (A^2)" << "\t" << "surf (A^2)  " << "atom " + symbols + "    color2";
  table("", actual, false);
  out << "" << "surf %" << "atom " + symbols + "    color2 ";
  table("", percent, false);
  out << "color1";
  out << "" << "" << "sum = " + num(asum) + " (A^2)" << "sum = " + num(psum) + "%" << "" << "";
  out << kRule << "Equiprobable contacts" << "" << "R    " + symbols;
  table("", random, false);
  out << "sum = " + num(rsum) + "%" << "" << "";
  std::vector<float> enrich(std::size_t(n * n));
  // Above 1 the contact is more frequent than expected: 18% actual against 12% expected gives 1.5.
  for (std::size_t i = 0; i < enrich.size(); ++i) enrich[i] = percent[i] / random[i];
  out << kRule << "Enrichment of contacts" << "" << "E    " + symbols;
  table("", enrich, false);
  out << "";
  std::vector<float> ma(std::size_t(n * n)), me(std::size_t(n * n)), mr(std::size_t(n * n));
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      const std::size_t i = std::size_t(r * n + c), j = std::size_t(c * n + r);
      // Contacts (r, c) and (c, r) are added together, while a diagonal entry has no partner and
      // counts once. Actual shares of 10 and 6 with expected shares of 12 and 8 give 16 / 20 =
      // 0.8. The ratio must be taken after merging, as the sum of the two separate ratios would
      // mean something else.
      ma[i] = r == c ? percent[i] : percent[i] + percent[j];
      me[i] = r == c ? random[i] : random[i] + random[j];
      mr[i] = ma[i] / me[i];
    }
  out << kRule << "" << kRule << "Reciprocals contacts merged" << "" << "Actual Contacts" << "" << "surf %"
      << "atom " + symbols + "    color2";
  table("", ma, true);
  out << "color1" << "" << "" << "Equiprobable  contats" << "" << "R    " + symbols;
  table("", me, true);
  out << kRule << "" << kRule << "Enrichment reciprocals contacts merged" << "" << "E    " + symbols;
  table("", mr, true);
}

void vz3d::integration() {
  resetVZernaProgress();
  printInfoLine("Writing new map in a file...");
  const int nb = viewer->getNbMapsLoaded();
  const int active = viewer->getActiveMap();
  // The maps the lists name ("NONE": no second map).
  map3d* m1 = viewer->getMap3D(ColorMap->currentText());
  map3d* m2 = ColorMap_2->currentIndex() > 0 ? viewer->getMap3D(ColorMap_2->currentText()) : nullptr;
  // These checks come before the file is opened, so a refused request leaves the previous
  // Statistics.log intact.
  if (active < 0 || active >= nb || !m1 || (ColorMap_2->currentIndex() > 0 && !m2)) {
    qCritical() << " Statistics need a drawn surface and a loaded map: nothing done";
    return;
  }
  map3d* surface = viewer->getMap3D(active);
  const bool I1 = m1->integerGrid, I2 = m2 && m2->integerGrid;
  // A mixed pair leaves all four flags false and is rejected just below. Past that point exactly
  // one flag is true, and it selects the blocks that run.
  const bool oneInt = !m2 && I1, twoInt = m2 && I1 && I2, oneFloat = !m2 && !I1, twoFloat = m2 && !I1 && !I2;
  if (m2 && I1 != I2) {
    qCritical() << " The two maps must both hold atomic numbers or both hold properties: nothing done";
    return;
  }
  QFile file(viewer->getWorkdir() + "/Statistics.log");
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return;
  // No return follows this line, so the end of the method is sure to restore loops and empty
  // statTriangles. A new early exit would have to do both.
  const int loopsBefore = loops++;
  // A copy: the surface may be rebuilt while events are processed.
  statTriangles = surface->surfaceTriangles[0];
  std::cout << std::fixed;
  std::cout.precision(6);
  Molecule* mol = viewer->getMol();
  QHash<int, QString> labels;
  QHash<int, float> surfaces;
  // Gives each element of the model a label and a zero area. Without a molecule both lists stay
  // empty, and so do the element tables.
  auto initLists = [&]() {
    labels.clear();
    surfaces.clear();
    if (!mol) return;
    for (int i = 0; i < mol->getNbAtoms() && i < mol->getNbAtomsInModel(); ++i) {
      Atom* a = mol->getAtom(i);
      const int z = a->getProperties() ? a->getProperties()->atomicNumber : 0;
      surfaces[z] = 0;
      labels[z] = a->getChem();
    }
  };
  initLists();
  vzernaprogress->setValue(20);
  auto header = [&](map3d* p) {
    Lines out(&file);
    out << "Name of selected surface: " + surface->mapName << "Property on surface : " + p->mapName << ""
        << "Statistics" << "";
  };
  header(m1);
  QList<float> p1, p2;
  arma::fvec v1, v2;
  float mean1 = 0, mean2 = 0, sd1 = 0, sd2 = 0;
  if (oneInt || twoInt) {
    printInfoLine(" at least one integer map ");
    statMapColor(surface, m1, &labels, &p1, &surfaces, &file);
  }
  if (oneFloat || twoFloat) {
    printInfoLine(" at least one float map ");
    floatBlock(&file, m1, surface, &v1, &mean1, &sd1);
    vzernaprogress->setValue(25);
  }
  if (twoInt || twoFloat) {
    Lines(&file) << kRule;
    header(m2);
  }
  if (twoFloat) {
    printInfoLine("two float maps ");
    floatBlock(&file, m2, surface, &v2, &mean2, &sd2);
    vzernaprogress->setValue(70);
    // Pearson's coefficient: 1 for a map against itself.
    double sxy = 0, sxx = 0, syy = 0;
    // Both vectors were filled from the same statTriangles, so index i is the same corner in each.
    for (arma::uword i = 0; i < v1.n_elem; ++i) {
      const double dx = double(v1(i)) - mean1, dy = double(v2(i)) - mean2;
      sxy += dx * dy;
      sxx += dx * dx;
      syy += dy * dy;
    }
    // A constant map has no variance; the result is then 0 instead of a division by zero.
    const float corr = sxx > 0 && syy > 0 ? float(sxy / std::sqrt(sxx * syy)) : 0.f;
    Lines(&file) << kRule << "Correlation between the two maps" << "Corr(G1,G2) : " + f6(corr) << "" << kRule;
  }
  if (twoInt) {
    printInfoLine("two integer maps");
    // surfaces still holds the areas of the first map, and statMapColor would add the second map's
    // areas on top of them.
    initLists();
    vzernaprogress->setValue(50);
    statMapColor(surface, m2, &labels, &p2, &surfaces, &file);
    vzernaprogress->setValue(80);
    initLists();
    integrateMapColors(&statTriangles, m1, m2, surface, labelOrder(&labels), &labels, &file, &p1,
                       &p2);
  }
  const std::vector<float>& tri = statTriangles;
  const int T = int(tri.size() / 18);
  if (writeData->isChecked()) {
    Lines out(&file);
    out << "" << kRule << "DATA " << kRule << "#  surface    property1      property2" << "";
    for (int t = 0; t < T; ++t) {
      // Skipped triangles keep their number, so the first column can have gaps.
      if (!surface->is_inMapVolume_fuzzy(corner(tri, t, 0))) continue;
      const arma::fvec3 c = (corner(tri, t, 0) + corner(tri, t, 1) + corner(tri, t, 2)) / 3.f;
      QString row = QString::number(t) + " " + num(area(tri, t));
      if (oneFloat || twoFloat) {
        row += " " + num(m1->getGridValue(c, 0, true));
        if (twoFloat) row += " | " + num(m2->getGridValue(c, 0, true));
      } else {
        // Atomic-number maps give three values, one per corner, while property maps give a single
        // value at the centroid.
        for (int j = 0; j < 3; ++j) row += " " + QString::number(int(m1->getGridValue(corner(tri, t, j), 0, true)));
        if (twoInt) {
          row += " |";
          for (int j = 0; j < 3; ++j)
            row += " " + QString::number(int(m2->getGridValue(corner(tri, t, j), 0, true)));
        }
      }
      out << row;
      breathe(t);
    }
  }
  vzernaprogress->setValue(100);
  printInfoLine("number of triangles : " + QString::number(T));
  // The streams above have left their scopes and flushed, so nothing is still buffered when the
  // file closes.
  file.close();
  statTriangles.clear();
  loops = loopsBefore;
}
