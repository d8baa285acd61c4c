// The critical-point file reader against VZerna's own CRIT output on the
// "true" L-alanine model: every record, eigenvalues ascending each with its
// own eigenvector (on the orthogonal axes, also on a monoclinic cell), bond
// paths and kinds; a file of more than 999 points read whole; a file that
// cannot be read is a failure.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <sstream>

#include "jobs_support.h"
#include "maps/CpFile.h"
#include "molecule/Criticalpoint.h"
#include "molecule/Molecule.h"

namespace {

struct CritRun {
  JobFolder folder;
  std::unique_ptr<Molecule> mol;
  QString cp;
  CritRun() {
    folder.copyExample("true.par");
    writeText(folder.path("crit.inp"), "true.par\nCRIT\nSTAT\nTOT\n55501\ncp.dat\nA\n\n\nEND\n");
    int status = 0;
    const std::string out = runIn(folder.dir.path(), "'" + std::string(VZERNA_EXE) + "' '" +
                                                         folder.path("crit.inp").toStdString() + "'", &status);
    EXPECT_EQ(status, 0) << out;
    cp = folder.path("cp.dat");
    mol.reset(Molecule::readZerna(folder.path("true.par").toLatin1().constData()));
  }
};

QColor table(int entry) { return QColor::fromHsv(entry * 30, 255, 255); }

// Independent reading of a critical-point file by numpy, one line per
// record: identifier, density, eigenvalues ascending, their eigenvectors
// turned from the cell's edges (the file's frame) to the orthogonal frame
// of the model's CELL line (a along x, b in the xy plane) and normalised,
// a covalent-bond flag and the Cartesian position.
std::string referenceRecords(const QString& cp, const QString& model) {
  return runPython(
      "import numpy as np\n"
      "cell = [float(x) for x in next(l for l in open('" + model.toStdString() + "') if l.startswith('CELL')).split()[1:7]]\n"
      "a, b, c = cell[:3]; al, be, ga = np.radians(cell[3:6])\n"
      "v = np.sqrt(1 - np.cos(al)**2 - np.cos(be)**2 - np.cos(ga)**2 + 2 * np.cos(al) * np.cos(be) * np.cos(ga))\n"
      "M = np.array([[a, b * np.cos(ga), c * np.cos(be)],\n"
      "              [0, b * np.sin(ga), c * (np.cos(al) - np.cos(be) * np.cos(ga)) / np.sin(ga)],\n"
      "              [0, 0, c * v / np.sin(ga)]])\n"
      "lines = open('" + cp.toStdString() + "').read().split('\\n')\n"
      "for i, l in enumerate(lines):\n"
      "  f = l.split()\n"
      "  if len(f) >= 12 and '(3,' in l:\n"
      "    v = lines[i + 1].split(); e = lines[i + 2].split()\n"
      "    lam = np.array([float(x) for x in v[6:9]])\n"
      "    vec = np.array([float(x) for x in e[2:11]]).reshape(3, 3) @ M.T\n"
      "    vec /= np.linalg.norm(vec, axis=1)[:, None]\n"
      "    o = np.argsort(lam, kind='stable')\n"
      "    kind = 0 if ('(3,-1)' in l and 'Intramolecular  BOND' in l) else -1\n"
      "    print(f[0], float(v[2]), *lam[o], *vec[o].ravel(), kind, float(f[4]), float(f[5]), float(f[6]))\n");
}

// One line of referenceRecords.
struct RefRecord {
  std::string id;
  double rho = 0, lam[3] = {}, vec[9] = {}, x[3] = {};
  int kind = 0;
};
bool nextRecord(std::istream& in, RefRecord& r) {
  if (!(in >> r.id >> r.rho)) return false;
  for (double& v : r.lam) in >> v;
  for (double& v : r.vec) in >> v;
  in >> r.kind >> r.x[0] >> r.x[1] >> r.x[2];
  return static_cast<bool>(in);
}

// VZerna's CRIT of the model in the folder's m.par (symmetry answer and kind
// as given), writing cp.dat there; the model as the view reads it, none when
// the run failed.
std::unique_ptr<Molecule> critOf(JobFolder& folder, const QString& model, const std::string& answer,
                                 const std::string& kind) {
  writeText(folder.path("m.par"), model);
  writeText(folder.path("crit.inp"),
            QString::fromStdString("m.par\nCRIT\nSTAT\nTOT\n" + answer + "\ncp.dat\n" + kind + "\n\n\nEND\n"));
  int status = 0;
  const std::string out = runIn(folder.dir.path(), "'" + std::string(VZERNA_EXE) + "' '" +
                                                       folder.path("crit.inp").toStdString() + "'", &status);
  EXPECT_EQ(status, 0) << out;
  if (status != 0) return nullptr;
  return std::unique_ptr<Molecule>(Molecule::readZerna(folder.path("m.par").toLatin1().constData()));
}

TEST(CriticalPointFile, VZernasPointsWithTheirAxes) {
  CritRun run;
  ASSERT_TRUE(run.mol);
  CpFile reader(run.mol.get(), table, false, false);
  QList<Criticalpoint*> cps;
  ASSERT_TRUE(reader.read(run.cp, 1, &cps));
  // Independent reading of the same file: eigen pairs sorted by python.
  std::istringstream ref(referenceRecords(run.cp, run.folder.path("true.par")));
  int n = 0;
  RefRecord rec;
  while (nextRecord(ref, rec)) {
    const std::string& id = rec.id;
    const double rho = rec.rho, *lam = rec.lam, *vec = rec.vec, *x = rec.x;
    const int kind = rec.kind;
    ASSERT_LT(n, cps.size());
    const Criticalpoint* c = cps[n];
    EXPECT_EQ(c->name.toStdString(), id);
    EXPECT_EQ(c->title, "Cp " + QString::number(n + 1));
    EXPECT_NEAR(c->rho, rho, 1e-6 * std::fabs(rho));
    const double got[3] = {c->lambda1, c->lambda2, c->lambda3};
    const arma::fvec3* axes[3] = {&c->eigenvector1, &c->eigenvector2, &c->eigenvector3};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(got[k], lam[k], 1e-4 * std::fabs(lam[k]) + 1e-6) << id;
      for (int i = 0; i < 3; ++i) EXPECT_NEAR((*axes[k])(i), vec[3 * k + i], 1e-5) << id << " axis " << k;
    }
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c->position(i), x[i], 1e-4);
    // A covalent bond: both atoms known and bonded in the model.
    if (kind == 0) {
      EXPECT_EQ(c->kind, 0) << id;
      EXPECT_EQ(c->color, table(0));
      EXPECT_EQ(c->pathColor, table(5));
      ASSERT_GE(c->atom1, 0);
      ASSERT_GE(c->atom2, 0);
      EXPECT_TRUE(run.mol->getAtom(c->atom1)->isConnectedTo(run.mol->getAtom(c->atom2)));
      EXPECT_FALSE(c->path1.isEmpty());
      EXPECT_FALSE(c->path2.isEmpty());
    }
    ++n;
  }
  EXPECT_EQ(n, cps.size());
  EXPECT_GE(n, 12);  // the 12 bonds of L-alanine at least
  qDeleteAll(cps);
}

