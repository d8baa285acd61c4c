// Valence electrons of the viewer's elements: those of the neutral atoms of
// the atomic table the programs use, so that a neutral model read from the
// programs' files has no charge in the load summary.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "window_support.h"

namespace {

// Isolated neutral atoms of the d block and an I2 molecule, 5 A apart.
const char* const kMetalsCif = R"(data_metals
_cell_length_a 20.0
_cell_length_b 20.0
_cell_length_c 20.0
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 90
_symmetry_space_group_name_H-M 'P 1'
loop_
_symmetry_equiv_pos_as_xyz
'x,y,z'
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
_atom_site_U_iso_or_equiv
Zn1 Zn 0.10 0.10 0.10 0.02
Fe1 Fe 0.35 0.10 0.10 0.02
Ag1 Ag 0.60 0.10 0.10 0.02
Cu1 Cu 0.10 0.35 0.10 0.02
Ni1 Ni 0.35 0.35 0.10 0.02
Cr1 Cr 0.60 0.35 0.10 0.02
Cd1 Cd 0.10 0.60 0.10 0.02
I1  I  0.35 0.60 0.10 0.02
I2  I  0.4835 0.60 0.10 0.02
)";

}  // namespace

// Every neutral type of data/zerna.tab (H to Xe): its VALE population is the
// viewer's count of valence electrons.
TEST(ElementValence, NeutralAtomsOfTheAtomicTable) {
  Atom::initProperties();
  const QStringList lines = readText(QString(ZERNA_DATA_DIR) + "/zerna.tab").split('\n');
  static const QRegularExpression element("^CHEM\\s+([A-Z][a-z]?)\\s*$");
  int checked = 0;
  for (int i = 0; i < lines.size(); ++i) {
    const QRegularExpressionMatch m = element.match(lines[i]);
    if (!m.hasMatch() || m.captured(1) == "D") continue;
    const QString symbol = m.captured(1);
    int k = i + 1;
    while (k < lines.size() && !lines[k].startsWith("VALE")) ++k;
    ASSERT_LT(k, lines.size()) << symbol.toStdString();
    const double nval = lines[k].split(' ', Qt::SkipEmptyParts).value(1).toDouble();
    const atomProperties* p = Atom::properties.value(symbol, nullptr);
    ASSERT_NE(p, nullptr) << symbol.toStdString();
    EXPECT_EQ(p->valenceElectrons, int(std::lround(nval))) << symbol.toStdString();
    ++checked;
  }
  EXPECT_EQ(checked, 54);  // H to Xe
}

// A model of neutral atoms imported by Import2Zerna (Pval of the atomic
// table): the load summary gives charge 0.
TEST(ElementValence, NeutralModelHasNoChargeInTheLoadSummary) {
  QTemporaryDir dir;
  writeText(dir.filePath("metals.cif"), kMetalsCif);
  int status = 0;
  const std::string out = runIn(dir.path(), "HOME='" + dir.path().toStdString() + "' '" + std::string(IZERNA_EXE) +
                                                "' metals.cif C metals.par NONE < /dev/null",
                                &status);
  ASSERT_EQ(status, 0) << out;
  forgetEverything();
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", dir.filePath("metals.par")});
  ASSERT_NE(v.window->getMolecule(), nullptr);
  ASSERT_EQ(v.window->getMolecule()->getInitnbat(), 9);
  const QRegularExpressionMatch m =
      QRegularExpression("Molecule charge \\(Nval - Pval\\) : (-?[0-9.]+) e").match(v.log());
  ASSERT_TRUE(m.hasMatch()) << v.log().toStdString();
  EXPECT_NEAR(m.captured(1).toDouble(), 0.0, 1e-6) << m.captured(0).toStdString();
}
