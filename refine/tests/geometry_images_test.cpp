// An acetic-acid dimer in P 21/c whose asymmetric unit stores part of the
// molecule as symmetry images (the hydroxyl H, the methyl group, O2 with
// its H): after the same refinement, WRIT DIHE, WRIT HBON and the CIF give
// the torsions and the O-H...O bond of the whole molecule, each once, with
// the same values and s.u. to the printed digits; the codes they print place the atoms where
// numpy, applying those codes to the refined coordinates, finds the same
// torsions and H-bond geometry.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "geometry_fixture.h"
#include "test_support.h"

namespace zerna {
namespace {

using geomtest::GAtom;
using geomtest::GModel;
using testsupport::RunResult;
using testsupport::TempDir;

struct Image {
  int op;  // 1..4 of x,y,z; -x,y+1/2,-z+1/2; -x,-y,-z; x,-y+1/2,z+1/2
  std::array<int, 3> shift;
};

std::array<double, 3> moved(const GAtom& a, const Image& g) {
  const double x = a.x, y = a.y, z = a.z;
  std::array<double, 3> r{x, y, z};
  if (g.op == 2) r = {-x, y + 0.5, -z + 0.5};
  if (g.op == 3) r = {-x, -y, -z};
  if (g.op == 4) r = {x, -y + 0.5, z + 0.5};
  for (int k = 0; k < 3; ++k) r[static_cast<size_t>(k)] += g.shift[static_cast<size_t>(k)];
  return r;
}

// The whole molecule, with the named atoms stored as images.
GModel acid(const std::map<std::string, Image>& images) {
  GModel m;
  m.cell = "CELL 7.2 8.1 9.3 90.0 104.0 90.0 0.71073";
  m.cards = {" X, Y, Z", " -X, 1/2+Y, 1/2-Z"};
  m.centro = true;
  if (!images.empty()) m.equiv = "45552 54502 55502 65452";
  m.atoms = {{"O1", "O", 0.07710, 0.19738, -0.00473},  {"O2", "O", 0.20384, -0.03340, -0.06785},
             {"C1", "C", 0.20597, 0.12502, -0.05428},  {"C2", "C", 0.35946, 0.22326, -0.09912},
             {"H1", "H", 0.10445, -0.08920, -0.02885}, {"H2A", "H", 0.37005, 0.33990, -0.05295},
             {"H2B", "H", 0.48912, 0.16377, -0.06197}, {"H2C", "H", 0.33225, 0.23506, -0.21290}};
  for (GAtom& a : m.atoms) {
    a.uline = a.chem == "H" ? "UISO 0.02" : "UISO 0.015";
    const auto it = images.find(a.name);
    if (it == images.end()) continue;
    const auto r = moved(a, it->second);
    a.x = r[0];
    a.y = r[1];
    a.z = r[2];
  }
  return m;
}

std::string header() {
  const std::string data = ZERNA_DATA_DIR;
  return "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE ANOM " + data + "/asf_Kissel.dat\n";
}

// Intensities of the whole model from its Fourier file's Fc, with a fixed
// pseudo-random error of 2 % so that the s.u. do not vanish.
void simulate(TempDir& dir) {
  const double a = 7.2, b = 8.1, c = 9.3, beta = 104.0 * M_PI / 180.0;
  std::ostringstream idx;
  for (int h = -9; h <= 9; ++h)
    for (int k = 0; k <= 10; ++k)
      for (int l = -12; l <= 12; ++l) {
        if ((h == 0 && k == 0 && l == 0) || (k == 0 && l % 2 != 0) || (h == 0 && l == 0 && k % 2 != 0)) continue;
        if (k == 0 && (h < 0 || (h == 0 && l < 0))) continue;
        const double sb = std::sin(beta), cb = std::cos(beta);
        const double d2 = (h * h / (a * a) + l * l / (c * c) - 2.0 * h * l * cb / (a * c)) / (sb * sb) + k * k / (b * b);
        if (0.5 * std::sqrt(d2) <= 0.65) idx << h << ' ' << k << ' ' << l << " 100.0 1000.0\n";
      }
  dir.write("idx.hkl", idx.str());
  dir.write("true_01.par", geomtest::model_text(acid({})));
  dir.write("sim.inp", header() + "FILE PARA true_01.par\nHKLI I\nFILE DATA idx.hkl\nWRIT FOUR\nEXIT\n");
  const RunResult r = testsupport::run_zerna(dir, "sim.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  std::string four;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().extension() == ".FOUR") four = e.path().filename().string();
  ASSERT_FALSE(four.empty()) << r.console;
  std::istringstream in(dir.slurp(four));
  std::ostringstream data;
  unsigned seed = 12345u;
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    int h = 0, k = 0, l = 0;
    if (line.empty() || line[0] == '!' || !(w >> h >> k >> l) || (h == 0 && k == 0 && l == 0) || line.size() < 68)
      continue;
    const double fc = std::stod(line.substr(58, 10));
    seed = seed * 1103515245u + 12345u;
    const double e = static_cast<double>((seed >> 8) % 20001u) / 10000.0 - 1.0;
    const double I = fc * fc;
    data << h << ' ' << k << ' ' << l << ' ' << I * (1.0 + 0.02 * e) << ' ' << 0.02 * I + 0.5 << '\n';
  }
  dir.write("data.hkl", data.str());
  std::filesystem::remove(dir.path() / four);
}

struct Row {
  std::string value;  // value and s.u. as printed
  std::vector<std::string> codes;
  int count = 0;
};

// WRIT DIHE rows: "A-B-C-D" -> printed value, s.u. and the four codes.
std::map<std::string, Row> torsions(const std::string& lst) {
  std::map<std::string, Row> out;
  const size_t at = lst.find("ANALYSIS OF  DIHEDRAL ANGLES");
  const std::regex row(R"(^\s*MOL\s+1\s+(\S+)\s+,\s+(\S+)\s+,\s+(\S+)\s+,\s+(\S+)\s+(-?[0-9.]+)\s+([0-9.]+)\s+[+.]{12}(.*)$)");
  std::istringstream in(at == std::string::npos ? "" : lst.substr(at));
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (line.find("-----") != std::string::npos) break;
    if (!std::regex_match(line, m, row)) continue;
    Row& r = out[m[1].str() + "-" + m[2].str() + "-" + m[3].str() + "-" + m[4].str()];
    r.value = m[5].str() + " " + m[6].str();
    std::istringstream c(m[7].str());
    r.codes.clear();
    for (std::string w; c >> w;) r.codes.push_back(w == "." ? "" : w);
    if (r.codes.empty()) r.codes.assign(4, "");
    ++r.count;
  }
  return out;
}

// The rows of the CIF loop whose last tag is `last`, as words, while they
// have `fields` words or more (exactly `fields` when `exact`).
std::vector<std::vector<std::string>> cif_rows(const std::string& cif, const char* last, size_t fields, bool exact) {
  std::vector<std::vector<std::string>> rows;
  const size_t at = cif.find(last);
  std::istringstream in(at == std::string::npos ? "" : cif.substr(at));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::vector<std::string> f;
    for (std::string x; w >> x;) f.push_back(x);
    if (exact ? f.size() != fields : f.size() < fields) break;
    rows.push_back(f);
  }
  return rows;
}

