// The view's own scene builders on the first-run L-alanine and on a numpy
// poly-Ala helix: deleting critical points renumbers what names them,
// colour and show switches rebuild only their lists, the cartoon follows
// the C-alpha trace, snapshots are PNG files of the window's size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <memory>
#include <set>
#include <sstream>

#include "commons/UsefullFunctions.h"
#include "molecule/Criticalpoint.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "scene_fixtures.h"
#include "viewer_test_support.h"

namespace {

// The view with its protected lists in reach of the checks.
class OpenViewer : public Viewer {
 public:
  OpenViewer() : Viewer(nullptr, new MyCamera()) {}
  using Viewer::activeMap;
  using Viewer::cpLabels;
  using Viewer::mapList;
  using Viewer::selectForDist;
  using Viewer::toolPicks;
};

// update() only schedules a frame; the event rounds let it be drawn, so list builds that a frame
// sets off are included in the compile counts read afterwards.
void settle(Viewer& v) {
  v.update();
  for (int k = 0; k < 20; ++k) QApplication::processEvents();
}

// The temporary byte array lives until the end of the full expression, so the path pointer stays
// valid during the call. A failed read gives a null pointer, which callers assert against first.
std::unique_ptr<Molecule> alanine() {
  return std::unique_ptr<Molecule>(
      Molecule::readZerna(QString(ZERNA_SOURCE_DIR "/examples/first-run/alanine_01.par").toLocal8Bit().constData()));
}

// The label becomes the point's title, which the tests use to recognise a point after its index
// has changed. The first half path is a segment of 0.5 along y, the second a single position.
Criticalpoint* point(int kind, const QString& label, arma::fvec3 p) {
  return new Criticalpoint(kind, "n", label, p, {p, p + arma::fvec3{0.f, 0.5f, 0.f}}, {p}, "t", -1, -1, true, true,
                           Qt::red, Qt::cyan, 0, 0, 0, 0, 0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 55501, false, false);
}

// Answers every dialog with nothing and records it.
struct NoDialogs {
  std::vector<DialogRequest> asked;
  NoDialogs() {
    // The hook captures this, so the object has to stay in place and alive as long as the hook is
    // installed. An empty DialogAnswer has no path, as if the user had cancelled.
    setDialogHook([this](const DialogRequest& r) {
      asked.push_back(r);
      return DialogAnswer{};
    });
  }
  // Installs a hook without captures, since the one from the constructor would refer to a
  // destroyed object. The hook that was active before is not restored, so these objects do not
  // nest.
  ~NoDialogs() {
    setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
  }
};

}  // namespace

