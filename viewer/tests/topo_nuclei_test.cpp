// The critical-point page of the window on VZerna's own maps of the L-alanine
// model (examples/first-run/true.par), as XPLOR and as cube: every nucleus
// that VZerna's CRIT ends a bond path on has its maximum and its basin on
// 0.1 A grids, the basins' populations agree with VZerna's integration over
// atomic basins (ZC), and the report names each basin's atom. On 0.2 A
// grids the hydrogens of the ammonium group have no grid maximum: the page
// says which (the set scipy finds from the files' values), why, and which
// basin their points went to (a steepest walk in numpy from the nucleus).
// A synthetic map holds the other cases: a second maximum near an atom, a
// nucleus off the map, on its faces, where the map does not peak, and one
// that shares another atom's maximum.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTabWidget>

#include <map>
#include <set>
#include <sstream>

#include "interface/Interface.h"
#include "maps/map3d.h"
#include "maps/znvCP.h"
#include "maps_fixture.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "window_support.h"

// Failures show the texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// VZerna's answers: the static total density of the molecule (3 A margin)
// as XPLOR and as cube with `points` per axis (empty: its 0.1 A default).
QString mapAnswers(const QString& format, const QString& points, const QString& file) {
  if (format == "XP") return "STAT\nTOT\nXP\n55501\nY\n\nO\n\n" + points + "\n\n" + file + "\n\n";
  return "STAT\nTOT\nCU\n55501\nY\n\nA\n\nX\n\n\n" + points + "\n" + file + "\n\n";
}

struct Alanine {
  QTemporaryDir dir;
  QString path(const QString& n) const { return dir.path() + "/" + n; }
  // The nuclei on which CRIT's bond paths end, and its count of nuclei.
  std::set<QString> critNuclei;
  int critCount = 0;
  // VZerna's populations of the basins it integrated whole, by atom name.
  std::map<QString, double> zc;
  std::string console;
};

int runVZerna(const Alanine& a, const QString& keys, std::string& console) {
  writeText(a.path("kb"), "alanine.par\n" + keys);
  int status = 0;
  console = runIn(a.dir.path(), "HOME='" + a.path("home").toStdString() + "' '" + std::string(VZERNA_EXE) + "' < kb",
                  &status);
  return status;
}

Alanine& alanine() {
  static Alanine* a = [] {
    auto* g = new Alanine;
    vzernaFolder(g->dir.path(), "alanine.par");
    std::string out;
    EXPECT_EQ(runVZerna(*g,
                        mapAnswers("XP", "", "fine.xplor") + mapAnswers("CU", "", "fine.cube") +
                            mapAnswers("XP", "49 45 52", "coarse.xplor") + mapAnswers("CU", "49 45 52", "coarse.cube"),
                        out),
              0)
        << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    // CRIT of all kinds (A) on the same model and density.
    EXPECT_EQ(runVZerna(*g, "CRIT\nSTAT\nTOT\n55501\ncp.dat\nA\n\n\n\n", g->console), 0) << g->console;
    const QRegularExpression bond(R"(^cp\d+\s.*\d+ (\S+)\s+\d+ (\S+)\s+sym\d+\s+\(3,-1\))");
    for (const QString& l : readText(g->path("cp.dat")).split('\n')) {
      const QRegularExpressionMatch m = bond.match(l);
      if (m.hasMatch()) g->critNuclei.insert({m.captured(1), m.captured(2)});
    }
    const QRegularExpressionMatch n =
        QRegularExpression(R"(n b r c :\s*(\d+))").match(QString::fromStdString(g->console));
    g->critCount = n.hasMatch() ? n.captured(1).toInt() : -1;
    // Integration over the atomic basins of the ammonium group and of O1 on
    // 0.3 A steps (its surfaces are refined: within 0.01 e of its 0.1 A
    // run, in seconds).
    EXPECT_EQ(runVZerna(*g,
                        "INTE\nDEN\nTOT\n+ALL\nEND\n55501\nZC\nATOM N1\nATOM H1\nATOM H2\nATOM H3\nATOM O1\nEND\n"
                        "3.0\n\nO\n\n33 30 35\n\nN\nEND\n",
                        out),
              0)
        << out;
    const QString listing = readText(g->path("vzerna.out"));
    const QRegularExpression row(R"(^\S+\s+(\S+)\s+55501\s+(-?[0-9.]+)\s+(-?[0-9.]+)\s*\*)");
    for (const QString& l : listing.mid(listing.lastIndexOf("Atomic basins")).split('\n')) {
      const QRegularExpressionMatch m = row.match(l);
      if (m.hasMatch()) g->zc[m.captured(1)] = m.captured(2).toDouble();
    }
    return g;
  }();
  return *a;
}

