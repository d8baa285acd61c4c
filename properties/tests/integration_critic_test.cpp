// The crystal's density as a periodic cube, for programs that partition a
// grid file: VZerna writes the promolecule of the example's L-alanine over
// the unit cell (points at k/n of each edge, no repeated boundary plane,
// every atom of the cell listed), checked against an independent numpy
// evaluation. When a critic2 binary is on PATH (it is not packaged for the
// project's Debian release) its YT and BADER partitions of that cube are
// compared with VZerna's ZC basins of the same model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <regex>

#include "density_fixture.h"

namespace vzerna::vztest {
namespace {

// The STAT dialogue of a cube over the whole cell: atoms and their images
// contributing to the box (AUTO), limits in cell fractions from 0 to
// (n - 1)/n, n points per edge.
std::string cell_cube(const std::string& par, const std::string& xmax, const std::string& n, const std::string& name) {
  return par + "\nSTAT\nTOT\nCU\nAUTO\nY\n\nF\n0 0 0\nX\n" + xmax + "\n\n" + n + "\n" + name + "\nEND\n";
}

struct Basin {
  std::string element;
  double pop = 0.0, volume = 0.0;
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> split(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// The rows of critic2's "Integrated atomic properties" table, columns found
// by their headings (Name or Z, Volume, Pop); empty when there is none.
std::vector<Basin> critic2_table(const std::string& out) {
  std::vector<Basin> rows;
  const size_t at = lower(out).find("integrated atomic properties");
  if (at == std::string::npos) return rows;
  std::istringstream in(out.substr(at));
  std::string line;
  std::vector<std::string> head;
  int name = -1, z = -1, vol = -1, pop = -1;
  while (std::getline(in, line)) {
    const std::vector<std::string> w = split(line);
    if (head.empty()) {
      if (w.empty() || w[0][0] != '#') continue;
      std::vector<std::string> h = w;
      if (h[0] == "#")
        h.erase(h.begin());
      else
        h[0] = h[0].substr(1);
      for (size_t k = 0; k < h.size(); ++k) {
        const std::string t = lower(h[k]);
        if (t == "name") name = static_cast<int>(k);
        if (t == "z") z = static_cast<int>(k);
        if (t.rfind("vol", 0) == 0 && vol < 0) vol = static_cast<int>(k);
        if (t.rfind("pop", 0) == 0 && pop < 0) pop = static_cast<int>(k);
      }
      if (vol >= 0 && pop >= 0 && (name >= 0 || z >= 0)) head = h;
      continue;
    }
    if (w.empty() || w[0][0] == '#') {
      if (!rows.empty()) break;
      continue;
    }
    if (w.size() != head.size()) {
      if (!rows.empty()) break;
      continue;
    }
    Basin b;
    if (name >= 0) {
      for (char c : w[static_cast<size_t>(name)])
        if (std::isalpha(static_cast<unsigned char>(c))) b.element += c;
        else break;
    } else {
      static const std::map<int, std::string> sym = {{1, "H"}, {6, "C"}, {7, "N"}, {8, "O"}};
      const auto it = sym.find(std::atoi(w[static_cast<size_t>(z)].c_str()));
      b.element = it == sym.end() ? "?" : it->second;
    }
    if (!b.element.empty()) b.element = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(b.element[0])))) + lower(b.element.substr(1));
    b.volume = std::strtod(w[static_cast<size_t>(vol)].c_str(), nullptr);
    b.pop = std::strtod(w[static_cast<size_t>(pop)].c_str(), nullptr);
    rows.push_back(b);
  }
  return rows;
}

// VZerna's flagged basins: element, electrons, volume (A^3).
std::vector<Basin> zc_table(const std::string& listing) {
  std::vector<Basin> out;
  const size_t at = listing.rfind("############## Atomic basins");
  if (at == std::string::npos) return out;
  std::istringstream in(listing.substr(at));
  const std::regex row(R"(^(.{4})(.{4}) (.{24})\s*(-?[0-9.]+)\s+(-?[0-9.]+)\s*\*\s*$)");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(" Unassigned", 0) == 0) break;
    std::smatch m;
    if (std::regex_match(line, m, row)) out.push_back({vt::trim(m[1].str()), std::stod(m[4].str()), std::stod(m[5].str())});
  }
  return out;
}

