// Export-writer tests: a work folder with the atomic tables, a model
// (L-alanine or urea, or a model text of the test) and its measured data,
// runs of the built Zerna on a command file, and python checks by the
// field's own readers (gemmi, ase, spglib, openbabel, numpy).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace zerna::exporttest {

using testsupport::count_of;
using testsupport::RunResult;
using testsupport::TempDir;

inline std::string shared(const std::string& rel) { return std::string(ZERNA_SOURCE_DATA) + "/" + rel; }
inline std::string source(const std::string& rel) { return std::string(ZERNA_SOURCE_DIR) + "/" + rel; }
inline std::string data_file(const std::string& name) { return std::string(ZERNA_DATA_DIR) + "/" + name; }

// Commands that read the tables and the model of the folder.
inline const char* kTables = "FILE TABL zerna.tab\nFILE WAVE WAVEF\n";

// A folder ready for a run: tables, a model file and, when wanted, data.
class ExportDir {
 public:
  ExportDir() {
    d_.write("zerna.tab", testsupport::slurp_file(data_file("zerna.tab")));
    d_.write("WAVEF", testsupport::slurp_file(data_file("WAVEF")));
  }
  // L-alanine (P 21 21 21) as mol_01.par with its measured reflections.
  void alanine() {
    d_.write("mol_01.par", testsupport::test_data_text("l-alanine.par"));
    d_.write("data.hkl", testsupport::slurp_file(shared("diffraction/l-alanine/l-alanine.hkl")));
  }
  // Urea (P -4 21 m, atoms on special positions) as mol_01.par with its data.
  void urea() {
    d_.write("mol_01.par", testsupport::test_data_text("urea.par"));
    d_.write("data.hkl", testsupport::slurp_file(shared("diffraction/urea/urea.hkl")));
  }
  void model(const std::string& text) { d_.write("mol_01.par", text); }

  // Runs Zerna on the tables, the model and `commands` (EXIT appended).
  RunResult run(const std::string& commands, bool data = true) {
    std::string inp = std::string(kTables) + "FILE PARA mol_01.par\n";
    if (data) inp += "HKLI I FORMAT (3I4,2F8.2)\nFILE DATA data.hkl\n";
    d_.write("zerna.inp", inp + commands + "EXIT\n");
    return testsupport::run_zerna(d_, "zerna.inp");
  }
  // Runs the system python on a script in the folder (its working
  // directory); its standard output and error.
  std::string python(const std::string& script) {
    d_.write("check.py", script);
    std::string out;
    int status = 0;
    testsupport::capture("cd '" + d_.str() + "' && " + std::string(ZERNA_PYTHON) + " check.py 2>&1", out, status);
    return out;
  }

  const TempDir& dir() const { return d_; }
  std::string str() const { return d_.str(); }
  bool exists(const std::string& n) const { return d_.exists(n); }
  std::string slurp(const std::string& n) const { return d_.slurp(n); }
  void write(const std::string& n, const std::string& t) const { d_.write(n, t); }

 private:
  TempDir d_;
};

// The lines of the python output that do not say OK, for the failure text.
inline bool python_ok(const std::string& out) { return out.find("ALL OK") != std::string::npos; }

// Python reading the parameter files of these tests (no continuation
// lines): read_par(path) gives the cell, the symmetry cards and the atoms
// with name, residue, element, fractional position, occupancy, divisor,
// U (six values, or one for an isotropic atom) and populations.
inline const char* kReadPar = R"PY(
import math
import numpy as np

def read_par(path):
    cell, cards, atoms = None, [], []
    lines = [l.split('!')[0].rstrip() for l in open(path)]
    lines = [l for l in lines if l.strip()]
    i = 0
    while i < len(lines):
        w = lines[i].split()
        key = w[0].upper()
        if key == 'CELL':
            cell = [float(v) for v in w[1:7]]
        elif key == 'SYMM':
            n = int(w[1])
            cards = [lines[i + 1 + k].strip() for k in range(n)]
            i += n
        elif key == 'ATOM':
            a = {'name': w[2], 'res': w[3], 'nres': int(w[4]), 'xyz': [float(v) for v in w[5:8]],
                 'occ': float(w[8]), 'mult': float(w[9]), 'el': w[10]}
            u = lines[i + 2].split()
            a['iso'] = u[0].upper() == 'UISO'
            a['u'] = [float(v) for v in u[1:]]
            pops = []
            k = i + 3
            while k < len(lines) and lines[k].split()[0].upper() not in ('ATOM', 'STOP', 'ANHAR', 'GRAMC'):
                pops += [float(v) for v in lines[k].split()]
                k += 1
            a['pops'] = pops
            atoms.append(a)
            i = k - 1
        i += 1
    return cell, cards, atoms

def orth(cell):
    a, b, c = cell[:3]
    ca, cb, cg = (math.cos(math.radians(x)) for x in cell[3:])
    sb, sg = math.sqrt(1 - cb * cb), math.sqrt(1 - cg * cg)
    f = (ca - cb * cg) / (sb * sg)
    return np.array([[a, b * cg, c * cb], [0, b * sg, c * sb * f], [0, 0, c * sb * math.sqrt(1 - f * f)]])

def u_cart(cell, u):
    M = orth(cell)
    N = np.diag(np.linalg.norm(np.linalg.inv(M), axis=1))
    U = np.array([[u[0], u[3], u[4]], [u[3], u[1], u[5]], [u[4], u[5], u[2]]])
    return M @ N @ U @ N @ M.T

bad = []
def check(ok, what):
    if not ok:
        bad.append(what)
        print('FAILED:', what)

def finish():
    print('ALL OK' if not bad else 'FAILED %d' % len(bad))
)PY";

// The L-alanine refinement the tests start from: scale, coordinates and
// displacements of the non-hydrogen atoms by least squares.
inline const char* kRefineAlanine = "SELE SCA XYZ UIJ NOH\nREFI LS 3\n";

}  // namespace zerna::exporttest
