// Stages of an import run on a fresh program state: the bond criterion and
// the extra neighbours, the kappa sets, the atom adjustments before
// writing (the threshold adjustment switched on here, as no answer of the
// program does), and the bond list of a real import through Import2Zerna
// against openbabel's bond perception.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/text_tools.h"
#include "import_fixture.h"
#include "model/bond_list.h"
#include "model/kappa_sets.h"
#include "model/modify_atoms.h"
#include "model/records.h"
#include "state/import_state.h"

namespace zimport::test {
namespace {

// Atoms on a line (x in angstrom), one entry each; `log` collects lines.
struct Line {
  BondInput in;
  std::vector<double> x;
  std::vector<std::string> log;
  void add(const std::string& name, const std::string& chem, double pos, int dis = 0, const std::string& res = "MOL",
           int resnum = 1) {
    in.atoms.push_back({pad(name, 5), res, chem, resnum, dis});
    in.entry_atom.push_back(static_cast<int>(in.atoms.size()));
    in.entry_code.push_back("55501   ");
    x.push_back(pos);
  }
  ImportBonds bonds() {
    in.dist = [this](int i, int j) { return static_cast<float>(std::fabs(x[size_t(i - 1)] - x[size_t(j - 1)])); };
    in.log = [this](const std::string& l) { log.push_back(l); };
    return import_bonds(in);
  }
};

std::vector<std::string> partner_names(const Line& l, const ImportBonds& b, int entry) {
  std::vector<std::string> out;
  for (int k = 0; k < b.count[size_t(entry - 1)]; ++k)
    out.push_back(rtrim(l.in.atoms[size_t(l.in.entry_atom[size_t(b.partner[size_t(entry - 1)][size_t(k)] - 1)] - 1)].name));
  return out;
}

TEST(Bonds, CriterionAndOrder) {
  {
    // Na 2.4 from O: 2.4 - (1.66 + 0.66) lies in the window; the oxygen
    // never collects the sodium.
    Line l;
    l.add("NA1", "Na", 0.0);
    l.add("O1", "O", 2.4);
    const ImportBonds b = l.bonds();
    EXPECT_EQ(partner_names(l, b, 1), std::vector<std::string>{"O1"});
    EXPECT_EQ(b.count[1], 0);
  }
  {
    // Hydrogen found first is listed after the carbon; two disorder
    // components do not bond, each bonds to the ordered atom.
    Line l;
    l.add("H1", "H", 0.0);
    l.add("C1", "C", 1.09);
    l.add("C2", "C", 2.63);
    l.add("C3a", "C", 4.17, 1);
    l.add("C3b", "C", 4.20, 2);
    const ImportBonds b = l.bonds();
    EXPECT_EQ(partner_names(l, b, 1), std::vector<std::string>{"C1"});
    EXPECT_EQ(partner_names(l, b, 2), (std::vector<std::string>{"C2", "H1"}));
    EXPECT_EQ(partner_names(l, b, 3), (std::vector<std::string>{"C1", "C3a", "C3b"}));
    EXPECT_EQ(partner_names(l, b, 4), std::vector<std::string>{"C2"});
    EXPECT_EQ(partner_names(l, b, 5), std::vector<std::string>{"C2"});
    bool selected = false;
    for (const std::string& s : l.log) selected = selected || s.find("*bond_selected*") != std::string::npos;
    EXPECT_TRUE(selected);
  }
  {
    // A water hydrogen does not bond to an amide nitrogen of another residue.
    Line l;
    l.add("N", "N", 0.0, 0, "ALA", 5);
    l.add("H1", "H", 1.0, 0, "HOH", 90);
    const ImportBonds b = l.bonds();
    EXPECT_EQ(b.count[0] + b.count[1], 0);
  }
  // distmul adjusts by the two-character code.
  EXPECT_FLOAT_EQ(distmul("H ", 2.0f), 2.3f);
  EXPECT_FLOAT_EQ(distmul("Cl", 2.0f), 1.7f);
  EXPECT_FLOAT_EQ(distmul("Q ", 2.0f), 2.0f);
  EXPECT_FLOAT_EQ(distmul("S ", 0.0f), 0.0f);
}

TEST(Bonds, ExtraNeighboursInTheList) {
  // A lone oxygen 2.5 and 2.9 from two atoms; a terminal hydrogen whose
  // carbon has other partners takes the carbon's first other partner.
  Line l;
  l.add("C1", "C", 0.0);
  l.add("C2", "C", 1.54);
  l.add("H2", "H", 2.63);
  l.add("O9", "O", 5.13);
  l.add("O8", "O", 8.0);
  ImportBonds b = l.bonds();
  ASSERT_EQ(b.count[3], 0);
  bondsprint(l.in, b);
  // O9: H2 at 2.5 (+0.3 for H gives 2.8), C2 at 3.59 out of reach, O8 at 2.87.
  EXPECT_EQ(b.partner[3][0], 3);
  EXPECT_EQ(b.partner[3][1], 5);
  EXPECT_EQ(b.count[3], 0);
  EXPECT_EQ(b.partner[2][1], 1);  // H2 -> C2 -> C1
  std::string all;
  for (const std::string& s : l.log) all += s + "\n";
  EXPECT_NE(all.find("printing List of Covalent Bonds with ORTEP symmetry"), std::string::npos) << all;
  EXPECT_NE(all.find("O9     ->    / "), std::string::npos) << all;
}

// An atom of more than eight partners keeps eight; the bond list's row
// says how many it leaves out. Ten carbons 2.05 from an iron, the same
// carbon entry met twice counted once.
TEST(Bonds, PartnersPastTheEighthAreCounted) {
  {
    Line l;
    l.add("FE1", "Fe", 0.0);
    for (int k = 1; k <= 10; ++k) l.add("C" + std::to_string(k), "C", 2.05);
    // C10 and C1 again, under the same code: no new partner.
    for (int a : {11, 2}) {
      l.in.entry_atom.push_back(a);
      l.in.entry_code.push_back("55501   ");
      l.x.push_back(2.05);
    }
    ImportBonds b = l.bonds();
    EXPECT_EQ(b.count[0], kImportMaxPartners);
    EXPECT_EQ(b.more[0], 2);
    EXPECT_EQ(b.more[1], 0);
    l.log.clear();
    bondsprint(l.in, b);
    std::string fe;
    for (const std::string& s : l.log)
      if (s.find("FE1    -> ") != std::string::npos) fe = s;
    EXPECT_NE(fe.find("C8"), std::string::npos) << fe;
    EXPECT_EQ(fe.find("C9"), std::string::npos) << fe;
    EXPECT_NE(fe.find("... and 2 more"), std::string::npos) << fe;
  }
  {
    // Through Import2Zerna: a hand-made ferrocene-like Fe(C5H5)2 of P -1,
    // Fe on the inversion centre, two staggered rings (Fe-C 2.05, C-C
    // 1.42, C-H 1.08 A); the inversion images C4', C5' are not listed.
    const double pi = std::acos(-1.0), a = 10.0;
    const double r = 1.42 / (2.0 * std::sin(pi / 5.0)), h = std::sqrt(2.05 * 2.05 - r * r);
    std::string atoms = "Fe1 Fe 0 0 0 0.02\n";
    for (int k = 0; k < 5; ++k) {
      const double t = 2.0 * pi * k / 5.0;
      const std::string n = std::to_string(k + 1);
      atoms += "C" + n + " C " + std::to_string(r * std::cos(t) / a) + " " + std::to_string(r * std::sin(t) / a) + " " +
               std::to_string(h / a) + " 0.03\n";
      atoms += "H" + n + " H " + std::to_string((r + 1.08) * std::cos(t) / a) + " " +
               std::to_string((r + 1.08) * std::sin(t) / a) + " " + std::to_string(h / a) + " 0.03\n";
    }
    TempDir d("import_bonds_fe_");
    d.write("fc.cif",
            "data_fc\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
            "_cell_angle_beta 90\n_cell_angle_gamma 90\n_diffrn_radiation_wavelength 0.71073\n"
            "_symmetry_space_group_name_H-M 'P -1'\nloop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,-y,-z\n"
            "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
            "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n" +
                atoms);
    ASSERT_EQ(run_import(d, "fc.cif C fc.par").status, 0);
    const std::string log = d.slurp("Import2Zerna.log");
    std::string fe, c1;
    std::istringstream in(log.substr(log.find("(2 atoms are needed for atomic local axes definition)")));
    for (std::string line; std::getline(in, line);) {
      if (line.find(" Fe1    -> ") != std::string::npos) fe = line;
      if (line.find(" C1     -> ") != std::string::npos) c1 = line;
    }
    EXPECT_NE(fe.find("C3          55551"), std::string::npos) << log;
    EXPECT_EQ(fe.find("C4          55551"), std::string::npos) << fe;
    EXPECT_NE(fe.find("... and 2 more"), std::string::npos) << fe;
    ASSERT_FALSE(c1.empty()) << log;
    EXPECT_EQ(c1.find("more"), std::string::npos) << c1;
  }
}

ImportState state_with(size_t n, const std::vector<std::string>& types) {
  ImportState st;
  st.io.console = nullptr;
  st.model.cell = {10, 10, 10, 90, 90, 90};
  for (size_t i = 0; i < n; ++i) {
    ImpAtom a;
    a.name = "X" + std::to_string(i + 1);
    a.chem = types[i % types.size()];
    st.model.atoms.push_back(a);
  }
  return st;
}

TEST(KappaSets, PerAtomThenPerTypePast400) {
  ImportState st = state_with(400, {"C1"});
  st.options.kappa_policy = 'I';
  EXPECT_EQ(setkappa(st).values.size(), 400u);
  EXPECT_EQ(st.options.kappa_policy, 'I');
  st = state_with(401, {"C1ab5", "C1ab5", "O2", "C1ab5", "C1ab6"});
  st.options.kappa_policy = 'I';
  const KappaSets k = setkappa(st);
  EXPECT_EQ(st.options.kappa_policy, 'C');
  ASSERT_EQ(k.values.size(), 2u);  // types equal in their first four characters share
  EXPECT_EQ(k.set[0], 1);
  EXPECT_EQ(k.set[2], 2);
  EXPECT_EQ(k.set[4], 1);
  // The pairs of a databank transfer: equal pairs share a set.
  st = state_with(3, {"C"});
  st.options.databank_answer = 'Y';
  st.model.atoms[0].kappa = {0.98, 0.9};
  st.model.atoms[1].kappa = {1.01, 0.8};
  st.model.atoms[2].kappa = {0.98, 0.9};
  const KappaSets t = setkappa(st);
  EXPECT_EQ(t.values.size(), 2u);
  EXPECT_EQ(t.set, (std::vector<int>{1, 2, 1}));
}

TEST(ModifyAtoms, NamesWatersRenumbering) {
  ImportState st = state_with(201, {"O"});
  std::istringstream keyboard("");
  st.io.keyboard = &keyboard;
  st.model.atoms[0].name = "O_W";
  st.model.atoms[0].resname = "HOH";
  st.model.atoms[0].level = 4;
  st.model.atoms[1].name = "C5";
  st.model.atoms[1].disorder = 2;
  st.model.atoms[2].name = "C1234";
  st.model.atoms[2].disorder = 1;
  modifatoms(st);
  EXPECT_EQ(st.model.atoms[0].name, "OW");
  EXPECT_EQ(st.model.atoms[0].level, 1);
  EXPECT_EQ(st.model.atoms[1].name, "C5b");
  EXPECT_EQ(st.model.atoms[2].name, "C1234");  // no room: a warning
  EXPECT_EQ(st.options.warnings, 1);
  // 200 atoms keep the water's level; 1000 atoms ask for an increment.
  st = state_with(200, {"O"});
  st.model.atoms[0].resname = "WAT";
  st.model.atoms[0].level = 4;
  modifatoms(st);
  EXPECT_EQ(st.model.atoms[0].level, 4);
  for (const auto& [answer, shift] : {std::make_pair("5\n", 5), std::make_pair("x\n", 0), std::make_pair("\n", 0)}) {
    st = state_with(1000, {"C"});
    std::istringstream k(answer);
    st.io.keyboard = &k;
    modifatoms(st);
    EXPECT_EQ(st.model.atoms[999].resnum, 1 + shift) << answer;
  }
}

TEST(ModifyAtoms, ThresholdAdjustmentWhenSwitchedOn) {
  ImportState st = state_with(3, {"C"});
  for (ImpAtom& a : st.model.atoms) {
    a.utype = 2;
    a.u = {0.02, 0.02, 0.02, 0, 0, 0};
    a.level = 4;
  }
  st.model.atoms[1].u = {0.2, 0.2, 0.2, 0, 0, 0};  // B about 15.8
  st.model.atoms[2].occ = 0.3;
  // Off (as in every run of the program): nothing changes.
  modif_sph_iso(st);
  EXPECT_EQ(st.model.atoms[1].utype, 2);
  st.options.adjust = 1;
  st.options.blim_iso = 10.0f;
  st.options.qlim_sph = 0.5f;
  modif_sph_iso(st);
  EXPECT_EQ(st.model.atoms[0].utype, 2);
  EXPECT_EQ(st.model.atoms[1].utype, 1);
  EXPECT_NEAR(st.model.atoms[1].u[0], 0.2, 1e-12);
  EXPECT_EQ(st.model.atoms[2].utype, 2);
  EXPECT_EQ(st.model.atoms[2].level, 1);  // occupancy 0.3 below 0.5: spherical
  EXPECT_EQ(st.model.atoms[0].level, 4);
}

TEST(ModifyAtoms, AxisFrameCheck) {
  ImportState st;
  st.io.console = nullptr;
  std::vector<zerna::AtomRec> at(4);
  at[0].NAME = "C1";
  at[0].AXAT = {2, 2, 0};
  at[0].AXSYM = {"55501", "55501", ""};  // the same atom twice
  at[1].NAME = "C2";
  at[1].AXAT = {1, 1, 0};
  at[1].AXSYM = {"55501", "65501", ""};  // another image: a frame
  at[2].NAME = "O";
  at[2].RESNAM = "WAT";                  // waters need none
  at[3].NAME = "N";
  at[3].AXAT = {1, 0, 0};
  check_axis_frames(st, at);
  EXPECT_EQ(st.options.warnings, 2);
}

// The bond list of an import in the log: as many bonds as openbabel
// perceives in the same molecule (L-alanine, whole in the asymmetric unit).
TEST(Bonds, ListedBondsAgreeWithOpenbabel) {
  TempDir d("import_bonds_");
  make_inputs(d);
  const std::string py = "import os\nos.chdir('" + d.str() + R"(')
from openbabel import pybel
print(next(pybel.readfile('pdb', 'alanine.pdb')).OBMol.NumBonds())
)";
  std::istringstream ob(run_python(py, d.path()));
  int want = 0;
  ob >> want;
  ASSERT_EQ(want, 12);
  {
    const std::string f = "alanine.cif";
    ASSERT_EQ(run_import(d, std::string(f) + " C bonds.par").status, 0);
    const std::string log = d.slurp("Import2Zerna.log");
    const size_t at = log.find("(2 atoms are needed for atomic local axes definition)");
    ASSERT_NE(at, std::string::npos) << log;
    std::istringstream in(log.substr(at));
    std::string line;
    std::getline(in, line);
    int ends = 0;  // bond ends of the asymmetric unit's atoms
    while (std::getline(in, line) && !line.empty()) {
      const size_t arrow = line.find(" -> ");
      ASSERT_NE(arrow, std::string::npos) << line;
      const std::string rest = line.substr(arrow + 4);
      if (rest.compare(0, 5, "   / ") == 0) continue;
      for (size_t k = 0; (k + 1) * 24 <= rest.size(); ++k)
        if (rest[k * 24 + 23] == '/') ends += static_cast<int>(k + 1);
    }
    EXPECT_EQ(ends, 2 * want) << log;
  }
}

}  // namespace
}  // namespace zimport::test
