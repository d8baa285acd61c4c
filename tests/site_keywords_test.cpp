// Multipole site keywords of atoms on sites whose group no one keyword is:
// Al on the 32 site of P 3 2 1, Al on the 6/mmm site of AlB2, V and its
// apical O on the 4mm axis of P 4 m m, acetylene along that axis, the
// central C of pentaerythritol on the -4 site of I -4 (test structures of
// tests/data/site-keywords). The import chooses a frame and one or two
// SYMPLM keywords; in the written frame, with gemmi's site operators and sympy's real harmonics, the
// components the keywords leave free must be exactly the null space of the
// site operators (l = 1..4), except on -4, where no keywords free P20,
// P32+, P32-, P40, P44+ and P44- together and both programs say which they
// fix.
// PREP CONS SYMP in a fresh Zerna writes the same lines; a refinement of
// the 32 site's multipoles from simulated reflections converges and gives
// back the true populations.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_tools.h"

namespace sitekeywords {
namespace {

namespace fs = std::filesystem;
using zerna::testsupport::build_dir;
using zerna::testsupport::run_in;
using zerna::testsupport::run_python;
using zerna::testsupport::slurp_file;
using zerna::testsupport::TempDir;

std::string data(const std::string& name) {
  return slurp_file(fs::path(ZERNA_SOURCE_DIR) / "tests/data/site-keywords" / name);
}

// The keywords of each atom in the lines "SYMPLM key name ..." of a text,
// in their order.
std::map<std::string, std::vector<std::string>> keywords(const std::string& text) {
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    std::istringstream w(l);
    std::string word, key, name;
    if (w >> word >> key >> name && word == "SYMPLM") out[name].push_back(key);
  }
  return out;
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& k : v) s += (s.empty() ? "" : " ") + k;
  return s;
}

// For each line "par|group|name|keys..." of tasks.txt in d: atom `name` of
// parameter file `par` in space group `group`, its site order, the
// dimension of the functions of l = 1..4 its operators leave unchanged in
// the atom's frame, the number of components the keywords leave free and
// whether each of those is unchanged (1/0); a line of output per task. One
// interpreter for all: its start (sympy's harmonics) is most of a task.
const char* kSpace = R"PY(
import sys
sys.path.insert(0, sys.argv[1] + '/refine/tests'); sys.path.insert(0, sys.argv[1] + '/properties/tests')
import numpy as np, gemmi
import constraints_symplm_reference as ref
import numpy_density as nd
table, wavef = nd.read_table(sys.argv[1] + '/data/zerna.tab'), nd.read_wavef(sys.argv[1] + '/data/WAVEF')
funcs = ref.components()
names = {'in': '-1', '4m': '4z', 'm-3m': 'Oh', '3mmz': 'mz3m'}
for task in open(sys.argv[2]).read().splitlines():
    par, group, name, keys = task.split('|')
    keys = keys.split()
    m = nd.Model(par, table, wavef)
    at = next(a for a in m.atoms if a['name'] == name)
    x, F, M = at['xyz'], at['frame'], m.F
    site = [np.array(op.rot, float) / op.DEN for op in gemmi.SpaceGroup(group).operations()
            if np.allclose((lambda d: d - np.round(d))(np.array(op.apply_to_xyz(list(x))) - x), 0, atol=1e-5)]
    L = [F @ M @ R @ np.linalg.inv(M) @ F.T for R in site]
    rng = np.random.default_rng(5)
    pts = rng.normal(size=(80, 3)); pts /= np.linalg.norm(pts, axis=1)[:, None]
    val = lambda q: np.array([f(np.arccos(np.clip(q[:, 2], -1, 1)), np.arctan2(q[:, 1], q[:, 0])) for f in funcs])
    base = val(pts)
    # f_k(R u) = sum_j D_kj f_j(u); c is unchanged when D^T c = c.
    A = np.vstack([np.linalg.lstsq(base.T, val(pts @ R.T).T, rcond=None)[0] - np.eye(len(funcs)) for R in L])
    s = np.linalg.svd(A, compute_uv=False)
    null = int(np.sum(s < 1e-3 * s[0]))  # coordinates to six digits
    banned = set()
    for k in keys:
        banned |= set(ref.forbidden(funcs, ref.GROUPS[names.get(k, k)], pts))
    free = [k for k in range(1, 25) if k not in banned]
    held = all(np.linalg.norm(A[:, k - 1]) < 1e-3 * s[0] for k in free)
    print('site', len(site), 'null', null, 'free', len(free), 'held', int(held))
)PY";