// A planar formic-acid dimer at z = 0 of a monoclinic cell (beta 105
// degrees): the file's axes are on the cell's edges, the stored ones on the
// orthogonal axes; there the Hessian's axes are an orthonormal set and, the
// molecule being flat, one of them stands normal to its plane.
TEST(CriticalPointFile, AxesOfAMonoclinicCellOnTheOrthogonalFrame) {
  JobFolder folder;
  const char* dimer =
      "CELL 9.0 6.0 4.0 90.0 105.0 90.0 0.71073\nSYMM 1 P CENTRO\n X,Y,Z\nKAPPA 2\n 1.0 1.0\n 1.0 1.0\nATOMS 5\n"
      "ATOM 1 C1 MOL 1 0.227778 0.0 0.0 1.0 3 C\nZX 2 3 MON K1\nUISO 0.02\n4.0 0.0\n"
      "ATOM 2 O1 MOL 1 0.15 0.183333 0.0 1.0 2 O\nZX 1 3 MON K1\nUISO 0.02\n6.0 0.0\n"
      "ATOM 3 O2 MOL 1 0.15 -0.183333 0.0 1.0 2 O\nZX 1 2 MON K1\nUISO 0.02\n6.0 0.0\n"
      "ATOM 4 H1 MOL 1 0.042222 -0.183333 0.0 1.0 1 H\nZX 3 1 MON K2\nUISO 0.02\n1.0 0.0\n"
      "ATOM 5 H2 MOL 1 0.348889 0.0 0.0 1.0 1 H\nZX 1 2 MON K2\nUISO 0.02\n1.0 0.0\n";
  std::unique_ptr<Molecule> mol = critOf(folder, dimer, "55501", "B");
  ASSERT_TRUE(mol);
  CpFile reader(mol.get(), table, false, false);
  QList<Criticalpoint*> cps;
  ASSERT_TRUE(reader.read(folder.path("cp.dat"), 1, &cps));
  std::istringstream ref(referenceRecords(folder.path("cp.dat"), folder.path("m.par")));
  int n = 0;
  RefRecord rec;
  while (nextRecord(ref, rec)) {
    const std::string& id = rec.id;
    const double* vec = rec.vec;
    ASSERT_LT(n, cps.size());
    const Criticalpoint* c = cps[n++];
    SCOPED_TRACE(id);
    EXPECT_EQ(c->name.toStdString(), id);
    const arma::fvec3* axes[3] = {&c->eigenvector1, &c->eigenvector2, &c->eigenvector3};
    int normal = 0;
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < 3; ++i) EXPECT_NEAR((*axes[k])(i), vec[3 * k + i], 1e-5) << "axis " << k;
      EXPECT_NEAR(arma::norm(*axes[k]), 1.0, 1e-5);
      for (int j = k + 1; j < 3; ++j) EXPECT_NEAR(arma::dot(*axes[k], *axes[j]), 0.0, 2e-3);
      if (std::fabs((*axes[k])(2)) > 0.999f) ++normal;
    }
    EXPECT_EQ(normal, 1);
  }
  EXPECT_EQ(n, cps.size());
  EXPECT_GE(n, 4);  // the bonds of the formic acid
  qDeleteAll(cps);
}