// CIF torsion rows: labels -> value text, codes and count.
std::map<std::string, Row> cif_torsions(const std::string& cif) {
  std::map<std::string, Row> out;
  for (const auto& f : cif_rows(cif, "_geom_torsion_publ_flag", 10, true)) {
    Row& r = out[f[0] + "-" + f[1] + "-" + f[2] + "-" + f[3]];
    r.value = f[8];
    r.codes = {f[4], f[5], f[6], f[7]};
    ++r.count;
  }
  return out;
}

// CIF H-bond rows: D-H-A -> the distances and angle, and the two codes.
std::map<std::string, Row> cif_hbonds(const std::string& cif) {
  std::map<std::string, Row> out;
  for (const auto& f : cif_rows(cif, "_geom_hbond_site_symmetry_A", 8, false)) {
    Row& r = out[f[0] + "-" + f[1] + "-" + f[2]];
    r.value = f[3] + " " + f[4] + " " + f[5] + " " + f[6];
    r.codes = {f.size() > 8 ? f[7] : ".", f.back()};
    ++r.count;
  }
  return out;
}

struct Refined {
  std::string lst, cif, par;
};

Refined refine(TempDir& dir, const std::string& name, const GModel& m) {
  dir.write(name + "_00.par", geomtest::model_text(m));
  dir.write(name + ".inp", header() + "FILE PARA " + name + "_00.par\nHKLI I\nFILE DATA data.hkl\nSELE SCA XYZ UIJ\n"
                           "REFI LS 4 CONV 0.001\nWRIT DIHE\nWRIT HBON\nWRIT CIF\nEXIT\n");
  const RunResult r = testsupport::run_zerna(dir, name + ".inp");
  EXPECT_EQ(r.status, 0) << r.console;
  Refined out;
  out.lst = dir.slurp("zerna.out");
  std::filesystem::remove(dir.path() / "zerna.out");  // the next run writes its own
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string f = e.path().filename().string();
    if (f.rfind(name + "_", 0) == 0 && e.path().extension() == ".CIF") out.cif = dir.slurp(f);
    if (f == name + "_01.par") out.par = f;
  }
  return out;
}

