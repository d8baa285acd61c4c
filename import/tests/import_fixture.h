// Fixtures of the import-program tests: runs of the built Import2Zerna and
// Zerna in a temporary folder, input files written by the field's tools
// (python3-gemmi, -openbabel, -rdkit) from the shared measured structures,
// and the written parameter file read back by Zerna's own reader.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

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

inline std::string shared(const std::string& rel) { return std::string(ZERNA_SHARED_DATA) + "/" + rel; }
inline std::string slurp(const std::string& path) { return zerna::testsupport::slurp_file(path); }

struct ImportRun {
  int status = -1;
  std::string console;
};

// Import2Zerna in `d` with these arguments and standard input.
inline ImportRun run_import(const TempDir& d, const std::string& args, const std::string& keyboard = "\n\n\n\n\n\n") {
  d.write(".keyboard", keyboard);
  const std::string cmd = "cd '" + d.str() + "' && HOME='" + d.str() + "' '" + IMPORT_EXE + "' " + args +
                          " < .keyboard > .console 2>&1";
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
  const std::string py = R"(import gemmi, shutil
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
    st.spacegroup_hm = ss.spacegroup.hm if ss.spacegroup else ss.spacegroup_hm
    m = gemmi.Model('1'); ch = gemmi.Chain('A'); res = gemmi.Residue(); res.name = 'MOL'; res.seqid = gemmi.SeqId(1, ' ')
    for s in ss.sites:
        a = gemmi.Atom(); a.name = s.label; a.element = s.element
        a.pos = ss.cell.orthogonalize(s.fract); a.occ = s.occ; a.b_iso = 8 * 3.14159265 ** 2 * s.u_iso
        if s.aniso.nonzero():
            a.aniso = s.aniso.transformed_by(ss.cell.orth.mat)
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
print('ok')
)";
  const std::string out = run_python(py, d.path());
  ASSERT_NE(out.find("ok"), std::string::npos) << out;
}

// A parameter file of `d` read by Zerna's reader into a fresh state.
inline std::unique_ptr<Session> read_par(const TempDir& d, const std::string& name) {
  auto s = std::make_unique<Session>();
  s->dir().write(name, d.slurp(name));
  EXPECT_EQ(s->run({"FILE PARA " + name}), "");
  return s;
}

}  // namespace zimport::test