// What scipy finds on a map file's own values: its interior grid points
// higher than all 26 neighbours, and the end of the steepest walk (largest
// slope) from the grid point nearest each given position.
struct FileMaxima {
  std::vector<arma::vec3> maxima;
  std::vector<arma::vec3> walkEnds;
  double step = 0;
};

FileMaxima fileMaxima(const QString& file, const std::vector<arma::vec3>& seeds) {
  std::ostringstream py;
  py << "import sys, numpy as np\nsys.path.insert(0, '" << sourceFile("properties/tests").toStdString() << "')\n"
     << "path = '" << file.toStdString() << "'\nseeds = np.array([";
  for (const arma::vec3& s : seeds) py << "[" << s(0) << "," << s(1) << "," << s(2) << "],";
  py << "]).reshape(-1, 3)\n" << R"(
from scipy.ndimage import maximum_filter
if path.endswith('.cube'):
    from ase.io.cube import read_cube
    d = read_cube(open(path))
    v = d['data']; A = d['atoms'].cell.array / np.array(v.shape)[:, None]; o = d['origin']
else:
    import gemmi
    from xplor_grid import read_xplor
    g, cell, v = read_xplor(path)
    M = np.array(gemmi.UnitCell(*cell).orth.mat.tolist())
    A = np.array([M[:, a] / g[3*a] for a in range(3)])
    o = M @ np.array([g[3*a+1] / g[3*a] for a in range(3)])
print('STEP', max(np.linalg.norm(A, axis=1)))
fp = np.ones((3, 3, 3), bool); fp[1, 1, 1] = False
top = v > maximum_filter(v, footprint=fp, mode='nearest')
for f in (0, -1):
    top[f, :, :] = top[:, f, :] = top[:, :, f] = False
for i in np.argwhere(top):
    print('MAX', *(o + i @ A))
offs = [np.array((a, b, c)) for a in (-1, 0, 1) for b in (-1, 0, 1) for c in (-1, 0, 1) if (a, b, c) != (0, 0, 0)]
lens = [np.linalg.norm(d @ A) for d in offs]
for s in seeds:
    p = np.rint(np.linalg.solve(A.T, s - o)).astype(int)
    for _ in range(100000):
        slope, d = max(((v[tuple(p + d)] - v[tuple(p)]) / l, k) for k, (d, l) in enumerate(zip(offs, lens)))
        if slope < 0: break
        p = p + offs[d]
    print('END', *(o + p @ A))
)";
  FileMaxima out;
  std::istringstream in(runPython(py.str()));
  std::string tag;
  double x, y, z;
  while (in >> tag) {
    if (tag == "STEP") in >> out.step;
    if ((tag == "MAX" || tag == "END") && in >> x >> y >> z)
      (tag == "MAX" ? out.maxima : out.walkEnds).push_back({x, y, z});
  }
  return out;
}

// The basin report file's rows: id -> the cells between the bars, and the
// rows of the nuclei without a maximum: name -> cells.
struct Report {
  std::map<int, QStringList> basins;
  std::map<QString, QStringList> lost;
  QString text;
};

Report readReport(const QString& file) {
  Report r;
  r.text = readText(file);
  bool lostPart = false;
  for (const QString& l : r.text.split('\n')) {
    if (l.startsWith("Nuclei without a maximum")) {
      lostPart = true;
      continue;
    }
    QStringList cells = l.split('|');
    for (QString& c : cells) c = c.trimmed();
    if (lostPart && cells.size() >= 3) r.lost[cells[0]] = cells;
    bool isId = false;
    const int id = cells.value(0).toInt(&isId);
    if (!lostPart && isId && cells.size() >= 4) r.basins[id] = cells;
  }
  return r;
}