// The lines of kSpace for tasks "par|group|name|keys".
std::vector<std::string> spaces(const TempDir& d, const std::vector<std::string>& tasks) {
  d.write("space.py", kSpace);
  std::string list;
  for (const std::string& t : tasks) list += t + "\n";
  d.write("tasks.txt", list);
  std::string out;
  int status = 0;
  zerna::testsupport::capture(std::string(ZERNA_PYTHON) + " " + d.str() + "space.py " + ZERNA_SOURCE_DIR + " " +
                                  d.str() + "tasks.txt 2>&1",
                              out, status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  EXPECT_EQ(lines.size(), tasks.size()) << out;
  lines.resize(tasks.size());
  return lines;
}

struct SiteCase {
  const char* structure;
  const char* group;
  const char* atom;
  const char* site;  // site order, dimension allowed, components free, held
  const char* keys;  // the atom's SYMPLM keywords, in the order written
};

TEST(SiteKeywords, KeywordsFreeExactlyWhatTheSiteAllows) {
  const std::vector<SiteCase> cases = {
      // D3: P20, P33+, P40, P43- with the two-fold along x; mz3m fixed P43-.
      {"p321", "P 3 2 1", "Al1", "site 6 null 4 free 4 held 1", "2x 3z"},
      // D6h: P20 and P40 only, the zeros of -3m and -6m2 together; the
      // frame on two B left every multipole free.
      {"alb2", "P 6/m m m", "Al1", "site 24 null 2 free 2 held 1", "mz3m 3min"},
      // D3h: mz3m with X in a mirror.
      {"alb2", "P 6/m m m", "B1", "site 12 null 3 free 3 held 1", "3mmz"},
      // C4v: 4m, with X in a mirror; the apical O no longer cy.
      {"p4mm", "P 4 m m", "V1", "site 8 null 5 free 5 held 1", "4m"},
      {"p4mm", "P 4 m m", "O1", "site 8 null 5 free 5 held 1", "4m"},
      // Acetylene along the 4mm axis: the carbons' cylinder fixed P44+,
      // which the site, and the 4m of the hydrogen atoms, leave free.
      {"acetylene", "P 4 m m", "C1", "site 8 null 5 free 5 held 1", "4m"},
      {"acetylene", "P 4 m m", "H1", "site 8 null 5 free 5 held 1", "4m"},
      // S4: six functions, three free.
      {"pentaerythritol", "I -4", "C1", "site 4 null 6 free 3 held 1", "4mmz"},
  };
  std::map<std::string, std::string> logs;
  // Each structure's file kept here for the one check of the site spaces.
  TempDir all;
  std::vector<std::string> tasks, wanted, traces;
  for (const char* structure : {"p321", "alb2", "p4mm", "acetylene", "pentaerythritol"}) {
    SCOPED_TRACE(structure);
    TempDir d;
    d.write("in.cif", data(std::string(structure) + ".cif"));
    std::string console;
    ASSERT_TRUE(run_in(d, build_dir() + "/import/Import2Zerna", d.str() + "in.cif C m.par", console)) << console;
    const std::string log = d.slurp("Import2Zerna.log");
    const auto imported = keywords(log);
    // A fresh Zerna writes the same lines.
    d.write("s.inp", "FILE PARA m.par\nFILE CONS CONS.txt\nPREP CONS SYMP\nEXIT\n");
    ASSERT_TRUE(run_in(d, ZERNA_EXE, "s.inp", console)) << console;
    const std::string listing = d.slurp("zerna.out");
    EXPECT_EQ(listing.find("not standard/optimal"), std::string::npos) << listing;
    const auto written = keywords(d.slurp("CONS.txt"));
    for (const SiteCase& c : cases) {
      if (std::string(c.structure) != structure) continue;
      SCOPED_TRACE(c.atom);
      const auto k = imported.find(c.atom);
      ASSERT_NE(k, imported.end()) << log;
      EXPECT_EQ(joined(k->second), c.keys) << log;
      // No line for a hydrogen atom in a file that has none.
      const auto w = written.find(c.atom);
      if (c.atom[0] != 'H') {
        ASSERT_NE(w, written.end()) << d.slurp("CONS.txt");
        EXPECT_EQ(joined(w->second), c.keys) << d.slurp("CONS.txt");
      }
      tasks.push_back(all.str() + structure + ".par|" + c.group + "|" + c.atom + "|" + joined(k->second));
      wanted.push_back(c.site);
      traces.push_back(std::string(structure) + " " + c.atom);
    }
    all.write(std::string(structure) + ".par", d.slurp("m.par"));
    logs[structure] = log + listing;
  }
  const std::vector<std::string> got = spaces(all, tasks);
  for (size_t i = 0; i < tasks.size(); ++i) EXPECT_NE(got[i].find(wanted[i]), std::string::npos) << traces[i] << ": " << got[i];
  // Where no keyword frees all the site allows, both programs say so.
  const std::string& pe = logs["pentaerythritol"];
  EXPECT_NE(pe.find("atom C1: local symmetry 4mmz also fixes multipoles its crystallographic site allows (P32+"),
            std::string::npos) << pe;
  EXPECT_NE(pe.find("SYMPLM 4mmz also fixes multipoles its crystallographic site allows: P32+"), std::string::npos)
      << pe;
  for (const char* s : {"p321", "alb2", "p4mm", "acetylene"})
    EXPECT_EQ(logs[s].find("also fixes multipoles"), std::string::npos) << s;
}

// The 32 site through a refinement: reflections simulated from a model
// with all four populations the site allows on Al (tests/data/site-keywords,
// scripts/simulate_site_keywords.sh). With the two SYMPLM lines the
// multipoles of Al converge to the true ones, P43- among them; a second
// PREP CONS SYMP finds both lines already there.
TEST(SiteKeywords, TwoKeywordsRefineTheThreefoldTwofoldSite) {
  TempDir d;
  d.write("in.cif", data("p321.cif"));
  d.write("data.hkl", data("p321.hkl"));
  d.write("true.par", data("p321_true.par"));
  std::string console;
  ASSERT_TRUE(run_in(d, build_dir() + "/import/Import2Zerna", d.str() + "in.cif C m.par", console)) << console;
  d.write("z.inp",
          "FILE PARA m.par\nHKLI I\nFILE DATA data.hkl\nFILE CONS CONS.txt\nPREP CONS FIXY\nPREP CONS SYMP\n"
          "SELE SCA UIJ\nREFI LS 5 CONV 0.01\nSELE SCA UIJ VAL + PLM NOO\nREFI LS 12 CONV 0.001\nPREP CONS SYMP\n"
          "WRIT PARA refined.par\nEXIT\n");
  ASSERT_TRUE(run_in(d, ZERNA_EXE, "z.inp", console)) << console;
  const std::string out = d.slurp("zerna.out");
  for (const char* bad : {"NULL DIAGONAL", "ingular", "diverged", "not optimal symmetries"})
    EXPECT_EQ(out.find(bad), std::string::npos) << bad;
  EXPECT_NE(out.find("converged: current refinement cycles are finished."), std::string::npos) << console;
  const std::string cons = d.slurp("CONS.txt");
  EXPECT_EQ(joined(keywords(cons)["Al1"]), "2x 3z") << cons;
  // The four populations of Al against the true ones in units of their
  // standard uncertainties (the listing's last cycle), and the largest
  // refined population the site forbids.
  const std::string py = "import os\nos.chdir('" + d.str() + "')\n" + R"PY(
import numpy as np
def pops(path, name):
    lines = open(path).read().splitlines()
    k = next(i for i, l in enumerate(lines) if l.startswith('ATOM ') and l.split()[2] == name)
    v = [float(t) for t in ' '.join(lines[k + 3:k + 6]).split()]
    return np.array(v[2:26])
got, true = pops('refined.par', 'Al1'), pops('true.par', 'Al1')
# P20, P33+, P40, P43- by their labels in the listing
allowed = {4: '4P 3ZZ-1', 14: ' X3-3XYY', 16: '16P   Z4', 22: '16P  Y3Z'}
listing = open('zerna.out').read().splitlines()
worst = 0.0
for i, label in allowed.items():
    row = [l for l in listing if l.startswith(label) and ' Al1 ' in l][-1].split()
    new, su = float(row[-3]), float(row[-2])
    assert abs(new - got[i - 1]) < 2e-3, (label, new, got[i - 1])
    worst = max(worst, abs(new - true[i - 1]) / su)
    if i == 22:
        p43 = new / su
print('dev %.2f off %.6f p43 %.1f' % (worst, max(abs(got[i - 1]) for i in range(1, 25) if i not in allowed), p43))
)PY";
  std::istringstream r(run_python(py, d.path()));
  std::string w;
  double dev = 99, off = 1, p43 = 0;
  r >> w >> dev >> w >> off >> w >> p43;
  EXPECT_LT(dev, 3.5) << r.str();
  EXPECT_EQ(off, 0.0) << r.str();
  // The true P43- is 0.25, some eight standard uncertainties.
  EXPECT_GT(p43, 4.0) << r.str();
}

}  // namespace
}  // namespace sitekeywords