// Compares a partition of the whole cell (or of its independent atoms) with
// VZerna's basins of one molecule, element by element after sorting.
void compare(const std::string& what, std::vector<Basin> c2, const std::vector<Basin>& zc, double vcell) {
  SCOPED_TRACE(what);
  std::map<std::string, std::vector<Basin>> a, b;
  for (const Basin& x : c2) a[x.element].push_back(x);
  for (const Basin& x : zc) b[x.element].push_back(x);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(c2.size() % zc.size(), 0u);
  const size_t copies = c2.size() / zc.size();
  // Volumes in bohr^3 or A^3: whichever fills the cell.
  double vsum = 0.0;
  for (const Basin& x : c2) vsum += x.volume;
  const double fill = vsum * 4.0 / static_cast<double>(copies) / vcell;
  const double to_a3 = std::fabs(fill * std::pow(0.52917706, 3) - 1.0) < std::fabs(fill - 1.0) ? std::pow(0.52917706, 3) : 1.0;
  for (auto& [el, xs] : b) {
    ASSERT_EQ(a[el].size(), xs.size() * copies) << el;
    std::vector<double> p1, p2, v1, v2;
    for (const Basin& x : a[el]) {
      p1.push_back(x.pop);
      v1.push_back(x.volume * to_a3);
    }
    for (const Basin& x : xs)
      for (size_t k = 0; k < copies; ++k) {
        p2.push_back(x.pop);
        v2.push_back(x.volume);
      }
    for (auto* v : {&p1, &p2, &v1, &v2}) std::sort(v->begin(), v->end());
    for (size_t k = 0; k < p1.size(); ++k) {
      EXPECT_NEAR(p1[k], p2[k], 0.04) << el << " " << k;
      EXPECT_NEAR(v1[k], v2[k], el == "H" ? 0.2 : 0.03 * v2[k]) << el << " " << k;
    }
  }
}

