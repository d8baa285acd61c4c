// The readers through the built Import2Zerna, against python3-gemmi's
// reading of the same files (cell, coordinates, occupancy, U, the order of
// each site's symmetry), the written files read by Zerna's own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>

#include "core/text_tools.h"
#include "geometry/geom_state.h"
#include "import_fixture.h"

namespace zimport::test {
namespace {

struct GemmiSite {
  double xyz[3], occ, u[6];
  bool aniso;
  int order;
};

// gemmi's sites of a CIF: fractional position, occupancy, U (crystal axes)
// and the order of the site's group (coinciding images + 1).
std::map<std::string, GemmiSite> gemmi_sites(const TempDir& d, const std::string& cif) {
  const std::string py = "import gemmi\nss = gemmi.read_small_structure('" + d.str() + cif + R"(')
ss.setup_cell_images()
for s in ss.sites:
    u = s.aniso
    print(s.label, s.fract.x, s.fract.y, s.fract.z, s.occ, int(u.nonzero()), u.u11 if u.nonzero() else s.u_iso, u.u22, u.u33, u.u12, u.u13, u.u23, ss.cell.is_special_position(s.fract, 0.01) + 1)
)";
  std::istringstream in(run_python(py, d.path()));
  std::map<std::string, GemmiSite> out;
  std::string label;
  while (in >> label) {
    GemmiSite s{};
    int an = 0;
    in >> s.xyz[0] >> s.xyz[1] >> s.xyz[2] >> s.occ >> an;
    for (double& u : s.u) in >> u;
    in >> s.order;
    s.aniso = an != 0;
    out[label] = s;
  }
  return out;
}

class Readers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir("import_readers_");
    make_inputs(*dir_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static TempDir* dir_;
};
TempDir* Readers::dir_ = nullptr;

TEST_F(Readers, AgreeWithGemmi) {
  struct Case {
    const char* input;
    char format;
    const char* truth;  // CIF gemmi reads for the expected values
    double tol_xyz, tol_u;
  };
  // PDB holds 3 decimals of an angstrom and ANISOU 1e-4 A^2.
  const Case cases[] = {
      {"alanine.cif", 'C', "alanine.cif", 2e-6, 2e-6},     {"alanine_gemmi.cif", 'C', "alanine.cif", 2e-6, 2e-6},
      {"urea.cif", 'C', "urea.cif", 2e-6, 2e-6},           {"urea_gemmi.cif", 'C', "urea.cif", 2e-6, 2e-6},
      {"alanine.pdb", 'P', "alanine.cif", 2e-4, 1.5e-4},  {"urea.pdb", 'P', "urea.cif", 2e-4, 1.5e-4},
      // The CIF rounds the hydrogen atoms to their uncertainty.
      {"alanine.res", 'S', "alanine.cif", 2e-5, 2e-5},
  };
  const TempDir& d = *dir_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string out = std::string(c.input) + ".par";
    const ImportRun r = run_import(d, std::string(c.input) + " " + c.format + " " + out);
    ASSERT_EQ(r.status, 0) << r.console << d.slurp("Import2Zerna.log");
    read_par(d, out);  // Zerna reads it
    const auto got = par_atoms(d.slurp(out));
    const auto want = gemmi_sites(d, c.truth);
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [name, w] : want) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(got.count(name));
      const ParAtom& g = got.at(name);
      const bool rounded = c.format == 'S' && name[0] == 'H';
      const double tol_xyz = rounded ? 1e-3 : c.tol_xyz, tol_u = rounded ? 1e-3 : c.tol_u;
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(g.xyz[k], w.xyz[k], tol_xyz);
      EXPECT_NEAR(g.occ, w.occ, 1e-4);
      EXPECT_EQ(g.mult, w.order);
      if (w.aniso) {
        ASSERT_EQ(g.utype, 2);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(g.u[k], w.u[k], tol_u) << k;
      } else if (!w.aniso) {
        EXPECT_NEAR(g.u[0], w.u[0], tol_u);
      }
    }
  }
}

// Urea with every site-symmetry order of the CIF set to 1: the operators
// say 4 for C and O and 2 for N and H; the orders written are the
// operators', with a warning naming each atom where the column disagrees.
TEST_F(Readers, SiteOrdersFromTheOperators) {
  const TempDir& d = *dir_;
  std::string cif = d.slurp("urea.cif");
  for (const char* o : {" 1 4 d ", " 1 2 d "})
    for (size_t p = cif.find(o); p != std::string::npos; p = cif.find(o)) cif.replace(p, 7, " 1 1 d ");
  d.write("urea_order1.cif", cif);
  ASSERT_EQ(run_import(d, "urea_order1.cif C urea_order.par").status, 0);
  const auto got = par_atoms(d.slurp("urea_order.par"));
  EXPECT_EQ(got.at("C").mult, 4);
  EXPECT_EQ(got.at("O").mult, 4);
  EXPECT_EQ(got.at("N").mult, 2);
  EXPECT_EQ(got.at("H1").mult, 2);
  const std::string log = d.slurp("Import2Zerna.log");
  for (const char* a : {"atom C:", "atom O:", "atom N:"}) EXPECT_NE(log.find(a), std::string::npos) << a << log;
}

// Molecules of openbabel and rdkit (SDF, XYZ): the types of the atoms in
// order, as the tools see them.
TEST_F(Readers, MoleculesOfOpenbabelAndRdkit) {
  const TempDir& d = *dir_;
  const std::string py = "import os\nos.chdir('" + d.str() + R"(')
from rdkit import Chem
m = Chem.MolFromPDBFile('alanine.pdb', removeHs=False, sanitize=False)
print(' '.join(a.GetSymbol() for a in m.GetAtoms()))
)";
  std::istringstream in(run_python(py, d.path()));
  std::vector<std::string> want;
  for (std::string e; in >> e;) want.push_back(e);
  ASSERT_EQ(want.size(), 13u);
  for (const char* f : {"alanine_ob.sdf F", "alanine_rd.sdf F", "alanine_ob.xyz X", "alanine_rd.xyz X"}) {
    SCOPED_TRACE(f);
    const ImportRun r = run_import(d, std::string(f) + " mol.par");
    ASSERT_EQ(r.status, 0) << r.console << d.slurp("Import2Zerna.log");
    read_par(d, "mol.par");
    const std::string text = d.slurp("mol.par");
    EXPECT_EQ(par_types(text), want);
    // Every heavy atom has axes on its bonded partners: no atom of the
    // P1 box's translated copies.
    EXPECT_EQ(text.find("_SYM"), std::string::npos);
  }
}