TEST(CriticalPointFile, OverNineHundredNinetyNinePointsAndUnreadableFiles) {
  CritRun run;
  ASSERT_TRUE(run.mol);
  // One record of VZerna's file repeated under the identifiers the writer
  // gives from the 1000th point on.
  const QStringList lines = readText(run.cp).split('\n');
  int start = -1, end = -1;
  for (int i = 0; i < lines.size(); ++i) {
    if (CpFile::isHeadLine(lines[i])) {
      if (start < 0) {
        start = i;
      } else {
        end = i;
        break;
      }
    }
  }
  ASSERT_GT(end, start);
  QString big = "! CPs of molecular file: big\n";
  const int total = 1205;
  for (int k = 1; k <= total; ++k) {
    const QString ident = k <= 999 ? "cp" + QString::number(k) : "c" + QString::number(k);
    for (int i = start; i < end; ++i) {
      QString l = lines[i];
      if (l.startsWith("cp1 ")) l = ident.leftJustified(5) + l.mid(5);
      big += l + "\n";
    }
  }
  writeText(run.folder.path("big.dat"), big);
  CpFile reader(run.mol.get(), table, false, false);
  QList<Criticalpoint*> cps;
  ASSERT_TRUE(reader.read(run.folder.path("big.dat"), 1, &cps));
  ASSERT_EQ(cps.size(), total);
  EXPECT_EQ(cps.last()->name, "c1205");
  EXPECT_EQ(cps.last()->title, "Cp 1205");
  qDeleteAll(cps);

  QList<Criticalpoint*> none;
  EXPECT_FALSE(reader.read(run.folder.path("missing.dat"), 1, &none));
  EXPECT_FALSE(reader.read(run.folder.dir.path(), 1, &none));  // a folder: exists, cannot be read
  EXPECT_TRUE(none.isEmpty());
}