TEST(ViewScene, DeletingCriticalPointsRenumbersLabelsAndPicks) {
  auto mol = alanine();
  ASSERT_TRUE(mol);
  OpenViewer v;
  v.resize(400, 300);
  v.show();
  settle(v);
  v.updateViewer(mol.get(), false);
  // Kind 1 occurs twice, so deleting points of other kinds has to leave its count alone.
  const int kinds[5] = {0, 1, 3, 1, 4};
  for (int i = 0; i < 5; ++i) v.add_one_cp(point(kinds[i], QString::number(i), {float(i), 0.f, 0.f}));
  ASSERT_EQ(v.getCpCompo(1), 2);
  // A critical point's id is this base plus its index in the list. Smaller ids, such as the 3 and
  // 5 below, name something else and have to survive the renumbering unchanged.
  const int base = 1000001;
  // Point 3 gets no label, so labels and points cannot be matched by their position in the two
  // lists.
  for (int i : {0, 1, 2, 4}) v.cpLabels << new label(base + i, {float(i), 0.f, 0.f}, QString::number(i), QFont());
  // Once points 0 and 2 are deleted, 1 becomes 0, 3 becomes 1 and 4 becomes 2. The picks turn into
  // base + 2, 3 and base: the entry of the deleted point drops out and the order of the rest
  // stays.
  v.toolPicks = {base + 4, 3, base + 2, base + 1};
  v.selectForDist = {base + 0, 5};
  // Selected in descending order, so the deletion cannot rely on an ascending selection.
  v.addCpToSelection(base + 2);
  v.addCpToSelection(base);
  // Clears what loading and adding points compiled, so the counts below belong to the deletion
  // alone.
  v.resetCompileCounts();
  v.deleteSelectedCPs();
  ASSERT_EQ(v.getNbCp(), 3);
  // The former points 1, 3 and 4, in order.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v.getCpLists()[i]->title, QString::number(QList<int>{1, 3, 4}[i]));
  EXPECT_EQ(v.getCpCompo(0), 0);
  EXPECT_EQ(v.getCpCompo(3), 0);
  EXPECT_EQ(v.getCpCompo(1), 2);
  EXPECT_EQ(v.getCpCompo(4), 1);
  EXPECT_TRUE(v.getCpSelection()->isEmpty());
  // Labels of deleted points are gone; the others name their point's new place.
  ASSERT_EQ(v.cpLabels.size(), 2);
  // Each label's text equals the title of its point, so a stale id shows up as a mismatch: label 4
  // now has to carry base + 2, where the point titled 4 sits.
  for (const label* l : v.cpLabels) EXPECT_EQ(v.getCpLists()[l->id - base]->title, l->text);
  EXPECT_EQ(v.toolPicks, (QList<int>{base + 2, 3, base}));
  EXPECT_EQ(v.selectForDist, (QList<int>{5}));
  for (const char* b : {"setBpsDisplayList", "setCpsDisplayList"})
    EXPECT_EQ(v.getCompileCounts().value(b), 1) << b;

  // Inverting twice gives the same set back.
  v.addCpToSelection(base + 1);
  // Three points remain, so inverting a selection of base + 1 has to give base and base + 2;
  // comparing sets leaves the order open.
  v.invertSelectCp();
  EXPECT_EQ(QSet<int>(v.getCpSelection()->getAll()->begin(), v.getCpSelection()->getAll()->end()),
            (QSet<int>{base, base + 2}));
  v.invertSelectCp();
  EXPECT_EQ(*v.getCpSelection()->getAll(), (QList<int>{base + 1}));

  // Colour and show switches rebuild their own lists only.
  struct Switch {
    std::function<void()> act;
    std::set<QString> lists;
  } switches[] = {
      {[&] { v.changeCpBpColor(Qt::green, 6); }, {"setBpsDisplayList"}},
      {[&] { v.changeCpBpColor(Qt::green, 3); }, {"setCpsDisplayList"}},
      {[&] { v.changeCpBpShow(false, 3); }, {"setCpsDisplayList", "setSelectDisplayList"}},
      {[&] { v.changeCpBpShow(false, 8); }, {"setBpsDisplayList"}},
      {[&] { v.changeCpBpShow(false, 10); }, {}},
      {[&] { v.changeBpthickness(2.0); }, {"setBpsDisplayList"}},
      {[&] { v.hideSelectedBPs(); }, {"setBpsDisplayList"}},
  };
  // Checked in both directions: a builder outside the set fails the first inner loop, and a listed
  // one that did not run exactly once fails the second.
  for (const Switch& s : switches) {
    v.resetCompileCounts();
    s.act();
    settle(v);
    for (auto it = v.getCompileCounts().begin(); it != v.getCompileCounts().end(); ++it)
      EXPECT_TRUE(s.lists.count(it.key())) << it.key().toStdString();
    // The selection highlight is the atoms' builder; the others are compiled.
    for (const QString& l : s.lists)
      if (l != "setSelectDisplayList") {
        EXPECT_EQ(v.getCompileCounts().value(l), 1) << l.toStdString();
      }
  }
  // Paths of kind 1 took the colour; the points of kind 1 kept theirs, the
  // cage's path too.
  EXPECT_EQ(v.getCpLists()[0]->pathColor, QColor(Qt::green));
  EXPECT_EQ(v.getCpLists()[1]->pathColor, QColor(Qt::green));
  EXPECT_EQ(v.getCpLists()[0]->color, QColor(Qt::red));
  EXPECT_EQ(v.getCpLists()[2]->pathColor, QColor(Qt::cyan));

  // A frame compiles nothing.
  v.resetCompileCounts();
  settle(v);
  EXPECT_TRUE(v.getCompileCounts().isEmpty());

  // Influence areas ask for the basins the labels name, in list order (here
  // without a map, which the warning reports).
  LogCatcher log;
  // Title 2 names one basin and 2-5 names two. The requested list is their concatenation, so the
  // duplicate 2 is kept and the log shows (2, 2, 5).
  v.getCpLists()[0]->title = "2";
  v.getCpLists()[1]->title = "2-5";
  v.unselectAllCps();
  v.addCpToSelection(base);
  v.addCpToSelection(base + 1);
  // Has no parent, so this stack object is destroyed by its scope alone.
  QAction lines("As gradient lines", nullptr);
  v.show_cps_area(&lines);
  EXPECT_TRUE(log.contains("(2, 2, 5)")) << log.lines().join("\n").toStdString();
  // The test owns the molecule and the view only received a raw pointer, so it is unloaded while
  // the molecule still exists. Declaring mol before v also makes the view go first.
  v.unloadMol(false);
}