// The model and one map in the window, the page searched with the map
// integrated over its own basins, as a user does: File -> Load 3D grid(s),
// Tools -> Critical Points Search, its "ZernaViewer" tab, "Go!".
struct PageRun {
  RunningViewer v{{"ZernaViewer", alanine().path("alanine.par")}};
  Interface* w = v.window;
  Viewer* view = w->getViewer();
  znvCP* page = w->findChild<znvCP*>();
  map3d* map = nullptr;
  explicit PageRun(const QString& file) {
    showForGl(*view);
    DialogAnswer files;
    files.paths << alanine().path(file);
    {
      ScriptedAnswers answers({files});
      trigger(w, "Load 3D grid(s)");
    }
    if (view->getNbMapsLoaded() != 1 || !page) return;
    map = view->getMap3D(0);
    trigger(w, "Critical Points Search");
    for (QTabWidget* tabs : w->findChildren<QTabWidget*>())
      if (tabs->indexOf(page) >= 0) tabs->setCurrentWidget(page);
    page->integrateBox->setChecked(true);
    page->integrateMaps->setCurrentIndex(0);
    page->runButton->click();
  }
  int atomIndex(const QString& name) const {
    for (int i = 0; i < view->getMol()->getNbAtoms(); ++i)
      if (view->getMol()->getAtom(i)->getName() == name) return i;
    return -1;
  }
  arma::vec3 nucleus(int i) const { return arma::conv_to<arma::vec>::from(view->getMol()->getAtom(i)->getCoords()); }
  std::vector<arma::vec3> nuclei() const {
    std::vector<arma::vec3> n;
    for (int i = 0; i < view->getMol()->getNbAtoms(); ++i) n.push_back(nucleus(i));
    return n;
  }
  Report report() const { return readReport(alanine().path("basinProperty.log")); }
};

arma::vec3 position(const BASIN_PROPERTIES& b) { return arma::conv_to<arma::vec>::from(arma::fvec3(b.position)); }

// The id of the page's basin whose attractor is the given point, -1 none.
int basinAt(const znvCP& page, const arma::vec3& p) {
  for (auto it = page.basins.cbegin(); it != page.basins.cend(); ++it)
    if (arma::norm(position(it.value()) - p) < 2e-3) return it.key();
  return -1;
}

TEST(NucleiOfVZerna, CritModelAndMapsReady) {
  Alanine& a = alanine();
  for (const char* f : {"fine.xplor", "fine.cube", "coarse.xplor", "coarse.cube"})
    EXPECT_TRUE(QFileInfo::exists(a.path(f))) << f;
  EXPECT_EQ(a.critCount, 13) << a.console;
  EXPECT_EQ(a.critNuclei.size(), 13u);
  EXPECT_EQ(a.zc.size(), 5u);
}