const char* const kCorundum =
    "CELL 4.759 4.759 12.991 90.0 90.0 120.0 0.71073\nSYMM 6 R CENTRO\n X,Y,Z\n -Y,X-Y,Z\n -X+Y,-X,Z\n"
    " Y,X,-Z+1/2\n X-Y,-Y,-Z+1/2\n -X,-X+Y,-Z+1/2\nKAPPA 2\n 1.0 1.0\n 1.0 1.0\nATOMS 2\n"
    "ATOM 1 Al1 MOL 1 0.0 0.0 0.3521 1.0 3 Al\nZX 1 1 MON K1\nUISO 0.004\n1.5 0.0\n"
    "ATOM 2 O1 MOL 1 0.3064 0.0 0.25 1.0 2 O\nZX 2 2 MON K2\nUISO 0.005\n7.0 0.0\n";

// Corundum (R -3 c on hexagonal axes) searched with a copy of a rhombohedral
// centring, whose code VZerna writes whole ("sym55508+R2"): every record is
// read, at the position the file gives.
TEST(CriticalPointFile, ACopyOfARhombohedralCentring) {
  JobFolder folder;
  std::unique_ptr<Molecule> mol = critOf(folder, kCorundum, "55501 55508+R2", "A");
  ASSERT_TRUE(mol);
  const QString text = readText(folder.path("cp.dat"));
  ASSERT_TRUE(text.contains("sym55508+R2  ")) << text.toStdString();
  QList<QStringList> heads;
  for (const QString& l : text.split('\n'))
    if (CpFile::isHeadLine(l)) heads << l.simplified().split(' ');
  CpFile reader(mol.get(), table, false, false);
  QList<Criticalpoint*> cps;
  ASSERT_TRUE(reader.read(folder.path("cp.dat"), 1, &cps));
  ASSERT_EQ(cps.size(), heads.size());
  for (int n = 0; n < cps.size(); ++n) {
    EXPECT_EQ(cps[n]->name, heads[n][0]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(cps[n]->position(i), heads[n][4 + i].toFloat(), 1e-4);
  }
  qDeleteAll(cps);
}

// The same search: each point names the copies of its two atoms in the
// view's own numbering, so that the mate the view makes with that code holds
// the atom where VZerna had it. The O of 55508+R2 (inverted second card and
// the second centring vector) is bonded to Al1 at 1.85 A, the shorter Al-O
// distance of corundum; its bond point lies between the two.
TEST(CriticalPointFile, APointOnACentredCopyNamesThatCopy) {
  JobFolder folder;
  std::unique_ptr<Molecule> mol = critOf(folder, kCorundum, "55501 55508+R2", "B");
  ASSERT_TRUE(mol);
  CpFile reader(mol.get(), table, false, false);
  QList<Criticalpoint*> cps;
  ASSERT_TRUE(reader.read(folder.path("cp.dat"), 1, &cps));
  const arma::fmat33 M = mol->getFracToOrth();
  auto place = [&](int atom, int code) -> arma::fvec3 {
    const std::unique_ptr<arma::fmat> S = mol->getSymopFromOrtep(QString::number(code));
    if (!S) return arma::fvec3{1e6f, 1e6f, 1e6f};
    return M * arma::fvec3(S->cols(0, 2) * mol->getAtom(atom)->getFracCoords() + S->col(3));
  };
  // A path that ends on other atoms than searched ("actually between")
  // names no copies for them.
  QStringList corrected;
  static const QRegularExpression kActually("^!\\s*(\\S+)\\s+bond path is actually", QRegularExpression::MultilineOption);
  for (auto it = kActually.globalMatch(readText(folder.path("cp.dat"))); it.hasNext();) corrected << it.next().captured(1);
  int bonds = 0;
  for (const Criticalpoint* c : cps) {
    if (c->ortep1 == 55501 || c->atom1 < 0 || c->atom2 < 0 || corrected.contains(c->name)) continue;
    SCOPED_TRACE(c->name.toStdString());
    EXPECT_NE(c->ortep1, 55508);  // the view's 55508 is the first card with a centring vector
    const arma::fvec3 a = place(c->atom1, c->ortep2), b = place(c->atom2, c->ortep1);
    const float ab = arma::norm(a - b);
    EXPECT_LT(ab, 2.0f);
    EXPECT_NEAR(arma::norm(a - c->position) + arma::norm(c->position - b), ab, 0.02f);
    ++bonds;
  }
  EXPECT_GT(bonds, 0);
  qDeleteAll(cps);
}

// Codes as the properties program writes them (operator number in its list:
// cards, inverted cards, then per centring vector the same; an optional
// centring suffix) turned into this view's codes: the view's operator of the
// code moves a point where the written operator, spelt out here, does.
TEST(CriticalPointFile, CodesOfCentredCopiesInTheViewsNumbering) {
  struct Case {
    const char* code;
    std::function<arma::fvec3(const arma::fvec3&)> op;  // empty: no copy of the model
  };
  const double t = 1.0 / 3.0, tt = 2.0 / 3.0, h = 0.5;
  auto v = [](double x, double y, double z) { return arma::fvec3{float(x), float(y), float(z)}; };
  const std::vector<Case> corundum = {
      {"55501", [&](const arma::fvec3& p) { return p; }},
      {"55502", [&](const arma::fvec3& p) { return v(-p(1), p(0) - p(1), p(2)); }},
      {"55508+R2", [&](const arma::fvec3& p) { return v(p(1) + t, -p(0) + p(1) + tt, -p(2) + tt); }},
      {"54551+R2", [&](const arma::fvec3& p) { return v(-p(0) + t, -p(1) - 1 + tt, -p(2) + tt); }},
      {"55504+R1", [&](const arma::fvec3& p) { return v(p(1) + tt, p(0) + t, -p(2) + h + t); }},
      {"55513", [&](const arma::fvec3& p) { return v(p(0) + t, p(1) + tt, p(2) + tt); }},
      {"55519", [&](const arma::fvec3& p) { return v(-p(0) + t, -p(1) + tt, -p(2) + tt); }},
      {"55525", [&](const arma::fvec3& p) { return v(p(0) + tt, p(1) + t, p(2) + t); }},
      {"55551", [&](const arma::fvec3& p) { return v(-p(0), -p(1), -p(2)); }},
      {"55501-A", nullptr},
      {"55537", nullptr},
      {"55501+Q", nullptr},
  };
  const std::vector<Case> c2c = {
      {"55502+C", [&](const arma::fvec3& p) { return v(-p(0) + h, p(1) + h, -p(2) + h); }},
      {"55552+C", [&](const arma::fvec3& p) { return v(p(0) + h, -p(1) + h, p(2) + h); }},
      {"55503", [&](const arma::fvec3& p) { return v(-p(0), -p(1), -p(2)); }},
      {"55505", [&](const arma::fvec3& p) { return v(p(0) + h, p(1) + h, p(2)); }},
      {"56501-C", [&](const arma::fvec3& p) { return v(p(0) - h, p(1) + h, p(2)); }},
      {"55501+R1", nullptr},
  };
  const QString ether =
      "CELL 10.0 6.0 8.0 90.0 105.0 90.0 0.71073\nSYMM 2 C CENTRO\n X,Y,Z\n -X,Y,-Z+1/2\nKAPPA 1\n 1.0 1.0\n"
      "ATOMS 1\nATOM 1 O1 MOL 1 0.11 0.2 0.25 1.0 1 O\nZX 1 1 MON K1\nUISO 0.01\n6.0 0.0\n";
  for (const auto& [model, cases] : {std::make_pair(QString(kCorundum), corundum), std::make_pair(ether, c2c)}) {
    JobFolder folder;
    writeText(folder.path("m.par"), model);
    std::unique_ptr<Molecule> mol(Molecule::readZerna(folder.path("m.par").toLatin1().constData()));
    ASSERT_TRUE(mol);
    const arma::fvec3 p{0.123f, 0.271f, 0.389f};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.code);
      const int code = mol->codeOfCopy(c.code);
      if (!c.op) {
        EXPECT_EQ(code, -1);
        continue;
      }
      const std::unique_ptr<arma::fmat> S = mol->getSymopFromOrtep(QString::number(code));
      ASSERT_TRUE(S) << code;
      const arma::fvec3 got = S->cols(0, 2) * p + S->col(3), want = c.op(p);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(got(i), want(i), 1e-4) << code;
    }
  }
}