TEST(ViewScene, SnapshotsArePngPicturesOfTheWindow) {
  auto mol = alanine();
  ASSERT_TRUE(mol);
  QTemporaryDir dir;
  // Each size gets a fresh view but shares the molecule, which is why every round ends by
  // unloading it.
  for (auto size : {std::make_pair(800, 600), std::make_pair(801, 601)}) {
    OpenViewer v;
    v.resize(size.first, size.second);
    v.show();
    settle(v);
    v.updateViewer(mol.get(), false);
    v.changeViewMode(1);
    settle(v);
    const QImage frame = v.grabFramebuffer().convertToFormat(QImage::Format_ARGB32);
    QString path = dir.path() + QString("/shot_%1.png").arg(size.first);
    // Stays installed for the successful save and both failing ones, so the check at the end of
    // the round covers them all.
    NoDialogs dialogs;
    ASSERT_TRUE(v.save_Snapshot(path));
    // Pillow decodes the file independently of Qt and takes the format from its content, not its
    // extension. The expected text ends with the newline that print adds.
    const std::string out = runPython("from PIL import Image\nim = Image.open('" + path.toStdString() +
                                      "')\nprint(im.format, im.size[0], im.size[1])\n");
    EXPECT_EQ(out, "PNG " + std::to_string(size.first) + " " + std::to_string(size.second) + "\n");
    const QImage shot = QImage(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shot.size(), frame.size());
    // Sums the absolute channel differences, at most 765 per pixel; the mean may reach just under
    // 6, which leaves room for differing edge pixels.
    double diff = 0;
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) {
        const QColor a = frame.pixelColor(x, y), b = shot.pixelColor(x, y);
        diff += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
      }
    EXPECT_LT(diff / (double(frame.width()) * frame.height()), 6.0) << size.first;
    // Unwritable and empty names: false, a warning naming the file, no box.
    LogCatcher log;
    // The first name fails because its directory does not exist. The empty one leaves nothing to
    // search for in the log, so only the return value is checked.
    for (QString bad : {dir.path() + "/no/such/dir/x.png", QString()}) {
      EXPECT_FALSE(v.save_Snapshot(bad)) << bad.toStdString();
      if (!bad.isEmpty()) {
        EXPECT_TRUE(log.contains(bad));
      }
    }
    EXPECT_TRUE(dialogs.asked.empty());
    v.unloadMol(false);
  }
}

TEST(ViewScene, ImageActionAsksForAFileAndReportsFailures) {
  auto mol = alanine();
  ASSERT_TRUE(mol);
  QTemporaryDir dir;
  OpenViewer v;
  v.resize(320, 240);
  v.show();
  settle(v);
  v.updateViewer(mol.get(), false);
  // The three answers are a writable path, a cancelled dialog and a path in a missing directory.
  // Cancelling must not bring up the failure box, so it stops at one dialog.
  struct Case {
    QString answer;
    int dialogs;  // the file dialog, then a failure box
    bool written;
  } cases[] = {{dir.path() + "/ok.png", 1, true}, {QString(), 1, false}, {dir.path() + "/no/such/x.png", 2, false}};
  for (const Case& c : cases) {
    std::vector<DialogRequest> asked;
    // Captures this round's asked and c by reference, so it has to be replaced before the round
    // ends.
    setDialogHook([&](const DialogRequest& r) {
      asked.push_back(r);
      DialogAnswer a;
      a.path = c.answer;
      return a;
    });
    v.save_image();
    setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
    // Fatal on a mismatch, because the checks below index into asked.
    ASSERT_EQ(int(asked.size()), c.dialogs) << c.answer.toStdString();
    EXPECT_EQ(asked[0].title, "Select a PNG image file name");
    if (c.dialogs == 2) {
      EXPECT_EQ(asked[1].title, "Image saving error");
      EXPECT_TRUE(asked[1].text.contains(c.answer));
    }
    // An unreadable file loads as a null image of size 0 x 0, so the comparison is also false when
    // nothing was written; the empty answer is excluded before any load.
    EXPECT_EQ(!c.answer.isEmpty() && QImage(c.answer).size() == QSize(320, 240), c.written);
  }
  v.unloadMol(false);
}

