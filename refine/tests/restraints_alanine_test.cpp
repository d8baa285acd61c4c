// L-alanine against its measured data with generated restraints, run by
// the built Zerna: PREP REST DIST, RIGB and URAT write the expected lines;
// a spherical refinement with them converges; every cycle's restraint count
// and goodness of fit in RESTRAIN.log agree with numpy on the parameter file
// the cycle started from; the restrained rigid-bond differences end below
// those of the same refinement without restraints; a tight distance ends at
// its target.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "test_support.h"

namespace zerna {
namespace {

using testsupport::RunResult;
using testsupport::TempDir;

std::string read(const std::string& path) { return testsupport::slurp_file(path); }

void setup(const TempDir& d) {
  d.write("zerna.tab", read(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", read(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  d.write("ala_01.par", read(std::string(ZERNA_SOURCE_DIR) + "/refine/tests/data/l-alanine.par"));
  d.write("l-alanine.hkl", read(std::string(ZERNA_SOURCE_DATA) + "/diffraction/l-alanine/l-alanine.hkl"));
}

const int kCycles = 8;

std::string job(bool restrained) {
  std::string s = "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA ala_01.par\n";
  if (restrained) s += "FILE REST RESTRAIN.txt\nPREP REST DIST\nPREP REST RIGB 0.0002\nPREP REST URAT\n";
  s += "HKLI I FORMAT (3I4,2F8.2)\nFILE DATA l-alanine.hkl\nSELE SCA\nREFI LS 2\nSELE SCA XYZ UIJ\n";
  // One cycle per REFI, the model saved before each: cycle k starts from
  // the file start_k.par.
  for (int k = 1; k <= kCycles; ++k) s += "WRIT PARA start_" + std::to_string(k) + ".par\nREFI LS 1 CONV 0.05\n";
  return s + "WRIT PARA final.par\nEXIT\n";
}

// Restraint values from the parameter files, as the restraint kinds
// define them (distances and rigid-bond differences in Cartesian terms).
const char* kNumpy = R"PY(
import sys, math, numpy as np, gemmi
def model(path):
    lines = open(path).read().splitlines()
    cell = None; atoms = {}
    for i, l in enumerate(lines):
        w = l.split()
        if w and w[0] == 'CELL': cell = gemmi.UnitCell(*map(float, w[1:7]))
        if w and w[0] == 'ATOM':
            u = lines[i + 2].split()
            atoms[w[2]] = (np.array(list(map(float, w[5:8]))), u[0], np.array(list(map(float, u[1:]))))
    return cell, atoms
def ucart(cell, a):
    O = np.array(cell.orthogonalization_matrix.tolist()); r = cell.reciprocal()
    n = np.diag([r.a, r.b, r.c]); u = a[2]
    m = np.array([[u[0], u[3], u[4]], [u[3], u[1], u[5]], [u[4], u[5], u[2]]])
    return O @ n @ m @ n @ O.T
def value(cell, atoms, w):
    O = np.array(cell.orthogonalization_matrix.tolist())
    a, b = atoms[w[1]], atoms[w[3]]
    if w[0] == 'DISTAN':
        return (np.linalg.norm(O @ (b[0] - a[0])) - float(w[5])) / float(w[6])
    if w[0] == 'RIGIDB':
        v = O @ (a[0] - b[0]); v /= np.linalg.norm(v)
        return (v @ ucart(cell, a) @ v - v @ ucart(cell, b) @ v) / max(float(w[5]), 1e-5)
    if w[0] == 'URATIO':
        br = float(w[5]) * 8 * math.pi ** 2 * np.trace(ucart(cell, a)) / 3
        s = max(br * float(w[6]), 1e-5)
        return (8 * math.pi ** 2 * b[2][0] - br) / s
restraints = [l.split() for l in open(sys.argv[1]) if l.split() and l.split()[0] in ('DISTAN', 'RIGIDB', 'URATIO')]
for path in sys.argv[2:]:
    cell, atoms = model(path)
    r = [value(cell, atoms, w) for w in restraints]
    print(len(r), math.sqrt(sum(x * x for x in r) / len(r)))
bonds = [('O1', 'C3'), ('O2', 'C3'), ('N1', 'C1'), ('C1', 'C3'), ('C1', 'C2')]
)PY";

const char* kRigid = R"PY(
for path in sys.argv[2:]:
    cell, atoms = model(path)
    O = np.array(cell.orthogonalization_matrix.tolist())
    d = []
    for i, j in bonds:
        v = O @ (atoms[i][0] - atoms[j][0]); v /= np.linalg.norm(v)
        d.append(v @ ucart(cell, atoms[i]) @ v - v @ ucart(cell, atoms[j]) @ v)
    print(math.sqrt(sum(x * x for x in d) / len(d)), np.linalg.norm(O @ (atoms['O1'][0] - atoms['C3'][0])))
)PY";

std::vector<double> numbers(const std::string& text) {
  std::vector<double> v;
  std::istringstream in(text);
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

std::string python(const TempDir& d, const std::string& script, const std::string& args) {
  d.write("ref.py", script);
  std::string out;
  int rc = 0;
  testsupport::capture(std::string(ZERNA_PYTHON) + " " + d.str() + "ref.py " + args + " 2>&1", out, rc);
  EXPECT_EQ(rc, 0) << out;
  return out;
}

std::string start(const TempDir& d, int k) { return d.str() + "start_" + std::to_string(k) + ".par"; }

TEST(RestraintsAlanine, GeneratedRestraintsInASphericalRefinement) {
  TempDir r, u;
  setup(r);
  setup(u);
  // A tight distance beside the generated ones (kept below their blocks),
  // 0.008 A shorter than the data alone give.
  r.write("RESTRAIN.txt", "DISTAN O1 1 C3 1 1.245 0.0005\n");
  r.write("zerna.inp", job(true));
  u.write("zerna.inp", job(false));
  const RunResult rr = testsupport::run_zerna(r, "zerna.inp");
  ASSERT_EQ(rr.status, 0) << rr.console;
  const RunResult ru = testsupport::run_zerna(u, "zerna.inp");
  ASSERT_EQ(ru.status, 0) << ru.console;

  // The generated lines: neutron X-H distances by environment, the five
  // bonds between heavy atoms, the displacement ratios.
  const std::string rest = r.slurp("RESTRAIN.txt");
  for (const char* l : {"DISTAN   N1       1     H1       1       1.033  0.002", "DISTAN   C2       1     H5       1       1.059  0.002",
                        "DISTAN   C1       1     H4       1       1.099  0.002", "URATIO   N1       1     H1       1     1.5   0.01",
                        "URATIO   C2       1     H7       1     1.5   0.01", "URATIO   C1       1     H4       1     1.2   0.01"})
    EXPECT_NE(rest.find(l), std::string::npos) << l;
  EXPECT_EQ(testsupport::count_of(rest, "\nRIGIDB "), 5);
  EXPECT_NE(rest.find("RIGIDB   O1       1     C3       1       0.00020"), std::string::npos);

  // Per cycle: the count and the goodness of fit of the log against numpy
  // on the file that cycle started from.
  const std::string log = r.slurp("RESTRAIN.log");
  const std::regex tot(R"(Total Number of Restraints: *(\d+) +goodness of fit: *([0-9.]+))");
  std::vector<std::pair<int, double>> logged;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), tot); it != std::sregex_iterator(); ++it)
    logged.push_back({std::stoi((*it)[1]), std::stod((*it)[2])});
  ASSERT_EQ(logged.size(), static_cast<size_t>(kCycles)) << "no restraint applies while only the scale is refined";
  std::string args = r.str() + "RESTRAIN.txt";
  for (int k = 1; k <= kCycles; ++k) args += " " + start(r, k);
  const std::vector<double> ref = numbers(python(r, kNumpy, args));
  ASSERT_EQ(ref.size(), 2u * kCycles);
  for (int k = 0; k < kCycles; ++k) {
    SCOPED_TRACE("cycle " + std::to_string(k + 1));
    EXPECT_EQ(logged[static_cast<size_t>(k)].first, static_cast<int>(ref[2 * k]));
    EXPECT_NEAR(logged[static_cast<size_t>(k)].second, ref[2 * k + 1], 0.01 * ref[2 * k + 1] + 0.002);
  }

  // Converged, with the rigid-bond differences below the unrestrained
  // run's and the tight distance at its target.
  const std::string lst = r.slurp("zerna.out");
  const size_t last = lst.rfind("testing CONVERGENCE  maxSHIFT/SIGMA=");
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(std::stod(lst.substr(last + 36, 9)), 0.1) << lst.substr(last, 80);
  const std::string final_r = r.str() + "final.par", final_u = u.str() + "final.par";
  const std::vector<double> rb =
      numbers(python(r, std::string(kNumpy) + kRigid, r.str() + "RESTRAIN.txt " + final_r + " " + final_u));
  ASSERT_EQ(rb.size(), 8u);  // restraint totals of both files, then their rigid-bond rms and O1-C3
  const double rms_r = rb[4], dist_r = rb[5], rms_u = rb[6];
  EXPECT_LT(rms_r, 0.95 * rms_u) << "restrained " << rms_r << " unrestrained " << rms_u;
  EXPECT_NEAR(dist_r, 1.245, 0.005);
}

}  // namespace
}  // namespace zerna