// numpy: the torsions of the CIF rows and the H-bond geometry, the codes
// applied to the refined coordinates of the parameter file.
const char* kNumpy = R"(import numpy as np, re
a, b, c, be = 7.2, 8.1, 9.3, np.radians(104.0)
M = np.array([[a, 0, c*np.cos(be)], [0, b, 0], [0, 0, c*np.sin(be)]])
x = {}
for l in open(par):
    m = re.match(r'^ATOM\s+\d+\s+(\S+)\s+\S+\s+\d+\s+(\S+)\s+(\S+)\s+(\S+)', l)
    if m: x[m.group(1)] = np.array([float(m.group(k)) for k in (2, 3, 4)])
ops = [(np.eye(3), np.zeros(3)), (np.diag([-1., 1, -1]), np.array([0, .5, .5])),
       (-np.eye(3), np.zeros(3)), (np.diag([1., -1, 1]), np.array([0, .5, .5]))]
def place(name, code):
    if code == '.': return M @ x[name]
    n, s = code.split('_')
    R, t = ops[int(n) - 1]
    return M @ (R @ x[name] + t + np.array([int(ch) - 5 for ch in s]))
def tors(p):
    b1, b2, b3 = p[1] - p[0], p[2] - p[1], p[3] - p[2]
    n1, n2 = np.cross(b1, b2), np.cross(b2, b3)
    return np.degrees(np.arctan2(np.dot(np.cross(n1, n2), b2 / np.linalg.norm(b2)), np.dot(n1, n2)))
for l in open(rows):
    f = l.split()
    if f[0] == 'T':
        print('T', '-'.join(f[1:5]), '%.4f' % tors([place(f[1 + k], f[5 + k]) for k in range(4)]))
    else:
        D, H, A = place(f[1], '.'), place(f[2], f[4]), place(f[3], f[5])
        v1, v2 = D - H, A - H
        ang = np.degrees(np.arccos(np.dot(v1, v2) / np.linalg.norm(v1) / np.linalg.norm(v2)))
        print('H', '-'.join(f[1:4]), '%.4f %.4f %.4f %.4f' % (np.linalg.norm(D - H), np.linalg.norm(A - H),
              np.linalg.norm(A - D), ang))
)";

double number_of(const std::string& text) { return std::stod(text.substr(0, text.find('('))); }

// Two printed values with their s.u. ("-5.020 0.270", "2.6406(2)", or
// several of them) agree to within one unit of the last digit printed: the
// two refinements are the same problem, but an iterative fit may round a
// last digit either way on another machine.
void expect_same_digits(const std::string& a, const std::string& b, const std::string& what) {
  std::istringstream wa(a), wb(b);
  std::vector<std::string> fa, fb;
  for (std::string x; wa >> x;) fa.push_back(x);
  for (std::string x; wb >> x;) fb.push_back(x);
  ASSERT_EQ(fa.size(), fb.size()) << what << ": " << a << " / " << b;
  for (size_t i = 0; i < fa.size(); ++i) {
    const std::string& x = fa[i];
    const size_t dot = x.find('.'), par = x.find('(');
    const size_t end = par == std::string::npos ? x.size() : par;
    const int decimals = dot == std::string::npos || dot > end ? 0 : static_cast<int>(end - dot - 1);
    const double unit = std::pow(10.0, -decimals) * 1.01;
    EXPECT_NEAR(number_of(x), number_of(fb[i]), unit) << what << ": " << a << " / " << b;
    if (par == std::string::npos) continue;
    const auto su = [](const std::string& t) { return std::stod(t.substr(t.find('(') + 1)); };
    ASSERT_NE(fb[i].find('('), std::string::npos) << what << ": " << a << " / " << b;
    EXPECT_NEAR(su(x), su(fb[i]), 1.01) << what << ": " << a << " / " << b;
  }
}

