// Fourier maps of FOUR files written by the built Zerna: the file read
// whole, R factors as numpy finds them on its columns, the synthesis on a
// box against a numpy direct sum over gemmi's operators, and the refusals.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <memory>
#include <sstream>

#include "maps/map3d.h"
#include "molecule/Datahkl.h"
#include "molecule/Fourier.h"
#include "molecule/Molecule.h"
#include "maps/Box3d.h"
#include "viewer/Viewer.h"
#include "viewer_test_support.h"

namespace {

// Zerna's WRIT FOUR of a model of L-alanine against the example's data;
// `cellAndSymm` replaces the model's CELL and SYMM cards when given.
struct FourFile {
  ZernaDir dir;
  bool ok = false;
  explicit FourFile(const QString& cellAndSymm = QString()) {
    QString par = readText(sourceFile("examples/first-run/true.par"));
    if (!cellAndSymm.isEmpty()) {
      const int a = par.indexOf("\nCELL"), b = par.indexOf("\nSCALE");
      par = par.left(a + 1) + cellAndSymm + par.mid(b + 1);
    }
    writeText(dir.path("mol_01.par"), par);
    dir.copy(sourceFile("examples/first-run/alanine.hkl"), "alanine.hkl");
    ok = dir.run("FILE PARA mol_01.par\nHKLI I\nFILE DATA alanine.hkl\nSINT 0.0 1.0\nWRIT FOUR\nEXIT\n") == 0 &&
         QFile::exists(path());
  }
  QString path() const { return dir.path("mol_02.FOUR"); }
};

const FourFile& orthorhombic() {
  static FourFile f;
  return f;
}

const FourFile& monoclinic() {
  static FourFile f("CELL 5.9279 12.2597 5.7939 90.00 104.50 90.00 0.71073\nSYMM 2 P\n X, Y, Z\n -X, 1/2+Y, -Z\n");
  return f;
}

// Quarter translations: the sign of the mates' phase shift shows (on Fc,
// the data being no tetragonal set).
const FourFile& tetragonal() {
  static FourFile f("CELL 12.2597 12.2597 5.9279 90.00 90.00 90.00 0.71073\nSYMM 4 P\n X, Y, Z\n -X, -Y, 1/2+Z\n"
                    " -Y, X, 1/4+Z\n Y, -X, 3/4+Z\n");
  return f;
}

std::vector<double> fourier_numbers(const std::string& text) {
  std::vector<double> v;
  std::istringstream in(text);
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

const char* const kReadFour = R"(
import numpy as np
rows = []
for line in open(PATH):
    w = line.split()
    if not w or w[0].startswith('!'):
        continue
    sig = w[10] if len(w) >= 11 else w[7]
    rows.append([float(w[0]), float(w[1]), float(w[2]), float(w[3]), float(w[4]), float(w[5]), float(w[6]), float(sig)])
R = np.array(rows)
)";

// rho at the fractional points of a box by a direct sum over the reflections
// kept by the limits, their mates by gemmi's operators and Friedel's law.
std::vector<double> numpyRho(const QString& path, const Molecule& mol, const char* hm, int m, int n, double smin,
                             double smax, const std::vector<arma::vec3>& fractional) {
  const arma::fvec6 c = mol.getCell();
  std::ostringstream py;
  py << "PATH = '" << path.toStdString() << "'\n" << kReadFour;
  py << "import gemmi\n"
     << "sg = gemmi.SpaceGroup('" << hm << "')\n"
     << "cell = gemmi.UnitCell(" << c(0) << "," << c(1) << "," << c(2) << "," << c(3) << "," << c(4) << "," << c(5)
     << ")\n"
     << "keep = (R[:,7] >= 1e-4) & (R[:,3] >= " << smin << ") & (R[:,3] <= " << smax << ") & (R[:,4]/R[:,7] >= 0)\n"
     << "F = {}\n"
     << "for h,k,l,s,fo,fc,ph,sg_ in R[keep]:\n"
     << "    f = (" << m << "*fo + " << n << "*fc) * np.exp(1j*np.radians(ph))\n"
     << "    for op in sg.operations():\n"
     << "        hp = tuple(op.apply_to_hkl([int(h),int(k),int(l)]))\n"
     << "        t = np.array(op.tran, float) / gemmi.Op.DEN\n"
     << "        F.setdefault(hp, f * np.exp(-2j*np.pi*np.dot([h,k,l], t)))\n"
     << "for hp in list(F):\n"
     << "    mate = tuple(-x for x in hp)\n"
     << "    if mate not in F: F[mate] = np.conj(F[hp])\n"
     << "H = np.array(list(F.keys()), float); C = np.array(list(F.values()))\n"
     << "P = np.array([";
  for (const arma::vec3& f : fractional) py << "[" << f(0) << "," << f(1) << "," << f(2) << "],";
  py << "]).reshape(-1, 3)\n"
     << "rho = (np.exp(-2j*np.pi*P @ H.T) @ C).real / cell.volume\n"
     << "print(' '.join('%.8f' % v for v in rho))\n";
  return fourier_numbers(runPython(py.str()));
}

// The fractional positions of the grid points first..last of a cell divided
// isample times per edge, x fastest.
std::vector<arma::vec3> gridPoints(arma::ivec3 isample, arma::ivec3 first, arma::ivec3 last) {
  std::vector<arma::vec3> p;
  for (arma::sword z = first(2); z <= last(2); ++z)
    for (arma::sword y = first(1); y <= last(1); ++y)
      for (arma::sword x = first(0); x <= last(0); ++x)
        p.push_back({double(x) / double(isample(0)), double(y) / double(isample(1)), double(z) / double(isample(2))});
  return p;
}

}  // namespace