// 0.1 A steps: one basin per nucleus of CRIT, each named by its atom, with
// VZerna's population; every grid maximum scipy finds is a basin.
TEST(NucleiOfVZerna, EveryNucleusHasItsBasinOnFineGrids) {
  Alanine& a = alanine();
  ASSERT_EQ(a.critNuclei.size(), 13u);
  for (const QString file : {"fine.xplor", "fine.cube"}) {
    SCOPED_TRACE(file.toStdString());
    PageRun r(file);
    ASSERT_NE(r.map, nullptr) << r.v.log().right(2000).toStdString();
    EXPECT_FALSE(r.page->isBusy());
    const FileMaxima ref = fileMaxima(a.path(file), {});
    ASSERT_NEAR(ref.step, 0.1, 0.002);
    int maxima = 0;
    for (const BASIN_PROPERTIES& b : r.page->basins) maxima += b.type == -3;
    EXPECT_EQ(maxima, int(ref.maxima.size()));
    for (const arma::vec3& m : ref.maxima) EXPECT_GE(basinAt(*r.page, m), 0) << m.t();
    EXPECT_TRUE(r.page->nucleiWithoutMaximum().isEmpty());
    EXPECT_FALSE(r.v.log().contains("No maximum at atom")) << r.v.log().right(2000).toStdString();

    const Report rep = r.report();
    double total = 0;
    for (const QString& name : a.critNuclei) {
      const int i = r.atomIndex(name);
      ASSERT_GE(i, 0) << name.toStdString();
      ASSERT_TRUE(r.page->basins.contains(i)) << name.toStdString();
      const BASIN_PROPERTIES b = r.page->basins.value(i);
      // The grid point of a cusp: within a cell's diagonal of the nucleus.
      EXPECT_LT(arma::norm(position(b) - r.nucleus(i)), std::sqrt(3.0) * ref.step) << name.toStdString();
      ASSERT_EQ(rep.basins.count(i), 1u) << rep.text.toStdString();
      EXPECT_EQ(rep.basins.at(i).value(3), name) << rep.basins.at(i).join('|').toStdString();
      EXPECT_NEAR(rep.basins.at(i).value(2).toDouble(), b.integratedValue, 1e-3);
      // Hydrogens within 0.06 e, the heavier atoms within 0.25 e (the page
      // sums the grid's points, coarse at the cores).
      if (a.zc.count(name)) {
        EXPECT_NEAR(b.integratedValue, a.zc.at(name), name.startsWith('H') ? 0.06 : 0.25) << name.toStdString();
      }
      total += b.integratedValue;
    }
    EXPECT_NEAR(total, 48.0, 0.25);
    EXPECT_FALSE(rep.text.contains("Nuclei without a maximum"));
    EXPECT_FALSE(rep.text.contains("(+"));
  }
}

// 0.2 A steps: the nuclei without a grid maximum are those scipy finds
// none at; each is said in the log and the report with the basin that its
// nearest grid point climbs to, and that basin's row names it.
TEST(NucleiOfVZerna, CoarseGridsSayWhichNucleiHaveNoMaximum) {
  Alanine& a = alanine();
  ASSERT_EQ(a.critNuclei.size(), 13u);
  int lostAll = 0;
  for (const QString file : {"coarse.xplor", "coarse.cube"}) {
    SCOPED_TRACE(file.toStdString());
    PageRun r(file);
    ASSERT_NE(r.map, nullptr) << r.v.log().right(2000).toStdString();
    const std::vector<arma::vec3> nuclei = r.nuclei();
    const FileMaxima ref = fileMaxima(a.path(file), nuclei);
    ASSERT_NEAR(ref.step, 0.2, 0.01);
    ASSERT_EQ(ref.walkEnds.size(), nuclei.size());
    // The atoms that hold a maximum: the nearest maximum within 1.0 A of
    // those that have the atom as their nearest.
    std::set<int> holding;
    for (const arma::vec3& m : ref.maxima) {
      int best = -1;
      for (int i = 0; i < int(nuclei.size()); ++i)
        if (best < 0 || arma::norm(m - nuclei[std::size_t(i)]) < arma::norm(m - nuclei[std::size_t(best)])) best = i;
      if (best >= 0 && arma::norm(m - nuclei[std::size_t(best)]) <= 1.0) holding.insert(best);
    }
    std::set<int> lost;
    for (const NucleusNote& n : r.page->nucleiWithoutMaximum()) lost.insert(n.atom);
    const Report rep = r.report();
    const QString log = r.v.log();
    for (const QString& name : a.critNuclei) {
      const int i = r.atomIndex(name);
      ASSERT_GE(i, 0);
      EXPECT_EQ(r.page->basins.contains(i), holding.count(i) == 1) << name.toStdString();
      EXPECT_EQ(lost.count(i), 1 - holding.count(i)) << name.toStdString();
    }
    for (const NucleusNote& n : r.page->nucleiWithoutMaximum()) {
      const QString name = r.view->getMol()->getAtom(n.atom)->getName();
      SCOPED_TRACE(name.toStdString());
      EXPECT_TRUE(name.startsWith('H'));
      EXPECT_TRUE(n.why.contains("too coarse")) << n.why.toStdString();
      // Its points went where the steepest walk from its nucleus ends.
      const int end = basinAt(*r.page, ref.walkEnds[std::size_t(n.atom)]);
      ASSERT_GE(end, 0) << ref.walkEnds[std::size_t(n.atom)].t();
      EXPECT_EQ(n.holder, end);
      ASSERT_LT(n.holder, int(nuclei.size()));
      const QString holder = r.view->getMol()->getAtom(n.holder)->getName();
      EXPECT_TRUE(log.contains("No maximum at atom " + name + " on map " + r.map->mapName +
                               ": its grid points are counted in basin " + QString::number(n.holder) + " (" + holder +
                               ")\nWARNING > " + name + ": " + n.why + "\n"))
          << log.mid(log.indexOf("No maximum at atom"), 600).toStdString();
      ASSERT_EQ(rep.lost.count(name), 1u) << rep.text.toStdString();
      EXPECT_EQ(rep.lost.at(name).value(1), "counted in basin " + QString::number(n.holder) + " (" + holder + ")");
      ASSERT_EQ(rep.basins.count(n.holder), 1u);
      const QString cell = rep.basins.at(n.holder).value(3);
      EXPECT_TRUE(cell.startsWith(holder + " (+")) << cell.toStdString();
      EXPECT_TRUE(cell.contains(QRegularExpression("[+ ]" + name + "[ )]"))) << cell.toStdString();
    }
    EXPECT_EQ(int(r.page->nucleiWithoutMaximum().size() + holding.size()), a.critCount);
    if (!lost.empty()) {
      EXPECT_TRUE(log.contains(QString("%1 of the 13 nuclei within map %2 have no maximum of their own: ")
                                   .arg(lost.size())
                                   .arg(r.map->mapName)));
    }
    lostAll += int(lost.size());
  }
  // The case the grids are made for: some hydrogen lost on each.
  EXPECT_GT(lostAll, 1);
}

