// Fixtures of the import-program tests: runs of the built Import2Zerna and
// Zerna in a temporary folder, input files written by the field's tools
// (python3-gemmi, -openbabel, -rdkit) from the shared measured structures,
// and the written parameter file read back by Zerna's own reader.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands_fixture.h"
#include "model/atom_lookup.h"

namespace zimport::test {

using zerna::cmdtest::Session;
using zerna::testsupport::run_python;
using zerna::testsupport::TempDir;

inline std::string shared(const std::string& rel) { return std::string(ZERNA_SOURCE_DATA) + "/" + rel; }
inline std::string slurp(const std::string& path) { return zerna::testsupport::slurp_file(path); }

struct ImportRun {
  int status = -1;
  std::string console;
};

// Import2Zerna in `d` (or its sub-folder `folder`) with these arguments and
// standard input, after the `prefix` (a limit: "ulimit -f 4;") run by the
// bash that then becomes the program.
inline ImportRun run_import(const TempDir& d, const std::string& args, const std::string& keyboard = "\n\n\n\n\n\n",
                            const std::string& folder = "", const std::string& prefix = "") {
  d.write(".keyboard", keyboard);
  const std::string cmd = "cd '" + d.str() + folder + "' && HOME='" + d.str() + "' bash -c '" + prefix +
                          " exec \"$0\" \"$@\"' '" + IMPORT_EXE + "' " + args + " < '" + d.str() + ".keyboard' > '" +
                          d.str() + ".console' 2>&1";
  const int rc = std::system(cmd.c_str());
  ImportRun r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.console = d.slurp(".console");
  return r;
}

// Writes the test inputs into `d` with the field's tools: the measured
// CIFs as published and rewritten by gemmi, PDB files written by gemmi
// (with ANISOU), SDF and XYZ files of openbabel and rdkit, the SHELXL
// result file of L-alanine.
inline void make_inputs(const TempDir& d) {
  const std::string py = "import os\nos.chdir('" + d.str() + R"(')
import gemmi, shutil
import numpy as np
ala = ')" + shared("diffraction/l-alanine/l-alanine.cif") + R"('
urea = ')" + shared("diffraction/urea/urea.cif") + R"('
shutil.copy(ala, 'alanine.cif')
shutil.copy(urea, 'urea.cif')
shutil.copy(')" + shared("diffraction/l-alanine/l-alanine.res") + R"(', 'alanine.res')
for name, src in (('alanine', ala), ('urea', urea)):
    ss = gemmi.read_small_structure(src)
    doc = gemmi.cif.read(src)
    doc.write_file(name + '_gemmi.cif', gemmi.cif.Style.Pdbx)
    st = gemmi.Structure()
    st.cell = ss.cell
    st.spacegroup_hm = ss.find_spacegroup().hm
    m = gemmi.Model('1'); ch = gemmi.Chain('A'); res = gemmi.Residue(); res.name = 'MOL'; res.seqid = gemmi.SeqId(1, ' ')
    for s in ss.sites:
        a = gemmi.Atom(); a.name = s.label; a.element = s.element
        a.pos = ss.cell.orthogonalize(s.fract); a.occ = s.occ; a.b_iso = 8 * 3.14159265 ** 2 * s.u_iso
        if s.aniso.nonzero():
            u = s.aniso
            U = np.array([[u.u11, u.u12, u.u13], [u.u12, u.u22, u.u23], [u.u13, u.u23, u.u33]])
            rc = ss.cell.reciprocal()
            A = np.array(ss.cell.orth.mat.tolist()) @ np.diag([rc.a, rc.b, rc.c])
            C = A @ U @ A.T
            a.aniso = gemmi.SMat33f(C[0, 0], C[1, 1], C[2, 2], C[0, 1], C[0, 2], C[1, 2])
        res.add_atom(a)
    ch.add_residue(res); m.add_chain(ch); st.add_model(m); st.setup_entities()
    st.write_pdb(name + '.pdb')
from openbabel import pybel
mol = next(pybel.readfile('pdb', 'alanine.pdb'))
mol.write('sdf', 'alanine_ob.sdf', overwrite=True)
mol.write('xyz', 'alanine_ob.xyz', overwrite=True)
from rdkit import Chem
rm = Chem.MolFromPDBFile('alanine.pdb', removeHs=False, sanitize=False)
Chem.MolToMolFile(rm, 'alanine_rd.sdf')
Chem.MolToXYZFile(rm, 'alanine_rd.xyz')
print('INPUTS-WRITTEN')
)";
  const std::string out = run_python(py, d.path());
  ASSERT_NE(out.find("INPUTS-WRITTEN"), std::string::npos) << out;
}

// A parameter file of `d` read by Zerna's reader into a fresh state.
inline std::unique_ptr<Session> read_par(const TempDir& d, const std::string& name) {
  auto s = std::make_unique<Session>();
  s->dir().write(name, d.slurp(name));
  EXPECT_EQ(s->run({"FILE PARA " + name}), "");
  return s;
}

}  // namespace zimport::test

namespace zimport::test {

// One atom as the written parameter file gives it.
struct ParAtom {
  std::string name, chem, axtype, ax1, ax2;
  double xyz[3] = {0, 0, 0};
  double occ = 0;
  int mult = 0;
  int utype = 0;
  double u[6] = {0, 0, 0, 0, 0, 0};
};

// The chemical types of a parameter file's atoms, in the file's order.
inline std::vector<std::string> par_types(const std::string& text) {
  std::vector<std::string> types;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l.compare(0, 5, "ATOM ") == 0) {
      std::istringstream w(l);
      std::string x;
      for (int k = 0; k < 11; ++k) w >> x;
      types.push_back(x);
    }
  return types;
}