TEST(ViewScene, CartoonFollowsTheTraceAndRefusesNoSmoothing) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/helix.pdb";
  // An ideal alpha helix of poly-Ala, numpy's geometry written by gemmi.
  runPython(
      "import numpy as np, gemmi, math\n"
      "def place(a, b, c, bond, angle, tors):\n"
      "  bc = c - b; bc /= np.linalg.norm(bc)\n"
      "  nrm = np.cross(b - a, bc); nrm /= np.linalg.norm(nrm)\n"
      "  m = np.array([bc, np.cross(nrm, bc), nrm]).T\n"
      "  A, T = math.radians(angle), math.radians(tors)\n"
      "  return c + m @ np.array([-bond * math.cos(A), bond * math.sin(A) * math.cos(T), bond * math.sin(A) * math.sin(T)])\n"
      "n = 14; phi, psi = -57.0, -47.0\n"
      "N = [np.array([0.0, 1.458, 0.0])]; CA = [np.array([0.0, 0.0, 0.0])]\n"
      "C = [place(np.array([1.0, 1.8, 0.3]), N[0], CA[0], 1.525, 111.2, psi)]\n"
      "for i in range(1, n):\n"
      "  N.append(place(N[i-1], CA[i-1], C[i-1], 1.329, 116.2, psi))\n"
      "  CA.append(place(CA[i-1], C[i-1], N[i], 1.458, 121.7, 180.0))\n"
      "  C.append(place(C[i-1], N[i], CA[i], 1.525, 111.2, phi))\n"
      "st = gemmi.Structure(); md = gemmi.Model('1'); ch = gemmi.Chain('A')\n"
      "for i in range(n):\n"
      "  r = gemmi.Residue(); r.name = 'ALA'; r.seqid = gemmi.SeqId(i + 1, ' ')\n"
      "  for name, el, p in (('N', 'N', N[i]), ('CA', 'C', CA[i]), ('C', 'C', C[i])):\n"
      "    at = gemmi.Atom(); at.name = name; at.element = gemmi.Element(el); at.pos = gemmi.Position(*p)\n"
      "    at.occ = 1.0; at.b_iso = 10.0; r.add_atom(at)\n"
      "  ch.add_residue(r)\n"
      "md.add_chain(ch); st.add_model(md); st.setup_entities(); st.write_pdb('" + path.toStdString() + "')\n");
  std::unique_ptr<Molecule> mol(Molecule::readPDB(path.toLatin1().constData()));
  ASSERT_TRUE(mol);
  mol->setIsProtein(true);
  OpenViewer v;
  v.resize(600, 600);
  v.show();
  settle(v);
  v.updateViewer(mol.get(), false);
  // With every atom hidden, coloured pixels can only come from the cartoon; the atoms' list has to
  // be rebuilt for the hiding to show.
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i) mol->getAtom(i)->setVisibleState(false);
  v.setAtomsDisplayList();
  v.showAlphaCarbonChain();
  ASSERT_TRUE(v.getSecondaryStructureState());
  ASSERT_EQ(v.getSsFrames().size(), 1);
  // The chain is built outward from the origin, so the camera has to aim at the mean of the
  // C-alpha positions instead.
  arma::fvec3 centre(arma::fill::zeros);
  for (int r = 0; r < mol->getNbAminoAcid(); ++r) centre += mol->getAminoAcid(r)->getAlphaCarbon()->getCoords();
  centre /= float(mol->getNbAminoAcid());
  v.setSceneCenter(qglviewer::Vec(centre(0), centre(1), centre(2)));
  // An alpha helix rises about 1.5 angstrom per residue, so 14 residues span roughly 13 * 1.5 =
  // 19.5 angstrom and fit inside this radius.
  v.setSceneRadius(15.0);
  v.camera()->setPosition(qglviewer::Vec(centre(0) + 40.0, centre(1) + 3.0, centre(2) + 5.0));
  v.camera()->lookAt(qglviewer::Vec(centre(0), centre(1), centre(2)));
  settle(v);
  const QImage img = v.grabFramebuffer();
  auto at = [&](const arma::fvec3& p) {
    const qglviewer::Vec s = v.camera()->projectedCoordinatesOf(qglviewer::Vec(p(0), p(1), p(2)));
    return img.pixelColor(int(s.x * img.width() / v.width()), int(s.y * img.height() / v.height()));
  };
  // Helix residues (blue by default) are covered along the trace.
  for (int r = 2; r + 3 < mol->getNbAminoAcid(); ++r) {
    // Only residues 2 to 10 are sampled, away from the chain's ends. Comparing channels instead of
    // absolute values tolerates shading, which darkens the blue but keeps it dominant.
    const QColor c = at(mol->getAminoAcid(r)->getAlphaCarbon()->getCoords());
    EXPECT_GT(c.blue(), 2 * std::max(c.red(), c.green())) << r << " " << c.name().toStdString();
  }
  // Nothing far from the trace: 8 angstrom off the helix axis stays background.
  int far = 0;
  // Perpendicular to both the end-to-end vector and the view direction, so the shift moves points
  // sideways on the screen. C-alpha atoms lie about 2.3 angstrom from the axis, so after 8
  // angstrom even one on the opposite side ends some 5.7 away from it.
  const arma::fvec3 off = arma::normalise(arma::cross(
      mol->getAminoAcid(mol->getNbAminoAcid() - 1)->getAlphaCarbon()->getCoords() -
          mol->getAminoAcid(0)->getAlphaCarbon()->getCoords(),
      arma::fvec3{float(v.camera()->viewDirection().x), float(v.camera()->viewDirection().y),
                  float(v.camera()->viewDirection().z)}));
  for (int r = 0; r < mol->getNbAminoAcid(); ++r)
    far += at(mol->getAminoAcid(r)->getAlphaCarbon()->getCoords() + 8.f * off) != QColor(Qt::black);
  EXPECT_EQ(far, 0);
  // Smoothing 0 cannot sample a step: refused, the cartoon stays off.
  LogCatcher log;
  v.changeSsSmoothing(0);
  // The new value is applied by this rebuild, which also has to discard the frames left from the
  // earlier successful build.
  v.changeAlphaCarbonList();
  EXPECT_FALSE(v.getSecondaryStructureState());
  EXPECT_TRUE(v.getSsFrames().isEmpty());
  EXPECT_TRUE(log.contains("smoothing"));
  v.unloadMol(false);
}