TEST(FourierFile, ZernaFileReadWholeWithNumpyRFactors) {
  const FourFile& f = orthorhombic();
  ASSERT_TRUE(f.ok) << f.dir.console();
  std::unique_ptr<hkldata> d(hkldata::readFOUR(f.path()));
  ASSERT_TRUE(d);
  const auto ref = fourier_numbers(runPython("PATH = '" + f.path().toStdString() + "'\n" + kReadFour + R"(
Fo, Fc, sig = R[:,4], R[:,5], R[:,7]
print(len(R), 100*np.sum((Fo-Fc)**2)/np.sum(Fo**2), 100*np.sum((Fo**2-Fc**2)**2)/np.sum(Fo**4))
w = 1/np.maximum(sig, 1e-4)**2
print(100*np.sum(w*(Fo-Fc)**2)/np.sum(w*Fo**2))
sI = np.maximum(2*np.abs(Fo)*sig, 1e-5); wI = 1/sI**2
print(100*np.sum(wI*(Fo**2-Fc**2)**2)/np.sum(wI*Fo**4))
print(R[:,0].min(), R[:,0].max(), R[:,2].min(), R[:,2].max())
)"));
  ASSERT_EQ(ref.size(), 9u);
  EXPECT_EQ(d->list_orig.size(), int(ref[0]));
  EXPECT_EQ(d->filename, "mol_02.FOUR");
  EXPECT_NEAR(d->getRfactor_F(), ref[1], 1e-3 * ref[1] + 1e-4);
  EXPECT_NEAR(d->getRfactor_I(), ref[2], 1e-3 * ref[2] + 1e-4);
  EXPECT_NEAR(d->getwRfactor_F(), ref[3], 1e-3 * ref[3] + 1e-4);
  EXPECT_NEAR(d->getwRfactor_I(), ref[4], 1e-3 * ref[4] + 1e-4);
  EXPECT_EQ(d->getHmin(), int(ref[5]));
  EXPECT_EQ(d->getHmax(), int(ref[6]));
  EXPECT_EQ(d->getLmin(), int(ref[7]));
  EXPECT_EQ(d->getLmax(), int(ref[8]));
}

// The symmetry mates carry the translation phase and reach the synthesis,
// the box's origin is honoured, x runs fastest.
TEST(FourierFile, SynthesisOnABoxEqualsDirectSum) {
  struct Case {
    const FourFile* file;
    const char* hm;
    int m, n;
  };
  for (const Case& c : {Case{&orthorhombic(), "P 21 21 21", 1, -1}, Case{&orthorhombic(), "P 21 21 21", 2, -1},
                        Case{&monoclinic(), "P 1 21 1", 1, -1}, Case{&monoclinic(), "P 1 21 1", 2, -1},
                        Case{&tetragonal(), "P 41", 0, 1}}) {
    SCOPED_TRACE(std::string(c.hm) + " m=" + std::to_string(c.m));
    ASSERT_TRUE(c.file->ok) << c.file->dir.console();
    std::unique_ptr<Molecule> mol(Molecule::readZerna(c.file->dir.path("mol_01.par").toLatin1().constData()));
    ASSERT_TRUE(mol);
    std::unique_ptr<hkldata> d(hkldata::readFOUR(c.file->path()));
    ASSERT_TRUE(d);
    d->expand_to_hemisphere(mol->getSymops());
    // About 0.2 A per grid step, fine enough for s = 1.
    const arma::fvec3 len = mol->getCellLengths();
    const arma::ivec3 isample{int(len(0) / 0.2f), int(len(1) / 0.2f), int(len(2) / 0.2f)};
    for (const arma::ivec3& first : {arma::ivec3{-2, 5, 3}, arma::ivec3{7, -4, 11}}) {
      const arma::ivec3 last = first + arma::ivec3{3, 4, 2};
      d->setLimits(0.0f, 2.0f, 0.0f);
      QString error;
      const std::vector<float> map =
          d->getFTgrid(c.m, c.n, mol->getCellVolume(), isample, first, last, mol->getCellLengths(), error);
      d->reset();
      ASSERT_TRUE(error.isEmpty()) << error.toStdString();
      const auto ref = numpyRho(c.file->path(), *mol, c.hm, c.m, c.n, 0.0, 2.0, gridPoints(isample, first, last));
      ASSERT_EQ(map.size(), ref.size());
      double worst = 0, scale = 0;
      for (std::size_t i = 0; i < map.size(); ++i) {
        worst = std::max(worst, std::fabs(double(map[i]) - ref[i]));
        scale = std::max(scale, std::fabs(ref[i]));
      }
      EXPECT_LT(worst, 1e-4) << "largest |rho| " << scale;
      EXPECT_GT(scale, 0.01);
    }
  }
}

TEST(FourierFile, RefusedFilesAndGrids) {
  QTemporaryDir tmp;
  const QString head = "!     FOUR      date\n!  molecular file: x.par\n";
  auto line = [](int h, int k, int l, double s, double fo, double fc, double ph, double sig) {
    return QString::asprintf("%3d%4d%4d%6.3f %10.3f %10.3f%7.1f %10.3f %10.3f%7.1f %7.3f %7.3f 1.0000 0\n", h, k, l, s,
                             fo, fc, ph, fo, fc, ph, sig, sig);
  };
  {
    LogCatcher log;
    writeText(tmp.path() + "/huge.FOUR", head + line(1, 0, 0, 0.1, 10, 9, 0, 0.1) + "10000 0 0 0.5 1 1 0 1 1 0 0.1 0.1 1 0\n");
    EXPECT_EQ(hkldata::readFOUR(tmp.path() + "/huge.FOUR"), nullptr);
    EXPECT_TRUE(log.contains("Something is wrong in FOUR file line"));
    writeText(tmp.path() + "/stars.FOUR", head + line(1, 0, 0, 0.1, 10, 9, 0, 0.1) + "  2   0   0 0.200 ********* 1 0 1 1 0 0.1 0.1 1 0\n");
    EXPECT_EQ(hkldata::readFOUR(tmp.path() + "/stars.FOUR"), nullptr);
    EXPECT_EQ(hkldata::readFOUR(tmp.path() + "/absent.FOUR"), nullptr);
  }
  // An index far beyond its own resolution in a 6 A cell, and a grid too
  // coarse for the highest index: messages, no map, no huge buffer.
  writeText(tmp.path() + "/far.FOUR", head + line(1, 0, 0, 0.08, 10, 9, 0, 0.1) + line(500, 0, 0, 0.5, 3, 2, 0, 0.1));
  std::unique_ptr<hkldata> far(hkldata::readFOUR(tmp.path() + "/far.FOUR"));
  ASSERT_TRUE(far);
  far->setLimits(0, 2, 0);
  QString error;
  EXPECT_TRUE(far->getFTgrid(1, -1, 216, {30, 30, 30}, {0, 0, 0}, {9, 9, 9}, {6, 6, 6}, error).empty());
  EXPECT_TRUE(error.contains("beyond")) << error.toStdString();
  writeText(tmp.path() + "/fine.FOUR", head + line(1, 0, 0, 0.08, 10, 9, 0, 0.1) + line(6, 0, 0, 0.5, 3, 2, 0, 0.1));
  std::unique_ptr<hkldata> fine(hkldata::readFOUR(tmp.path() + "/fine.FOUR"));
  ASSERT_TRUE(fine);
  fine->setLimits(0, 2, 0);
  EXPECT_TRUE(fine->getFTgrid(1, -1, 216, {12, 12, 12}, {0, 0, 0}, {9, 9, 9}, {6, 6, 6}, error).empty());
  EXPECT_TRUE(error.contains("too coarse")) << error.toStdString();
  EXPECT_EQ(fine->getFTgrid(1, -1, 216, {13, 12, 12}, {0, 0, 0}, {9, 9, 9}, {6, 6, 6}, error).size(), 1000u);
  // sigma(I) = 2 |Fo| sigma(Fo): two reflections of different Fo.
  const double w1 = 1 / std::pow(2 * 10 * 0.1, 2), w2 = 1 / std::pow(2 * 3 * 0.1, 2);
  const double wr = 100 * (w1 * std::pow(100 - 81, 2) + w2 * std::pow(9 - 4, 2)) / (w1 * 1e4 + w2 * 81);
  EXPECT_NEAR(fine->getwRfactor_I(), wr, 1e-3 * wr);
}

// A damaged reflection line refuses the file, naming the file, the line and
// the field, as the properties program's reader does: an index that is no
// integer is never truncated into another reflection.
TEST(FourierFile, DamagedLinesNameFileLineAndField) {
  QTemporaryDir tmp;
  const QString head = "!     FOUR      date\n!  molecular file: x.par\n";
  const QString good = "  1   0   0 0.084     10.500     10.000   30.0     10.500     10.000   30.0   0.200   0.300  1.000 0\n";
  struct Case {
    const char* what;
    const char* line;
    const char* why;
  };
  const Case cases[] = {
      {"fractional h", "1.5 0 1 0.1 10 9 0 10 9 0 0.1 0.1 1 0", "impossible MILLER INDEX h 1.5"},
      {"huge k", "1 -99999999999 1 0.1 10 9 0 10 9 0 0.1 0.1 1 0", "impossible MILLER INDEX k -99999999999"},
      {"NaN l", "1 0 nan 0.1 10 9 0 10 9 0 0.1 0.1 1 0", "unreadable MILLER INDEX l \"nan\""},
      {"letters for h", "abc 0 1 0.1 10 9 0 10 9 0 0.1 0.1 1 0", "unreadable MILLER INDEX h \"abc\""},
      {"letters for Fo", "2 0 1 0.1 abc 9 0 10 9 0 0.1 0.1 1 0", "unreadable Fobs \"abc\""},
      {"index past 999", "1000 0 1 0.1 10 9 0 10 9 0 0.1 0.1 1 0", "impossible MILLER INDEX h 1000"},
      {"sigma missing", "2 0 1 0.1 10 9 0", "missing sigma"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = tmp.path() + "/bad.FOUR";
    writeText(path, head + good + c.line + "\n" + good);
    LogCatcher log;
    EXPECT_EQ(hkldata::readFOUR(path), nullptr);
    EXPECT_TRUE(log.contains("Something is wrong in FOUR file line : " + QString(c.line)));
    EXPECT_TRUE(log.contains(" file " + path + ", line 4: " + c.why)) << LogCatcher::lines().join("\n").toStdString();
  }
}

// The page as the user drives it: a box in the view, RUN, a map added to
// the view whose points carry the density of their own positions; moving
// the box by one step moves the map with it.
TEST(FourierFile, PageMapFollowsTheBox) {
  const FourFile& f = orthorhombic();
  ASSERT_TRUE(f.ok) << f.dir.console();
  std::unique_ptr<Molecule> mol(Molecule::readZerna(f.dir.path("mol_01.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  Viewer viewer(nullptr, nullptr);
  showForGl(viewer);
  viewer.updateViewer(mol.get(), false);
  fourier page(&viewer, hkldata::readFOUR(f.path()), nullptr);
  const float step = 5.9279f / 30;
  auto setBox = [&](float x0) {
    const float lo[3] = {x0, 2.1f, -0.4f};
    const int n[3] = {6, 5, 4};
    QLineEdit* l[3] = {page.box3d->ui.ui_xmin, page.box3d->ui.ui_ymin, page.box3d->ui.ui_zmin};
    QLineEdit* h[3] = {page.box3d->ui.ui_xmax, page.box3d->ui.ui_ymax, page.box3d->ui.ui_zmax};
    QSpinBox* s[3] = {page.box3d->ui.nx_spin, page.box3d->ui.ny_spin, page.box3d->ui.nz_spin};
    for (int a = 0; a < 3; ++a) {
      l[a]->setText(QString::number(double(lo[a]), 'f', 6));
      h[a]->setText(QString::number(double(lo[a] + step * float(n[a] - 1)), 'f', 6));
      s[a]->setValue(n[a]);
    }
  };
  page.nfobsspin->setValue(2);
  page.nfcalcspin->setValue(-1);
  setBox(0.8f);
  page.runbutton->click();
  setBox(0.8f + step);
  page.runbutton->click();
  ASSERT_EQ(viewer.getNbMapsLoaded(), 2);
  const map3d* a = viewer.getMap3D(0);
  const map3d* b = viewer.getMap3D(1);
  ASSERT_EQ(a->getSize(), 6 * 5 * 4);
  std::vector<arma::vec3> frac;
  for (int i = 0; i < a->getSize(); ++i)
    frac.push_back(arma::conv_to<arma::vec>::from(mol->getOrthToFrac() * a->grid2orth(i)));
  const auto ref = numpyRho(f.path(), *mol, "P 21 21 21", 2, -1, 0.0, 2.0, frac);
  ASSERT_EQ(ref.size(), std::size_t(a->getSize()));
  for (int i = 0; i < a->getSize(); ++i) EXPECT_NEAR(a->valueAt(i), ref[std::size_t(i)], 1e-4) << i;
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i + 1 < 6; ++i) EXPECT_FLOAT_EQ(b->valueAt(i, j, k), a->valueAt(i + 1, j, k));
}