// Occupancies of the older convention on the special positions of K2SnCl6
// (F m -3 m), as the CIF gives them to five decimals: times the site order
// they mean whole atoms (Sn 0.02083 x 48 is 0.99984, known to +-0.00024),
// and half of one for K in a formula of one K; the log names the values
// moved.
TEST(ReadersFormula, OlderConventionOccupanciesAsTheirDigitsAllow) {
  TempDir d("import_oldocc_digits_");
  auto cif = [](const char* formula, const char* k) {
    return std::string("data_k2sncl6\n_cell_length_a 9.986\n_cell_length_b 9.986\n_cell_length_c 9.986\n"
                       "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                       "_diffrn_radiation_wavelength 0.71073\n_symmetry_space_group_name_H-M 'F m -3 m'\n"
                       "_space_group_IT_number 225\n_chemical_formula_sum '") + formula + "'\n_cell_formula_units_Z 4\n"
           "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
           "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_occupancy\n_atom_site_symmetry_multiplicity\n"
           "Sn1 Sn 0.00000 0.00000 0.00000 0.01200 0.02083 4\nCl1 Cl 0.24050 0.00000 0.00000 0.02500 0.125 24\n"
           "K1 K 0.25000 0.25000 0.25000 0.02500 " + k + " 8\n";
  };
  const struct {
    const char* what;
    std::string text;
    double k;
    const char* moved;
  } cases[] = {
      {"whole", cif("Cl6 K2 Sn", "0.04167"), 1.0, "atom K1 on a site of order 24: occupancy 1.000080"},
      {"half", cif("Cl6 K Sn", "0.02083"), 0.5, "atom K1 on a site of order 24: occupancy 0.499920"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d.write(std::string(c.what) + ".cif", c.text);
    const ImportRun r = run_import(d, std::string(c.what) + ".cif C " + c.what + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const auto atoms = par_atoms(d.slurp(std::string(c.what) + ".par"));
    EXPECT_NEAR(atoms.at("Sn1").occ, 1.0, 1e-9);
    EXPECT_NEAR(atoms.at("Cl1").occ, 1.0, 1e-9);
    EXPECT_NEAR(atoms.at("K1").occ, c.k, 1e-9);
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_NE(log.find("atom Sn1 on a site of order 48: occupancy 0.999840"), std::string::npos) << log;
    EXPECT_NE(log.find(c.moved), std::string::npos) << log;
    EXPECT_EQ(log.find("atom Cl1 on a site"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace zimport::test

namespace zimport::test {
namespace {

// Two residues with the same atom names (gemmi: L-alanine and its copy one
// cell along a as residue 2): read back, each atom's axis atoms (with
// their codes, as images of the copy lie on the molecule's own atoms) sit
// where the atoms of its own residue of those names sit.
TEST_F(Readers, ResiduesWithTheSameNames) {
  const TempDir& d = *dir_;
  const std::string py = "import os, gemmi\nos.chdir('" + d.str() + R"(')
st = gemmi.read_structure('alanine.pdb')
ch = st[0][0]
r2 = ch[0].clone(); r2.seqid = gemmi.SeqId(2, ' ')
for a in r2:
    a.pos = a.pos + gemmi.Position(st.cell.a, 0, 0)
ch.add_residue(r2)
st.write_pdb('two.pdb')
print('WRITTEN')
)";
  ASSERT_NE(run_python(py, d.path()).find("WRITTEN"), std::string::npos);
  const ImportRun r = run_import(d, "two.pdb P two.par");
  ASSERT_EQ(r.status, 0) << r.console << d.slurp("Import2Zerna.log");
  auto s = read_par(d, "two.par");
  const zerna::Params& p = s->st().params;
  ASSERT_EQ(p.NATOM, 26);
  zerna::ZernaState& zs = s->st();
  for (int i = 1; i <= p.NATOM; ++i) {
    const zerna::AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    SCOPED_TRACE(a.NAME + std::to_string(a.NRES));
    for (int k = 0; k < 2; ++k) {
      const int j = std::abs(a.AXAT[static_cast<size_t>(k)]);
      ASSERT_GE(j, 1);
      const zerna::AtomRec& b = p.ATOME[static_cast<size_t>(j - 1)];
      const int own = zerna::findnatr(zs, b.NAME, a.NRES);
      ASSERT_GE(own, 1);
      const std::string code = trim(a.AXSYM[static_cast<size_t>(k)]);
      EXPECT_NEAR(zerna::dist_sym(zs, i, "55501", j, code.empty() ? "55501" : code),
                  zerna::dist_sym(zs, i, "55501", own, "55501"), 1e-4);
    }
  }
}

}  // namespace
}  // namespace zimport::test

namespace zimport::test {
namespace {

// L-alanine split in two residues (gemmi: the carboxylate and its carbon in
// the second), numbered from -2, 0 and 1: the local axes cross the
// residues, and whatever the numbers each file reads back in a fresh Zerna
// with the axes of the file numbered from 1 (a negative residue in an axis
// reference was read as the sign of the axis, and the import stopped).
TEST_F(Readers, AxesAcrossNegativeResidueNumbers) {
  const TempDir& d = *dir_;
  const std::string py = "import os, gemmi\nos.chdir('" + d.str() + R"(')
for first in (-2, 0, 1):
    st = gemmi.read_structure('alanine.pdb')
    ch = st[0][0]
    old = ch[0]
    res = [gemmi.Residue(), gemmi.Residue()]
    for k, r in enumerate(res):
        r.name = old.name
        r.seqid = gemmi.SeqId(first + k, ' ')
    for a in old:
        res[a.name in ('C1', 'O1', 'O2')].add_atom(a)
    del ch[0]
    for r in res:
        ch.add_residue(r)
    st.write_pdb('split%d.pdb' % first)
print('WRITTEN')
)";
  ASSERT_NE(run_python(py, d.path()).find("WRITTEN"), std::string::npos);
  std::map<int, std::unique_ptr<Session>> read;
  for (int first : {1, -2, 0}) {
    SCOPED_TRACE(first);
    const std::string par = "split" + std::to_string(first) + ".par";
    const ImportRun r = run_import(d, "split" + std::to_string(first) + ".pdb P " + par);
    ASSERT_EQ(r.status, 0) << r.console << d.slurp("Import2Zerna.log");
    d.write("back.inp", "FILE PARA " + par + "\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "back.inp");
    EXPECT_EQ(z.status, 0) << z.console << d.slurp(par);
    read[first] = read_par(d, par);
  }
  const zerna::Params& p1 = read[1]->st().params;
  ASSERT_EQ(p1.NATOM, 13);
  bool crossing = false;
  for (int first : {-2, 0}) {
    SCOPED_TRACE(first);
    const zerna::Params& p = read[first]->st().params;
    ASSERT_EQ(p.NATOM, p1.NATOM);
    for (size_t i = 0; i < static_cast<size_t>(p.NATOM); ++i) {
      const zerna::AtomRec &a = p.ATOME[i], &a1 = p1.ATOME[i];
      SCOPED_TRACE(a.NAME);
      EXPECT_EQ(a.NRES - first, a1.NRES - 1);
      EXPECT_EQ(a.AXTYPE, a1.AXTYPE);
      for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(a.AXAT[k], a1.AXAT[k]) << k;
        EXPECT_EQ(trim(a.AXSYM[k]), trim(a1.AXSYM[k])) << k;
        const int j = std::abs(a1.AXAT[k]);
        if (j >= 1 && j <= p1.NATOM && p1.ATOME[static_cast<size_t>(j - 1)].NRES != a1.NRES) crossing = true;
      }
    }
  }
  EXPECT_TRUE(crossing);
}

// Consecutive atoms of one residue under one name and location (gemmi
// writing L-alanine with names changed) get A, B, C; a final A counts as
// the first letter; the disorder letter goes last; a second CA whose CB name is taken gets a counter.
TEST_F(Readers, DuplicateNamesRenamed) {
  const TempDir& d = *dir_;
  const std::string py = "import os, gemmi\nos.chdir('" + d.str() + R"(')
st = gemmi.read_structure('alanine.pdb')
res = st[0][0][0]
names = [('OG1', 'A'), ('OG1', 'A'), ('N1', ' '), ('N1', ' '), ('N1', ' '), ('XA', ' '), ('XA', ' '),
         ('CA', ' '), ('CA', ' '), ('CB', ' ')]
for a, (n, alt) in zip(res, names):
    a.name = n
    a.altloc = alt
st.write_pdb('dupl.pdb')
print('WRITTEN')
)";
  ASSERT_NE(run_python(py, d.path()).find("WRITTEN"), std::string::npos);
  const ImportRun r = run_import(d, "dupl.pdb P dupl.par");
  ASSERT_EQ(r.status, 0) << r.console << d.slurp("Import2Zerna.log");
  auto s = read_par(d, "dupl.par");
  const zerna::Params& p = s->st().params;
  // The location letter A of the first two follows their names as "a".
  const std::vector<std::string> want = {"OG1Aa", "OG1Ba", "N1A", "N1B", "N1C", "XA", "XB", "CA", "CA2", "CB"};
  ASSERT_GE(p.ATOME.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(rtrim(p.ATOME[i].NAME), want[i]) << i;
  const std::string log = d.slurp("Import2Zerna.log");
  size_t lines = 0;
  for (size_t at = log.find("  duplicate atom renamed to  "); at != std::string::npos;
       at = log.find("  duplicate atom renamed to  ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 7u) << log;  // OG1 x2, N1 x3, the second XA, the second CA
  EXPECT_NE(log.find("name CB is taken in residue"), std::string::npos) << log;
}

}  // namespace
}  // namespace zimport::test

namespace zimport::test {
namespace {

// A CIF of several blocks (a global block without atoms, then urea and
// L-alanine as gemmi writes them): the first block with atoms is read, and the
// console and the log say which block that is, that the global block holds
// no atoms and how many blocks are left.
TEST_F(Readers, CifOfSeveralBlocksSaysWhichIsRead) {
  const TempDir& d = *dir_;
  const std::string py = "import os, gemmi\nos.chdir('" + d.str() + R"(')
text = "data_global\n_journal_name_full 'a journal'\n"
for name in ('urea', 'alanine'):
    doc = gemmi.cif.read(name + '.cif')
    doc.sole_block().name = name
    text += doc.as_string()
open('three.cif', 'w').write(text)
print(len(gemmi.cif.read('three.cif')), 'WRITTEN')
)";
  ASSERT_NE(run_python(py, d.path()).find("WRITTEN"), std::string::npos);
  const ImportRun r = run_import(d, "three.cif C three.par");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string log = d.slurp("Import2Zerna.log");
  for (const std::string& text : {std::string(" NOTICE: CIF data_global (block 1, line 1) holds no atom sites"),
                                  std::string(" NOTICE: CIF file of 3 data blocks: the structure of data_urea (block 2"),
                                  std::string("the 1 block after it are not read")}) {
    EXPECT_NE(r.console.find(text), std::string::npos) << text << "\n" << r.console;
    EXPECT_NE(log.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(read_par(d, "three.par")->st().params.NATOM, 5);  // urea's five atoms
  // One block: nothing to say.
  const ImportRun one = run_import(d, "urea.cif C one.par");
  ASSERT_EQ(one.status, 0) << one.console;
  EXPECT_EQ(one.console.find("NOTICE"), std::string::npos) << one.console;
}

// The wavelength of data of several wavelengths, as a loop of ids and
// values (Zerna's CIF of WAVL blocks writes the CELL wavelength first): the
// CELL line takes the first, with a notice when there are more; a loop of
// one row says nothing.
TEST_F(Readers, CifWavelengthLoopGivesTheFirstWavelength) {
  const TempDir& d = *dir_;
  struct Case {
    const char* name;
    const char* rows;  // python list of (id, value)
    const char* notice;
  };
  const Case cases[] = {
      {"two wavelengths", "[('1', '0.41000'), ('2', '1.54184')]",
       " NOTICE: CIF lists 2 wavelengths (_diffrn_radiation_wavelength): the first, 0.41000 A, is written on the CELL line"},
      {"a loop of one row", "[('1', '0.56086')]", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string py = "import os, gemmi\nos.chdir('" + d.str() + "')\nrows = " + c.rows + R"(
doc = gemmi.cif.read('alanine.cif')
b = doc.sole_block()
b.find_pair_item('_diffrn_radiation_wavelength').erase()
loop = b.init_loop('_diffrn_radiation_', ['wavelength_id', 'wavelength'])
for r in rows:
    loop.add_row(list(r))
doc.write_file('waves.cif')
t = gemmi.cif.read('waves.cif').sole_block().find(['_diffrn_radiation_wavelength_id', '_diffrn_radiation_wavelength'])
print(len(t), 'WRITTEN')
)";
    ASSERT_NE(run_python(py, d.path()).find("WRITTEN"), std::string::npos);
    const ImportRun r = run_import(d, "waves.cif C waves.par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string first = std::string(c.rows).substr(9, 7);
    EXPECT_NEAR(read_par(d, "waves.par")->st().cellmodule.WAVELENGTH, std::stod(first), 1e-6);
    EXPECT_EQ(d.slurp("Import2Zerna.log").find("no wavelength in the input file"), std::string::npos);
    if (c.notice)
      EXPECT_NE(r.console.find(c.notice), std::string::npos) << r.console;
    else
      EXPECT_EQ(r.console.find("NOTICE"), std::string::npos) << r.console;
  }
}

// A CIF wavelength that is no wavelength is said to be one, with the value
// read and the Mo K-alpha wavelength written instead; a CIF without one is
// said to have none.
TEST_F(Readers, CifWavelengthMissingOrNotAboveZero) {
  const TempDir& d = *dir_;
  struct Case {
    const char* name;
    const char* value;  // python: None to remove the item
    const char* warning;
  };
  const Case cases[] = {
      {"negative", "'-0.71073'",
       " WARNING: the wavelength of the input file, -0.71073 A, is not above 0: 0.71073 A written instead, check the "
       "CELL line"},
      {"negative with its s.u.", "'-1.54184(5)'",
       " WARNING: the wavelength of the input file, -1.54184 A, is not above 0: 0.71073 A written instead, check the "
       "CELL line"},
      {"none", "None", " WARNING: no wavelength in the input file: 0.71073 A written, check the CELL line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string py = "import os, gemmi\nos.chdir('" + d.str() + "')\nvalue = " + c.value + R"(
doc = gemmi.cif.read('alanine.cif')
b = doc.sole_block()
b.find_pair_item('_diffrn_radiation_wavelength').erase()
if value is not None:
    b.set_pair('_diffrn_radiation_wavelength', value)
doc.write_file('wave.cif')
print('WRITTEN')
)";
    ASSERT_NE(run_python(py, d.path()).find("WRITTEN"), std::string::npos);
    const ImportRun r = run_import(d, "wave.cif C wave.par");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_NEAR(read_par(d, "wave.par")->st().cellmodule.WAVELENGTH, 0.71073, 1e-6);
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_NE(log.find(std::string(c.warning) + "\n"), std::string::npos) << log;
    EXPECT_EQ(zerna::testsupport::count_of(log, "0.71073 A written"), 1) << log;
  }
}

// A PDB file of two chains: with the residues numbered alike in both, the
// run stops naming the chains, the atom and its lines, and says that chain
// letters are not read and what to do; numbered apart, the chains are
// imported with a notice that their letters are not read.
TEST_F(Readers, PdbChainsOfEqualResidueNumbers) {
  const TempDir& d = *dir_;
  const std::string py = "import os, gemmi\nos.chdir('" + d.str() + R"(')
for name, n2 in (('chains_alike.pdb', 1), ('chains_apart.pdb', 1001)):
    st = gemmi.read_structure('alanine.pdb')
    ch = st[0][0]
    b = ch.clone(); b.name = 'B'
    for r in b:
        r.seqid = gemmi.SeqId(n2, ' ')
        for a in r:
            a.pos = a.pos + gemmi.Position(0, 0, st.cell.c / 2)
    st[0].add_chain(b)
    st.write_pdb(name)
print('WRITTEN')
)";
  ASSERT_NE(run_python(py, d.path()).find("WRITTEN"), std::string::npos);
  ImportRun r = run_import(d, "chains_alike.pdb P alike.par");
  EXPECT_EQ(r.status, 1) << r.console;
  for (const char* text : {"CHAINS A AND B OF THE PDB FILE NUMBER THEIR RESIDUES ALIKE: atom ",
                           "chain letters (column 22) are not read", "for example chain B from 1001 on"})
    EXPECT_NE(r.console.find(text), std::string::npos) << text << "\n" << r.console;
  EXPECT_EQ(r.console.find("number of atoms pairs"), std::string::npos) << r.console;
  EXPECT_FALSE(d.exists("alike.par"));
  r = run_import(d, "chains_apart.pdb P apart.par");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(d.slurp("Import2Zerna.log").find(" NOTICE: chains AB in the PDB file: chain letters are not read"),
            std::string::npos);
  EXPECT_EQ(read_par(d, "apart.par")->st().params.NATOM, 26);
}

// Hydrogen bis(formate) as an XYZ file, H5 midway between O1 and O6
// (1.22 A each): the log says that H5 is bonded to both, a hydrogen shared
// by two atoms; a plain C-H hydrogen gets no such notice.
TEST_F(Readers, SharedHydrogenIsNoticed) {
  const TempDir& d = *dir_;
  d.write("hf.xyz", "9\nhydrogen bis(formate)\n"
                    "O 0.0000 0.0000 0.0000\nC -0.5367 1.1510 0.0000\nO -1.7614 1.3450 0.0000\nH 0.1193 2.0215 0.0000\n"
                    "H 1.2200 0.0000 0.0000\nO 2.4400 0.0000 0.0000\nC 2.9767 1.1510 0.0000\nO 4.2014 1.3450 0.0000\n"
                    "H 2.3207 2.0215 0.0000\n");
  const ImportRun r = run_import(d, "hf.xyz X hf.par");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string log = d.slurp("Import2Zerna.log");
  EXPECT_NE(log.find(" NOTICE: hydrogen H5 is bonded to O1 at 1.220 A and O6 at 1.220 A: a hydrogen shared by two atoms"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("NOTICE: hydrogen H4"), std::string::npos);
  EXPECT_NE(r.console.find("NOTICES in"), std::string::npos) << r.console;
}


// An SDF file of two molecule records (a water, then a sodium ion): the
// first is imported and the console and the log say that the second is not
// read; a single record closed by "$$$$" gets no such notice.
TEST_F(Readers, SdfOfSeveralRecordsSaysWhatIsRead) {
  const TempDir& d = *dir_;
  const std::string water =
      "water\n  handmade\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n"
      "    0.0000    0.0000    0.1173 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    0.0000    0.7572   -0.4692 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    0.0000   -0.7572   -0.4692 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "  1  2  1  0\n  1  3  1  0\nM  END\n$$$$\n";
  const std::string sodium = "sodium\n  handmade\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                             "    5.0000    0.0000    0.0000 Na  0  3  0  0  0  0  0  0  0  0  0  0\nM  CHG  1   1   1\nM  END\n$$$$\n";
  const std::string note = "SDF file of 2 molecule records: the first is read, the 1 after it is not read";
  d.write("two.sdf", water + sodium);
  ImportRun r = run_import(d, "two.sdf F two.par");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find(" NOTICE: " + note), std::string::npos) << r.console;
  EXPECT_NE(d.slurp("Import2Zerna.log").find(" NOTICE: " + note), std::string::npos);
  const std::map<std::string, ParAtom> atoms = par_atoms(d.slurp("two.par"));
  EXPECT_EQ(atoms.size(), 3u);
  EXPECT_EQ(atoms.count("Na4"), 0u);
  d.write("one.sdf", water);
  r = run_import(d, "one.sdf F one.par");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("molecule records"), std::string::npos) << r.console;
  // No wavelength in the file: the box's default one, and the log says so.
  std::istringstream par(d.slurp("one.par"));
  std::string cell;
  while (std::getline(par, cell) && cell.compare(0, 5, "CELL ") != 0) {
  }
  std::istringstream cw(cell);
  std::vector<double> v;
  std::string w;
  for (cw >> w; cw >> w;) v.push_back(std::stod(w));
  ASSERT_EQ(v.size(), 7u) << cell;
  EXPECT_DOUBLE_EQ(v[6], 0.71073) << cell;
  EXPECT_NE(d.slurp("Import2Zerna.log").find("P1, wavelength 0.71073 A"), std::string::npos);
}

// Formal charges and isotopes that the import does not use (the atoms get
// the neutral element's populations): L-alanine's zwitterion written by
// gemmi with the PDB charge columns, glycine's by rdkit with M  CHG and
// M  ISO lines, ammonium-d1 with the charge code and mass difference of
// its atom lines only.
// One warning names the atoms; the same files without them, none.
TEST_F(Readers, FormalChargesAndIsotopesNotUsedAreWarned) {
  const TempDir& d = *dir_;
  const std::string py = "import os\nos.chdir('" + d.str() + R"(')
import gemmi
from rdkit import Chem
from rdkit.Chem import AllChem
st = gemmi.read_structure('alanine.pdb')
for a in st[0][0][0]:
    if a.name == 'N1': a.charge = 1
    if a.name == 'O2': a.charge = -1
st.write_pdb('ala_charged.pdb')
for name, smiles, deuterium in (('gly_charged', '[NH3+]CC(=O)[O-]', True), ('gly', 'NCC(=O)O', False)):
    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    if deuterium: m.GetAtomWithIdx(5).SetIsotope(2)
    AllChem.EmbedMolecule(m, randomSeed=7)
    Chem.MolToMolFile(m, name + '.sdf')
print('WRITTEN')
)";
  ASSERT_NE(run_python(py, d.path()).find("WRITTEN"), std::string::npos);
  // Ammonium-d1: the atom lines' charge code (3: +1) and mass difference.
  d.write("nh4.sdf", "ammonium\n  handmade\n\n  5  4  0  0  0  0  0  0  0  0999 V2000\n"
                     "    0.0000    0.0000    0.0000 N   0  3  0  0  0  0  0  0  0  0  0  0\n"
                     "    0.5890    0.5890    0.5890 H   1  0  0  0  0  0  0  0  0  0  0  0\n"
                     "   -0.5890   -0.5890    0.5890 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
                     "   -0.5890    0.5890   -0.5890 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
                     "    0.5890   -0.5890   -0.5890 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
                     "  1  2  1  0\n  1  3  1  0\n  1  4  1  0\n  1  5  1  0\nM  END\n");
  struct Case {
    const char *args, *warning;  // "" none
  };
  const Case cases[] = {
      {"ala_charged.pdb P c.par", "formal charges of the PDB file (columns 79-80) are not used, the atoms are imported neutral: O2 1-, N1 1+"},
      {"alanine.pdb P c.par", ""},
      {"gly_charged.sdf F c.par",
       "formal charges and isotopes of the SDF file are not used, the atoms are imported neutral, of the element's scattering: "
       "N1 +1, O5 -1, H6 mass 2"},
      {"gly.sdf F c.par", ""},
      {"nh4.sdf F c.par", "formal charges and isotopes of the SDF file are not used, the atoms are imported neutral, of the "
                          "element's scattering: N1 +1, H2 mass difference +1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ImportRun r = run_import(d, c.args);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = d.slurp("Import2Zerna.log");
    if (*c.warning) {
      const std::string w = std::string(" WARNING: ") + c.warning + "\n";
      EXPECT_EQ(zerna::testsupport::count_of(log, w), 1) << log;
      EXPECT_EQ(zerna::testsupport::count_of(r.console, w), 1) << r.console;
    } else {
      EXPECT_EQ(log.find("not used, the atoms are imported neutral"), std::string::npos) << log;
    }
  }
}

// The symmetry of a CIF without its operator loop, named by the Hall
// symbol alone (the newer or the older data name), by the Hall symbol
// beside a symbol, or by the number alone: the same operators and site
// orders as with the loop. An unreadable Hall symbol with nothing else
// stops the run naming its line, and no output is left.
TEST_F(Readers, CifGroupWithoutOperatorLoop) {
  const TempDir& d = *dir_;
  struct Case {
    const char* cif;
    const char* keep;  // symmetry lines kept (others of the block removed)
    const char* hall;  // replaces the Hall symbol's line when not empty
  };
  const Case cases[] = {
      {"urea.cif", "hall", ""},
      {"urea.cif", "hall", "_symmetry_space_group_name_Hall  'P -4 2ab'"},
      {"urea.cif", "hall symbol", ""},
      {"urea.cif", "number", ""},
      {"alanine.cif", "hall", ""},
  };
  auto symm_and_orders = [](const std::string& par) {
    std::string out = par.substr(par.find("SYMM"), 14);
    for (const auto& [name, a] : par_atoms(par)) out += " " + name + ":" + std::to_string(a.mult);
    return out;
  };
  auto without = [](std::string text, const std::string& from, const std::string& to) {
    const size_t p = text.find(from), q = text.find(to, p);
    EXPECT_NE(q, std::string::npos) << from;
    if (q != std::string::npos) text.erase(p, q - p);
    return text;
  };
  auto drop_line = [](std::string text, const std::string& tag) {
    const size_t p = text.find(tag);
    EXPECT_NE(p, std::string::npos) << tag;
    if (p != std::string::npos) text.erase(p, text.find('\n', p) + 1 - p);
    return text;
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cif) + " keeps " + c.keep + " " + c.hall);
    ASSERT_EQ(run_import(d, std::string(c.cif) + " C full.par").status, 0);
    const std::string want = symm_and_orders(d.slurp("full.par"));
    std::string cif = without(d.slurp(c.cif), "loop_\n _space_group_symop_operation_xyz", "_cell_length_a");
    const std::string keep = c.keep;
    if (keep.find("hall") == std::string::npos) cif = drop_line(cif, "_space_group_name_Hall");
    if (keep.find("symbol") == std::string::npos) cif = drop_line(cif, "_space_group_name_H-M_alt");
    if (keep.find("number") == std::string::npos) cif = drop_line(cif, "_space_group_IT_number");
    if (*c.hall) {
      const size_t p = cif.find("_space_group_name_Hall");
      cif.replace(p, cif.find('\n', p) - p, c.hall);
    }
    const std::string name = "group" + std::to_string(++n);
    d.write(name + ".cif", cif);
    const ImportRun r = run_import(d, name + ".cif C " + name + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(symm_and_orders(d.slurp(name + ".par")), want);
  }
  std::string cif = without(d.slurp("urea.cif"), "loop_\n _space_group_symop_operation_xyz", "_cell_length_a");
  cif = drop_line(drop_line(cif, "_space_group_name_H-M_alt"), "_space_group_IT_number");
  cif = replaced(cif, "'P -4 2ab'", "'P -4 2qq'");
  d.write("badhall.cif", cif);
  const ImportRun r = run_import(d, "badhall.cif C badhall.par");
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(r.console.find("CANNOT READ THE HALL SYMBOL 'P -4 2qq'"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("badhall.cif   line 30"), std::string::npos) << r.console;
  EXPECT_FALSE(d.exists("badhall.par"));
}

// SHELXL files as users bring them, each against the atoms of the result
// file as written: difference-map peaks before HKLF (as a solution or an
// edited result file holds them; they are not atoms), a remark ending in
// "=" before an atom (not a continuation: the atom stays), continuation
// lines left-justified, a FRAG .. FEND fragment, CRLF line ends.
TEST_F(Readers, ShelxlLayoutsGiveTheSameAtoms) {
  const TempDir& d = *dir_;
  ASSERT_EQ(run_import(d, "alanine.res S res_full.par").status, 0);
  const auto want = par_atoms(d.slurp("res_full.par"));
  const std::string res = d.slurp("alanine.res");
  auto peaks_first = [](const std::string& t) {
    const size_t q = t.find("\nQ1 ");
    EXPECT_NE(q, std::string::npos);
    std::string out = t.substr(0, q + 1);
    out.insert(out.find("HKLF 4"), t.substr(q + 1));
    return out;
  };
  auto remark = [](const std::string& t) { return replaced(t, "\nC1 ", "\nREM restrained: DFIX SADI =\nC1 "); };
  auto left_justified = [](std::string t) {
    for (size_t p = t.find("=\n "); p != std::string::npos; p = t.find("=\n ", p))
      t.erase(p + 2, t.find_first_not_of(' ', p + 2) - p - 2);
    return t;
  };
  // A fragment for AFIX n6 groups (SHELXL's FRAG .. FEND), its atoms in the
  // fragment's own cell: not atoms of the structure.
  auto fragment = [](const std::string& t) {
    return replaced(t, "\nO1    4 ", "\nFRAG 17 1.0 1.0 1.0 90 90 90\nCF1   1   1.2   0.0   0.0\nCF2   1   0.6   1.039   0.0\nFEND\nO1    4 ");
  };
  auto crlf = [](const std::string& t) {
    std::string out;
    for (char c : t) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {{"peaks", peaks_first(res)},
                        {"remark", remark(res)},
                        {"left", left_justified(res)},
                        {"fragment", fragment(res)},
                        {"crlf", crlf(peaks_first(remark(res)))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.text, res);
    d.write(std::string(c.what) + ".res", c.text);
    const ImportRun r = run_import(d, std::string(c.what) + ".res S res_" + c.what + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const auto got = par_atoms(d.slurp(std::string("res_") + c.what + ".par"));
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [name, a] : want) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(got.count(name));
      EXPECT_EQ(got.at(name).utype, a.utype);
      for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(got.at(name).xyz[k], a.xyz[k]);
      for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(got.at(name).u[k], a.u[k]);
    }
    if (std::string(c.what) == "peaks") {
      EXPECT_NE(d.slurp("Import2Zerna.log").find(" 20 difference-map peaks (names starting with Q) left out"), std::string::npos);
    }
  }
}

// A SHELXL occupancy of 11 on a special position (Cu on the inversion
// centre of C 2/c) makes two atoms there: the log warns and names the
// site's order; 10.5, one atom, gives no warning.
TEST_F(Readers, ShelxlFullOccupancyOnASpecialPosition) {
  const TempDir& d = *dir_;
  auto res = [](const char* cu) {
    return std::string("TITL cu\nCELL 0.71073 14.5 6.8 13.2 90 102.5 90\nZERR 4 0.001 0.001 0.001 0 0.01 0\n"
                       "LATT 7\nSYMM -X, Y, 0.5-Z\nSFAC C O CL CU\nUNIT 8 8 4 4\nFVAR 1.0\n"
                       "CU1   4   0.000000   0.000000   0.000000 ") +
           cu + "  0.02000\nCL1   3   0.000000   0.310000   0.250000   10.50000  0.03000\n"
                "O1    2   0.110000   0.080000   0.060000   11.00000  0.03000\nHKLF 4\nEND\n";
  };
  const struct {
    const char* sof;
    double occ;
    bool warned;
  } cases[] = {{"10.50000", 1.0, false}, {"11.00000", 2.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sof);
    d.write("cu.res", res(c.sof));
    const ImportRun r = run_import(d, "cu.res S cu.par");
    ASSERT_EQ(r.status, 0) << r.console;
    const auto atoms = par_atoms(d.slurp("cu.par"));
    EXPECT_NEAR(atoms.at("CU1").occ, c.occ, 1e-6);
    EXPECT_EQ(atoms.at("CU1").mult, 2);
    EXPECT_NEAR(atoms.at("CL1").occ, 1.0, 1e-6);
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_EQ(log.find("atom CU1 on a site of order 2: its occupancy makes 2.0000 atoms there") != std::string::npos,
              c.warned)
        << log;
    EXPECT_EQ(log.find("atom CL1 on a site of order"), std::string::npos) << log;
  }
}

// Occupancies tied through SHELXL free variables (21 and -21, a part and
// its complement) arrive as their values, and the user is told that the
// ties are not: the notice names the free variables and the atoms. Plain
// codes (11, 10.5) and fixed coordinates tie nothing and give no notice.
TEST_F(Readers, ShelxlFreeVariableTiesAreNamed) {
  const TempDir& d = *dir_;
  // A disordered hydroxyethyl fragment (hand-made coordinates).
  auto res = [](const std::string& fvar, const std::string& a, const std::string& b) {
    return "TITL ethanol part\nCELL 0.71073 9.0 8.0 7.0 90 90 90\nZERR 4 0.001 0.001 0.001 0 0 0\nLATT -1\n"
           "SFAC C H O\nUNIT 2 5 1\nFVAR " + fvar + "\n"
           "C1    1   0.200000   0.200000   0.200000   11.00000  0.03000\n"
           "C2    1   0.366000   0.200000   0.200000   11.00000  0.03000\n"
           "PART 1\nO1A   3   0.420000   0.366000   0.200000 " + a + "  0.04000\n"
           "H1A   2   0.520000   0.380000   0.200000 " + a + " -1.50000\n"
           "PART 2\nO1B   3   0.420000   0.280000   0.370000 " + b + "  0.04000\n"
           "H1B   2   0.520000   0.290000   0.380000 " + b + " -1.50000\nPART 0\nHKLF 4\nEND\n";
  };
  struct Case {
    const char* what;
    std::string text;
    double occ_a, occ_b;
    const char* notice;  // empty: none
  };
  const Case cases[] = {
      {"tied", res("1.0 0.6", "21.00000", "-21.00000"), 0.6, 0.4,
       "4 atoms with values of free variable 2 (O1A H1A O1B H1B): each value is taken from FVAR, the ties"},
      {"scaled", res("1.0 0.6 0.8", "20.50000", "30.50000"), 0.3, 0.4, "free variables 2, 3 (O1A H1A O1B H1B)"},
      {"plain", res("1.0", "10.60000", "10.40000"), 0.6, 0.4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.write(std::string("fv_") + c.what + ".res", c.text);
    const ImportRun r = run_import(d, std::string("fv_") + c.what + ".res S fv_" + c.what + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const auto got = par_atoms(d.slurp(std::string("fv_") + c.what + ".par"));
    ASSERT_EQ(got.size(), 6u);
    EXPECT_NEAR(got.at("O1Aa").occ, c.occ_a, 1e-4);
    EXPECT_NEAR(got.at("H1Aa").occ, c.occ_a, 1e-4);
    EXPECT_NEAR(got.at("O1Bb").occ, c.occ_b, 1e-4);
    EXPECT_NEAR(got.at("H1Bb").occ, c.occ_b, 1e-4);
    const std::string log = d.slurp("Import2Zerna.log");
    if (*c.notice) {
      EXPECT_NE(r.console.find(c.notice), std::string::npos) << r.console;
      EXPECT_NE(log.find(c.notice), std::string::npos);
    } else {
      EXPECT_EQ(r.console.find("free variable"), std::string::npos) << r.console;
    }
  }
}

// SYMM read as every other instruction: a "!" comment and an "="
// continuation give the operator of the plain line; an unreadable operator
// still stops the run. An atom without U takes SHELXL's default Uiso of
// 0.05 (named in a notice), not a zero taken for a tensor not positive
// definite.
TEST_F(Readers, ShelxlSymmLinesAndAtomsWithoutU) {
  const TempDir& d = *dir_;
  // Four atoms in P 1 21/n 1 (hand-made coordinates).
  auto res = [](const std::string& symm, const std::string& o1, const std::string& n1) {
    return "TITL t7\nCELL 0.71073 10 11 12 90 101.5 90\nLATT 1\n" + symm + "\nSFAC C O N\nFVAR 1.0\n"
           "C1    1    0.111000    0.222000    0.333000  11.00000  0.02000\n"
           "O1    2    0.236000    0.222000    0.333000" + o1 + "\n"
           "O2    2    0.048500    0.320182    0.333000  11.00000  0.02000\n"
           "N1    3    0.048500    0.123818    0.333000" + n1 + "\nHKLF 4\nEND\n";
  };
  const std::string plain_symm = "SYMM 0.5-X, 0.5+Y, 0.5-Z", u = "  11.00000  0.02000";
  d.write("plain.res", res(plain_symm, u, u));
  ASSERT_EQ(run_import(d, "plain.res S plain.par").status, 0);
  const auto want = par_atoms(d.slurp("plain.par"));
  struct Case {
    const char* what;
    std::string text;
    const char* no_u;  // the notice's names; empty: all atoms have U
  };
  const Case cases[] = {
      {"comment", res(plain_symm + " ! the n-glide", u, u), ""},
      {"continued", res("SYMM 0.5-X, =\n   0.5+Y, 0.5-Z", u, u), ""},
      {"nou", res(plain_symm, "  11.00000", " ! no sof"), "atoms without U (O1 N1) take SHELXL's default Uiso of 0.05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.write(std::string(c.what) + ".res", c.text);
    const ImportRun r = run_import(d, std::string(c.what) + ".res S " + c.what + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string par = d.slurp(std::string(c.what) + ".par");
    EXPECT_NE(par.find("P 1 21/n 1"), std::string::npos) << par;
    const auto got = par_atoms(par);
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [name, a] : want) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(got.count(name));
      EXPECT_DOUBLE_EQ(got.at(name).occ, a.occ);
      const bool defaulted = std::string(c.no_u).find(" " + name) != std::string::npos ||
                             std::string(c.no_u).find("(" + name) != std::string::npos;
      EXPECT_NEAR(got.at(name).u[0], defaulted ? 0.05 : a.u[0], 1e-6);
    }
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_EQ(log.find("not positive definite"), std::string::npos) << log;
    EXPECT_EQ(log.find("atoms without U") != std::string::npos, *c.no_u != '\0') << log;
    if (*c.no_u) {
      EXPECT_NE(r.console.find(c.no_u), std::string::npos) << r.console;
    }
  }
  d.write("bad.res", res("SYMM 0.5-X, 0.5+Y, 0.5-W ! a typo", u, u));
  const ImportRun r = run_import(d, "bad.res S bad.par");
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(r.console.find("CANNOT READ SYMMETRY OPERATOR"), std::string::npos) << r.console;
}

// Atom lines that hold less than their values: a SHELXL line of more words
// than an isotropic atom and fewer than six Uij, without "=", is the
// isotropic atom of its first U, and a PDB occupancy left blank reads as
// 0; both are named in a warning with the atom's line. The whole forms
// (six Uij on one line, the occupancy written) give none.
TEST_F(Readers, AtomLinesShortOfTheirValuesAreWarned) {
  const TempDir& d = *dir_;
  const std::string res = d.slurp("alanine.res"), pdb = d.slurp("alanine.pdb");
  const std::string o1_cont = "=\n         0.00696    0.00064   -0.00055    0.00218";
  ASSERT_NE(res.find(o1_cont), std::string::npos);
  const int o1_line = static_cast<int>(std::count(res.begin(), res.begin() + static_cast<long>(res.find("\nO1    4")), '\n')) + 2;
  // The first atom line of the PDB file, its occupancy columns blanked.
  const size_t pa = std::min(pdb.find("\nATOM"), pdb.find("\nHETATM")) + 1;
  const std::string pdb_name = trim(pdb.substr(pa + 12, 4));
  const int pdb_line = static_cast<int>(std::count(pdb.begin(), pdb.begin() + static_cast<long>(pa), '\n')) + 1;
  std::string pdb_blank = pdb;
  pdb_blank.replace(pa + 54, 6, "      ");
  ASSERT_EQ(run_import(d, "alanine.res S short_full.par").status, 0);
  const ParAtom o1 = par_atoms(d.slurp("short_full.par")).at("O1");
  ASSERT_EQ(o1.utype, 2);
  struct Case {
    const char* name;
    char format;
    std::string text;
    std::string atom;
    int utype;
    double u0, occ;
    std::string warning;  // empty: none
  };
  const Case cases[] = {
      {"short8.res", 'S', replaced(res, o1_cont, ""), "O1", 1, 0.00678, 1.0,
       " WARNING: atom lines of more than an isotropic atom's 7 words and fewer than the 12 of six Uij, without '=':"
       " read as isotropic with U the first value, the numbers after it not read: O1 (line " +
           std::to_string(o1_line) + ")"},
      {"short10.res", 'S', replaced(res, o1_cont, "0.00696    0.00064"), "O1", 1, 0.00678, 1.0,
       "the numbers after it not read: O1 (line " + std::to_string(o1_line) + ")"},
      {"whole12.res", 'S', replaced(res, o1_cont, "0.00696    0.00064   -0.00055    0.00218"), "O1", 2, o1.u[0], 1.0, ""},
      {"blankocc.pdb", 'P', pdb_blank, pdb_name, 2, -1.0, 0.0,
       " WARNING: occupancy (columns 55-60) blank, taken as 0: " + pdb_name + " (line " + std::to_string(pdb_line) + ")"},
      {"occ.pdb", 'P', pdb, pdb_name, 2, -1.0, 1.0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.write(c.name, c.text);
    const ImportRun r = run_import(d, std::string(c.name) + " " + c.format + " short.par");
    ASSERT_EQ(r.status, 0) << r.console;
    const auto atoms = par_atoms(d.slurp("short.par"));
    ASSERT_TRUE(atoms.count(c.atom));
    const ParAtom& a = atoms.at(c.atom);
    EXPECT_EQ(a.utype, c.utype);
    if (c.u0 >= 0.0) {
      EXPECT_NEAR(a.u[0], c.u0, 1e-6);
    }
    EXPECT_NEAR(a.occ, c.occ, 1e-6);
    const std::string log = d.slurp("Import2Zerna.log");
    if (c.warning.empty()) {
      EXPECT_EQ(log.find("numbers after it not read"), std::string::npos) << log;
      EXPECT_EQ(log.find("occupancy (columns 55-60) blank"), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find(c.warning), std::string::npos) << log;
      EXPECT_NE(r.console.find(c.warning), std::string::npos) << r.console;
    }
  }
}

// Files that may have been cut but whose values read: a SHELXL file that
// ends without HKLF or END, a parameter file with a population line short of
// its atom's level. The run goes on with what was read and a warning names
// the file and the line; the whole files (and a PDB line ending after the
// coordinates, its occupancy blank) give none.
TEST_F(Readers, FilesThatMayBeCutAreWarned) {
  const TempDir& d = *dir_;
  const std::string res = d.slurp("alanine.res");
  const std::string par = slurp(std::string(ZERNA_SOURCE_DIR) + "/examples/first-run/alanine_01.par");
  const std::string pdb = d.slurp("alanine.pdb");
  // The first n lines of a text, and `tail` after them.
  auto head = [](const std::string& t, int n, const std::string& tail = "") {
    size_t p = 0;
    for (int k = 0; k < n; ++k) p = t.find('\n', p) + 1;
    return t.substr(0, p) + tail;
  };
  // Line n (1-based) replaced by `by`.
  auto with_line = [&](const std::string& t, int n, const std::string& by) {
    const std::string before = head(t, n - 1);
    return before + by + t.substr(t.find('\n', before.size()));
  };
  const size_t pa = std::min(pdb.find("\nATOM"), pdb.find("\nHETATM")) + 1;
  const std::string pdb54 = pdb.substr(0, pa) + pdb.substr(pa, 54) + pdb.substr(pdb.find('\n', pa));
  const std::string res_end = " is the last: the file ends without HKLF or END and may be cut";
  const std::string par_short = " WARNING: SHORT POPULATION LINE: THE MISSING VALUES ARE READ AS 0";
  struct Case {
    const char* name;
    char format;
    std::string text;
    size_t atoms;
    std::vector<std::string> warning;  // empty: none
  };
  const Case cases[] = {
      {"cutatoms.res", 'S', head(res, 31), 6, {" WARNING: file cutatoms.res   line 31" + res_end, "the 6 atoms read"}},
      {"cutH.res", 'S', head(res, 33, "H4    2    0.423397    0.239916    0.343398"), 8,
       {" WARNING: file cutH.res   line 34" + res_end, "the 8 atoms read"}},
      {"end.ins", 'S', head(res, 41, "END\n"), 13, {}},
      {"whole.res", 'S', res, 13, {}},
      {"short.par", 'M', with_line(par, 23, "6.0000 0.0000 0.0100 0.0200"), 13,
       {par_short, " file: short.par   line 23 : atom 1 ALA O1 : 4 of the 10 values its level needs"}},
      {"cutlast.par", 'M', head(par, 82, "0.0500 0.0600 0.07"), 13,
       {par_short, " file: cutlast.par   line 83 : atom 1 ALA C3 : 3 of the 9 values its level needs"}},
      {"whole.par", 'M', par, 13, {}},
      {"occ54.pdb", 'P', pdb54, 13, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.write(c.name, c.text);
    const ImportRun r = run_import(d, std::string(c.name) + " " + c.format + " cutout.par");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(par_atoms(d.slurp("cutout.par")).size(), c.atoms);
    const std::string log = d.slurp("Import2Zerna.log");
    for (const std::string& w : c.warning) {
      EXPECT_NE(log.find(w), std::string::npos) << w << "\n" << log;
      EXPECT_NE(r.console.find(w), std::string::npos) << w << "\n" << r.console;
    }
    if (c.warning.empty()) {
      EXPECT_EQ(log.find("without HKLF or END"), std::string::npos) << log;
      EXPECT_EQ(log.find("SHORT POPULATION LINE"), std::string::npos) << log;
      EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    }
  }
}

// Disorder groups past 4 (SHELXL PART 5 and 6, CIF groups 5 and 6) stay
// alternatives: a group takes a letter no group of the file holds, and with
// all four taken it keeps no letter, with a warning naming its atoms; no
// frame of a part rests on another part's atom.
TEST_F(Readers, DisorderGroupsPastFourStayApart) {
  const TempDir& d = *dir_;
  // Three disorder sites on C1 (hand-made coordinates), parts tied to FVAR.
  auto res = [](const std::string& groups) {
    std::string t = "TITL parts\nCELL 0.71073 10.0 11.0 12.0 90 90 90\nLATT -1\nSFAC C O\nFVAR 1.0 0.6 0.7 0.8\n"
                    "C1    1   0.100000   0.100000   0.100000   11.00000  0.02000\n"
                    "C2    1   0.250000   0.100000   0.100000   11.00000  0.02000\n"
                    "C3    1   0.050000   0.220000   0.100000   11.00000  0.02000\n";
    const char* lines[] = {"O1    2   0.320000   0.200000   0.100000   21.00000  0.03000\n",
                           "O1'   2   0.320000   0.000000   0.100000  -21.00000  0.03000\n",
                           "C4    1   0.100000   0.100000   0.230000   31.00000  0.03000\n",
                           "C4'   1   0.100000   0.100000  -0.030000  -31.00000  0.03000\n",
                           "C5    1  -0.040000   0.100000   0.080000   41.00000  0.03000\n",
                           "C5'   1  -0.010000   0.020000   0.180000  -41.00000  0.03000\n"};
    for (size_t k = 0; k < 6; ++k)
      if (groups.find(static_cast<char>('1' + k)) != std::string::npos)
        t += "PART " + std::to_string(k + 1) + "\n" + lines[k];
    return t + "PART 0\nHKLF 4\nEND\n";
  };
  // The same three carbons, O1 in alternate locations around C2.
  auto pdb = [](const std::string& alts) {
    std::string t = "CRYST1   10.000   11.000   12.000  90.00  90.00  90.00 P 1           1\n";
    const double at[][3] = {{1.0, 1.1, 1.2}, {2.5, 1.1, 1.2}, {0.5, 2.42, 1.2}, {3.2, 2.2, 1.2},
                            {3.2, 0.0, 1.2}, {2.5, 1.1, 2.4}, {2.5, 1.1, 0.0}, {3.7, 1.1, 1.2}};
    char line[100];
    for (int k = 0; k < 3 + static_cast<int>(alts.size()); ++k) {
      const bool alt = k >= 3;
      std::snprintf(line, sizeof line, "ATOM  %5d %-4s%c%3s %c%4d    %8.3f%8.3f%8.3f%6.2f%6.2f          %2s\n", k + 1,
                    alt ? " O1" : (k == 0 ? " C1" : k == 1 ? " C2" : " C3"), alt ? alts[static_cast<size_t>(k - 3)] : ' ',
                    "MOL", 'A', 1, at[k][0], at[k][1], at[k][2], alt ? 1.0 / static_cast<double>(alts.size()) : 1.0,
                    2.0, alt ? "O" : "C");
      t += line;
    }
    return t + "END\n";
  };
  const std::string cif =
      "data_d56\n_cell_length_a 10.0\n_cell_length_b 11.0\n_cell_length_c 12.0\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 90\n_cell_angle_gamma 90\n_diffrn_radiation_wavelength 0.71073\n"
      "_symmetry_space_group_name_H-M 'P 1'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
      "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_occupancy\n"
      "_atom_site_disorder_assembly\n_atom_site_disorder_group\n"
      "C1 C 0.100000 0.100000 0.100000 0.02 1 . .\nC2 C 0.250000 0.100000 0.100000 0.02 1 . .\n"
      "C3 C 0.050000 0.220000 0.100000 0.02 1 . .\nC5 C -0.040000 0.100000 0.080000 0.03 0.8 C 5\n"
      "C5' C -0.010000 0.020000 0.180000 0.03 0.2 C 6\n";
  struct Case {
    const char* file;
    char format;
    std::string text;
    std::map<std::string, int> parts;  // name as written: its group
    const char* warning;               // empty: none
  };
  const Case cases[] = {
      {"six.res", 'S', res("123456"),
       {{"O1a", 1}, {"O1'b", 2}, {"C4c", 3}, {"C4'd", 4}, {"C5", 5}, {"C5'", 6}},
       "disorder groups past the four letters a to d: group 5 (C5), group 6 (C5')"},
      {"free.res", 'S', res("1256"), {{"O1a", 1}, {"O1'b", 2}, {"C5c", 5}, {"C5'd", 6}}, ""},
      {"d56.cif", 'C', cif, {{"C5a", 5}, {"C5'b", 6}}, ""},
      // Alternate locations of a PDB file: a fifth one (E) and digits.
      {"five.pdb", 'P', pdb("ABCDE"), {{"O1a", 1}, {"O1b", 2}, {"O1c", 3}, {"O1d", 4}, {"O1", 5}},
       "disorder groups past the four letters a to d: group 5 (O1)"},
      {"digits.pdb", 'P', pdb("12"), {{"O1a", 1}, {"O1b", 2}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    d.write(c.file, c.text);
    const ImportRun r = run_import(d, std::string(c.file) + " " + c.format + " parts.par");
    ASSERT_EQ(r.status, 0) << r.console;
    const auto atoms = par_atoms(d.slurp("parts.par"));
    ASSERT_EQ(atoms.size(), 3 + c.parts.size()) << d.slurp("parts.par");
    for (const auto& [name, group] : c.parts) {
      ASSERT_EQ(atoms.count(name), 1u) << name << "\n" << d.slurp("parts.par");
      for (const std::string& ax : {atoms.at(name).ax1, atoms.at(name).ax2}) {
        const auto other = c.parts.find(ax);
        EXPECT_TRUE(other == c.parts.end() || other->second == group) << name << " takes its axes from " << ax;
      }
    }
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_EQ(log.find("disorder groups past the four letters") != std::string::npos, *c.warning != '\0') << log;
    if (*c.warning) {
      EXPECT_NE(r.console.find(c.warning), std::string::npos) << r.console;
    }
  }
  // A residue number that cannot be read (blank, or A000 past 9999) is
  // taken as 1, and the log and the console say so.
  std::string blank = pdb("");
  const size_t c3 = blank.find(" C3 ");
  ASSERT_NE(c3, std::string::npos);
  blank.replace(c3 + 10, 4, "A000");
  d.write("resnum.pdb", blank);
  const ImportRun r = run_import(d, "resnum.pdb P resnum.par");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("residue number (columns 23-26) of 1 atom(s) is blank or no number"), std::string::npos)
      << r.console;
}

// Instructions with model values the parameter file does not take (solvent,
// twin law and fractions, extinction, a reflection matrix, a weighting
// scheme other than w = 1/sigma^2) are named once in a notice, and the
// import goes on; an identity HKLF matrix, WGHT 0 (the parameter file's
// WSIG 1.0) and refinement-only instructions give none.
TEST_F(Readers, ShelxlInstructionsNotCarriedOverAreNamed) {
  const TempDir& d = *dir_;
  // Methanol in P 1 (hand-made coordinates).
  auto res = [](const std::string& extra, const std::string& hklf, const std::string& wght = "WGHT 0\n") {
    return "TITL methanol\nCELL 0.71073 6.0 7.0 8.0 90 90 90\nZERR 1 0.001 0.001 0.001 0 0 0\nLATT -1\n"
           "SFAC C H O\nUNIT 1 4 1\nL.S. 10\n" + wght + extra + "FVAR 1.0\n"
           "C1    1   0.200000   0.200000   0.200000   11.00000  0.03000\n"
           "O1    3   0.420000   0.200000   0.200000   11.00000  0.03000\n"
           "H1    2   0.470000   0.300000   0.200000   11.00000 -1.50000\n" + hklf + "\nEND\n";
  };
  struct Case {
    const char* what;
    std::string text;
    const char* notice;  // empty: none
  };
  const Case cases[] = {
      {"twin", res("TWIN -1 0 0 0 -1 0 0 0 -1 2\nBASF 0.3\nBASF 0.1\nEXTI 0.01\nSWAT 0.9 2.0\n", "HKLF 4 1 0 1 0 1 0 0 0 0 -1"),
       "SHELXL instructions not carried over into the parameter file: TWIN (twin law), BASF (twin or batch fractions), "
       "EXTI (extinction), SWAT (bulk solvent), HKLF (index transformation matrix)"},
      {"identity", res("", "HKLF 4 1 1 0 0 0 1 0 0 0 1"), ""},
      {"plain", res("", "HKLF 4"), ""},
      {"weights", res("", "HKLF 4", "WGHT    0.0312  0.125 =   ! a, b\n    0\n"),
       "SHELXL instructions not carried over into the parameter file: "
       "WGHT 0.0312 0.125 0 (weighting scheme: WSIG SHEL 0.0312 0.125 in Zerna)"},
      {"default_b", res("", "HKLF 4", "WGHT 0.1\n"),
       "SHELXL instructions not carried over into the parameter file: WGHT 0.1 (weighting scheme: WSIG SHEL 0.1 0 in Zerna)"},
      {"beyond_ab", res("EXTI 0.01\n", "HKLF 4", "WGHT 0.05 0.2 0 0 0 0.5\n"),
       "SHELXL instructions not carried over into the parameter file: WGHT 0.05 0.2 0 0 0 0.5 (weighting scheme: "
       "WSIG SHEL 0.05 0.2 in Zerna, which takes a and b only), EXTI (extinction)"},
      // Restraints, one continued with "=", one with a residue suffix.
      {"restraints", res("DFIX 1.42 0.01 C1 O1\nSADI 0.02 C1 O1 =\n   C1 O1\nRIGU\nSADI_MOL 0.02 O1 H1 O1 H1\n", "HKLF 4"),
       "SHELXL instructions not carried over into the parameter file: restraints not imported: DFIX (1 line), "
       "SADI (2 lines), RIGU (1 line); set what the model needs of them in Zerna"},
      {"restraints_and_extinction", res("EXTI 0.01\nISOR 0.01 O1\nDELU\nSIMU 0.01 C1 O1\n", "HKLF 4"),
       "SHELXL instructions not carried over into the parameter file: EXTI (extinction), restraints not imported: "
       "ISOR (1 line), DELU (1 line), SIMU (1 line); set"},
      // SUMP restrains a sum of free variables: a restraint like the others.
      {"sump", res("SUMP 1.0 0.01 1 2 1 3\nDFIX 1.42 0.01 C1 O1\n", "HKLF 4"),
       "SHELXL instructions not carried over into the parameter file: restraints not imported: SUMP (1 line), "
       "DFIX (1 line); set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.write(std::string("nc_") + c.what + ".res", c.text);
    const ImportRun r = run_import(d, std::string("nc_") + c.what + ".res S nc_" + c.what + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(par_atoms(d.slurp(std::string("nc_") + c.what + ".par")).size(), 3u);
    const std::string log = d.slurp("Import2Zerna.log");
    if (*c.notice) {
      const size_t at = r.console.find(c.notice);
      EXPECT_NE(at, std::string::npos) << r.console;
      EXPECT_EQ(r.console.find("not carried over", at + std::string(c.notice).size()), std::string::npos) << r.console;
      EXPECT_NE(log.find(c.notice), std::string::npos);
      EXPECT_NE(r.console.find("NOTICES in"), std::string::npos) << r.console;
    } else {
      EXPECT_EQ(r.console.find("not carried over"), std::string::npos) << r.console;
    }
  }
}

// Element symbols of SFAC in any case ("SFAC c h cl" as some programs
// write them) give the file of "SFAC C H CL": each hydrogen rides on its
// carbon, Uiso = 1.2 Ueq of C1 and 1.5 Uiso of C2, not on the hydrogen
// before it.
TEST_F(Readers, ShelxlElementSymbolsInAnyCase) {
  const TempDir& d = *dir_;
  // Chloroethane (hand-made coordinates), C1 anisotropic with Ueq 0.03.
  auto res = [](const std::string& sfac) {
    return "TITL etcl\nCELL 0.71073 8.0 9.0 10.0 90 90 90\nZERR 4 0.001 0.001 0.001 0 0 0\nLATT -1\n"
           "SFAC " + sfac + "\nUNIT 2 5 1\nFVAR 1.0\n"
           "CL1   3   0.300000   0.200000   0.200000   11.00000  0.03000\n"
           "C1    1   0.300000   0.200000   0.380000   11.00000  0.02000  0.03000 =\n   0.04000  0.00000  0.00000  0.00000\n"
           "AFIX 23\nH1A   2   0.410000   0.250000   0.410000   11.00000 -1.20000\n"
           "H1B   2   0.190000   0.250000   0.410000   11.00000 -1.20000\nAFIX 0\n"
           "C2    1   0.300000   0.030000   0.440000   11.00000  0.02500\n"
           "AFIX 137\nH2A   2   0.300000   0.030000   0.550000   11.00000 -1.50000\n"
           "H2B   2   0.400000  -0.020000   0.410000   11.00000 -1.50000\n"
           "H2C   2   0.200000  -0.020000   0.410000   11.00000 -1.50000\nAFIX 0\nHKLF 4\nEND\n";
  };
  auto par_of = [&](const std::string& sfac) {
    d.write("etcl.res", res(sfac));
    const ImportRun r = run_import(d, "etcl.res S etcl.par");
    EXPECT_EQ(r.status, 0) << r.console;
    std::string text = d.slurp("etcl.par");
    const size_t date = text.find("! Creation date");
    if (date != std::string::npos) text.erase(date, text.find('\n', date) - date);
    return text;
  };
  const std::string want = par_of("C H CL");
  const auto atoms = par_atoms(want);
  const std::pair<const char*, double> riding[] = {{"H1A", 1.2 * 0.03}, {"H1B", 1.2 * 0.03},
                                                   {"H2A", 1.5 * 0.025}, {"H2B", 1.5 * 0.025}, {"H2C", 1.5 * 0.025}};
  for (const auto& [name, u] : riding) EXPECT_NEAR(atoms.at(name).u[0], u, 1e-6) << name;
  EXPECT_EQ(atoms.at("CL1").chem, "Cl");
  for (const char* sfac : {"c h cl", "C h Cl", "c H cL"}) {
    SCOPED_TRACE(sfac);
    EXPECT_EQ(par_of(sfac), want);
  }
}

// A neutron refinement (NEUT), which the parameter file cannot say, and
// scattering factors given in the file (SFAC with its coefficients, also
// continued with "=", and DISP) are named in a notice each; element symbols
// alone give neither.
TEST_F(Readers, ShelxlNeutronsAndScatteringFactorsOfTheFileAreNamed) {
  const TempDir& d = *dir_;
  // Methanol in P 1 (hand-made coordinates), O given as the fourth SFAC.
  auto res = [](const std::string& sfac, const std::string& extra) {
    return "TITL methanol\nCELL 0.71073 6.0 7.0 8.0 90 90 90\nZERR 1 0.001 0.001 0.001 0 0 0\nLATT -1\n"
           "SFAC C H\n" + sfac + extra + "UNIT 1 4 1\nL.S. 10\nFVAR 1.0\n"
           "C1    1   0.200000   0.200000   0.200000   11.00000  0.03000\n"
           "O1    3   0.420000   0.200000   0.200000   11.00000  0.03000\n"
           "H1    2   0.470000   0.300000   0.200000   11.00000 -1.50000\nHKLF 4\nEND\n";
  };
  const std::string o_long = "SFAC O 3.0485 13.2771 2.2868 5.7011 1.5463 0.3239 0.8670 32.9089 0.2508 0 0 0 0.56 16.00\n";
  struct Case {
    const char* what;
    std::string text;
    const char* notice;  // empty: none
  };
  const Case cases[] = {
      {"plain", res("SFAC O\n", ""), ""},
      {"neutrons", res("SFAC O\n", "NEUT\n"),
       "NEUT: the file is of a neutron refinement; the parameter file holds no radiation, give RADI NEUT in the Zerna "
       "command file"},
      {"coefficients", res("SFAC O 3.0485 13.2771 2.2868 5.7011 1.5463 0.3239 0.8670 32.9089 =\n   0.2508 0 0 0 0.56 16.00\n", ""),
       "scattering factors of SFAC (O) given in the file are not used: Zerna takes them from its atomic table"},
      {"dispersion", res("SFAC o\n", "DISP $C 0.0033 0.0016 9.0\nDISP o 0.0106 0.0060 30.0\n"),
       "f' f'' of DISP (C O) given in the file are not used: Zerna takes them from its atomic table (FILE TABL; an "
       "ANOM line of a type's entry gives its f' f'') and its anomalous-scattering table (FILE ANOM)"},
      {"both", res(o_long, "DISP $O 0.0106 0.0060 30.0\n"), "scattering factors of SFAC (O) and f' f'' of DISP (O) given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.write(std::string("sf_") + c.what + ".res", c.text);
    const ImportRun r = run_import(d, std::string("sf_") + c.what + ".res S sf_" + c.what + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const auto atoms = par_atoms(d.slurp(std::string("sf_") + c.what + ".par"));
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_EQ(atoms.at("O1").chem, "O");
    const std::string log = d.slurp("Import2Zerna.log");
    if (*c.notice) {
      EXPECT_NE(r.console.find(c.notice), std::string::npos) << r.console;
      EXPECT_NE(log.find(c.notice), std::string::npos) << log;
    } else {
      EXPECT_EQ(r.console.find("NOTICE"), std::string::npos) << r.console;
    }
  }
}

// The 23 SYMM lines of F m -3 m beside LATT 4: the rotations of 432, the
// signed permutations of X, Y, Z of determinant +1, the identity left out.
std::string symm_fm3m() {
  std::string out;
  int perm[3] = {0, 1, 2};
  do {
    const int parity = (perm[0] > perm[1]) + (perm[0] > perm[2]) + (perm[1] > perm[2]);
    for (int signs = 0; signs < 8; ++signs) {
      const int minus = ((signs & 1) != 0) + ((signs & 2) != 0) + ((signs & 4) != 0);
      if ((parity + minus) % 2 != 0 || (signs == 0 && parity == 0 && perm[0] == 0)) continue;
      out += "SYMM ";
      for (int r = 0; r < 3; ++r)
        out += std::string((signs >> r) & 1 ? "-" : "") + "XYZ"[perm[r]] + (r < 2 ? ", " : "\n");
    }
  } while (std::next_permutation(perm, perm + 3));
  return out;
}

// SHELXL writes an occupancy on a special position as the share of the site
// to five decimals (10.02083 for Sn on the 48-fold site of K2SnCl6): times
// the site order it is known to 48 x 0.000005 only, and the whole atom it
// means is taken, 1 and not 0.9998, with a line in the log; a half atom is
// 0.5. Values on general positions (0.6523, free variables 0.65 and 0.35)
// are as written.
TEST_F(Readers, ShelxlOccupanciesOnSpecialPositionsAsWritten) {
  const TempDir& d = *dir_;
  auto k2sncl6 = [](const char* k) {
    return "TITL k2sncl6\nCELL 0.71073 9.986 9.986 9.986 90 90 90\nZERR 4 0.001 0.001 0.001 0 0 0\nLATT 4\n" +
           symm_fm3m() + "SFAC CL K SN\nUNIT 24 8 4\nFVAR 0.5\n"
           "SN1   3   0.00000  10.00000  10.00000  10.02083  0.01200 0.01200 0.01200 0 0 0\n"
           "CL1   1   0.24110  10.00000  10.00000  10.12500  0.01500 0.03000 0.03000 0 0 0\n"
           "K1    2  10.25000  10.25000  10.25000 " + k + "  0.02500\nHKLF 4\nEND\n";
  };
  // C 2/c: Cu on an inversion centre, O1 at a general position, a
  // disordered C tied to free variable 2.
  const std::string c2c = "TITL cu\nCELL 0.71073 14.5 6.8 13.2 90 102.5 90\nZERR 4 0.001 0.001 0.001 0 0.01 0\n"
                          "LATT 7\nSYMM -X, Y, 0.5-Z\nSFAC C O CU\nUNIT 8 8 4\nFVAR 1.0 0.65\n"
                          "CU1   3   0.000000   0.000000   0.000000   10.50000  0.02000\n"
                          "O1    2   0.110000   0.080000   0.060000   10.65230  0.03000\n"
                          "PART 1\nC1    1   0.210000   0.080000   0.060000   21.00000  0.03000\n"
                          "PART 2\nC1'   1   0.200000   0.160000   0.100000  -21.00000  0.03000\nPART 0\nHKLF 4\nEND\n";
  struct Case {
    const char* what;
    std::string text;
    std::map<std::string, double> occ;
    const char* moved;  // an atom the log says was moved; empty: none
  };
  const Case cases[] = {
      {"whole", k2sncl6("10.04167"), {{"SN1", 1.0}, {"CL1", 1.0}, {"K1", 1.0}}, "atom SN1 on a site of order 48: occupancy 0.999840"},
      {"half", k2sncl6("10.02083"), {{"SN1", 1.0}, {"CL1", 1.0}, {"K1", 0.5}}, "atom K1 on a site of order 24: occupancy 0.499920"},
      {"general", c2c, {{"CU1", 1.0}, {"O1", 0.6523}, {"C1a", 0.65}, {"C1'b", 0.35}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.write(std::string("occ_") + c.what + ".res", c.text);
    const ImportRun r = run_import(d, std::string("occ_") + c.what + ".res S occ_" + c.what + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const auto atoms = par_atoms(d.slurp(std::string("occ_") + c.what + ".par"));
    ASSERT_EQ(atoms.size(), c.occ.size());
    for (const auto& [name, occ] : c.occ) EXPECT_NEAR(atoms.at(name).occ, occ, 1e-9) << name;
    const std::string log = d.slurp("Import2Zerna.log");
    if (*c.moved) {
      EXPECT_NE(log.find(c.moved), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("by the digits written"), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("its occupancy makes"), std::string::npos) << log;
  }
}

// CIF type symbols with the formal charge ("Cl1-", as inorganic and
// database CIFs write them), in upper or in lower case name the element:
// the same parameter file as with "Cl" and "C" (levels and neutral
// populations included), and Zerna finds the types in its table.
TEST_F(Readers, CifTypeSymbolsWithCharges) {
  const TempDir& d = *dir_;
  d.write("zerna.tab", slurp(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", slurp(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  d.write("few.hkl", "   1   0   0  100.00    1.00\n   0   2   1   50.00    1.00\n   1   1   3   20.00    1.00\n");
  // Dichloromethane in a 10 A box (hand-made coordinates).
  auto cif = [](const std::string& cl, const std::string& c) {
    return "data_dcm\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
           "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_space_group_symop_operation_xyz\n'x, y, z'\nloop_\n"
           "_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
           "_atom_site_U_iso_or_equiv\n"
           "C1 " + c + " 0.2000 0.2000 0.2000 0.020\nCl1 " + cl + " 0.3770 0.2000 0.2000 0.030\n"
           "Cl2 " + cl + " 0.2000 0.3770 0.2000 0.030\nH1 H 0.1700 0.1700 0.2900 0.030\nH2 H 0.1300 0.2400 0.1600 0.030\n";
  };
  auto atoms_of = [&](const std::string& par) {
    std::string text = d.slurp(par);
    return text.substr(text.find("\nATOMS"));
  };
  d.write("dcm.cif", cif("Cl", "C"));
  ASSERT_EQ(run_import(d, "dcm.cif C dcm.par").status, 0);
  const std::string want = atoms_of("dcm.par");
  struct Case {
    const char* cl;
    const char* c;
  };
  const Case cases[] = {{"Cl1-", "C"}, {"CL", "C"}, {"Cl1-", "C4+"}, {"cl", "c"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cl) + " " + c.c);
    const std::string name = "dcm" + std::to_string(++n);
    d.write(name + ".cif", cif(c.cl, c.c));
    const ImportRun r = run_import(d, name + ".cif C " + name + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(atoms_of(name + ".par"), want);
    EXPECT_EQ(par_atoms(d.slurp(name + ".par")).at("Cl1").chem, "Cl");
    EXPECT_FALSE(zerna_fcalc(d, name + ".par", "", "few.hkl").empty());
  }
}

// Without a type symbol the type comes from the label, and hydrogens named
// after their atom ("HC1A", "HA") have two letters that are no element:
// they are hydrogen, as with the column, not types "Hc" and "Ha", which
// had no electrons in the imported model and stopped Zerna's table
// reading. A type symbol that is no element is named in the log.
TEST_F(Readers, CifLabelsWithoutTypeSymbols) {
  const TempDir& d = *dir_;
  d.write("zerna.tab", slurp(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", slurp(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  d.write("few.hkl", "   1   0   0  100.00    1.00\n   0   2   1   50.00    1.00\n   1   1   3   20.00    1.00\n");
  // Dichloromethane in a 10 A box (hand-made coordinates).
  auto cif = [](bool types, const std::string& h1, const std::string& h2) {
    auto t = [&](const char* e) { return types ? std::string(" ") + e : std::string(); };
    return "data_dcm\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
           "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_space_group_symop_operation_xyz\n'x, y, z'\nloop_\n"
           "_atom_site_label\n" + std::string(types ? "_atom_site_type_symbol\n" : "") +
           "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
           "C1" + t("C") + " 0.2000 0.2000 0.2000 0.020\nCl1" + t("Cl") + " 0.3770 0.2000 0.2000 0.030\n"
           "Cl2" + t("Cl") + " 0.2000 0.3770 0.2000 0.030\n" + h1 + t("H") + " 0.1700 0.1700 0.2900 0.030\n" + h2 +
           t("H") + " 0.1300 0.2400 0.1600 0.030\n";
  };
  d.write("typed.cif", cif(true, "H1", "H2"));
  ASSERT_EQ(run_import(d, "typed.cif C typed.par").status, 0);
  const std::vector<double> want = zerna_fcalc(d, "typed.par", "SINT 0.0 0.5\n", "few.hkl");
  ASSERT_FALSE(want.empty());
  const struct {
    const char* h1;
    const char* h2;
    int warnings;
    int bonded;  // labels whose two letters are an element, hydrogen by their bond length
  } cases[] = {{"H1", "H2", 0, 0},    {"HC1A", "HC1B", 2, 0}, {"HA", "H2", 1, 0},
               {"H1C", "HW1", 1, 0}, {"HO1", "HE1", 0, 2},   {"HG1", "HF1", 0, 2}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.h1) + " " + c.h2);
    const std::string name = "untyped" + std::to_string(++n);
    d.write(name + ".cif", cif(false, c.h1, c.h2));
    const ImportRun r = run_import(d, name + ".cif C " + name + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const auto atoms = par_atoms(d.slurp(name + ".par"));
    EXPECT_EQ(atoms.at(c.h1).chem, "H");
    EXPECT_EQ(atoms.at(c.h2).chem, "H");
    EXPECT_EQ(atoms.at("Cl1").chem, "Cl");
    const std::string log = d.slurp("Import2Zerna.log");
    size_t warned = 0;
    for (size_t p = log.find("of its label is no element: type H taken"); p != std::string::npos;
         p = log.find("of its label is no element: type H taken", p + 1))
      ++warned;
    EXPECT_EQ(warned, static_cast<size_t>(c.warnings)) << log;
    size_t bonded = 0;
    for (size_t p = log.find("at a hydrogen's bond length from another atom: type H taken"); p != std::string::npos;
         p = log.find("at a hydrogen's bond length from another atom: type H taken", p + 1))
      ++bonded;
    EXPECT_EQ(bonded, static_cast<size_t>(c.bonded)) << log;
    const std::vector<double> fc = zerna_fcalc(d, name + ".par", "SINT 0.0 0.5\n", "few.hkl");
    ASSERT_EQ(fc.size(), want.size());
    size_t off = 0;
    for (size_t k = 0; k < fc.size(); ++k) off += std::fabs(fc[k] - want[k]) > 1e-4 * std::max(1.0, want[k]);
    EXPECT_EQ(off, 0u);
  }
  // Mercury named so, 1.8 A from its carbon: no hydrogen's bond, the element stays.
  std::string hg = cif(false, "H1", "H2");
  hg.replace(hg.find("Cl1 "), 4, "HG1 ");
  d.write("hg.cif", hg);
  ASSERT_EQ(run_import(d, "hg.cif C hg.par").status, 0);
  EXPECT_EQ(par_atoms(d.slurp("hg.par")).at("HG1").chem, "Hg");
  std::string odd = cif(true, "H1", "H2");
  odd.replace(odd.find("H1 H "), 5, "H1 Hx ");
  d.write("odd.cif", odd);
  ASSERT_EQ(run_import(d, "odd.cif C odd.par").status, 0);
  EXPECT_NE(d.slurp("Import2Zerna.log").find("atom H1: chemical type 'Hx' is no element"), std::string::npos);
}

// A label's element is found whatever the case it is written in ("o1",
// "cl1", "h12" and "cL1" are O, Cl and H as "O1", "CL1" and "H12" are):
// the same parameter file, names apart, as the upper-case labels give, and
// Zerna counts the same valence electrons. In lower case the atoms had
// types "o", "c", no electrons and octupole hydrogens.
TEST_F(Readers, CifLabelsInAnyCase) {
  const TempDir& d = *dir_;
  d.write("zerna.tab", slurp(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", slurp(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  struct Site {
    const char* label;  // as in upper case
    const char* xyz;
  };
  // Ammonium hydrogen maleate in P2_1/c, and dichloromethane in a 10 A box
  // with a hydrogen listed before its carbon (hand-made coordinates).
  const std::vector<Site> maleate = {
      {"O1", "0.02489 0.36923 0.06048"}, {"O2", "0.13410 0.33266 0.24786"}, {"C1", "0.10444 0.31307 0.13489"},
      {"C2", "0.16645 0.21795 0.09126"}, {"C3", "0.25249 0.14517 0.15127"}, {"C4", "0.31809 0.13307 0.28338"},
      {"O3", "0.29141 0.20082 0.35672"}, {"O4", "0.39605 0.05704 0.31727"}, {"H1", "0.21276 0.26674 0.30228"},
      {"H2", "0.13972 0.20762 0.00649"}, {"H3", "0.27670 0.09197 0.10185"}, {"N1", "0.33658 0.49293 0.22925"},
      {"H4", "0.35258 0.47573 0.15672"}, {"H5", "0.26899 0.54247 0.22148"}, {"H6", "0.30269 0.43942 0.26358"},
      {"H7", "0.42207 0.51411 0.27523"}};
  const std::vector<Site> dcm = {{"H12", "0.1700 0.1700 0.2900"}, {"C1", "0.2000 0.2000 0.2000"},
                                 {"CL1", "0.3770 0.2000 0.2000"}, {"CL2", "0.2000 0.3770 0.2000"},
                                 {"H2", "0.1300 0.2400 0.1600"}};
  const std::string maleate_head =
      "data_m\n_cell_length_a 9.1\n_cell_length_b 13.2\n_cell_length_c 11.3\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 101.5\n_cell_angle_gamma 90\nloop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,y+1/2,-z+1/2'\n"
      "'-x,-y,-z'\n'x,-y-1/2,z-1/2'\n";
  const std::string dcm_head =
      "data_dcm\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_space_group_symop_operation_xyz\n'x, y, z'\n";
  // Spellings of an upper-case label: 'U' as it is, 'L' lower case, 'M'
  // mixed (lower, first letter only, the letters after the first upper).
  auto spelled = [](const std::string& label, char how, size_t k) {
    std::string s = how == 'U' ? label : lower(label);
    if (how == 'M' && k % 3 == 1) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    if (how == 'M' && k % 3 == 2)
      for (size_t i = 1; i < s.size(); ++i) s[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    return s;
  };
  auto cif = [&](const std::string& head, const std::vector<Site>& sites, char how) {
    std::string t = head + "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                           "_atom_site_U_iso_or_equiv\n";
    for (size_t k = 0; k < sites.size(); ++k) t += spelled(sites[k].label, how, k) + " " + sites[k].xyz + " 0.020\n";
    return t;
  };
  auto valence_count = [&](const std::string& par) {
    d.write("r.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA " + par + "\nEXIT\n");
    const auto z = zerna::testsupport::run_zerna(d, "r.inp");
    EXPECT_EQ(z.status, 0) << z.console;
    const std::string out = d.slurp("zerna.out");
    const std::string key = "Total number of Valence Electrons in Molecule";
    const size_t p = out.find(key);
    return p == std::string::npos ? -1.0 : std::atof(out.c_str() + p + key.size());
  };
  const struct {
    const char* name;
    const std::string& head;
    const std::vector<Site>& sites;
    double electrons;  // O 6, N 5, C 4, Cl 7, H 1
  } molecules[] = {{"maleate", maleate_head, maleate, 52.0}, {"dcm", dcm_head, dcm, 20.0}};
  for (const auto& m : molecules) {
    for (const char how : {'U', 'L', 'M'}) {
      const std::string name = std::string(m.name) + "_" + how;
      SCOPED_TRACE(name);
      d.write(name + ".cif", cif(m.head, m.sites, how));
      const ImportRun r = run_import(d, name + ".cif C " + name + ".par");
      ASSERT_EQ(r.status, 0) << r.console;
      // The log too, its bonds and neighbour lists (hydrogens last) among it.
      std::string log = upper(d.slurp("Import2Zerna.log"));
      EXPECT_EQ(log.find("IS NO ELEMENT"), std::string::npos) << log;
      for (size_t p = log.find(upper(name)); p != std::string::npos; p = log.find(upper(name), p + 1))
        log.replace(p, name.size(), upper(std::string(m.name) + "_U"));
      if (how == 'U') {
        d.write(name + ".log", log);
      } else {
        EXPECT_EQ(log, d.slurp(std::string(m.name) + "_U.log"));
      }
      const std::string par = d.slurp(name + ".par");
      const auto atoms = par_atoms(par);
      ASSERT_EQ(atoms.size(), m.sites.size());
      for (size_t k = 0; k < m.sites.size(); ++k) {
        const std::string label = m.sites[k].label;
        const std::string want = label[0] == 'H' ? "H" : label.compare(0, 2, "CL") == 0 ? "Cl" : label.substr(0, 1);
        EXPECT_EQ(atoms.at(spelled(label, how, k)).chem, want) << label;
      }
      // Hydrogens at the dipole level with one electron, the others at the
      // octupole or hexadecapole level with their valence shell.
      std::istringstream in(par);
      for (std::string l; std::getline(in, l);) {
        if (l.compare(0, 5, "ATOM ") != 0) continue;
        const bool h = words(l).back() == "H";
        std::string ax, u, pv;
        std::getline(in, ax);
        std::getline(in, u);
        std::getline(in, pv);
        EXPECT_EQ(words(ax).at(3), h ? "DIP" : words(l).back() == "Cl" ? "HEX" : "OCT") << l;
        if (h) {
          EXPECT_DOUBLE_EQ(std::atof(pv.c_str()), 1.0) << l;
        }
      }
      // Names apart, the file of the upper-case labels from its cell on,
      // local axes included.
      if (how != 'U') {
        const std::string want = d.slurp(std::string(m.name) + "_U.par");
        EXPECT_EQ(upper(par.substr(par.find("\nCELL "))), upper(want.substr(want.find("\nCELL "))));
      }
      EXPECT_NEAR(valence_count(name + ".par"), m.electrons, 1e-3);
    }
  }
}

// Hydrogens of an XYZ file named after their atom (HN1A, HC1B: no element;
// HO1: holmium, at an O-H bond's length from O1), on 4-word lines and on
// 6-word lines with residues, with a CELL line and without: hydrogen, by
// the labels' rule of a CIF without type symbols. Typed Hn, Hc and Ho, the
// model stopped Zerna and bonds of 0.96 A were taken for a wrong space
// group. A mercury so named, at a Hg-C bond's length, stays mercury.
TEST_F(Readers, XyzHydrogensNamedAfterTheirAtom) {
  const TempDir& d = *dir_;
  d.write("zerna.tab", slurp(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", slurp(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  // N-methylhydroxylamine (hand-made coordinates, A).
  const char* atoms[][4] = {{"C1", "0.000", "0.000", "0.000"},     {"N1", "1.470", "0.000", "0.000"},
                            {"O1", "2.000", "1.350", "0.000"},     {"HO1", "2.950", "1.250", "0.100"},
                            {"HN1A", "1.800", "-0.550", "0.800"},  {"HC1A", "-0.360", "1.030", "0.000"},
                            {"HC1B", "-0.360", "-0.510", "0.890"}, {"HC1C", "-0.360", "-0.510", "-0.890"}};
  struct Case {
    const char* name;
    bool residues;
    const char* cell;  // "" for none: a box
  };
  const Case cases[] = {{"plain", false, ""}, {"plain_cell", false, "CELL 12 12 12 90 90 90\n"},
                        {"residues", true, ""}, {"residues_cell", true, "CELL 12 12 12 90 90 90\n"}};
  auto xyz = [&](const Case& c, const char* replace, const char* by) {
    std::string t = std::string(c.cell);
    for (const auto& a : atoms)
      t += std::string(std::strcmp(a[0], replace) ? a[0] : by) + " " + a[1] + " " + a[2] + " " + a[3] +
           (c.residues ? " MHA 1\n" : "\n");
    return t;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("xh_") + c.name;
    d.write(name + ".xyz", xyz(c, "", ""));
    const ImportRun r = run_import(d, name + ".xyz X " + name + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console.find("closer than two atoms can be"), std::string::npos) << r.console;
    const auto got = par_atoms(d.slurp(name + ".par"));
    ASSERT_EQ(got.size(), 8u);
    for (const auto& a : atoms) EXPECT_EQ(got.at(a[0]).chem, a[0][0] == 'H' ? "H" : std::string(1, a[0][0])) << a[0];
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_EQ(zerna::testsupport::count_of(log, "of its label is no element: type H taken"), 4) << log;
    EXPECT_EQ(zerna::testsupport::count_of(log, "'Ho' lies at a hydrogen's bond length from another atom: type H taken"), 1)
        << log;
    d.write("r.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA " + name + ".par\nEXIT\n");
    const auto z = zerna::testsupport::run_zerna(d, "r.inp");
    EXPECT_EQ(z.status, 0) << z.console << d.slurp("zerna.out");
    // HC1A as a mercury 2.1 A from C1.
    d.write(name + "_hg.xyz", replaced(xyz(c, "HC1A", "HG1"), "HG1 -0.360 1.030", "HG1 -0.700 1.980"));
    ASSERT_EQ(run_import(d, name + "_hg.xyz X " + name + "_hg.par").status, 0);
    EXPECT_EQ(par_atoms(d.slurp(name + "_hg.par")).at("HG1").chem, "Hg");
  }
}

// The anisotropic loop as programs write it: columns in another order,
// rows in another order than the sites, the tensor as B = 8 pi^2 U: the
// same U as the plain loop. An atom whose adp_type says Uani but which has
// no row goes on isotropic with its Ueq, and the log says so.
TEST_F(Readers, CifAnisotropicLoopForms) {
  const TempDir& d = *dir_;
  // A water and a chloride in a monoclinic cell (hand-made coordinates).
  const char* label[3] = {"Cl1", "O1W", "H1W"};
  const double u[2][6] = {{0.0251, 0.0222, 0.0230, -0.0012, 0.0065, 0.0008},
                          {0.0210, 0.0190, 0.0200, 0.0020, 0.0050, -0.0010}};
  auto cif = [&](const std::vector<int>& order, bool as_b, bool reversed, bool o_row) {
    std::ostringstream o;
    o << "data_w\n_cell_length_a 7.1234(5)\n_cell_length_b 9.8765(7)\n_cell_length_c 11.2345(9)\n"
         "_cell_angle_alpha 90\n_cell_angle_beta 104.321(6)\n_cell_angle_gamma 90\nloop_\n"
         "_space_group_symop_operation_xyz\n'x, y, z'\n'-x, y+1/2, -z+1/2'\n'-x, -y, -z'\n'x, -y+1/2, z+1/2'\n"
         "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
         "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_adp_type\n"
         "Cl1 Cl 0.21234(5) 0.11345(4) 0.33456(3) 0.02345(12) Uani\n"
         "O1W O 0.4123(2) 0.3345(1) 0.1234(1) 0.0201(3) Uani\nH1W H 0.4800 0.2900 0.0800 0.030 Uiso\n"
         "loop_\n_atom_site_aniso_label\n";
    const char* names[6] = {"11", "22", "33", "12", "13", "23"};
    for (int k : order) o << "_atom_site_aniso_" << (as_b ? "B_" : "U_") << names[k] << "\n";
    for (int r = 0; r < 2; ++r) {
      const int a = reversed ? 1 - r : r;
      if (a == 1 && !o_row) continue;
      o << label[a];
      for (int k : order) {
        char v[32];
        std::snprintf(v, sizeof v, as_b ? " %.6f" : " %.4f(3)", u[a][k] * (as_b ? 8.0 * std::acos(-1.0) * std::acos(-1.0) : 1.0));
        o << v;
      }
      o << "\n";
    }
    return o.str();
  };
  const struct {
    std::vector<int> order;
    bool as_b, reversed, o_row;
  } cases[] = {{{0, 1, 2, 3, 4, 5}, false, false, true},
               {{5, 4, 3, 2, 1, 0}, false, true, true},
               {{0, 1, 2, 5, 4, 3}, true, false, true},
               {{3, 0, 4, 1, 5, 2}, true, true, true},
               {{0, 1, 2, 3, 4, 5}, false, false, false}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "anis" + std::to_string(++n);
    SCOPED_TRACE(name);
    d.write(name + ".cif", cif(c.order, c.as_b, c.reversed, c.o_row));
    const ImportRun r = run_import(d, name + ".cif C " + name + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const auto atoms = par_atoms(d.slurp(name + ".par"));
    ASSERT_EQ(atoms.size(), 3u);
    const ParAtom& cl = atoms.at("Cl1");
    ASSERT_EQ(cl.utype, 2);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(cl.u[k], u[0][k], 2e-6) << k;
    const ParAtom& ow = atoms.at("O1W");
    const bool warned = d.slurp("Import2Zerna.log").find("atom O1W: _atom_site_adp_type Uani but no _atom_site_aniso row") !=
                        std::string::npos;
    EXPECT_EQ(warned, !c.o_row);
    if (!c.o_row) {
      EXPECT_EQ(ow.utype, 1);
      EXPECT_NEAR(ow.u[0], 0.0201, 1e-7);
      continue;
    }
    ASSERT_EQ(ow.utype, 2);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(ow.u[k], u[1][k], 2e-6) << k;
    EXPECT_EQ(atoms.at("H1W").utype, 1);
  }
}

// Displacements written as B beside U in one file, as some programs mix
// them (a hand-made Zn(NH3)2Cl2 hydrate in C2/c, Zn on the 2-fold axis, the
// water on an inversion centre): the atom-site loop holds a U and a B
// column, each atom giving one and '?' or '.' in the other, and the
// anisotropic loop holds the U and the B set, each row giving one. Every
// atom gets its U (B / 8 pi^2 where B is given) and its site order, with
// the chemical occupancy kept. A loop of both sets once took the U set for
// every row and stopped on the '?' of the first row given as B. Older files
// key the anisotropic loop by _atom_site_label, or give the tensor as
// columns of the atom-site loop: those tensors were lost, the atoms
// written isotropic.
// A loop in the dimensionless beta form stops the run naming that form
// (it once only asked for the U columns the loop seemed to lack).
TEST_F(Readers, CifDisplacementsGivenAsBBesideU) {
  const TempDir& d = *dir_;
  const double b2u = 1.0 / (8.0 * std::acos(-1.0) * std::acos(-1.0));
  const std::string top =
      "data_zn\n_cell_length_a 12.512(3)\n_cell_length_b 8.306(2)\n_cell_length_c 10.214(2)\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 109.87(2)\n_cell_angle_gamma 90\n_cell_formula_units_Z 4\n"
      "_chemical_formula_sum 'Cl2 H6 N2 O Zn'\n_symmetry_space_group_name_H-M 'C 1 2/c 1'\nloop_\n"
      "_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, y, -z+1/2'\n'-x, -y, -z'\n'x, -y, z+1/2'\n'x+1/2, y+1/2, z'\n"
      "'-x+1/2, y+1/2, -z+1/2'\n'-x+1/2, -y+1/2, -z'\n'x+1/2, -y+1/2, z+1/2'\nloop_\n_atom_site_label\n"
      "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
      "_atom_site_B_iso_or_equiv\n_atom_site_adp_type\n_atom_site_occupancy\n_atom_site_symmetry_multiplicity\n"
      "_atom_site_site_symmetry_order\n_atom_site_calc_flag\n_atom_site_disorder_group\n";
  const char* rows[7] = {"Zn1 Zn 0 0.12340(4) 0.25 ? 1.234(5) Bani 1 4 2 d .",
                         "Cl1 Cl 0.14135(6) 0.27980(9) 0.38523(7) 0.0241(2) ? Uani 1 8 1 d .",
                         "N1 N 0.06041(19) -0.0191(3) 0.12679(19) . 1.62(4) Bani 1 8 1 d .",
                         "H1N H 0.0031 -0.1061 0.0826 0.025 ? Uiso 1 8 1 calc .",
                         "H2N H 0.0734 0.0488 0.0516 ? 1.97 Biso 1 8 1 calc .",
                         "H3N H 0.1345 -0.0702 0.1855 0.025 . Uiso 1 8 1 calc .",
                         "O1W O 0.25 0.25 0 ? 2.53(6) Biso 1 4 2 d ."};
  const char* zn_b = "1.301(6) 1.152(6) 1.290(6) 0 0.402(4) 0";
  const char* n1_b = "1.71(7) 1.55(7) 1.68(7) 0.05(6) 0.52(6) -0.08(6)";
  const char* cl_u = "0.0251(3) 0.0222(3) 0.0250(3) -0.0012(2) 0.0065(2) 0.0008(2)";
  const char* none = "? ? ? ? ? ?";
  auto tags = [](const char* k) {
    std::string t;
    for (const char* ij : {"11", "22", "33", "12", "13", "23"}) t += std::string("_atom_site_aniso_") + k + "_" + ij + "\n";
    return t;
  };
  std::string sites = top, merged = top + tags("B");
  for (const char* r : rows) {
    const std::string l(r), lab = l.substr(0, l.find(' '));
    sites += l + "\n";
    merged += l + " " + (lab == "Zn1" ? zn_b : lab == "N1" ? n1_b : none) + "\n";
  }
  const std::string head = sites + "loop_\n_atom_site_aniso_label\n";
  const std::string both = head + tags("U") + tags("B") + "Zn1 " + none + " " + zn_b + "\nCl1 " + cl_u + " " + none +
                           "\nN1 . . . . . . " + n1_b + "\n";
  const std::string b_only = head + tags("B") + "Zn1 " + zn_b + "\nN1 " + n1_b + "\n";
  const std::string keyed = sites + "loop_\n_atom_site_label\n" + tags("B") + "Zn1 " + zn_b + "\nN1 " + n1_b + "\n";
  const double zn[6] = {1.301 * b2u, 1.152 * b2u, 1.290 * b2u, 0, 0.402 * b2u, 0};
  const double n1[6] = {1.71 * b2u, 1.55 * b2u, 1.68 * b2u, 0.05 * b2u, 0.52 * b2u, -0.08 * b2u};
  const double cl[6] = {0.0251, 0.0222, 0.0250, -0.0012, 0.0065, 0.0008};
  const struct {
    const char* name;
    const std::string* text;
    bool cl_aniso;
  } cases[] = {{"zn_both", &both, true}, {"zn_b", &b_only, false}, {"zn_keyed", &keyed, false}, {"zn_merged", &merged, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    d.write(std::string(c.name) + ".cif", *c.text);
    const ImportRun r = run_import(d, std::string(c.name) + ".cif C " + c.name + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const auto atoms = par_atoms(d.slurp(std::string(c.name) + ".par"));
    ASSERT_EQ(atoms.size(), 7u);
    for (const auto& [name, a] : atoms) {
      EXPECT_EQ(a.occ, 1.0) << name;
      EXPECT_EQ(a.mult, name == "Zn1" || name == "O1W" ? 2 : 1) << name;
    }
    const struct {
      const char* name;
      const double* u;
    } aniso[] = {{"Zn1", zn}, {"N1", n1}, {"Cl1", c.cl_aniso ? cl : nullptr}};
    for (const auto& x : aniso) {
      const ParAtom& a = atoms.at(x.name);
      ASSERT_EQ(a.utype, x.u ? 2 : 1) << x.name;
      for (int k = 0; k < (x.u ? 6 : 1); ++k) EXPECT_NEAR(a.u[k], x.u ? x.u[k] : 0.0241, 1e-6) << x.name << " " << k;
    }
    const struct {
      const char* name;
      double u;
    } iso[] = {{"H1N", 0.025}, {"H2N", 1.97 * b2u}, {"H3N", 0.025}, {"O1W", 2.53 * b2u}};
    for (const auto& x : iso) {
      ASSERT_EQ(atoms.at(x.name).utype, 1) << x.name;
      EXPECT_NEAR(atoms.at(x.name).u[0], x.u, 1e-6) << x.name;
    }
  }
  // The dimensionless beta form is not read: the run stops saying so.
  d.write("zn_beta.cif", head + tags("beta") + "Zn1 0.00124 0.00261 0.00184 0 0.0005 0\nN1 " + n1_b + "\n");
  const ImportRun r = run_import(d, "zn_beta.cif C zn_beta.par");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("the beta form (_atom_site_aniso_beta_11 ..) is not read"), std::string::npos) << r.console;
  EXPECT_FALSE(d.exists("zn_beta.par"));
}

// Anisotropic tensors that are not positive definite are named on the
// console and in the log (acetonitrile in P-1, hand-made): one of negative
// determinant, one of two negative principal values (positive diagonal and
// determinant), one with a negative U33 (which Zerna's reader lifts without
// the import knowing); numpy's Cartesian principal values say which.
TEST_F(Readers, CifTensorsNotPositiveDefiniteAreNamed) {
  const TempDir& d = *dir_;
  struct Case {
    const char* u[3];  // C1, C2, N3: U11 U22 U33 U23 U13 U12
  };
  const char* good[3] = {"0.020 0.022 0.025 0.002 0.003 0.001", "0.018 0.020 0.021 0.001 0.002 0.001",
                         "0.015 0.016 0.030 0.001 0.002 0.002"};
  const Case cases[] = {{{good[0], good[1], good[2]}},
                        {{good[0], "0.010 0.010 0.010 0.020 0.020 0.020", "0.010 0.010 0.030 0.001 0.002 0.030"}},
                        {{"0.020 0.022 -0.004 0.002 0.003 0.001", good[1], good[2]}}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "npd" + std::to_string(++n);
    SCOPED_TRACE(name);
    std::ostringstream o;
    o << "data_acn\nloop_\n_space_group_symop_operation_xyz\n'x, y, z'\n'-x, -y, -z'\n_cell_length_a 5.1\n"
         "_cell_length_b 5.6\n_cell_length_c 6.3\n_cell_angle_alpha 80\n_cell_angle_beta 95\n_cell_angle_gamma 100\n"
         "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
         "_atom_site_U_iso_or_equiv\n_atom_site_adp_type\n"
         "C1 C 0.255151 0.173060 0.242187 0.02 Uani\nC2 C 0.541425 0.173060 0.242187 0.02 Uani\n"
         "N3 N 0.768876 0.173060 0.242187 0.02 Uani\nH11 H 0.219332 0.359369 0.242187 0.02 Uiso\n"
         "H12 H 0.176477 0.053489 0.385856 0.02 Uiso\nH13 H 0.155615 0.106322 0.098518 0.02 Uiso\n"
         "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n"
         "_atom_site_aniso_U_23\n_atom_site_aniso_U_13\n_atom_site_aniso_U_12\n";
    const char* labels[3] = {"C1", "C2", "N3"};
    for (int k = 0; k < 3; ++k) o << labels[k] << " " << c.u[k] << "\n";
    d.write(name + ".cif", o.str());
    const std::string py = "import gemmi, numpy as np\nss = gemmi.read_small_structure('" + d.str() + name + R"(.cif')
M = np.array(ss.cell.orth.mat.tolist()); r = ss.cell.reciprocal(); N = np.diag([r.a, r.b, r.c])
for s in ss.sites:
    u = s.aniso
    if not u.nonzero(): continue
    U = np.array([[u.u11, u.u12, u.u13], [u.u12, u.u22, u.u23], [u.u13, u.u23, u.u33]])
    if np.linalg.eigvalsh(M @ N @ U @ N @ M.T)[0] <= 0: print(s.label)
)";
    std::istringstream ref(run_python(py, d.path()));
    std::string want;
    for (std::string l; ref >> l;) want += " " + l;
    EXPECT_EQ(want, n == 1 ? "" : n == 2 ? " C2 N3" : " C1");
    const ImportRun r = run_import(d, name + ".cif C " + name + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = d.slurp("Import2Zerna.log");
    const std::string line = "WARNING: displacement tensor not positive definite for atoms:";
    const size_t at = log.find(line);
    if (want.empty()) {
      EXPECT_EQ(at, std::string::npos) << log;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.substr(at + line.size(), want.size() + 1), want + "\n");
    EXPECT_NE(r.console.find(line + want), std::string::npos) << r.console;
    EXPECT_EQ(log.find("written raised to the nearest positive-definite tensor (a negative U11, U22 or U33): C1") !=
                  std::string::npos,
              n == 3);
  }
}

// An isotropic U (or B) at or below zero is named as a tensor that is not
// positive definite is, whichever file gives it: acetonitrile in P1
// (hand-made), N3 negative and H11 zero. An XYZ file gives no
// displacements at all: its zeros are no fault.
TEST_F(Readers, IsotropicDisplacementAtOrBelowZeroIsNamed) {
  const TempDir& d = *dir_;
  const double cart[6][3] = {{2.0, 3.0, 4.0},  {3.46, 3.0, 4.0},  {4.62, 3.0, 4.0},
                             {1.64, 4.03, 4.0}, {1.64, 2.49, 4.89}, {1.64, 2.49, 3.11}};
  const char* names[6] = {"C1", "C2", "N3", "H11", "H12", "H13"};
  const char* types[6] = {"C", "C", "N", "H", "H", "H"};
  const double uiso[6] = {0.02, 0.02, -0.01, 0.0, 0.02, 0.02};
  const double cell[3] = {8.0, 9.0, 10.0};
  const double b2u = 8.0 * std::acos(-1.0) * std::acos(-1.0);
  std::ostringstream cif_u, cif_b, res, pdb, xyz;
  const std::string cif_head =
      "data_acn\nloop_\n_space_group_symop_operation_xyz\n'x, y, z'\n_cell_length_a 8\n_cell_length_b 9\n"
      "_cell_length_c 10\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n"
      "_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
  cif_u << cif_head << "_atom_site_U_iso_or_equiv\n";
  cif_b << cif_head << "_atom_site_B_iso_or_equiv\n";
  res << "TITL acn\nCELL 0.71073 8 9 10 90 90 90\nZERR 1 0 0 0 0 0 0\nLATT -1\nSFAC C H N\nUNIT 2 3 1\nFVAR 1.0\n";
  pdb << "CRYST1    8.000    9.000   10.000  90.00  90.00  90.00 P 1           1\n";
  xyz << "6\nacetonitrile\n";
  for (int i = 0; i < 6; ++i) {
    char line[160];
    const double* x = cart[i];
    std::snprintf(line, sizeof line, "%s %s %.6f %.6f %.6f", names[i], types[i], x[0] / cell[0], x[1] / cell[1],
                  x[2] / cell[2]);
    cif_u << line << " " << uiso[i] << "\n";
    cif_b << line << " " << uiso[i] * b2u << "\n";
    // SHELXL: a fixed value is 10 plus the value (9.99 fixes -0.01).
    std::snprintf(line, sizeof line, "%-4s %d %.6f %.6f %.6f 11.0 %.4f", names[i], types[i][0] == 'C' ? 1 : types[i][0] == 'H' ? 2 : 3,
                  x[0] / cell[0], x[1] / cell[1], x[2] / cell[2], 10.0 + uiso[i]);
    res << line << "\n";
    std::snprintf(line, sizeof line, "HETATM%5d %-4s MOL A   1    %8.3f%8.3f%8.3f%6.2f%6.2f          %2s", i + 1, names[i],
                  x[0], x[1], x[2], 1.0, uiso[i] * b2u, types[i]);
    pdb << line << "\n";
    xyz << types[i] << " " << x[0] << " " << x[1] << " " << x[2] << "\n";
  }
  res << "HKLF 4\nEND\n";
  pdb << "END\n";
  d.write("iso_u.cif", cif_u.str());
  d.write("iso_b.cif", cif_b.str());
  d.write("iso.ins", res.str());
  d.write("iso.pdb", pdb.str());
  d.write("iso.xyz", xyz.str());
  const std::string line = "WARNING: displacement tensor not positive definite for atoms:";
  const struct {
    const char* args;
    const char* named;
  } cases[] = {{"iso_u.cif C iso_u.par", " N3 H11"}, {"iso_b.cif C iso_b.par", " N3 H11"},
               {"iso.ins S iso_s.par", " N3 H11"},   {"iso.pdb P iso_p.par", " N3 H11"},
               {"iso.xyz X iso_x.par", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ImportRun r = run_import(d, c.args);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = d.slurp("Import2Zerna.log");
    const size_t at = log.find(line);
    if (!*c.named) {
      EXPECT_EQ(at, std::string::npos) << log;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.substr(at + line.size(), std::strlen(c.named) + 1), std::string(c.named) + "\n");
    EXPECT_NE(r.console.find(line + c.named), std::string::npos) << r.console;
  }
}

// An anisotropic tensor that its site's operators do not leave alone is
// written as read, with a notice naming the atom; tensors that obey the
// site (the hexagonal U12 = U11/2 on a 3-fold among them) draw none. The
// relations are the closed forms of each axis: 2-fold along b: U12 = U23
// = 0; 4-fold along c: U11 = U22, U12 = U13 = U23 = 0; 3-fold along c:
// U11 = U22 = 2 U12, U13 = U23 = 0. C1 is on a general position, 1.4 A
// from M1.
TEST_F(Readers, AnisotropicTensorOffItsSiteSymmetryIsNoticed) {
  const TempDir& d = *dir_;
  const struct {
    const char* name;
    const char* ops;
    const char* cell;  // a b c alpha beta gamma
    const char* site;  // x y z of M1
    const char* c1;    // x y z of C1, bonded to M1 and so to its images
    const char* u;     // U11 U22 U33 U12 U13 U23 of M1
    bool off;
  } cases[] = {
      {"b2_ok", "'x, y, z'\n'-x, y, -z'\n", "6 7 8 90 90 90", "0 0.3 0", "0.15 0.414286 0.1",
       "0.020 0.025 0.030 0 0.004 0", false},
      {"b2_u12", "'x, y, z'\n'-x, y, -z'\n", "6 7 8 90 90 90", "0 0.3 0", "0.15 0.414286 0.1",
       "0.020 0.025 0.030 0.003 0.004 0", true},
      {"c4_ok", "'x, y, z'\n'-y, x, z'\n'-x, -y, z'\n'y, -x, z'\n", "6 6 8 90 90 90", "0 0 0.2",
       "0.216667 0 0.275", "0.020 0.020 0.030 0 0 0", false},
      {"c4_u22", "'x, y, z'\n'-y, x, z'\n'-x, -y, z'\n'y, -x, z'\n", "6 6 8 90 90 90", "0 0 0.2",
       "0.216667 0 0.275", "0.020 0.026 0.030 0 0 0", true},
      {"c3_ok", "'x, y, z'\n'-y, x-y, z'\n'-x+y, -x, z'\n", "6 6 8 90 90 120", "0.333333 0.666667 0.2",
       "0.55 0.666667 0.275", "0.020 0.020 0.030 0.010 0 0", false},
      {"c3_u12", "'x, y, z'\n'-y, x-y, z'\n'-x+y, -x, z'\n", "6 6 8 90 90 120", "0.333333 0.666667 0.2",
       "0.55 0.666667 0.275", "0.020 0.020 0.030 0 0 0", true},
  };
  const std::string notice = "NOTICE: displacement tensor off the symmetry of its site, written as read, for atoms:";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream cell(c.cell);
    std::string v[6];
    for (std::string& x : v) cell >> x;
    std::ostringstream o;
    o << "data_" << c.name << "\nloop_\n_space_group_symop_operation_xyz\n" << c.ops << "_cell_length_a " << v[0]
      << "\n_cell_length_b " << v[1] << "\n_cell_length_c " << v[2] << "\n_cell_angle_alpha " << v[3]
      << "\n_cell_angle_beta " << v[4] << "\n_cell_angle_gamma " << v[5]
      << "\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
         "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_adp_type\n"
      << "M1 O " << c.site << " 0.025 Uani\nC1 C " << c.c1 << " 0.02 Uani\n"
      << "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n"
         "_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\n"
      << "M1 " << c.u << "\nC1 0.020 0.022 0.025 0.003 0.002 0.001\n";
    d.write(std::string(c.name) + ".cif", o.str());
    const ImportRun r = run_import(d, std::string(c.name) + ".cif C " + c.name + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_EQ(log.find(notice + " M1\n") != std::string::npos, c.off) << log;
    EXPECT_EQ(r.console.find(notice) != std::string::npos, c.off) << r.console;
    // Written as read: U11 U22 of M1 on the first UANI line.
    const std::string par = d.slurp(std::string(c.name) + ".par");
    const size_t ua = par.find("UANI");
    ASSERT_NE(ua, std::string::npos) << par;
    const std::string want = std::string(c.u).substr(0, 11);
    std::istringstream first(par.substr(ua + 4, par.find('\n', ua) - ua - 4));
    double u11 = 0.0, u22 = 0.0;
    first >> u11 >> u22;
    EXPECT_NEAR(u11, std::stod(want.substr(0, 5)), 1e-6) << par;
    EXPECT_NEAR(u22, std::stod(want.substr(6, 5)), 1e-6) << par;
  }
}

// The listed operators are the group; a space-group symbol of another
// point group (a loop that lists half of them) named the model wrongly in
// the parameter file, and so in Zerna's CIF. Another setting of the
// symbol's group (P 21/n operators under 'P 21/c') is no such fault: a
// notice names the setting of the operators, and so does the SPACE GROUP
// comment, which gemmi reads as the operators' group, as does Zerna's CIF
// (the comment kept 'P 21/c', another setting than the coordinates').
// Operators of the symbol's group at another origin, of no setting known,
// keep the symbol.
TEST_F(Readers, CifSymbolOfAnotherGroupThanItsOperators) {
  const TempDir& d = *dir_;
  const struct {
    const char* ops;
    int cards;
    const char* comment;  // the group the SPACE GROUP comment names ("P ?": none)
    bool centro;          // the SYMM line's, the inversion at the origin
    const char* setting;  // the setting the notice names, when one is said
    bool gemmi;           // the comment is, for gemmi, the operators' group
  } cases[] = {{"'x, y, z'\n'-x, y+1/2, -z+1/2'\n'-x, -y, -z'\n'x, -y+1/2, z+1/2'\n", 2, "P 21/c", true, nullptr, true},
               {"'x, y, z'\n'-x, y+1/2, -z+1/2'\n", 2, "P ?", false, nullptr, false},
               {"'x, y, z'\n'-x+1/2, y+1/2, -z+1/2'\n'-x, -y, -z'\n'x+1/2, -y+1/2, z+1/2'\n", 2, "P 1 21/n 1", true,
                "P 1 21/n 1", true},
               {"'x, y, z'\n'-x, y, -z+1/2'\n'-x, -y, -z'\n'x, -y, z+1/2'\n", 2, "P 2/c", true, "P 2/c", true},
               {"'x, y, z'\n'-x+1/2, y+1/2, -z+1/2'\n'-x+1/2, -y, -z'\n'x, -y+1/2, z+1/2'\n", 4, "P 21/c", false,
                "", false}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "sg" + std::to_string(++n);
    SCOPED_TRACE(name);
    // Hand-made coordinates.
    d.write(name + ".cif", "data_s\n_cell_length_a 7.1234\n_cell_length_b 9.8765\n_cell_length_c 11.2345\n_cell_angle_alpha 90\n"
                           "_cell_angle_beta 104.321\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 21/c'\n"
                           "loop_\n_space_group_symop_operation_xyz\n" + std::string(c.ops) +
                           "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                           "_atom_site_U_iso_or_equiv\nO1 0.4123 0.3345 0.1234 0.02\nC1 0.3012 0.2456 0.2012 0.02\n"
                           "C2 0.1456 0.3312 0.2456 0.02\n");
    const ImportRun r = run_import(d, name + ".cif C " + name + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string par = d.slurp(name + ".par");
    std::string comment;
    if (const size_t g = par.find("! SPACE GROUP "); g != std::string::npos)
      comment = trim(par.substr(g + 14, par.find('\n', g) - g - 14));
    EXPECT_EQ(comment, c.comment) << par;
    EXPECT_EQ(r.console.find("are of another point group than space group 'P 21/c'") != std::string::npos,
              comment == "P ?")
        << r.console;
    // said, as the symbol is then not the setting of the coordinates
    const std::string notice = "NOTICE: the operators of _space_group_symop_operation_xyz are not those of space group "
                               "'P 21/c' in the table of standard settings (";
    const std::string setting = !c.setting ? std::string()
                                : *c.setting ? notice + "they are those of '" + c.setting + "')"
                                             : notice + "another setting or origin)";
    EXPECT_EQ(r.console.find(notice) != std::string::npos, c.setting != nullptr) << r.console;
    if (c.setting) {
      EXPECT_NE(r.console.find(setting), std::string::npos) << r.console;
      EXPECT_NE(d.slurp("Import2Zerna.log").find(setting), std::string::npos);
    }
    const size_t p = par.find("\nSYMM");
    ASSERT_NE(p, std::string::npos);
    EXPECT_EQ(std::atoi(par.c_str() + p + 5), c.cards);
    EXPECT_EQ(par.find("CENTRO", p) < par.find('\n', p + 1), c.centro);
    if (c.gemmi) {
      std::string triplets;
      for (char ch : std::string(c.ops)) triplets += ch == '\n' ? ';' : ch;
      const std::string py = "import gemmi\nlisted = sorted(gemmi.Op(t.strip(\"'\")).wrap().triplet() for t in \"" +
                             triplets + "\".split(';') if t)\nsg = gemmi.find_spacegroup_by_name('" + comment + R"(')
named = sorted(o.wrap().triplet() for o in sg.operations()) if sg else []
print('SAME' if named == listed else 'OTHER %s %s' % (named, listed))
)";
      const std::string same = run_python(py, d.path());
      EXPECT_EQ(same.rfind("SAME", 0), 0u) << comment << "\n" << same;
    }
    // Zerna's CIF names the group as the comment does.
    d.write(name + ".inp", "FILE TABL " + std::string(ZERNA_DATA_DIR) + "/zerna.tab\nFILE PARA " + name + ".par\nWRIT CIF " +
                               name + "_z.cif\nEXIT\n");
    ASSERT_EQ(zerna::testsupport::run_zerna(d, name + ".inp").status, 0);
    const std::string zc = d.slurp(name + "_z.cif");
    const size_t h = zc.find("_space_group_name_H-M_alt");
    ASSERT_NE(h, std::string::npos);
    std::string hm = trim(zc.substr(h + 25, zc.find('\n', h) - h - 25));
    if (hm.size() > 1 && hm.front() == '\'') hm = hm.substr(1, hm.size() - 2);
    if (c.gemmi) {
      EXPECT_EQ(hm, comment);
    }
  }
}

// Sites flagged as dummies (a centroid) are no atoms, and a Ueq given as
// unknown is no loss where the anisotropic row holds the tensor: the same
// atoms as from the file as published, and a notice naming the dummy.
TEST_F(Readers, CifDummySitesAndUnknownUeq) {
  const TempDir& d = *dir_;
  ASSERT_EQ(run_import(d, "alanine.cif C dum_full.par").status, 0);
  const std::string full = d.slurp("dum_full.par");
  std::string cif = replaced(d.slurp("alanine.cif"), "0.00693(7) Uani", "? Uani");
  cif = replaced(cif, "\nC3 C ", "\nCg1 . 0.5 0.1 0.5 . . 1 1 dum . . . . .\nC3 C ");
  d.write("dum.cif", cif);
  const ImportRun r = run_import(d, "dum.cif C dum.par");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string par = d.slurp("dum.par");
  EXPECT_EQ(par.substr(par.find("\nATOMS")), full.substr(full.find("\nATOMS")));
  EXPECT_NE(d.slurp("Import2Zerna.log").find("(_atom_site_calc_flag dum) left out, not atoms: Cg1"), std::string::npos);
}

// Atom names hold 5 characters. Two waters of a larger crystal (hand-made
// coordinates) whose labels are longer: cut apart they import, each
// anisotropic row on the atom its label names; two labels alike in their
// first five characters would give two atoms one name, and the run stops
// naming both labels and the line (it once went on, the row of the first
// on the second, and ended on "please change the atom names of
// duplicates", which the file had none of). A label given twice stops it
// naming the label and both lines (that count of duplicates named none).
TEST_F(Readers, CifLabelsLongerThanAtomNames) {
  const TempDir& d = *dir_;
  auto cif = [](const std::string& o2, const std::string& h2a, const std::string& h2b) {
    return "data_w\n_cell_length_a 7\n_cell_length_b 8\n_cell_length_c 9\n_cell_angle_alpha 90\n_cell_angle_beta 95\n"
           "_cell_angle_gamma 90\nloop_\n_space_group_symop_operation_xyz\n'x, y, z'\n'-x, -y, -z'\nloop_\n"
           "_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
           "_atom_site_U_iso_or_equiv\n_atom_site_adp_type\n"
           "O1W O 0.10 0.10 0.10 0.020 Uani\nH1WA H 0.22 0.12 0.10 0.030 Uiso\nH1WB H 0.07 0.21 0.12 0.030 Uiso\n" +
           o2 + " O 0.40 0.40 0.40 0.021 Uani\n" + h2a + " H 0.52 0.42 0.40 0.031 Uiso\n" + h2b +
           " H 0.37 0.51 0.42 0.032 Uiso\nloop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n"
           "_atom_site_aniso_U_33\n_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\n" +
           o2 + " 0.030 0.031 0.029 0.003 0.002 0.001\nO1W 0.020 0.021 0.019 0.001 0.002 0.003\n";
  };
  const struct {
    const char* o2;
    const char* h2a;
    const char* h2b;
    const char* clash;  // what the stop says, empty when the import runs
  } cases[] = {
      {"O10WAX", "H10WA", "H10WB", ""},
      {"O10W", "H10WAA", "H10WBB", ""},
      {"O10W", "H10WAA", "H10WAB", "ATOM LABELS H10WAA AND H10WAB ARE THE SAME IN THEIR FIRST 5 CHARACTERS"},
      {"O10W", "H10WA", "H10WAB", "ATOM LABELS H10WA AND H10WAB ARE THE SAME IN THEIR FIRST 5 CHARACTERS"},
      {"O10W", "H10W", "H10W", "ATOM LABEL H10W IS GIVEN TWICE, ON LINES 24 AND 25: give each atom a label of its own"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.o2) + " " + c.h2a + " " + c.h2b);
    const std::string name = "wl" + std::to_string(++n);
    d.write(name + ".cif", cif(c.o2, c.h2a, c.h2b));
    const ImportRun r = run_import(d, name + ".cif C " + name + ".par");
    if (*c.clash) {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.console.find(c.clash), std::string::npos) << r.console;
      EXPECT_NE(r.console.find("line "), std::string::npos) << r.console;
      EXPECT_FALSE(d.exists(name + ".par"));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.console;
    const auto atoms = par_atoms(d.slurp(name + ".par"));
    ASSERT_EQ(atoms.size(), 6u);
    const ParAtom& o1 = atoms.at("O1W");
    const ParAtom& o2 = atoms.at(std::string(c.o2).substr(0, 5));
    EXPECT_EQ(o1.utype, 2);
    EXPECT_EQ(o2.utype, 2);
    EXPECT_NEAR(o1.u[0], 0.020, 1e-6);
    EXPECT_NEAR(o2.u[0], 0.030, 1e-6);
    EXPECT_EQ(atoms.at(std::string(c.h2a).substr(0, 5)).utype, 1);
  }
}

// A CIF label names the atom before its underscore and the residue after
// it (C3_2: C3 of residue 2; C3_1 became C31 of residue 1); a part that
// is no integer names no residue and stays in the name (O3_a: O3a). Two
// labels that come to one atom of one residue stop the run.
TEST_F(Readers, CifLabelUnderscoreGivesTheResidue) {
  const TempDir& d = *dir_;
  auto cif = [](const std::string& o, const std::string& h) {
    return "data_w\n_cell_length_a 7\n_cell_length_b 8\n_cell_length_c 9\n_cell_angle_alpha 90\n_cell_angle_beta 95\n"
           "_cell_angle_gamma 90\nloop_\n_space_group_symop_operation_xyz\n'x, y, z'\n'-x, -y, -z'\nloop_\n"
           "_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
           "_atom_site_U_iso_or_equiv\n" +
           o + " O 0.10 0.10 0.10 0.020\n" + h + " H 0.22 0.12 0.10 0.030\nH1WB H 0.07 0.21 0.12 0.030\n";
  };
  const struct {
    const char* o;
    const char* h;
    const char* name;  // of the first atom
    int res;
    const char* clash;  // what the stop says, empty when the import runs
    const char* second = "H1WA";
  } cases[] = {
      {"O3_1", "H1WA", "O3", 1, ""},
      {"O3_2", "H1WA", "O3", 2, ""},
      {"O3_", "H1WA", "O3", 1, ""},
      {"O3_a", "H1WA", "O3a", 1, ""},
      {"O3_a", "O3_b", "O3a", 1, "", "O3b"},
      {"O3_1", "O3_1", "", 0, "ATOM LABEL O3_1 IS GIVEN TWICE"},
      {"O3", "O3_1", "", 0, "ATOM LABELS O3 AND O3_1 BOTH NAME ATOM O3 OF RESIDUE 1"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.o) + " " + c.h);
    const std::string name = "us" + std::to_string(++n);
    d.write(name + ".cif", cif(c.o, c.h));
    const ImportRun r = run_import(d, name + ".cif C " + name + ".par");
    if (*c.clash) {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.console.find(c.clash), std::string::npos) << r.console;
      EXPECT_FALSE(d.exists(name + ".par"));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.console;
    std::istringstream in(d.slurp(name + ".par"));
    std::vector<std::pair<std::string, int>> atoms;
    for (std::string l; std::getline(in, l);)
      if (l.compare(0, 5, "ATOM ") == 0) {
        std::istringstream w(l);
        std::string tag, num, atom, resname;
        int res = 0;
        w >> tag >> num >> atom >> resname >> res;
        atoms.emplace_back(atom, res);
      }
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_EQ(atoms[0].first, c.name);
    EXPECT_EQ(atoms[0].second, c.res);
    EXPECT_EQ(atoms[1].first, c.second);
    EXPECT_EQ(atoms[1].second, 1);
  }
}

// Deuterium (type D of a CIF, SFAC D of SHELXL) is hydrogen's electron to
// X-rays and its own length to neutrons: Zerna takes the imported model
// with the shipped table, its X-ray Fcalc that of hydrogen at the same
// site, its neutron Fcalc not.
TEST_F(Readers, DeuteriumReachesZerna) {
  const TempDir& d = *dir_;
  d.write("zerna.tab", slurp(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", slurp(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  d.write("l-alanine.hkl", slurp(shared("diffraction/l-alanine/l-alanine.hkl")));
  const std::string cif = d.slurp("alanine.cif"), res = d.slurp("alanine.res");
  std::string res_d = replaced(res, "SFAC  C  H  N  O", "SFAC  C  H  N  O  D");
  res_d = replaced(replaced(res_d, "UNIT    12   28   4   8", "UNIT    12   24   4   8   4"), "\nH1    2 ", "\nH1    5 ");
  struct Case {
    const char* name;
    char format;
    std::string h, d;
  };
  const Case cases[] = {{"deut.cif", 'C', cif, replaced(cif, "\nH1 H ", "\nH1 D ")},
                        {"deut.res", 'S', res, res_d}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.write(std::string("h_") + c.name, c.h);
    d.write(c.name, c.d);
    ASSERT_EQ(run_import(d, std::string("h_") + c.name + " " + c.format + " h.par").status, 0);
    const ImportRun r = run_import(d, std::string(c.name) + " " + c.format + " d.par");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(par_atoms(d.slurp("d.par")).at("H1").chem, "D");
    expect_same_fcalc(zerna_fcalc(d, "d.par"), zerna_fcalc(d, "h.par"));
    const std::vector<double> nd = zerna_fcalc(d, "d.par", "RADI NEUT\n"), nh = zerna_fcalc(d, "h.par", "RADI NEUT\n");
    EXPECT_GT(nd.size(), 1000u);
    EXPECT_GT(nh.size(), 1000u);
    EXPECT_NE(nd, nh);
  }
}

// The frames, kappa sets and every other line of the parameter file of a
// deuterated input are those of the hydrogen one but for the type: the
// automatic axes took a D for a heavy partner, so that N1, C1 and C2 of
// L-alanine got other frames. CIF type D and SHELXL SFAC D, every hydrogen
// or the ammonium's only, L-alanine and urea (its hydrogens on mirrors).
TEST_F(Readers, DeuteriumKeepsTheHydrogenFrames) {
  const std::string ala = dir_->slurp("alanine.cif"), urea = dir_->slurp("urea.cif"), res = dir_->slurp("alanine.res");
  auto cif_d = [](std::string t, std::initializer_list<const char*> names) {
    for (const char* n : names) t = replaced(t, std::string("\n") + n + " H ", std::string("\n") + n + " D ");
    return t;
  };
  auto res_d = [&](std::initializer_list<const char*> names) {
    std::string t = replaced(res, "SFAC  C  H  N  O", "SFAC  C  H  N  O  D");
    for (const char* n : names) t = replaced(t, std::string("\n") + n + "    2 ", std::string("\n") + n + "    5 ");
    return t;
  };
  struct Case {
    const char* what;
    const char* name;
    char format;
    std::string h, d;
  };
  const Case cases[] = {
      {"alanine CIF, every H a D", "in.cif", 'C', ala, cif_d(ala, {"H1", "H2", "H3", "H4", "H5", "H6", "H7"})},
      {"alanine CIF, ND3 group", "in.cif", 'C', ala, cif_d(ala, {"H1", "H2", "H3"})},
      {"urea CIF, every H a D", "in.cif", 'C', urea, cif_d(urea, {"H1", "H2"})},
      {"alanine SHELXL, every H a D", "in.res", 'S', res, res_d({"H1", "H2", "H3", "H4", "H5", "H6", "H7"})},
  };
  const std::regex type_d(R"(^(ATOM\s.*\s)D(\s*)$)");
  auto as_h = [&](const std::string& text) {
    std::string out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out += std::regex_replace(l, type_d, "$1H$2") + "\n";
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string par[2];
    for (int k = 0; k < 2; ++k) {
      TempDir d("import_deut_");
      d.write(c.name, k == 0 ? c.h : c.d);
      const ImportRun r = run_import(d, std::string(c.name) + " " + c.format + " out.par");
      ASSERT_EQ(r.status, 0) << r.console;
      par[k] = d.slurp("out.par");
    }
    ASSERT_NE(par[1], par[0]);
    EXPECT_NE(par[1].find(" D"), std::string::npos);
    EXPECT_EQ(as_h(par[1]), as_h(par[0]));
  }
}

// A PDB file of a model, without CRYST1 or with the 1 A cell that marks a
// structure that is no crystal: the molecule in a cubic P1 box at least
// 20 A wider than itself, at the file's Cartesian positions, its ANISOU
// the U of the cubic cell.
TEST_F(Readers, PdbWithoutCrystalCellGoesIntoABox) {
  const TempDir& d = *dir_;
  const std::string pdb = d.slurp("alanine.pdb");
  const size_t c1 = pdb.find("CRYST1");
  ASSERT_NE(c1, std::string::npos);
  const size_t e1 = pdb.find('\n', c1) + 1;
  const std::string none = pdb.substr(0, c1) + pdb.substr(e1);
  const std::string unit = pdb.substr(0, c1) + "CRYST1    1.000    1.000    1.000  90.00  90.00  90.00 P 1           1\n" + pdb.substr(e1);
  struct Atom {
    double x[3], u[6];
    bool aniso;
  };
  std::map<std::string, Atom> want;
  double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
  {
    std::istringstream in(pdb);
    std::string last;
    for (std::string l; std::getline(in, l);) {
      if (l.compare(0, 4, "ATOM") == 0 || l.compare(0, 6, "HETATM") == 0) {
        last = trim(l.substr(12, 4));
        Atom a{};
        for (int k = 0; k < 3; ++k) {
          a.x[k] = std::atof(l.substr(30 + 8 * k, 8).c_str());
          lo[k] = std::min(lo[k], a.x[k]);
          hi[k] = std::max(hi[k], a.x[k]);
        }
        want[last] = a;
      } else if (l.compare(0, 6, "ANISOU") == 0) {
        std::istringstream w(l.substr(28, 42));
        for (double& u : want[last].u) w >> u;
        for (double& u : want[last].u) u *= 1e-4;
        want[last].aniso = true;
      }
    }
  }
  ASSERT_GT(want.size(), 10u);
  const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  const std::pair<const char*, std::string> cases[] = {{"nocell", none}, {"unitcell", unit}};
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    d.write(std::string(what) + ".pdb", text);
    const ImportRun r = run_import(d, std::string(what) + ".pdb P " + what + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    read_par(d, std::string(what) + ".par");
    const std::string par = d.slurp(std::string(what) + ".par");
    std::istringstream cl(par.substr(par.find("\nCELL") + 5));
    double cell[6];
    for (double& c : cell) cl >> c;
    EXPECT_GE(cell[0], extent + 20.0);
    EXPECT_EQ(cell[1], cell[0]);
    EXPECT_EQ(cell[2], cell[0]);
    for (int k = 3; k < 6; ++k) EXPECT_EQ(cell[k], 90.0);
    EXPECT_NE(par.find("SYMM     1 "), std::string::npos);
    const auto got = par_atoms(par);
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [name, w] : want) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(got.count(name));
      const ParAtom& g = got.at(name);
      // Six decimals of a fraction.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(g.xyz[k] * cell[0], w.x[k], 6e-7 * cell[0]);
      ASSERT_EQ(g.utype, w.aniso ? 2 : 1);
      if (w.aniso) {
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(g.u[k], w.u[k], 1.5e-6) << k;
      }
    }
  }
}

// Residues 10 and 10A of one chain: insertion codes are not read, so the
// run stops naming both residues, the atom and its lines, and says what to
// do, instead of the count of duplicate names that asks to rename atoms.
TEST(PdbInsertionCode, ResiduesThatDifferByTheirCodeOnlyStopTheRun) {
  TempDir d("import_pdbicode_");
  d.write("ins.pdb",
          "CRYST1   10.000   11.000   12.000  90.00  90.00  90.00 P 1                     \n"
          "ATOM      1  N   ALA A  10       1.000   1.000   1.000  1.00  3.00           N  \n"
          "ATOM      2  CA  ALA A  10       2.458   1.000   1.000  1.00  3.00           C  \n"
          "ATOM      3  N   GLY A  10A      4.000   3.000   2.000  1.00  3.00           N  \n"
          "ATOM      4  CA  GLY A  10A      5.458   3.000   2.000  1.00  3.00           C  \n"
          "END\n");
  const ImportRun r = run_import(d, "ins.pdb P ins.par");
  EXPECT_EQ(r.status, 1) << r.console;
  for (const char* text : {"RESIDUES 10 AND 10A OF THE PDB FILE DIFFER BY THEIR INSERTION CODE ONLY: atom N on lines 2 and 4",
                           "insertion codes (column 27) are not read", "renumber the residues"})
    EXPECT_NE(r.console.find(text), std::string::npos) << text << "\n" << r.console;
  EXPECT_FALSE(d.exists("ins.par"));
}

// A PDB file without element columns: the element is right-justified in
// columns 13-14 of the name, so " CA " is the alpha carbon and "CA  " of the
// HETATM calcium; " CD1" and " CE1" are carbons, not cadmium and cerium.
// "HG  " of a HETATM is mercury (it was hydrogen), and "HO  " at a bond's
// length from the oxygen a hydrogen, said with a warning.
TEST(PdbNames, ElementFromTheColumnsOfTheName) {
  TempDir d("import_pdbnames_");
  struct Site {
    const char* record;
    const char* name;  // columns 13-16
    const char* res;
    int resnum;
    double x, y, z;
    const char* type;  // expected
  } sites[] = {{"ATOM  ", " N  ", "PHE", 1, 1.0, 1.0, 1.0, "N"},     {"ATOM  ", " CA ", "PHE", 1, 2.46, 1.0, 1.0, "C"},
               {"ATOM  ", " C  ", "PHE", 1, 3.0, 2.4, 1.0, "C"},     {"ATOM  ", " O  ", "PHE", 1, 2.3, 3.4, 1.0, "O"},
               {"ATOM  ", " CB ", "PHE", 1, 3.0, 0.3, 2.3, "C"},     {"ATOM  ", " CD1", "PHE", 1, 4.4, 0.6, 2.6, "C"},
               {"ATOM  ", " CE1", "PHE", 1, 5.0, 0.0, 3.7, "C"},     {"ATOM  ", " HA ", "PHE", 1, 2.8, 0.5, 0.1, "H"},
               {"HETATM", "CA  ", " CA", 2, 9.0, 9.0, 9.0, "Ca"},     {"HETATM", "HG  ", " HG", 3, 9.0, 12.0, 9.0, "Hg"},
               {"HETATM", "HO  ", "HOH", 4, 2.3, 3.4, 1.97, "H"}};
  std::string pdb = "CRYST1   14.000   15.000   16.000  90.00  90.00  90.00 P 1                     \n";
  int serial = 0;
  for (const Site& a : sites) {
    char line[96];
    std::snprintf(line, sizeof line, "%s%5d %s %3s A%4d    %8.3f%8.3f%8.3f  1.00  3.00\n", a.record, ++serial, a.name,
                  a.res, a.resnum, a.x, a.y, a.z);
    pdb += line;
  }
  d.write("noel.pdb", pdb + "END\n");
  const ImportRun r = run_import(d, "noel.pdb P noel.par");
  ASSERT_EQ(r.status, 0) << r.console;
  std::vector<std::string> want;
  for (const Site& a : sites) want.push_back(a.type);
  EXPECT_EQ(par_types(d.slurp("noel.par")), want);
  EXPECT_NE(d.slurp("Import2Zerna.log")
                .find(" WARNING: atom HO: no type symbol, and its label's 'Ho' lies at a hydrogen's bond length from "
                      "another atom: type H taken"),
            std::string::npos)
      << d.slurp("Import2Zerna.log");
}

// SCALEn rows carry six decimals. Rows that are the cell's own frame to
// that rounding (as every PDB writer, Zerna's WRIT PDB too, gives them for
// a 74 A axis: 0.013514 for 1/74) make the positions fractional by the
// exact cell, or an atom 70 A up the axis moves by 0.0025 A; rows of
// another frame (here an origin shifted by a quarter of a) are kept.
TEST(PdbScale, RowsOfTheCellsOwnFrameTakeTheExactCell) {
  TempDir d("import_pdbscale_");
  const std::string atoms =
      "ATOM      1  N   ALA A1001       6.866   6.562  34.555  1.00  3.00           N  \n"
      "ATOM      2  CA  ALA A1001       7.813   5.955  33.627  1.00  3.00           C  \n"
      "HETATM    3  O   HOH W2001      21.402  22.935  70.012  1.00  5.00           O  \n"
      "END\n";
  const std::string cryst = "CRYST1   23.000   24.000   74.000  90.00  90.00  90.00 P 1                     \n";
  struct Case {
    const char* what;
    const char* scale;
    double shift_x;  // fractional origin shift of the frame
  };
  const Case cases[] = {
      {"rounded",
       "SCALE1      0.043478  0.000000  0.000000        0.00000\n"
       "SCALE2      0.000000  0.041667  0.000000        0.00000\n"
       "SCALE3      0.000000  0.000000  0.013514        0.00000\n",
       0.0},
      {"shifted",
       "SCALE1      0.043478  0.000000  0.000000        0.25000\n"
       "SCALE2      0.000000  0.041667  0.000000        0.00000\n"
       "SCALE3      0.000000  0.000000  0.013514        0.00000\n",
       0.25},
  };
  const double cell[3] = {23.0, 24.0, 74.0};
  const double want[3][3] = {{6.866, 6.562, 34.555}, {7.813, 5.955, 33.627}, {21.402, 22.935, 70.012}};
  const char* names[3] = {"N", "CA", "O"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.write(std::string(c.what) + ".pdb", cryst + c.scale + atoms);
    const ImportRun r = run_import(d, std::string(c.what) + ".pdb P " + c.what + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const auto got = par_atoms(d.slurp(std::string(c.what) + ".par"));
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(names[i]);
      ASSERT_TRUE(got.count(names[i]));
      const ParAtom& g = got.at(names[i]);
      if (c.shift_x == 0.0) {
        // Six decimals of a fraction.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(g.xyz[k], want[i][k] / cell[k], 6e-7) << k;
      } else {
        // The file's own rows, shift included.
        EXPECT_NEAR(g.xyz[0], 0.043478 * want[i][0] + c.shift_x, 6e-7);
        EXPECT_NEAR(g.xyz[2], 0.013514 * want[i][2], 6e-7);
      }
    }
  }
}

// Urea in an orthogonal P1 cell (crystal-axis U equal to the Cartesian
// ones of the ANISOU records), H1 in two alternate locations. Each ANISOU
// record names its atom by columns 7-27; the tensor is that atom's, in
// whatever order the records come.
struct PdbAnisouSite {
  int serial;
  const char* name;  // columns 13-16
  char alt;
  double x, y, z, occ, b;
  int u[6];  // 1e-4 A^2
  const char* par;  // name in the parameter file
};
const PdbAnisouSite kPdbAnisouUrea[] = {
    {1, " O  ", ' ', 0.000, 2.789, 2.796, 1.00, 1.24, {203, 213, 64, 31, 5, -7}, "O"},
    {2, " N  ", ' ', 0.807, 3.596, 0.839, 1.00, 1.83, {299, 289, 97, -158, 11, 3}, "N"},
    {3, " H1 ", 'A', 1.359, 4.148, 1.281, 0.50, 5.24, {914, 904, 162, -372, 205, 195}, "H1a"},
    {4, " H1 ", 'B', 1.400, 4.148, 1.281, 0.50, 5.24, {814, 924, 172, -352, 215, 185}, "H1b"},
    {5, " H2 ", ' ', 0.782, 3.571, -0.041, 1.00, 3.50, {251, 261, 826, -38, 115, 125}, "H2"},
    {6, " C  ", ' ', 0.000, 2.789, 1.538, 1.00, 0.97, {148, 158, 71, 4, 2, -1}, "C"},
};

std::string pdb_atom_line(const PdbAnisouSite& a) {
  char l[96];
  std::snprintf(l, sizeof l, "ATOM  %5d %s%cURE A   1    %8.3f%8.3f%8.3f%6.2f%6.2f          %2.1s\n", a.serial, a.name,
                a.alt, a.x, a.y, a.z, a.occ, a.b, a.name + 1);
  return l;
}

std::string pdb_anisou_line(const PdbAnisouSite& a, int serial, const char* name, char alt) {
  char l[96];
  std::snprintf(l, sizeof l, "ANISOU%5d %s%cURE A   1  %7d%7d%7d%7d%7d%7d      %2.1s\n", serial, name, alt, a.u[0],
                a.u[1], a.u[2], a.u[3], a.u[4], a.u[5], name + 1);
  return l;
}

std::string pdb_anisou_line(const PdbAnisouSite& a) { return pdb_anisou_line(a, a.serial, a.name, a.alt); }

const char* kPdbAnisouCell = "CRYST1    5.578    5.578    4.686  90.00  90.00  90.00 P 1\n";

// ANISOU right after its atom, all after the atom block, in reverse order,
// and the two alternates of H1 with their records swapped: every atom gets
// its own tensor (the records were given to the last atom read).
TEST(PdbAnisou, RecordsFindTheirAtomBySerialAndName) {
  TempDir d("import_pdbanisou_");
  const size_t n = std::size(kPdbAnisouUrea);
  std::string interleaved = kPdbAnisouCell, atoms = kPdbAnisouCell, after, reversed, swapped = kPdbAnisouCell;
  for (size_t i = 0; i < n; ++i) {
    const PdbAnisouSite& a = kPdbAnisouUrea[i];
    interleaved += pdb_atom_line(a) + pdb_anisou_line(a);
    atoms += pdb_atom_line(a);
    after += pdb_anisou_line(a);
    reversed = pdb_anisou_line(a) + reversed;
    // H1 A, H1 B, the record of B, then that of A.
    if (i == 2)
      swapped += pdb_atom_line(a);
    else if (i == 3)
      swapped += pdb_atom_line(a) + pdb_anisou_line(a) + pdb_anisou_line(kPdbAnisouUrea[2]);
    else
      swapped += pdb_atom_line(a) + pdb_anisou_line(a);
  }
  const std::pair<const char*, std::string> cases[] = {{"interleaved", interleaved},
                                                       {"after", atoms + "TER\n" + after},
                                                       {"reversed", atoms + reversed},
                                                       {"altswap", swapped}};
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    d.write(std::string(what) + ".pdb", text + "END\n");
    const ImportRun r = run_import(d, std::string(what) + ".pdb P " + what + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const auto got = par_atoms(d.slurp(std::string(what) + ".par"));
    ASSERT_EQ(got.size(), n);
    for (const PdbAnisouSite& a : kPdbAnisouUrea) {
      SCOPED_TRACE(a.par);
      ASSERT_TRUE(got.count(a.par));
      const ParAtom& g = got.at(a.par);
      ASSERT_EQ(g.utype, 2);
      for (int k = 0; k < 6; ++k) EXPECT_NEAR(g.u[k], a.u[k] * 1e-4, 1.5e-6) << k;
    }
  }
  // The usual layout is read as it was: the same file from either order.
  EXPECT_EQ(d.slurp("after.par").substr(d.slurp("after.par").find("\nCELL")),
            d.slurp("interleaved.par").substr(d.slurp("interleaved.par").find("\nCELL")));
}

// An ANISOU record whose serial no atom before it has, or whose name,
// alternate location or residue differ from those of the atom of its
// serial, stops the run naming the record: its tensor belongs to no atom
// that was read.
TEST(PdbAnisou, RecordOfNoAtomStopsTheRun) {
  TempDir d("import_pdbanisou_bad_");
  const PdbAnisouSite& o = kPdbAnisouUrea[0];
  const PdbAnisouSite& h1a = kPdbAnisouUrea[2];
  struct Case {
    const char* what;
    std::string anisou;
    const char* text;
  } cases[] = {
      {"serial of no atom", pdb_anisou_line(o, 9, " O  ", ' '),
       "ANISOU OF SERIAL '9' (O   URE A   1): NO ATOM OR HETATM RECORD BEFORE IT HAS THIS SERIAL IN COL(7:11)"},
      {"other name", pdb_anisou_line(o, 1, " N  ", ' '),
       "ANISOU OF SERIAL '1' (N   URE A   1) DOES NOT AGREE IN COL(13:27) WITH THE ATOM OF THIS SERIAL, O AT LINE 2"},
      {"other altloc", pdb_anisou_line(h1a, 3, " H1 ", 'B'),
       "ANISOU OF SERIAL '3' (H1 BURE A   1) DOES NOT AGREE IN COL(13:27) WITH THE ATOM OF THIS SERIAL, H1 AT LINE 4"},
  };
  std::string atoms = kPdbAnisouCell;
  for (const PdbAnisouSite& a : kPdbAnisouUrea) atoms += pdb_atom_line(a);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.write("bad.pdb", atoms + c.anisou + "END\n");
    const ImportRun r = run_import(d, "bad.pdb P bad.par");
    EXPECT_EQ(r.status, 1) << r.console;
    EXPECT_NE(r.console.find(c.text), std::string::npos) << r.console;
    EXPECT_FALSE(d.exists("bad.par"));
  }
}

// A file of several models (an NMR ensemble, a trajectory): the first is
// imported, and the run says how many were left, as for an SDF file of
// several records. One model alone gives no notice.
TEST(PdbModels, ModelsAfterTheFirstAreTold) {
  TempDir d("import_pdbmodels_");
  std::string model1, model2;
  for (const PdbAnisouSite& a : kPdbAnisouUrea) {
    if (a.alt == 'B') continue;
    model1 += pdb_atom_line(a);
    PdbAnisouSite moved = a;
    moved.x += 0.3;
    model2 += pdb_atom_line(moved);
  }
  const std::string one = std::string(kPdbAnisouCell) + "MODEL        1\n" + model1 + "ENDMDL\n";
  const std::string notice = "NOTICE: the PDB file holds 3 models: the first is read, the 2 after it are not read";
  for (const bool many : {false, true}) {
    SCOPED_TRACE(many);
    const std::string text =
        one + (many ? "MODEL        2\n" + model2 + "ENDMDL\nMODEL        3\n" + model2 + "ENDMDL\n" : "") + "END\n";
    d.write("m.pdb", text);
    const ImportRun r = run_import(d, "m.pdb P m.par");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console.find(notice) != std::string::npos, many) << r.console;
    EXPECT_EQ(r.console.find("NOTICE") != std::string::npos, many) << r.console;
    const auto got = par_atoms(d.slurp("m.par"));
    EXPECT_EQ(got.size(), std::size(kPdbAnisouUrea) - 1);
  }
}

}  // namespace
}  // namespace zimport::test

namespace zimport::test {
namespace {

// 1,3-Dichloroacetone (hand-made) in F d d 2 with its C=O on the 2-fold axis,
// as another program writes it: site multiplicities, site orders, the 16
// operators shuffled, and the on-axis atoms given occupancy 0.5 (chemical
// occupancy over the site order). Read as chemical occupancies the atoms
// would hold half their electrons: the import says so, with the cell
// content gemmi reads from the same file and the one of the file's formula
// and Z, names the two atoms and takes them whole, as the formula says. A
// file whose occupancies are chemical, or without a formula, gives no such
// warning (nor change); a formula the sites miss (a water left out) gives
// the content alone.
// Without type symbols the labels give the types, and the same is said
// (the check was left out).
TEST(ReadersFormula, CellContentAgainstTheFormula) {
  TempDir d("import_formula_");
  const std::string head = R"(data_dca
_cell_length_a 16.000(3)
_cell_length_b 19.000(4)
_cell_length_c 6.2000(12)
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 90
_diffrn_radiation_wavelength 0.71073
_space_group_name_H-M_alt 'F d d 2'
loop_
_space_group_symop_id
_space_group_symop_operation_xyz
1 'x, y, z'
2 'x+1/2, y+1/2, z'
3 '-x+1/4, y+1/4, z+1/4'
4 '-x, -y+1/2, z+1/2'
5 'x+3/4, -y+3/4, z+1/4'
6 '-x, -y, z'
7 'x, y+1/2, z+1/2'
8 'x+1/4, -y+1/4, z+1/4'
9 '-x+1/2, -y, z+1/2'
10 '-x+3/4, y+3/4, z+1/4'
11 'x+1/2, y, z+1/2'
12 '-x+1/4, y+3/4, z+3/4'
13 '-x+1/2, -y+1/2, z'
14 'x+1/4, -y+3/4, z+3/4'
15 '-x+3/4, y+1/4, z+3/4'
16 'x+3/4, -y+1/4, z+3/4'
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
_atom_site_U_iso_or_equiv
_atom_site_occupancy
_atom_site_symmetry_multiplicity
_atom_site_site_symmetry_order
Cl1 Cl 0.16661(3) 0.01582(3) 0.24526(10) 0.0250(2) 1 16 1
O1 O 0.0000 0.0000 0.4452(3) 0.0280(5) OCC 8 2
C1 C 0.0000 0.0000 0.2500(4) 0.0190(5) OCC 8 2
C2 C 0.06931(12) 0.03370(11) 0.1209(3) 0.0210(4) 1 16 1
H2A H 0.0693 0.0147 -0.0243 0.025 1 16 1
H2B H 0.0606 0.0842 0.1150 0.025 1 16 1
)";
  struct Case {
    const char* name;
    const char* occ;      // of O1 and C1
    const char* formula;  // "" for none
    bool warned, hint;
    bool types = true;  // the type-symbol column kept (else the labels give the types)
  };
  const Case cases[] = {
      {"half", "0.5", "C3 H4 Cl2 O", true, true},
      {"whole", "1", "C3 H4 Cl2 O", false, false},
      {"nofo", "0.5", "", false, false},
      {"water", "1", "C3 H6 Cl2 O2", true, false},
      {"half_labels", "0.5", "C3 H4 Cl2 O", true, true, false},
      {"whole_labels", "1", "C3 H4 Cl2 O", false, false, false},
      {"water_labels", "1", "C3 H6 Cl2 O2", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string cif = head;
    if (!c.types) {
      cif = replaced(cif, "_atom_site_type_symbol\n", "");
      for (const char* t : {" Cl ", " O ", " C ", " C ", " H ", " H "}) cif = replaced(cif, t, " ");
    }
    for (size_t p = cif.find("OCC"); p != std::string::npos; p = cif.find("OCC")) cif.replace(p, 3, c.occ);
    if (*c.formula) cif += std::string("_chemical_formula_sum '") + c.formula + "'\n_cell_formula_units_Z 8\n";
    d.write(std::string(c.name) + ".cif", cif);
    const ImportRun r = run_import(d, std::string(c.name) + ".cif C " + c.name + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = d.slurp("Import2Zerna.log");
    const size_t w = log.find(" WARNING: the atom sites give the cell content ");
    EXPECT_EQ(w != std::string::npos, c.warned) << log;
    EXPECT_EQ(r.console.find("cell content") != std::string::npos, c.warned) << r.console;
    EXPECT_EQ(log.find("on special positions (O1 C1) look divided") != std::string::npos, c.hint) << log;
    // The file's occupancies are written as they are, but where the formula
    // says they were divided by the site order.
    const auto atoms = par_atoms(d.slurp(std::string(c.name) + ".par"));
    EXPECT_NEAR(atoms.at("O1").occ, std::atof(c.occ) * (c.hint ? 2 : 1), 1e-6);
    EXPECT_EQ(atoms.at("O1").mult, 2);
    if (!c.warned) continue;
    // gemmi's cell content of the sites and of the formula times Z
    const std::string py = "import gemmi\nss = gemmi.read_small_structure('" + d.str() + c.name + R"(.cif')
n = {}
for s in ss.get_all_unit_cell_sites():
    n[s.element.name] = n.get(s.element.name, 0) + s.occ
print(' '.join(e + '%g' % n[e] for e in sorted(n)))
b = gemmi.cif.read(')" + d.str() + c.name + R"(.cif').sole_block()
w = {}
for t in b.find_value('_chemical_formula_sum').strip("'").split():
    e = ''.join(ch for ch in t if ch.isalpha()); k = t[len(e):]
    w[e] = w.get(e, 0) + (float(k) if k else 1) * int(b.find_value('_cell_formula_units_Z'))
print(' '.join(e + '%g' % w[e] for e in sorted(w)))
)";
    std::istringstream in(run_python(py, d.path()));
    std::string sites, formula;
    std::getline(in, sites);
    std::getline(in, formula);
    ASSERT_FALSE(formula.empty());
    EXPECT_NE(log.find("cell content " + sites + ", "), std::string::npos) << sites << "\n" << log;
    EXPECT_NE(log.find(" gives " + formula), std::string::npos) << formula << "\n" << log;
  }
}

// A crystal of 113 or more carbon atoms in the cell (P 21/c, Z 2 or 4): 28
// in general positions, C29 on an inversion centre. Given 0.5 (0.375) for
// a whole (three-quarter) atom, the older convention, the sites hold one
// atom (three quarters) less than the formula: within a tolerance that grew
// with the count this passed unsaid, and C29 kept half its electrons. A
// formula rounded to whole counts for a partly occupied C29, or written to
// its decimals, agrees as it is; a whole atom the formula has and the sites
// lack is said. gemmi counts the sites' cell content.
TEST(ReadersFormula, WholeAtomOnASpecialPositionOfALargeCrystal) {
  TempDir d("import_formula_large_");
  std::ostringstream sites;
  for (int k = 0; k < 28; ++k)
    sites << "C" << k + 1 << " C " << 0.06 + 0.05 * (k % 4) << " " << 0.06 + 0.05 * ((k / 4) % 4) << " "
          << 0.06 + 0.05 * (k / 16) << " 0.020 1 1\n";
  struct Case {
    const char* name;
    const char* occ;      // of C29
    const char* formula;
    int z;
    bool warned, older;
    double written;  // C29's occupancy in the parameter file
  };
  const Case cases[] = {
      {"whole_older", "0.5", "C57", 2, true, true, 1.0},
      {"part_older", "0.375", "C28.375", 4, true, true, 0.75},
      {"whole", "1", "C57", 2, false, false, 1.0},
      {"part", "0.75", "C28.375", 4, false, false, 0.75},
      {"part_rounded", "0.8", "C57", 2, false, false, 0.8},
      {"part_decimals", "0.8", "C56.80", 2, false, false, 0.8},
      {"one_missing", "1", "C58", 2, true, false, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cif = "data_big\n_chemical_formula_sum '" + std::string(c.formula) + "'\n_cell_formula_units_Z " +
                            std::to_string(c.z) +
                            "\n_cell_length_a 50\n_cell_length_b 50\n_cell_length_c 50\n_cell_angle_alpha 90\n"
                            "_cell_angle_beta 90\n_cell_angle_gamma 90\n_diffrn_radiation_wavelength 0.71073\n"
                            "_space_group_name_H-M_alt 'P 1 21/c 1'\nloop_\n_space_group_symop_operation_xyz\n'x,y,z'\n'-x,y+1/2,-z+1/2'\n'-x,-y,-z'\n"
                            "'x,-y+1/2,z+1/2'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                            "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_occupancy\n"
                            "_atom_site_site_symmetry_order\n" +
                            sites.str() + "C29 C 0.0 0.0 0.5 0.020 " + c.occ + " 2\n";
    d.write(std::string(c.name) + ".cif", cif);
    const ImportRun r = run_import(d, std::string(c.name) + ".cif C " + c.name + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_EQ(zerna::testsupport::count_of(log, " WARNING: the atom sites give the cell content "), c.warned ? 1 : 0) << log;
    EXPECT_EQ(zerna::testsupport::count_of(log, "on special positions (C29) look divided"), c.older ? 1 : 0) << log;
    const auto atoms = par_atoms(d.slurp(std::string(c.name) + ".par"));
    EXPECT_NEAR(atoms.at("C29").occ, c.written, 1e-6);
    EXPECT_EQ(atoms.at("C29").mult, 2);
    if (!c.warned) continue;
    const std::string py = "import gemmi\nss = gemmi.read_small_structure('" + d.str() + c.name + R"(.cif')
print('C%g' % sum(s.occ for s in ss.get_all_unit_cell_sites()))
)";
    std::string content;
    std::istringstream(run_python(py, d.path())) >> content;
    ASSERT_FALSE(content.empty());
    EXPECT_NE(log.find("cell content " + content + ", "), std::string::npos) << content << "\n" << log;
  }
}

// Urea's CIF (P -4 21 m; O and C on sites of order 4, N and the H atoms of
// order 2) with its occupancies in the older convention (occupancy times
// multiplicity over the general multiplicity: 0.25 and 0.5 for whole
// atoms), its site orders given as such or as the older tag's
// multiplicities. With the formula and Z the occupancies are taken whole,
// as the file's own formula says, with a warning; without them the file
// is ambiguous: read as chemical occupancies, one warning names the atoms.
// gemmi counts the cell content of the CIF that Zerna writes of the model.
TEST(ReadersFormula, OccupanciesOfTheOlderConventionOnSpecialPositions) {
  TempDir d("import_oldocc_");
  d.write("zerna.tab", slurp(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", slurp(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  const std::string urea = slurp(shared("diffraction/urea/urea.cif"));
  const char* rows[][2] = {{"O O 0.000000 0.500000 0.59672(9) 0.01569(9) Uani 1 4", "0.25 4|0.25 2"},
                           {"N N 0.14465(7) 0.64465(7) 0.17896(10) 0.02325(11) Uani 1 2", "0.5 2|0.5 4"},
                           {"H1 H 0.2434(11) 0.7434(11) 0.2749(13) 0.058(4) Uani 1 2", "0.5 2|0.5 4"},
                           {"H2 H 0.1400(9) 0.6400(9) -0.008(2) 0.041(3) Uani 1 2", "0.5 2|0.5 4"},
                           {"C C 0.000000 0.500000 0.32823(12) 0.01244(8) Uani 1 4", "0.25 4|0.25 2"}};
  struct Case {
    const char* name;
    bool older, order_tag, formula;
    const char* cell;  // gemmi's cell content of Zerna's CIF
    const char* warning;
  };
  const char* mended = "look divided by their site-symmetry order (occupancy times multiplicity over the general "
                       "multiplicity, an older convention), but _atom_site_occupancy is the chemical occupancy (Zerna "
                       "divides by the site order itself): as the formula says, they are taken times their site order";
  const char* ambiguous = "atoms on special positions with occupancy 1 over their site-symmetry order (O N H1 H2 C): taken "
                          "as _atom_site_occupancy defines it";
  const Case cases[] = {
      {"older_order", true, true, true, "C2 H8 N4 O2", mended},
      {"older_mult", true, false, true, "C2 H8 N4 O2", mended},
      {"older_order_nofo", true, true, false, "C0.5 H4 N2 O0.5", ambiguous},
      {"older_mult_nofo", true, false, false, "C0.5 H4 N2 O0.5", ambiguous},
      {"chemical", false, true, true, "C2 H8 N4 O2", ""},
      {"chemical_nofo", false, false, false, "C2 H8 N4 O2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string cif = urea;
    for (const auto& r : rows) {
      std::string line = r[0];
      const std::string both = r[1];
      const std::string v = c.order_tag ? both.substr(0, both.find('|')) : both.substr(both.find('|') + 1);
      const std::string occ = c.older ? v.substr(0, v.find(' ')) : "1";
      cif = replaced(cif, line, line.substr(0, line.rfind(" 1 ")) + " " + occ + v.substr(v.find(' ')));
    }
    if (!c.order_tag) cif = replaced(cif, "_atom_site_site_symmetry_order", "_atom_site_symmetry_multiplicity");
    if (!c.formula) {
      cif = replaced(cif, "_chemical_formula_sum\n 'C H4 N2 O' \n", "");
      cif = replaced(cif, "_cell_formula_units_Z             2\n", "");
    }
    d.write(std::string(c.name) + ".cif", cif);
    const ImportRun r = run_import(d, std::string(c.name) + ".cif C " + c.name + ".par");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = d.slurp("Import2Zerna.log");
    for (const char* said : {mended, ambiguous})
      EXPECT_EQ(zerna::testsupport::count_of(log, said), said == c.warning ? 1 : 0) << said << "\n" << log;
    EXPECT_EQ(log.find("disagrees with the site-symmetry order"), std::string::npos) << log;
    d.write("w.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA " + std::string(c.name) + ".par\nWRIT CIF z.cif\nEXIT\n");
    ASSERT_EQ(zerna::testsupport::run_zerna(d, "w.inp").status, 0);
    const std::string py = "import gemmi\nfrom collections import Counter\ns = gemmi.read_small_structure('" + d.str() + R"(z.cif')
n = Counter()
for x in s.get_all_unit_cell_sites(): n[x.element.name] += x.occ
print(' '.join(e + ('%g' % n[e] if abs(n[e] - 1) > 1e-6 else '') for e in sorted(n)))
)";
    EXPECT_NE(run_python(py, d.path()).find(c.cell), std::string::npos) << run_python(py, d.path());
  }
}

}  // namespace
}  // namespace zimport::test