TEST(ViewScene, PrimaryBundleFromACageToANucleus) {
  auto mol = alanine();
  ASSERT_TRUE(mol);
  OpenViewer v;
  v.resize(400, 300);
  v.show();
  settle(v);
  v.updateViewer(mol.get(), false);
  const int base = 1000001;
  const float a = 2.5f;
  // The cage sits at the centre of the lattice cell of edge a, and the nucleus added next on a
  // lattice point.
  v.add_one_cp(point(4, "7", {a / 2, a / 2, a / 2}));
  v.add_one_cp(point(3, "1", {0.f, 0.f, 0.f}));
  v.addCpToSelection(base);
  v.addCpToSelection(base + 1);
  // No map: the box and the log line, nothing stored.
  {
    // Scoped, so the hook and the log catcher are gone before the runs with a map begin.
    NoDialogs dialogs;
    LogCatcher log;
    v.showPrimaryBundles();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, "No map loaded !");
    EXPECT_EQ(dialogs.asked[0].text, "Can't process the bundle cause no map has been loaded.");
    EXPECT_EQ(dialogs.asked[0].labels, QStringList{"Close"});
    EXPECT_TRUE(log.contains("No map loaded : computation aborted !"));
    EXPECT_TRUE(v.getBundles().isEmpty());
  }
  QTemporaryDir dir;
  // The list holds raw pointers, so release() hands over the map and the test deletes it at the
  // end.
  v.mapList << latticeMap(dir.path(), a).release();
  v.activeMap = 0;
  v.setTopoLinesDensity(21);
  v.resetCompileCounts();
  v.showPrimaryBundles();
  EXPECT_EQ(v.getCompileCounts().value("updateBundlesDisplayList"), 1);
  // A size of 1 means no other builder ran besides the bundles' own.
  EXPECT_EQ(v.getCompileCounts().size(), 1);
  const int first = v.getBundles().size();
  EXPECT_GT(first, 0);
  // The nucleus is at the origin, so the norm of the last position is its distance from the
  // target. A path of 4 points is stored as p0 p1 p1 p2 p2 p3 p3, 7 entries, hence the odd size.
  for (const QList<colored_fvec3>& line : v.getBundles()) {
    ASSERT_GE(line.size(), 1);
    EXPECT_LT(arma::norm(line.last().pos), 0.2f);
    // Consecutive points pair into segments: every point but the first twice.
    EXPECT_EQ(line.size() % 2, 1);
  }
  // A second computation adds to the stored lines; clearing forgets them.
  v.showPrimaryBundles();
  EXPECT_EQ(v.getBundles().size(), 2 * first);
  v.clearPrimaryBundles();
  EXPECT_TRUE(v.getBundles().isEmpty());
  // Towards a point no line reaches: nothing stored, and said so.
  v.add_one_cp(point(3, "2", {9.f, 9.f, 9.f}));
  // The first pair is still selected and would otherwise take part in the new computation.
  v.unselectAllCps();
  v.addCpToSelection(base);
  v.addCpToSelection(base + 2);
  LogCatcher log;
  v.showPrimaryBundles();
  EXPECT_TRUE(v.getBundles().isEmpty());
  EXPECT_TRUE(log.contains("Bundle empty !"));
  for (map3d* m : v.mapList) delete m;
  // Cleared right after the deletion, so neither the unloading nor the view's destructor meets
  // dangling pointers.
  v.mapList.clear();
  v.unloadMol(false);
}