// A bond path that ends on other atoms than its pair: the line that names
// them names their copies too, and the reader takes the atoms and both
// copies from it; a line of an older file, without the copies, leaves the
// head line's. VZerna's own file of a formic-acid dimer across the centre
// of P -1 (the H1...O1 bond of the image -x,-y,-z is reached from the pair
// C1...O1), then the same line naming another copy of its first atom.
TEST(CriticalPointFile, TheEndsOfABondPathWithTheirCopies) {
  JobFolder folder;
  const char* dimer =
      "CELL 9.0 6.0 4.0 90.0 90.0 90.0 0.71073\nSYMM 1 P CENTRO\n X,Y,Z\nKAPPA 2\n 1.0 1.0\n 1.0 1.0\nATOMS 5\n"
      "ATOM 1 C1 MOL 1 0.227778 0.0 0.0 1.0 3 C\nZX 2 3 MON K1\nUISO 0.02\n4.0 0.0\n"
      "ATOM 2 O1 MOL 1 0.15 0.183333 0.0 1.0 2 O\nZX 1 3 MON K1\nUISO 0.02\n6.0 0.0\n"
      "ATOM 3 O2 MOL 1 0.15 -0.183333 0.0 1.0 2 O\nZX 1 2 MON K1\nUISO 0.02\n6.0 0.0\n"
      "ATOM 4 H1 MOL 1 0.042222 -0.183333 0.0 1.0 1 H\nZX 3 1 MON K2\nUISO 0.02\n1.0 0.0\n"
      "ATOM 5 H2 MOL 1 0.348889 0.0 0.0 1.0 1 H\nZX 1 2 MON K2\nUISO 0.02\n1.0 0.0\n";
  std::unique_ptr<Molecule> mol = critOf(folder, dimer, "AUTO", "I");
  ASSERT_TRUE(mol);
  const QString text = readText(folder.path("cp.dat"));
  const QRegularExpression line("^! (cp\\d+) +bond path is actually between atoms: +1 H1 +& +1 O1 +sym55502 +sym1 55501 *$",
                                QRegularExpression::MultilineOption);
  const QRegularExpressionMatch hb = line.match(text);
  ASSERT_TRUE(hb.hasMatch()) << text.toStdString();
  const int h1 = mol->getAtom("H1", 1), o1 = mol->getAtom("O1", 1);
  ASSERT_GE(h1, 0);
  ASSERT_GE(o1, 0);
  struct Case {
    const char* what;
    QString file;
    int ortep1, ortep2;
  };
  QString other = text, older = text;
  other.replace(hb.capturedStart(), hb.capturedLength(), QString(hb.captured(0)).replace("sym1 55501", "sym1 65502"));
  older.replace(hb.capturedStart(), hb.capturedLength(), QString(hb.captured(0)).remove(QRegularExpression("  sym.*$")));
  // The head line of the record names C1 and O1 of 55502, C1 of 55501;
  // VZerna's 55502 (the inverted card) is the view's 55551.
  const Case cases[] = {{"as written", text, 55551, 55501}, {"another copy of the first atom", other, 55551, 65551},
                        {"an older file", older, 55551, 55501}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeText(folder.path("read.dat"), c.file);
    CpFile reader(mol.get(), table, false, false);
    QList<Criticalpoint*> cps;
    ASSERT_TRUE(reader.read(folder.path("read.dat"), 1, &cps));
    const Criticalpoint* found = nullptr;
    for (const Criticalpoint* cp : cps)
      if (cp->name == hb.captured(1)) found = cp;
    ASSERT_TRUE(found);
    EXPECT_EQ(found->atom1, h1);
    EXPECT_EQ(found->atom2, o1);
    EXPECT_EQ(found->ortep1, c.ortep1);
    EXPECT_EQ(found->ortep2, c.ortep2);
    qDeleteAll(cps);
  }
}

}  // namespace