// The atoms of a parameter file written by Zerna's writer.
// The symmetry codes of a parameter file's EQUIV lines, in file order.
inline std::vector<std::string> equiv_codes(const std::string& par) {
  std::istringstream in(par);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);)
    if (l.compare(0, 5, "EQUIV") == 0) {
      std::istringstream w(l.substr(5));
      for (std::string c; w >> c;) out.push_back(c);
    }
  return out;
}

inline std::map<std::string, ParAtom> par_atoms(const std::string& text) {
  std::map<std::string, ParAtom> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 5, "ATOM ") != 0) continue;
    std::istringstream w(line.substr(4));
    ParAtom a;
    int n = 0, nres = 0;
    std::string res;
    w >> n >> a.name >> res >> nres >> a.xyz[0] >> a.xyz[1] >> a.xyz[2] >> a.occ >> a.mult >> a.chem;
    std::string axes;
    std::getline(in, axes);
    std::istringstream aw(axes);
    aw >> a.axtype >> a.ax1 >> a.ax2;
    std::string ul;
    std::getline(in, ul);
    std::istringstream uw(ul);
    std::string kind;
    uw >> kind;
    a.utype = kind == "UANI" ? 2 : 1;
    for (int k = 0; k < (a.utype == 2 ? 6 : 1); ++k) {
      std::string v;
      uw >> v;
      if (v == "-.") v = "0";
      if (v.compare(0, 2, "-.") == 0) v = "-0" + v.substr(1);
      a.u[k] = std::atof(v.c_str());
    }
    out[a.name] = a;
  }
  return out;
}

}  // namespace zimport::test

namespace zimport::test {

inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t p = text.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos) text.replace(p, from.size(), to);
  return text;
}

// Zerna on `par` with extra commands; the Fcalc column of its FCAL file,
// static (STAT) or with the displacements (DYNA).
inline std::vector<double> zerna_fcalc(const TempDir& d, const std::string& par, const std::string& extra = "",
                                       const std::string& hkl = "l-alanine.hkl", const std::string& mode = "STAT") {
  d.write("f.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA " + par + "\nHKLI I FORMAT (3I4,2F8.2)\nFILE DATA " +
                       hkl + "\n" + extra + "WRIT FCAL " + mode + " fc.fcal\nEXIT\n");
  const zerna::testsupport::RunResult r = zerna::testsupport::run_zerna(d, "f.inp");
  EXPECT_EQ(r.status, 0) << par << r.console << d.slurp("zerna.out");
  std::vector<double> fc;
  std::istringstream in(d.slurp("fc.fcal"));
  for (std::string l; std::getline(in, l);) {
    if (l.empty() || l[0] == '!') continue;
    std::istringstream w(l);
    double v[7] = {};
    for (double& x : v) w >> x;
    fc.push_back(v[6]);
  }
  return fc;
}

// `units`: how many units of the file's last printed digit (1e-4) a value
// may move besides float noise: one where a frame rides on dummy atoms
// written to six decimals, which may tip the rounding of the fourth.
inline void expect_same_fcalc(const std::vector<double>& a, const std::vector<double>& b, int units = 0) {
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GT(a.size(), 1000u);
  for (size_t k = 0; k < a.size(); ++k)
    ASSERT_NEAR(a[k], b[k], units * 1.0001e-4 + 1e-5 * std::max(1.0, std::fabs(a[k]))) << "reflection " << k;
}

// VZerna run on a command file `inp` (written here) that draws one plane map
// into `grd`: the map's nx * ny values, x fastest.
inline std::vector<double> vzerna_plane_map(const TempDir& d, const std::string& inp, const std::string& text,
                                            const std::string& grd, int& nx, int& ny) {
  d.write(inp, text);
  const std::string cmd = "cd '" + d.str() + "' && HOME='" + d.str() + "' '" + VZERNA_EXE + "' " + inp +
                          " < /dev/null > '" + d.str() + ".vconsole' 2>&1";
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << d.slurp(".vconsole");
  std::istringstream in(d.slurp(grd));
  std::string l;
  std::getline(in, l);
  std::getline(in, l);
  int nat = 0;
  std::istringstream(l) >> nat;
  for (int k = 0; k < nat; ++k) std::getline(in, l);
  std::getline(in, l);
  nx = ny = 0;
  std::istringstream(l) >> nx >> ny;
  std::vector<double> v;
  for (double x; v.size() < static_cast<size_t>(nx * ny) && in >> x;) v.push_back(x);
  return v;
}

// A MOLLY output with the cell and symmetry the user completes, taken from
// the original model.
inline std::string completed(const std::string& molly_out, const std::string& original) {
  std::istringstream in(original);
  std::string cell, symm, l;
  while (std::getline(in, l)) {
    if (l.compare(0, 4, "CELL") == 0) cell = l;
    if (l.compare(0, 4, "SYMM") == 0) {
      symm = l + "\n";
      const int n = std::atoi(l.substr(4).c_str());
      for (int k = 0; k < n && std::getline(in, l); ++k) symm += l + "\n";
    }
  }
  std::string t = replaced(molly_out, "CELL  a b c al be ga lambda   !! to complete ", cell);
  return replaced(t, "SYMM    1  P   \n  X   ,   Y  ,   Z   \n", symm);
}

}  // namespace zimport::test