TEST(GeometryImages, SplitMoleculeKeepsTorsionsAndHydrogenBond) {
  TempDir dir;
  simulate(dir);
  const Refined whole = refine(dir, "whole", acid({}));
  const std::map<std::string, Row> ref = torsions(whole.lst), ref_cif = cif_torsions(whole.cif),
                                   ref_hb = cif_hbonds(whole.cif);
  ASSERT_EQ(ref.size(), 8u) << whole.lst;
  ASSERT_EQ(ref_cif.size(), 8u) << whole.cif;
  EXPECT_NEAR(std::stod(ref.at("O1-C1-O2-H1").value), -5.0, 1.0) << whole.lst;
  ASSERT_EQ(ref_hb.count("O2-H1-O1"), 1u) << whole.cif;
  const Image h1{2, {0, -1, 0}}, methyl{4, {1, 0, -1}};
  const struct {
    const char* name;
    std::map<std::string, Image> images;
  } cases[] = {
      {"hydroxyl", {{"H1", h1}}},
      {"methyl", {{"H1", h1}, {"C2", methyl}, {"H2A", methyl}, {"H2B", methyl}, {"H2C", methyl}}},
      {"carboxyl", {{"O2", h1}, {"H1", h1}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const Refined run = refine(dir, k.name, acid(k.images));
    const std::map<std::string, Row> got = torsions(run.lst), got_cif = cif_torsions(run.cif), hb = cif_hbonds(run.cif);
    EXPECT_EQ(got.size(), ref.size()) << run.lst;
    std::ostringstream rows;
    for (const auto& [key, r] : ref) {
      EXPECT_EQ(got.count(key), 1u) << key;
      if (got.count(key) != 1) continue;
      EXPECT_EQ(got.at(key).count, 1) << key;
      expect_same_digits(got.at(key).value, r.value, key);
      EXPECT_EQ(got_cif.count(key), 1u) << key;
      if (got_cif.count(key) != 1) continue;
      const Row& c = got_cif.at(key);
      EXPECT_EQ(c.count, 1) << key;
      expect_same_digits(c.value, ref_cif.at(key).value, key);
      // The listing's codes and the CIF's name the same sites.
      for (size_t i = 0; i < 4; ++i) EXPECT_EQ(got.at(key).codes.at(i).empty(), c.codes[i] == ".") << key;
      rows << "T " << std::regex_replace(key, std::regex("-"), " ") << " " << c.codes[0] << " " << c.codes[1] << " "
           << c.codes[2] << " " << c.codes[3] << "\n";
    }
    ASSERT_EQ(hb.count("O2-H1-O1"), 1u) << run.cif.substr(run.cif.find("_geom_hbond"));
    expect_same_digits(hb.at("O2-H1-O1").value, ref_hb.at("O2-H1-O1").value, "O2-H1-O1");
    // H1 is bonded to the stored O2 only when the two are moved together.
    EXPECT_EQ(hb.at("O2-H1-O1").codes[0] == ".", k.images.count("O2") == 1) << run.cif;
    rows << "H O2 H1 O1 " << hb.at("O2-H1-O1").codes[0] << " " << hb.at("O2-H1-O1").codes[1] << "\n";
    EXPECT_EQ(testsupport::count_of(run.lst, "SHOW HBON  O2       1  H1       1  O1"), 1) << run.lst;
    EXPECT_NE(run.lst.find(std::to_string(ref_hb.size()) + "  HYDROGEN  BONDS  FOUND"), std::string::npos) << run.lst;
    ASSERT_FALSE(run.par.empty());
    dir.write("rows.txt", rows.str());
    const std::string out = testsupport::run_python(
        "par, rows = r'" + (dir.path() / run.par).string() + "', r'" + (dir.path() / "rows.txt").string() + "'\n" + kNumpy,
        dir.path());
    std::istringstream in(out);
    int seen = 0;
    for (std::string kind, key; in >> kind >> key;) {
      if (kind == "T") {
        double v = 0;
        in >> v;
        EXPECT_NEAR(v, number_of(got_cif.at(key).value), 0.051) << key;
        EXPECT_NEAR(v, std::stod(got.at(key).value), 2e-3) << key;
      } else {
        double dh = 0, ha = 0, da = 0, ang = 0;
        in >> dh >> ha >> da >> ang;
        std::istringstream f(hb.at(key).value);
        std::string t[4];
        f >> t[0] >> t[1] >> t[2] >> t[3];
        EXPECT_NEAR(dh, number_of(t[0]), 6e-4) << key;
        EXPECT_NEAR(ha, number_of(t[1]), 6e-4) << key;
        EXPECT_NEAR(da, number_of(t[2]), 6e-5) << key;
        EXPECT_NEAR(ang, number_of(t[3]), 0.051) << key;
      }
      ++seen;
    }
    EXPECT_EQ(seen, 9) << out;
  }
}

}  // namespace
}  // namespace zerna