// Three peaks on a broad hump (0.1 A steps) and six atoms: C and O on two
// peaks, the third peak 0.7 A from C with no atom of its own, H 0.04 A
// from C, N on the hump's slope, one atom off the map and one on its face.
TEST(NucleiOfVZerna, EachMaximumItsBasinAndEachMissingNucleusItsReason) {
  QTemporaryDir dir;
  writeText(dir.path() + "/six.xyz",
            "6\nsix\nC 2.0 3.0 3.0\nO 4.5 3.0 3.0\nH 2.03 3.02 3.0\nN 3.0 5.0 3.6\nS 9.0 3.0 3.0\nCl 0.05 3.0 3.0\n");
  struct Peak {
    arma::vec3 c;
    double a, s2;
  };
  const Peak peaks[] = {{{2.0, 3.0, 3.0}, 5.0, 0.04}, {{4.5, 3.0, 3.0}, 4.0, 0.0625}, {{1.3, 3.0, 3.0}, 3.0, 0.04},
                        {{3.0, 3.0, 3.0}, 0.05, 4.0}};
  auto map = makeMap({6, 6, 6, 90, 90, 90}, {60, 60, 60}, {0, 0, 0}, {59, 59, 59}, [&](const arma::fvec3& p) {
    double v = 0;
    for (const Peak& k : peaks)
      v += k.a * std::exp(-arma::accu(arma::square(arma::conv_to<arma::vec>::from(p) - k.c)) / (2 * k.s2));
    return v;
  });
  RunningViewer v({"ZernaViewer", dir.path() + "/six.xyz"});
  Viewer* view = v.window->getViewer();
  ASSERT_NE(view->getMol(), nullptr);
  ASSERT_EQ(view->getMol()->getNbAtoms(), 6);
  view->setWorkdir(dir.path());
  view->loadmap("peaks", "TOPO", map.release());
  znvCP* page = v.window->findChild<znvCP*>();
  ASSERT_EQ(page->primaryMaps->count(), 1);
  page->integrateBox->setChecked(true);
  page->runButton->click();

  // One basin per maximum: the third peak keeps its own, numbered after
  // the atoms, and is named by its distance to C.
  ASSERT_EQ(page->basins.size(), 3) << page->basins.keys().size();
  ASSERT_TRUE(page->basins.contains(0));
  ASSERT_TRUE(page->basins.contains(1));
  ASSERT_TRUE(page->basins.contains(6));
  EXPECT_LT(arma::norm(position(page->basins.value(0)) - peaks[0].c), 1e-3);
  EXPECT_LT(arma::norm(position(page->basins.value(1)) - peaks[1].c), 1e-3);
  EXPECT_LT(arma::norm(position(page->basins.value(6)) - peaks[2].c), 1e-3);
  const map3d* m = view->getMap3D(0);
  const arma::fvec3 g = m->orth2grid(arma::conv_to<arma::fvec>::from(peaks[2].c));
  EXPECT_EQ(m->PropertiesAt(int(std::lround(g(0))), int(std::lround(g(1))), int(std::lround(g(2)))).colorationUp, 6);
  EXPECT_GT(page->basins.value(6).integratedValue, 0.1);
  EXPECT_TRUE(page->basinName(6).startsWith("non-nuclear, 0.70 A from " + view->getMol()->getAtom(0)->getName()))
      << page->basinName(6).toStdString();

  struct Case {
    int atom;
    const char* why;
    bool inMap;
  };
  const Case cases[] = {{2, "the maximum at its nucleus (0.04 A away) is nearer to ", true},
                        {3, "the map does not peak at its nucleus", true},
                        {4, "its nucleus lies outside the map", false},
                        {5, "its nucleus lies within one grid step of the map's faces", true}};
  ASSERT_EQ(page->nucleiWithoutMaximum().size(), 4);
  const Report rep = readReport(dir.path() + "/basinProperty.log");
  for (int k = 0; k < 4; ++k) {
    const Case& e = cases[k];
    const NucleusNote& n = page->nucleiWithoutMaximum()[k];
    const QString name = view->getMol()->getAtom(e.atom)->getName();
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(n.atom, e.atom);
    EXPECT_TRUE(n.why.startsWith(e.why)) << n.why.toStdString();
    EXPECT_EQ(n.outside, !e.inMap);
    if (!e.inMap) {
      // Said on one line of the report, in no basin.
      EXPECT_LT(n.holder, 0);
      EXPECT_EQ(rep.lost.count(name), 0u);
      EXPECT_TRUE(rep.text.contains("\nNuclei outside the map: " + name + "\n")) << rep.text.toStdString();
      continue;
    }
    // Where the grid point nearest the nucleus climbed to.
    ASSERT_TRUE(page->basins.contains(n.holder)) << n.holder;
    EXPECT_TRUE(page->basinName(n.holder).contains(QRegularExpression("[+ ]" + name + "[ )]")))
        << page->basinName(n.holder).toStdString();
    ASSERT_EQ(rep.lost.count(name), 1u) << rep.text.toStdString();
    const QString holder = n.holder < 6 ? view->getMol()->getAtom(n.holder)->getName() : QString("non-nuclear");
    EXPECT_EQ(rep.lost.at(name).value(1), "counted in basin " + QString::number(n.holder) + " (" + holder + ")");
    EXPECT_TRUE(rep.lost.at(name).value(2).startsWith(e.why));
  }
  EXPECT_TRUE(cases[0].why + view->getMol()->getAtom(0)->getName() == page->nucleiWithoutMaximum()[0].why);
  // The table names every basin; six atoms: it is in the log window too.
  for (int id : {0, 1, 6}) {
    ASSERT_EQ(rep.basins.count(id), 1u);
    EXPECT_EQ(rep.basins.at(id).value(3), page->basinName(id));
  }
  EXPECT_TRUE(v.log().contains("\t|   " + page->basinName(6) + "\t|")) << v.log().right(2000).toStdString();
  const QString log = v.log();
  EXPECT_TRUE(log.contains("3 of the 5 nuclei within map peaks_0 have no maximum of their own: H N Cl"))
      << log.right(2000).toStdString();
  EXPECT_TRUE(log.contains("INFO > 1 of 6 nuclei lie outside map peaks_0: S\n"));
  EXPECT_FALSE(log.contains("No maximum at atom S"));
}

}  // namespace