TEST(ViewScene, RadialBasinsSkipTrianglesWithoutAColour) {
  auto mol = alanine();
  ASSERT_TRUE(mol);
  OpenViewer v;
  v.resize(400, 400);
  v.show();
  settle(v);
  v.updateViewer(mol.get(), false);
  // Hides the atoms so that each pixel that is not black belongs to the basin.
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i) mol->getAtom(i)->setVisibleState(false);
  v.setAtomsDisplayList();
  // A sphere of radius 2 as 12 rings of 16 points around the z axis.
  const int d = 16, rings = 12;
  QList<arma::fvec3> pts;
  for (int k = 0; k < rings; ++k)
    for (int j = 0; j < d; ++j) {
      // The half step keeps the rings off the poles: the polar angle runs from 7.5 to 172.5
      // degrees in steps of 15, so no ring collapses to a point. Point j of ring k has index 16 *
      // k + j, the ring order the quads depend on.
      const float t = float(M_PI) * (k + 0.5f) / rings, p = 2.f * float(M_PI) * j / d;
      pts << arma::fvec3{2.f * std::sin(t) * std::cos(p), 2.f * std::sin(t) * std::sin(p), 2.f * std::cos(t)};
    }
  const QHash<int, QList<arma::fvec3>> basins{{0, pts}};
  v.setSceneCenter(qglviewer::Vec(0, 0, 0));
  v.setSceneRadius(4.0);
  v.camera()->setPosition(qglviewer::Vec(0.5, 0.3, 10.0));
  v.camera()->lookAt(qglviewer::Vec(0, 0, 0));
  // Repaints first, so the count reflects the list compiled last.
  auto covered = [&]() {
    settle(v);
    const QImage img = v.grabFramebuffer();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) != QColor(Qt::black);
    return n;
  };
  v.setTopoRadColorMode(2);
  v.setTopoRadColor(Qt::yellow);
  v.setBasinsDisplayListsRad(basins, d);
  // The overload without tags gives the reference coverage; the bound of 5000, about 3 percent of
  // the 160000 pixels, rules out an empty reference.
  const int whole = covered();
  EXPECT_GT(whole, 5000);
  // A full tag list has one entry per point, 12 * 16 = 192. The short case passes 16 tags for 192
  // points and has to draw nothing at all, not a partial surface.
  struct Case {
    const char* name;
    QList<int> tags;
    bool drawn;
  } cases[] = {
      {"a neighbour everywhere", QVector<int>(pts.size(), 3).toList(), true},
      {"largest tag -1: no colour", QVector<int>(pts.size(), -1).toList(), false},
      {"tags below -2", QVector<int>(pts.size(), -7).toList(), false},
      {"no tags", {}, false},
      {"tags for the first ring only", QVector<int>(d, 3).toList(), false},
  };
  for (const Case& c : cases) {
    v.setBasinsDisplayListsRad(basins, QHash<int, QList<int>>{{0, c.tags}}, d);
    const int n = covered();
    if (c.drawn)
      EXPECT_GT(n, whole / 2) << c.name;
    else
      EXPECT_EQ(n, 0) << c.name;
  }
  // An empty hash compiles an empty list and says so.
  LogCatcher log;
  v.setBasinsDisplayListsRad(QHash<int, QList<arma::fvec3>>(), d);
  EXPECT_EQ(covered(), 0);
  EXPECT_TRUE(log.contains("Basin empty !"));
  v.unloadMol(false);
}