TEST(PeriodicCube, CrystalDensityOverTheCellAndCritic2Partitions) {
  TempDir dir("vzerna_cube_");
  dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
  const std::string basins = source_file("properties/tests/numpy_basins.py");
  std::string out;
  int status = 0;
  capture(std::string(ZERNA_PYTHON) + " '" + basins + "' --promolecule '" + source_file("examples/first-run/true.par") +
              "' '" + data_file("zerna.tab") + "' '" + dir.file("pro.par") + "' 2>&1",
          out, status);
  ASSERT_EQ(status, 0) << out;
  // 40 x 125 x 64 points: 0.984375 = 63/64. The last atoms of the cell lie
  // at y = 0.9903 and z = 0.984, inside the box.
  dir.write("cube.inp", cell_cube("pro.par", "0.975 0.992 0.984375", "40 125 64", "rho.cube"));
  ExeRun r = run_vzerna(dir, "cube.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(dir.exists("rho.cube")) << r.console;
  // ase reads the cube; numpy sums the neutral atoms of every symmetry copy
  // and neighbouring cell.
  const std::string check = run_python(
      std::string("import sys\nsys.path.insert(0, '") + source_file("properties/tests") + "')\nTAB, WF, PAR, CUBE = '" +
          data_file("zerna.tab") + "', '" + data_file("WAVEF") + "', '" + dir.file("pro.par") + "', '" +
          dir.file("rho.cube") + "'\n" + R"PY(
import numpy as np
from ase.io.cube import read_cube
from numpy_basins import symmetry_ops, neutral_radial, eval_terms
from numpy_density import Model, read_table, read_wavef
tab, wf = read_table(TAB), read_wavef(WF)
m = Model(PAR, tab, wf)
L = np.array(m.cell[:3])
c = read_cube(open(CUBE))
data, atoms = c['data'], c['atoms']
n = np.array(data.shape)
print('ORIGIN %.2e' % np.max(np.abs(c['origin'])))
print('EDGES %.2e' % np.max(np.abs(np.diag(atoms.cell) / L - 1.0)))
print('OFFDIAG %.2e' % np.max(np.abs(atoms.cell - np.diag(np.diag(atoms.cell)))))
cell = []
for at in m.atoms:
    for R, t in symmetry_ops(PAR):
        cell.append((at['chem'], (R @ at['xyz'] + t) % 1.0))
frac = atoms.get_positions() / L
miss = max(min(np.max(np.abs(((f - g) + 0.5) % 1.0 - 0.5)) for _, g in cell) for f in frac)
print('ATOMS %d %d %.2e' % (len(atoms), len(cell), miss))
terms = {ch: neutral_radial(wf, tab, ch) for ch in set(ch for ch, _ in cell)}
idx = np.random.default_rng(7).integers(0, n, size=(40, 3))
f = idx / n
rho = np.zeros(len(f))
for ch, g in cell:
    for s in np.array(np.meshgrid([-1, 0, 1], [-1, 0, 1], [-1, 0, 1])).reshape(3, -1).T:
        rho += eval_terms(terms[ch], np.linalg.norm((f - g - s) * L, axis=1))
v = data[idx[:, 0], idx[:, 1], idx[:, 2]] / 0.52917706 ** 3
print('VALUES %.2e' % np.max(np.abs(v - rho) / rho))
)PY",
      dir.path());
  auto field = [&](const std::string& key) {
    const size_t at = check.find(key + " ");
    return at == std::string::npos ? std::nan("") : std::strtod(check.c_str() + at + key.size() + 1, nullptr);
  };
  EXPECT_LT(field("ORIGIN"), 1e-9) << check;
  // n steps of a/n make the edge (the two bohr constants differ by 1e-6).
  EXPECT_LT(field("EDGES"), 1e-5) << check;
  EXPECT_LT(field("OFFDIAG"), 1e-9) << check;
  std::istringstream atoms(check.substr(std::min(check.size(), check.find("ATOMS ") + 6)));
  int listed = 0, in_cell = 0;
  double miss = 1.0;
  atoms >> listed >> in_cell >> miss;
  EXPECT_EQ(listed, 52) << check;
  EXPECT_EQ(in_cell, 52) << check;
  EXPECT_LT(miss, 1e-4) << check;
  EXPECT_LT(field("VALUES"), 1e-3) << check;

  std::string which;
  capture("command -v critic2 2>/dev/null", which, status);
  if (status != 0 || which.empty())
    GTEST_SKIP() << "critic2 is not on PATH: its YT and BADER partitions of the cube are not compared";

  // About 0.05 A for critic2, and the ZC basins of the same model.
  dir.write("fine.inp", cell_cube("pro.par", "0.992 0.996 0.992", "125 250 125", "fine.cube"));
  r = run_vzerna(dir, "fine.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  dir.write("zc.inp", "pro.par\nINTE\nDEN\nTOT\n+ALL\nEND\nXTAL\nZC\n+ALL\nEND\n2.5\n\n\n34 34 34\n\nN\nEND\n");
  r = run_vzerna(dir, "zc.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<Basin> zc = zc_table(dir.slurp("vzerna.out"));
  ASSERT_EQ(zc.size(), 13u) << dir.slurp("vzerna.out");
  const std::string par = dir.slurp("pro.par");
  std::istringstream cl(par.substr(par.find("CELL") + 4));
  double a = 0, b = 0, c = 0;
  cl >> a >> b >> c;
  for (const char* method : {"yt", "bader"}) {
    dir.write(std::string(method) + ".cri", std::string("crystal fine.cube\nload fine.cube\n") + method + "\n");
    std::string text;
    capture("cd '" + dir.str() + "' && critic2 < " + method + ".cri 2>&1", text, status);
    ASSERT_EQ(status, 0) << text;
    const std::vector<Basin> t = critic2_table(text);
    ASSERT_FALSE(t.empty()) << "no integrated atomic properties in critic2's output:\n" << text;
    compare(method, t, zc, a * b * c);
  }
}

}  // namespace
}  // namespace vzerna::vztest
