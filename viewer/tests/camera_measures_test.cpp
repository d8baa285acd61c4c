// The toolbar's distance, angle and torsion tools on the public L-alanine
// CIF imported by Import2Zerna, with the contact cluster shown: each value
// equals gemmi's on the CIF itself, the mates' atoms placed by gemmi's own
// reading of the CIF's operators (ORTEP code: shift digits, operator number
// in the CIF's order).
#include <gtest/gtest.h>

#include <QAction>

#include <algorithm>
#include <sstream>

#include "molecule/GeometricObject.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

const QString kCif = QString(ZERNA_SOURCE_DATA) + "/diffraction/l-alanine/l-alanine.cif";

// gemmi's distance, angle or torsion (absolute, degrees) between CIF sites
// given as (label, ORTEP code).
double gemmiMeasure(const std::vector<std::pair<QString, int>>& atoms) {
  std::ostringstream py;
  py << "import gemmi, math\n"
     << "path = '" << kCif.toStdString() << "'\n"
     << "st = gemmi.read_small_structure(path)\n"
     << "ops = [gemmi.Op(gemmi.cif.as_string(v)) for v in "
        "gemmi.cif.read(path).sole_block().find_values('_space_group_symop_operation_xyz')]\n"
     << "site = {s.label: s for s in st.sites}\n"
     << "def pos(label, code):\n"
     << "    f = ops[code % 100 - 1].apply_to_xyz(site[label].fract.tolist())\n"
     << "    t = [code // 10000 - 5, code // 1000 % 10 - 5, code // 100 % 10 - 5]\n"
     << "    return st.cell.orthogonalize(gemmi.Fractional(*[a + b for a, b in zip(f, t)]))\n"
     << "p = [";
  for (const auto& [label, code] : atoms) py << "pos('" << label.toStdString() << "', " << code << "),";
  py << "]\n"
     << "if len(p) == 2: print(p[0].dist(p[1]))\n"
     << "if len(p) == 3: print(math.degrees(gemmi.calculate_angle(*p)))\n"
     << "if len(p) == 4: print(abs(math.degrees(gemmi.calculate_dihedral(*p))))\n";
  std::istringstream in(runPython(py.str()));
  double v = 0.0;
  in >> v;
  return v;
}

}  // namespace

TEST(CameraMeasures, ToolsOnTheImportedCifAgreeWithGemmi) {
  forgetEverything();
  QTemporaryDir dir;
  QFile::copy(kCif, dir.filePath("l-alanine.cif"));
  int status = 0;
  // Its own HOME: no "zerna.ini" of another test sends the output elsewhere.
  const std::string console = runIn(dir.path(),
                                    "HOME='" + dir.path().toStdString() + "' '" + std::string(IZERNA_EXE) +
                                        "' l-alanine.cif C alanine.par NONE < /dev/null",
                                    &status);
  ASSERT_EQ(status, 0) << console;
  ASSERT_TRUE(QFile::exists(dir.filePath("alanine.par"))) << console;
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", dir.filePath("alanine.par")});
  Interface* w = v.window;
  Viewer* view = w->getViewer();
  Molecule* mol = w->getMolecule();
  ASSERT_NE(mol, nullptr);
  trigger(w, "Create cluster around 55501 molecule");
  const int n = mol->getInitnbat();
  ASSERT_GT(mol->getNbAtomsInModel(), n);
  auto index = [&](const QString& name, int code) {
    for (int i = 0; i < mol->getNbAtomsInModel(); ++i)
      if (mol->getAtom(i)->getName() == name && mol->getAtom(i)->getOrtep() == code) return i;
    ADD_FAILURE() << "no atom " << name.toStdString() << " " << code;
    return 0;
  };

  // The shortest contact of an amine hydrogen with a carboxylate oxygen of
  // a mate: a hydrogen bond, measured across two molecules.
  int h = -1, o = -1;
  float best = 1e9f;
  for (int i = 0; i < n; ++i) {
    if (!mol->getAtom(i)->getName().startsWith('H')) continue;
    for (int j = n; j < mol->getNbAtomsInModel(); ++j) {
      if (!mol->getAtom(j)->getName().startsWith('O')) continue;
      const float d = arma::norm(mol->getAtom(i)->getCoords() - mol->getAtom(j)->getCoords());
      if (d < best) best = d, h = i, o = j;
    }
  }
  ASSERT_GE(h, 0);
  const std::pair<QString, int> H{mol->getAtom(h)->getName(), 55501}, O{mol->getAtom(o)->getName(),
                                                                          mol->getAtom(o)->getOrtep()};
  const std::pair<QString, int> N1{"N1", 55501}, C1{"C1", 55501}, C3{"C3", 55501}, O1{"O1", 55501};
  struct Case {
    const char* action;
    std::vector<std::pair<QString, int>> atoms;
  };
  const Case cases[] = {
      {"actionDistance", {H, O}},
      {"actionDistance", {N1, O}},
      {"actionDistance", {C1, C3}},
      {"actionAngle", {N1, H, O}},
      {"actionAngle", {N1, C1, C3}},
      {"actionTorsionangle", {C1, N1, H, O}},
      {"actionTorsionangle", {N1, C1, C3, O1}},
  };
  QAction* none = nullptr;
  for (const Case& c : cases) {
    std::ostringstream what;
    for (const auto& [label, code] : c.atoms) what << label.toStdString() << "_" << code << " ";
    SCOPED_TRACE(c.action + std::string(" ") + what.str());
    QAction* tool = w->findChild<QAction*>(c.action);
    ASSERT_NE(tool, none);
    tool->trigger();
    ASSERT_TRUE(tool->isChecked());
    const int before = view->getGOList().size();
    for (const auto& [label, code] : c.atoms) view->useActionMode(static_cast<unsigned>(index(label, code)));
    QApplication::processEvents();
    ASSERT_EQ(view->getGOList().size(), before + 1);
    // The tool is done: its button is released.
    EXPECT_FALSE(tool->isChecked());
    EXPECT_NEAR(view->getGOList().last()->getValue(), gemmiMeasure(c.atoms), 1e-4);
  }
}