TEST(ViewScene, EllipsoidToggleKeepsItsListAndFlags) {
  auto mol = alanine();
  ASSERT_TRUE(mol);
  OpenViewer v;
  v.resize(300, 300);
  v.show();
  settle(v);
  v.updateViewer(mol.get(), false);
  // Takes the first atom with an anisotropic tensor; -1 means there is none, and the assertion
  // then stops the test before the index is used.
  int aniso = -1;
  for (int i = 0; i < mol->getNbAtomsInModel() && aniso < 0; ++i)
    if (mol->getAtom(i)->getIsAniso()) aniso = i;
  ASSERT_GE(aniso, 0);
  // The call is a toggle: this one adds the atom and sets its flag, and the same call further down
  // removes both again.
  v.add_one_ellips(aniso);
  EXPECT_EQ(v.getEllipsoidAtoms(), QList<int>{aniso});
  EXPECT_TRUE(mol->getAtom(aniso)->getEllipsdrawn());
  v.resetCompileCounts();
  v.setEllipsDisplayLists();
  EXPECT_EQ(v.getCompileCounts().value("setEllipsDisplayLists"), 1);
  // The axes have their own list, compiled along with the ellipsoids only while their display is
  // switched on.
  EXPECT_EQ(v.getCompileCounts().value("setEllipsAxisDisplayLists"), v.getEllipsAxisdrawn() ? 1 : 0);
  v.add_one_ellips(aniso);
  EXPECT_TRUE(v.getEllipsoidAtoms().isEmpty());
  EXPECT_FALSE(mol->getAtom(aniso)->getEllipsdrawn());
  // An empty list compiles nothing.
  v.resetCompileCounts();
  v.setEllipsDisplayLists();
  EXPECT_TRUE(v.getCompileCounts().isEmpty());
  // A tensor that is not positive definite is refused with its warning.
  LogCatcher log;
  arma::fmat33 flat(arma::fill::zeros);
  // The eigenvalues are 0.01, 0 and 0: none is negative, yet two semi-axes would have no length,
  // so the tensor is only semi-definite.
  flat(0, 0) = 0.01f;
  mol->getAtom(aniso)->setUij(&flat);
  // The atom was toggled off before, so this call would add it; the empty list therefore shows a
  // refusal, not a removal.
  v.add_one_ellips(aniso);
  EXPECT_TRUE(v.getEllipsoidAtoms().isEmpty());
  EXPECT_TRUE(log.contains("Uij matrix is non positive definite : no ellipsoids to draw."));
  v.unloadMol(false);
}
