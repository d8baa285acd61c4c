// Structure-factor and reflection files read back by numpy and gemmi:
// FOUR, FCF (LIST 3, 4, 6) and the weighted FCF against the calculated
// values Zerna lists in its HKL file; FCAL of the spherical model against
// gemmi's structure factors of the CIF Zerna wrote; FDEF parts summing to
// FCAL; the binary FCAL; DIFF of a file with itself and of two FCAL files;
// missing reflections; DELY of an unmoved model.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "exports_fixture.h"

namespace zerna {
namespace {

using exporttest::ExportDir;
using exporttest::count_of;
using exporttest::python_ok;

const char* kReflectionCheck = R"PY(
import gemmi, math
import numpy as np
bad = []
def check(ok, what):
    if not ok:
        bad.append(what); print('FAILED:', what)

def rows(path, skip='!'):
    out = []
    for l in open(path):
        if l.lstrip().startswith(skip) or not l.strip(): continue
        out.append(l)
    return out

# HKL: h k l Iobs sigma flag ! Icalc s sigmaw P scale (refined against I, m = 1).
hkl = {}
for l in rows('mol_02.hkl'):
    w = l.replace('!', ' ').split()
    hkl[tuple(int(v) for v in w[:3])] = dict(I=float(w[3]), sig=float(w[4]), Ic=float(w[6]), sw=float(w[8]), k=float(w[10]))
data = np.loadtxt('data.hkl')
check(len(hkl) == len(data), 'HKL count')
check(all(abs(hkl[tuple(int(v) for v in r[:3])]['I'] - r[3]) < 1e-3 * max(1, abs(r[3])) for r in data), 'HKL Iobs = data')

# FOUR: h k l s FoNA FcNA phiNA Fo Fc phi sigFo wsigFo SCAle Free, the first line F(000).
four = {}
for l in rows('mol_02.FOUR'):
    w = l.split()
    four[tuple(int(v) for v in w[:3])] = [float(v) for v in w[3:]]
check(four[(0, 0, 0)][1] > 0, 'F(000) line')
for key, r in hkl.items():
    f = four[key]
    # columns after h k l: s FoNA FcNA phiNA Fo Fc phi sigFo wsigFo SCAle Free
    check(abs(f[5] - math.sqrt(r['Ic'] / r['k'])) < 5e-5 * max(1, f[5]), 'FOUR Fc %s' % (key,))
    check(abs(f[4] - math.sqrt(max(r['I'], 0) / r['k'])) < 5e-5 * max(1, f[4]), 'FOUR Fo %s' % (key,))
    check(abs(f[9] - r['k']) < 2e-3, 'FOUR scale %s' % (key,))

def fcf(path, cols):
    block = gemmi.cif.read(path).sole_block()
    t = block.find('_refln_', ['index_h', 'index_k', 'index_l'] + cols)
    return {(int(r[0]), int(r[1]), int(r[2])): [float(r[3 + i]) for i in range(len(cols))] for r in t}

f4 = fcf('mol_02.fcf4', ['F_squared_calc', 'F_squared_meas', 'F_squared_sigma'])
f6 = fcf('mol_02.fcf6', ['F_squared_meas', 'F_squared_sigma', 'F_calc', 'phase_calc'])
f3 = fcf('mol_02.fcf3', ['F_meas', 'F_sigma', 'A_calc', 'B_calc'])
fw = fcf('mol_02.w4.fcf', ['F_squared_calc', 'F_squared_meas', 'F_squared_sigma'])
check(len(f4) == len(hkl) and len(f6) == len(hkl) and len(f3) == len(hkl) and len(fw) == len(hkl), 'FCF counts')
for key, r in hkl.items():
    k = r['k']
    # The HKL file gives the scale to four decimals: 3e-5 relative.
    check(abs(f4[key][0] - r['Ic'] / k) < 1.5e-3 + 5e-5 * r['Ic'] / k, 'FCF4 Fc2 %s %s %s' % (key, f4[key][0], r['Ic'] / k))
    check(abs(f4[key][1] - r['I'] / k) < 1.5e-3 + 5e-5 * abs(r['I']) / k, 'FCF4 Fo2 %s' % (key,))
    check(abs(f6[key][2] - four[key][5]) < 2e-3 + 1e-5 * four[key][5], 'FCF6 Fc = FOUR Fc %s' % (key,))
    d = (f6[key][3] - four[key][3]) % 360
    check(min(d, 360 - d) < 0.11, 'FCF6 phase = FOUR phiNA %s %s %s' % (key, f6[key][3], four[key][3]))
    check(abs(math.hypot(f3[key][2], f3[key][3]) - four[key][5]) < 2e-3 + 1e-5 * four[key][5], 'FCF3 |A,B| %s' % (key,))
    check(abs(fw[key][2] - r['sw'] / k) < 6e-3 + 5e-5 * r['sw'] / k, 'FCFW sigma %s %s %s' % (key, fw[key][2], r['sw'] / k))

# The header's largest calculated amplitude is the largest one of its list
# (F12.2; the list of LIST 4 gives Fc^2 to 3 decimals).
for path, amp in (('mol_02.fcf4', lambda v: math.sqrt(v[0])), ('mol_02.w4.fcf', lambda v: math.sqrt(v[0])),
                  ('mol_02.fcf6', lambda v: v[2]), ('mol_02.fcf3', lambda v: math.hypot(v[2], v[3]))):
    table = {'mol_02.fcf4': f4, 'mol_02.w4.fcf': fw, 'mol_02.fcf6': f6, 'mol_02.fcf3': f3}[path]
    top = max(amp(v) for v in table.values())
    head = float(gemmi.cif.read(path).sole_block().find_value('_shelx_F_calc_maximum'))
    check(abs(head - top) < 0.006 + 1e-5 * top, '%s F_calc_maximum %s, list %.3f' % (path, head, top))

# FCAL against gemmi on the CIF Zerna wrote: R < 2 %, strong phases within 5 degrees.
small = gemmi.read_small_structure('mol_02.CIF')
calc = gemmi.StructureFactorCalculatorX(small.cell)
num = den = 0.0
worst = 0.0
fcal = {}
for l in rows('mol_02_DYNA.FCAL'):
    w = l.split()
    h = tuple(int(v) for v in w[:3])
    fcal[h] = complex(float(w[4]), float(w[5]))
strong = max(abs(v) for h, v in fcal.items() if h != (0, 0, 0)) * 0.1
for h, F in fcal.items():
    if h == (0, 0, 0): continue
    G = calc.calculate_sf_from_small_structure(small, list(h))
    num += abs(abs(F) - abs(G)); den += abs(G)
    if abs(G) > strong:
        d = abs(math.degrees(math.atan2((F / G).imag, (F / G).real)))
        worst = max(worst, d)
check(num / den < 0.02, 'FCAL R against gemmi %.4f' % (num / den))
check(worst < 5.0, 'FCAL strong phases within 5 degrees: %.2f' % worst)

# FDEF: the three parts add up to the total of FCAL.
for l in rows('mol_02_DYNA.FDEF'):
    w = [float(v) for v in l.split()]
    h = tuple(int(v) for v in w[:3])
    tot = sum(w[4 + 2 * p] * complex(math.cos(math.radians(w[5 + 2 * p])), math.sin(math.radians(w[5 + 2 * p]))) for p in range(3))
    if h in fcal:
        check(abs(tot - fcal[h]) < 2e-3 + 1e-4 * abs(fcal[h]), 'FDEF sum %s' % (h,))

# Binary FCAL: records of 4-byte values framed by their lengths, equal to the text file.
raw = open('mol_02_STAT.FCAL.bin', 'rb').read()
pos, recs = 0, []
while pos < len(raw):
    n = int.from_bytes(raw[pos:pos + 4], 'little'); recs.append(raw[pos + 4:pos + 4 + n]); pos += n + 8
check(np.frombuffer(recs[0], '<i4')[0] == np.frombuffer(recs[1], '<i4')[0], 'binary count records')
text = [l.split() for l in rows('mol_02_STAT.FCAL')]
check(len(recs) - 2 == len(text), 'binary record count')
for rec, t in zip(recs[3:], text[1:]):
    hkl3 = np.frombuffer(rec[:12], '<i4'); v = np.frombuffer(rec[12:], '<f4')
    check(list(hkl3) == [int(x) for x in t[:3]] and abs(v[1] - float(t[4])) < 1e-4 + 1e-6 * abs(v[1]), 'binary row %s' % t[:3])
    if bad: break

# DIFF FC-FC of a file with itself; DIFF FCAL of the dynamic and static files.
for l in rows('Fc1P1-Fc2P2.FOUR'):
    w = l.split()
    check(float(w[4]) == 0.0 and float(w[5]) == 0.0, 'FC-FC self difference ' + l.strip())
dyn = {tuple(int(v) for v in l.split()[:3]): [float(v) for v in l.split()[4:6]] for l in rows('mol_02_DYNA.FCAL')}
sta = {tuple(int(v) for v in l.split()[:3]): [float(v) for v in l.split()[4:6]] for l in rows('mol_02_STAT.FCAL')}
diff = rows('DIFF.FCAL')[1:]
check(len(diff) == len(dyn), 'DIFF FCAL count')
for l in diff:
    w = l.split(); h = tuple(int(v) for v in w[:3])
    check(np.allclose([float(w[4]), float(w[5])], np.subtract(dyn[h], sta[h]), atol=1.5e-3), 'DIFF FCAL %s' % (h,))

# DELY right after the structure factors, without a displacement: every ratio
# 1 (the generated reflections of WRIT FCAL are the ones compared).
check(all(abs(float(l.split()[3]) - 1.0) < 1e-5 for l in rows('mol_02.DELY.hkl')), 'DELY ratios')
print('ALL OK' if not bad else 'FAILED %d' % len(bad))
)PY";

TEST(ExportsReflections, FilesAgreeWithTheCalculatedValues) {
  ExportDir d;
  d.alanine();
  const auto r = d.run(std::string(exporttest::kRefineAlanine) +
                       "WRIT RFAC\nWRIT HKL\nWRIT FOUR\nWRIT FCF3\nWRIT FCF4\nWRIT FCF\nWRIT FCFW\nWRIT CIF\n"
                       "SINT 0 1.08\nWRIT FCAL\nWRIT FCAL STAT\nWRIT FCAL STAT BIN\nWRIT FDEF\n"
                       "DIFF FC-FC mol_02.FOUR mol_02.FOUR\nDIFF FCAL mol_02_DYNA.FCAL mol_02_STAT.FCAL\n"
                       "WRIT RFAC\nWRIT DELY\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.python(kReflectionCheck);
  EXPECT_TRUE(python_ok(out)) << out;
}

// A free-R set (FREE HKL) is marked f in the status column of the FCF
// files, the working reflections o: the f rows are the free ones of the HKL
// file, and RI over the o rows is the working RI of the listing.
TEST(ExportsReflections, FreeReflectionsAreMarkedInTheStatusColumn) {
  ExportDir d;
  d.alanine();
  const auto r = d.run("FREE HKL 10\nSELE SCA\nREFI LS 1\nWRIT RFAC\nWRIT HKL\nWRIT FCF4 f4.fcf\nWRIT FCFW w.fcf\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  const size_t p = lst.rfind("\n>>>");
  ASSERT_NE(p, std::string::npos);
  d.write("summary.txt", lst.substr(p + 4, lst.find('\n', p + 1) - p - 4));
  const std::string out = d.python(R"PY(
import gemmi
free = {tuple(int(v) for v in l.split()[:3]) for l in open('mol_02.hkl') if not l.startswith('!') and l.split()[5] == 'F'}
ri, nref = float(open('summary.txt').read().split()[2]), int(open('summary.txt').read().split()[-1])
bad = []
for name in ('f4.fcf', 'w.fcf'):
    b = gemmi.cif.read(name).sole_block()
    rows = [(tuple(int(v) for v in r[:3]), float(r[3]), float(r[4]), r[5]) for r in map(list,
            b.find(['_refln_index_h', '_refln_index_k', '_refln_index_l', '_refln_F_squared_calc', '_refln_F_squared_meas', '_refln_observed_status']))]
    marked = {h for h, _, _, s in rows if s == 'f'}
    if marked != free or not free: bad.append('%s: %d marked f, %d free' % (name, len(marked), len(free)))
    work = [(c, o) for h, c, o, s in rows if s == 'o']
    if len(work) != nref: bad.append('%s: %d o rows, listing %d' % (name, len(work), nref))
    got = 100 * sum(abs(o - c) for c, o in work) / sum(o for c, o in work)
    if abs(got - ri) > 0.002 + 1e-3 * ri: bad.append('%s: RI %.4f listing %.4f' % (name, got, ri))
print('ALL OK' if not bad else bad)
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
}

// The weighting scheme as the weighted FCF header and the CIF report it:
// each scheme's own formula, coefficients with their significant digits.
TEST(ExportsReflections, WeightingSchemeIsReportedByItsFormula) {
  struct Case {
    const char* wsig;
    const char* fcf;      // after "# Weight(hkl) =  "
    const char* word;     // _refine_ls_weighting_scheme
    const char* details;  // the lines after _refine_ls_weighting_details
  };
  const Case cases[] = {
      {"WSIG 1.", " 1/sigma^2", "sigma", "        ?"},
      {"WSIG UNIT", "unit", "unit", "        ?"},
      {"WSIG 0.5", "1/[0.5*\\s^2^(Fo^2^)]", "calc ", "\n     'calc w =1/[0.5*\\s^2^(Fo^2^)]'"},
      {"WSIG 1. 0.00001", "1/[1.*\\s^2^(Fo^2^)+0.00001*(Fo^2^)^2^]", "calc ",
       "\n     'calc w =1/[1.*\\s^2^(Fo^2^)+0.00001*(Fo^2^)^2^]'"},
      {"WSIG 2.0 0.0004 1.5", "1/{[2.*\\s^2^(Fo^2^)+0.0004*(Fo^2^)^2^]*d^1.5^} where d=\\l/(2sin\\q)", "calc ",
       "\n;\n calc w =1/{[2.*\\s^2^(Fo^2^)+0.0004*(Fo^2^)^2^]*d^1.5^}\n where d=\\l/(2sin\\q)\n;"},
      {"WSIG EBS2 1.3", "1/[2Fo*exp(1.3*s^2^)]^2^ where s=sin\\q/\\l", "calc ",
       "\n     'calc w =1/[2Fo*exp(1.3*s^2^)]^2^ where s=sin\\q/\\l'"},
      {"WSIG SHEL 0.05 0.1", "1/[\\s^2^(Fo^2^)+(0.05P)^2^+0.1P] where P=(Fo^2^+2Fc^2^)/3", "calc ",
       "\n     'calc w =1/[\\s^2^(Fo^2^)+(0.05P)^2^+0.1P] where P=(Fo^2^+2Fc^2^)/3'"},
  };
  auto line_after = [](const std::string& text, const std::string& key) {
    const size_t p = text.find(key);
    if (p == std::string::npos) return std::string("(missing)");
    return text.substr(p + key.size(), text.find('\n', p) - p - key.size());
  };
  for (const Case& c : cases) {
    ExportDir d;
    d.alanine();
    const auto r = d.run(std::string(c.wsig) + "\nWRIT FCFW w.fcf\nWRIT CIF c.cif\n");
    ASSERT_EQ(r.status, 0) << c.wsig << r.console;
    EXPECT_EQ(line_after(d.slurp("w.fcf"), "# Weight(hkl) =  "), c.fcf) << c.wsig;
    const std::string cif = d.slurp("c.cif");
    EXPECT_EQ(line_after(cif, "_refine_ls_weighting_scheme          "), c.word) << c.wsig;
    const std::string key = "_refine_ls_weighting_details ";
    const size_t p = cif.find(key), e = cif.find("\n_atom_sites_solution_primary");
    ASSERT_TRUE(p != std::string::npos && e != std::string::npos) << c.wsig;
    EXPECT_EQ(cif.substr(p + key.size(), e - p - key.size()), c.details) << c.wsig;
  }
}

// An automatic scheme refits its coefficients after every agreement pass,
// the weights of the reflections staying those of the pass before: the
// weighted FCF header gives the coefficients its sigmaw column was computed
// with. Recomputed from that formula on the sigma of the LIST 4 file of the
// same model, every sigmaw of the weighted file is found again (a to five
// digits, b to three: 0.2 %), after a refinement whose last agreement pass
// refitted the weights (LAST) and when the writer runs that pass itself.
TEST(ExportsReflections, WeightedFcfHeaderGivesTheWeightsOfItsLines) {
  struct Case {
    const char* what;
    const char* commands;
  };
  const Case cases[] = {
      {"GOF2, final agreement", "WSIG GOF2\nSELE SCA XYZ UIJ NOH\nREFI LS 4 LAST\n"},
      {"GOF2, agreement by the writer", "WSIG GOF2\nSELE SCA XYZ UIJ NOH\nREFI LS 3\n"},
      {"GOF1, final agreement", "WSIG GOF1\nSELE SCA XYZ UIJ NOH\nREFI LS 3 LAST\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExportDir d;
    d.alanine();
    const auto r = d.run(std::string(c.commands) + "WRIT FCF4 f4.fcf\nWRIT FCFW w.fcf\n");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string out = d.python(R"PY(
import gemmi, re
import numpy as np
head = next(l for l in open('w.fcf') if l.startswith('# Weight(hkl) ='))
m = re.search(r'1/\[([0-9.]+)\*\\s\^2\^\(Fo\^2\^\)(?:\+([0-9.]+)\*\(Fo\^2\^\)\^2\^)?\]', head)
if not m:
    print('FAILED: no formula in', head); raise SystemExit
a, b = float(m.group(1)), float(m.group(2) or 0)
def rows(name):
    t = gemmi.cif.read(name).sole_block().find(['_refln_index_h', '_refln_index_k', '_refln_index_l',
                                               '_refln_F_squared_meas', '_refln_F_squared_sigma'])
    return {tuple(int(v) for v in r[:3]): (float(r[3]), float(r[4])) for r in map(list, t)}
f4, fw = rows('f4.fcf'), rows('w.fcf')
keys = sorted(fw)
if not keys or set(keys) != set(f4):
    print('FAILED: %d weighted rows, %d LIST 4 rows' % (len(fw), len(f4))); raise SystemExit
io = np.array([f4[h][0] for h in keys]); sig = np.array([f4[h][1] for h in keys])
sw = np.array([fw[h][1] for h in keys])
calc = np.sqrt(a * sig ** 2 + b * io ** 2)
worst = np.max(np.abs(sw - calc) / (0.006 + 2e-3 * calc))
print('ALL OK' if worst < 1 else 'FAILED: a=%g b=%g, worst sigmaw %.4f of the tolerance, max rel %.4f' %
      (a, b, worst, np.max(np.abs(sw - calc) / calc)))
)PY");
    EXPECT_TRUE(python_ok(out)) << out;
  }
}

// The weighted FCF keeps its columns (Fc^2 19-30, Fo^2 33-44, sigmaw
// 47-58, status 62) but writes its values as LIST 4 does: three decimals
// and no sigma below 0.001. Two decimals made sigma(I) = 0.004 a 0.00, an
// infinite weight, and cut Fo^2 and Fc^2 to 0.005; a sigma of 2e7 takes
// the E form, where F12.3 ran into the Fo^2 before it. With sigma weights
// (WSIG 1.) every line carries the values of the FCF4 line of its
// reflection, read by columns and by gemmi; so do the FCF6 lines.
TEST(ExportsReflections, WeightedFcfKeepsSmallSigmas) {
  ExportDir d;
  d.urea();
  std::istringstream in(d.slurp("data.hkl"));
  std::string data;
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    int h = 0, k = 0, m = 0;
    std::string io, sig;
    if (!(w >> h >> k >> m >> io >> sig)) continue;
    if (h == 0 && k == 0 && m == 1) sig = "0.004";
    if (h == 0 && k == 0 && m == 3) sig = "0.0004";
    if (h == 0 && k == 0 && m == 2) sig = "2.0e7";
    data += std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(m) + " " + io + " " + sig + "\n";
  }
  d.write("small.hkl", data);
  const auto r = d.run("DELF 1e6\nHKLI I\nFILE DATA small.hkl\nWSIG 1.\nWRIT FCF4 f4.fcf\nWRIT FCFW w.fcf\nWRIT FCF6 f6.fcf\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.python(R"PY(
import gemmi
bad = []
def rows(name):
    t = gemmi.cif.read(name).sole_block().find(['_refln_index_h', '_refln_index_k', '_refln_index_l',
        '_refln_F_squared_calc', '_refln_F_squared_meas', '_refln_F_squared_sigma', '_refln_observed_status'])
    return {tuple(int(v) for v in r[:3]): [float(v) for v in r[3:6]] + [r[6]] for r in map(list, t)}
f4, fw = rows('f4.fcf'), rows('w.fcf')
if not fw or set(fw) != set(f4): bad.append('%d weighted rows, %d LIST 4 rows' % (len(fw), len(f4)))
# Three decimals, four digits of the E form.
tol = lambda x: 6e-4 if abs(x) < 1e7 else 1e-3 * abs(x)
cols = {}
lines = open('w.fcf').read().split('\n')
for l in lines[lines.index(' _refln_observed_status') + 1:]:
    if not l.strip(): continue
    h = tuple(int(l[a:b]) for a, b in ((0, 4), (6, 10), (12, 16)))
    cols[h] = [float(l[18:30]), float(l[32:44]), float(l[46:58]), l[61]]
if cols != fw: bad.append('columns and gemmi differ: %d rows by columns' % len(cols))
for h, v in fw.items():
    if not v[2] > 0: bad.append('%s sigma %s' % (h, v[2]))
    if any(abs(v[i] - f4[h][i]) > tol(f4[h][i]) for i in range(3)):
        bad.append('%s FCFW %s FCF4 %s' % (h, v, f4[h]))
for h, s in (((0, 0, 1), 0.004), ((0, 0, 3), 0.001), ((0, 0, 2), 2e7)):
    if h not in fw or abs(fw[h][2] - s) > tol(s): bad.append('%s sigma %s, not %s' % (h, fw.get(h), s))
# LIST 6 carries the same Fo^2 and sigma.
t6 = gemmi.cif.read('f6.fcf').sole_block().find(['_refln_index_h', '_refln_index_k', '_refln_index_l',
    '_refln_F_squared_meas', '_refln_F_squared_sigma'])
f6 = {tuple(int(v) for v in r[:3]): [float(v) for v in r[3:5]] for r in map(list, t6)}
if set(f6) != set(f4): bad.append('%d LIST 6 rows, %d LIST 4 rows' % (len(f6), len(f4)))
for h, v in f6.items():
    if not v[1] > 0: bad.append('%s LIST 6 sigma %s' % (h, v[1]))
    if h in f4 and any(abs(v[i] - f4[h][i + 1]) > tol(f4[h][i + 1]) for i in range(2)):
        bad.append('%s FCF6 %s FCF4 %s' % (h, v, f4[h]))
print('ALL OK' if not bad else bad[:10])
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
}

// WRIT MISS finds the reflections taken out of the data, by hashed lookup
// of every symmetry image.
TEST(ExportsReflections, MissingReflectionsAreThoseTakenOut) {
  ExportDir d;
  d.alanine();
  const auto full = d.run("WRIT MISS\n");
  ASSERT_EQ(full.status, 0) << full.console;
  const std::string before = d.slurp("missing.hkl");
  // Drop every 50th reflection of the data.
  std::string data = d.slurp("data.hkl"), kept, dropped;
  size_t pos = 0;
  for (int n = 0; pos < data.size(); ++n) {
    const size_t e = data.find('\n', pos);
    const std::string l = data.substr(pos, e - pos + 1);
    (n % 50 == 25 ? dropped : kept) += l;
    pos = e == std::string::npos ? data.size() : e + 1;
  }
  d.write("data.hkl", kept);
  d.write("dropped.hkl", dropped);
  const auto r = d.run("WRIT MISS\n");
  ASSERT_EQ(r.status, 0) << r.console;
  d.write("before.hkl", before);
  const std::string out = d.python(R"PY(
import numpy as np
ops = [np.array(m) for m in ([[1,0,0],[0,1,0],[0,0,1]], [[-1,0,0],[0,-1,0],[0,0,1]], [[1,0,0],[0,-1,0],[0,0,-1]], [[-1,0,0],[0,1,0],[0,0,-1]])]
def canon(h):
    return max(tuple(int(v) for v in np.array(h) @ o) for o in ops)
def read(p):
    return [tuple(int(v) for v in l.split()[:3]) for l in open(p) if l.strip()]
before = {canon(h) for h in read('before.hkl')}
after = {canon(h) for h in read('missing.hkl')}
dropped = {canon(h) for h in read('dropped.hkl')}
ok = after == before | dropped
print('ALL OK' if ok else 'FAILED: %d before, %d after, %d dropped, extra %s' % (len(before), len(after), len(dropped), sorted(after ^ (before | dropped))[:5]))
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
}

// The file body (the first line carries the date).
std::string body(const std::string& text) { return text.substr(text.find('\n') + 1); }

// WRIT FCAL and FDEF cover the range of a RESO or SINT command, else the
// range at start (s up to 2.0), whatever ran before in the run: preparing
// the data (WRIT CIF, WRIT RFAC, REFI) once narrowed them to the data's
// range. WRIT DELY compares against the list of an earlier WRIT FCAL only,
// not against one a CIF export left.
TEST(ExportsReflections, CalculatedFilesDoNotDependOnEarlierCommands) {
  const std::string writes = "WRIT FCAL f.fcal\nWRIT FDEF DYNA f.fdef\n";
  ExportDir fresh;
  fresh.alanine();
  ASSERT_EQ(fresh.run(writes).status, 0);
  const std::string fcal = fresh.slurp("f.fcal"), fdef = fresh.slurp("f.fdef");
  // Independent count: gemmi's unique reflections of P 21 21 21 to d = 0.25 A.
  const std::string out = fresh.python(R"PY(
import gemmi
w = [l.split() for l in open('mol_01.par') if l.startswith('CELL')][0]
cell = gemmi.UnitCell(*[float(v) for v in w[1:7]])
n = len(gemmi.make_miller_array(cell, gemmi.SpaceGroup('P 21 21 21'), 0.25, unique=True))
rows = [l.split() for l in open('f.fcal') if not l.startswith('!')][1:]
smax = max(float(r[3]) for r in rows)
print('ALL OK' if len(rows) == n and smax > 1.99 else 'FAILED: %d rows, gemmi %d, s max %.3f' % (len(rows), n, smax))
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
  struct Case {
    const char* name;
    const char* before;
    bool data;
  };
  const Case cases[] = {{"no data", "", false},        {"after WRIT CIF", "WRIT CIF\n", true},
                        {"after WRIT RFAC", "WRIT RFAC\n", true}, {"after REFI", "SELE SCA\nREFI LS 1\n", true},
                        {"after WRIT MISS", "WRIT MISS\n", true}, {"repeated", "WRIT FCAL f.fcal\n", true}};
  for (const Case& c : cases) {
    ExportDir d;
    d.alanine();
    ASSERT_EQ(d.run(std::string(c.before) + writes, c.data).status, 0) << c.name;
    EXPECT_TRUE(body(d.slurp("f.fcal")) == body(fcal)) << c.name << ": FCAL differs";
    EXPECT_TRUE(body(d.slurp("f.fdef")) == body(fdef)) << c.name << ": FDEF differs";
  }
  // A RESO command does narrow the range, before or after preparing the data.
  std::string reso[2];
  for (int k = 0; k < 2; ++k) {
    ExportDir d;
    d.alanine();
    ASSERT_EQ(d.run(std::string(k ? "WRIT RFAC\n" : "") + "RESO 10 0.7\nWRIT FCAL f.fcal\n").status, 0);
    reso[k] = body(d.slurp("f.fcal"));
  }
  EXPECT_TRUE(reso[0] == reso[1]);
  // d down to 0.7 A itself: 6 9 4 (d 0.70014 A, s 0.71414) is in although
  // the listing prints the limit as 0.714.
  EXPECT_EQ(count_of(reso[0], "\n"), 785);
  EXPECT_NE(reso[0].find("\n   6    9    4  0.714 "), std::string::npos);

  // DELY pairs: the second of each runs more commands before WRIT DELY.
  const char* move = "MOVE ATOM 1 X 0.01\nWRIT DELY\n";
  const std::pair<const char*, const char*> dely[] = {{"WRIT FCAL\n", "WRIT FCAL\nWRIT RFAC\n"},
                                                      {"WRIT RFAC\n", "WRIT RFAC\nWRIT CIF\n"}};
  const int lines[] = {15255 + 1, 2519 + 1};  // DELY keeps the absent reflections
  for (size_t k = 0; k < 2; ++k) {
    std::string files[2];
    for (int j = 0; j < 2; ++j) {
      ExportDir d;
      d.alanine();
      ASSERT_EQ(d.run(std::string(j ? dely[k].second : dely[k].first) + move).status, 0);
      files[j] = d.slurp("mol_02.DELY.hkl");
    }
    EXPECT_EQ(count_of(files[0], "\n"), lines[k]) << dely[k].first;
    EXPECT_TRUE(files[0] == files[1]) << dely[k].second << ": DELY differs";
  }
}

// The calculated values right after `commands` against those of a fresh
// run on the model they leave (written as e.par): the check's output, and
// the listing of the first run in `listing` when given.
std::string against_fresh_run(ExportDir& d, const std::string& commands, std::string* listing = nullptr) {
  const auto r = d.run(commands + "WRIT PARA e.par\nRESO 10 0.8\nWRIT FCAL same.fcal\n", false);
  if (r.status != 0) return "FAILED: the run ended with " + std::to_string(r.status) + "\n" + r.console;
  if (listing) *listing = d.slurp("zerna.out");
  d.model(d.slurp("e.par"));
  if (d.run("RESO 10 0.8\nWRIT FCAL fresh.fcal\n", false).status != 0) return "FAILED: the fresh run";
  return d.python(R"PY(
import numpy as np
def rows(p):
    return {tuple(w[:3]): np.array([float(v) for v in w[3:]]) for w in
            (l.split() for l in open(p) if not l.startswith('!')) if len(w) > 4}
a, b = rows('same.fcal'), rows('fresh.fcal')
# s FA FB F phi: the parts and the amplitude, against the amplitude; the
# written file's rounding alone (populations to 3 decimals) moves them up to
# 5e-3, the frames of the model read up to 0.2 to 1.6
worst = max(np.max(np.abs(a[k][1:4] - b[k][1:4])) / max(1.0, b[k][3]) for k in b)
print('ALL OK' if set(a) == set(b) and len(b) > 500 and worst < 1.5e-2 else 'FAILED: %d / %d rows, worst %.2e' % (len(a), len(b), worst))
)PY");
}

// Commands that move atoms (MOVE, SHAK, ENAN) turn the local frames of the
// atoms whose axes they define: the calculated values after them are those
// of the model written, as a fresh run on that file gives them (within the
// written file's rounding), not those of the frames read at the start.
TEST(ExportsReflections, CalculatedValuesAfterAnEditAreThoseOfTheModelWritten) {
  const std::string model = testsupport::slurp_file(exporttest::source("examples/first-run/true.par"));
  const char* edits[] = {"MOVE C3 1 X 0.05\nMOVE O2 1 Z -0.04\n", "SHAK XYZ 0.05\n", "ENAN\n"};
  for (const char* edit : edits) {
    SCOPED_TRACE(edit);
    ExportDir d;
    d.model(model);
    const std::string out = against_fresh_run(d, edit);
    EXPECT_TRUE(python_ok(out)) << out;
  }
}

// The methyl group of the multipolar L-alanine (C2, whose frame points at
// C1, and its hydrogens) taken to another copy: one cell along a, or the
// image under 1/2-x, -y, 1/2+z.
std::string methyl_away(const std::string& model, bool rotated) {
  std::string out;
  std::istringstream in(model);
  const std::regex atom(R"(^(ATOM +\d+ +(C2|H5|H6|H7) +ALA +1) +(\S+) +(\S+) +(\S+)(.*)$)");
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_match(l, m, atom)) {
      double x = std::stod(m[3]), y = std::stod(m[4]), z = std::stod(m[5]);
      if (rotated) {
        x = 0.5 - x, y = -y, z = 0.5 + z;
      } else {
        x += 1.0;
      }
      char xyz[64];
      std::snprintf(xyz, sizeof xyz, " %.6f %.6f %.6f", x, y, z);
      l = m[1].str() + xyz + m[6].str();
    }
    out += l + "\n";
  }
  return out;
}

// So do the commands that rebuild the model: ASSB moves atoms by symmetry
// and cell shifts, TRDB gives atoms the axes of their databank types (N1
// turns from H1 to H2), ADAT VIR only proposes atoms.
TEST(ExportsReflections, CalculatedValuesAfterBuildingTheModelAreThoseOfTheModelWritten) {
  const std::string multipolar = testsupport::slurp_file(exporttest::source("examples/first-run/true.par"));
  const std::string spherical = testsupport::test_data_text("l-alanine.par");
  struct Case {
    const char* name;
    std::string model;
    const char* commands;
    const char* done;  // what the command's listing says it did
  };
  const Case cases[] = {
      {"ASSB, one cell away", methyl_away(multipolar, false), "ASSB\n", "C2    atom: symmetry position 45501"},
      {"ASSB, symmetry image", methyl_away(multipolar, true), "ASSB\n", "C2    atom: symmetry position 55402"},
      {"TRDB", spherical, "FILE BASE TORVA2.txt\nTRDB\n", "transferred for    13 /    13 atoms"},
      {"ADAT VIR", multipolar, "ADAT VIR\n", "number of lone pairs virtual atoms generated: 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportDir d;
    d.model(c.model);
    d.write("TORVA2.txt", testsupport::slurp_file(exporttest::source("data/TORVA2.txt")));
    std::string lst;
    const std::string out = against_fresh_run(d, c.commands, &lst);
    EXPECT_TRUE(python_ok(out)) << out;
    EXPECT_NE(lst.find(c.done), std::string::npos) << lst;
  }
}

// A long cell axis gives indices of three digits with a sign, which fill
// the four columns of an index: in every FCF layout the three indices must
// stay apart ("   1   0-115" is one CIF value), and gemmi must read back
// the reflections of the data file. One reflection observed 1e7 times its
// calculated intensity gives a ratio too wide for F10.3 in the listing's
// largest-ratio line: it is written as a number, not as asterisks.
TEST(ExportsReflections, LargeIndicesStayApartInTheFcfFiles) {
  ExportDir d;
  d.model(
      "CELL 4.0 4.0 60.0 90 90 90 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\nUOVER 0.0 ISO\n"
      "DUMMY 0\nKAPPA 1\n 1.0 1.0\nATOMS 1\nATOM 1 I1 MOL 1 0.210000 0.330000 0.140000 1.0 1 I\n"
      " ZX 1 1 MON K1 V0 M0 Q0\nUISO 0.01\n7.0 0.0\nSTOP\n");
  // Free format; sigmas so large that no reflection is left out by DELF.
  std::string hkl = " 1 0 -115 2.0e9 1.0e8\n";
  for (int h = -2; h <= 2; ++h)
    for (int k = 0; k <= 1; ++k)
      for (int l : {-115, -100, -99, -3, 4, 99, 100, 112})
        if (!(h == 1 && k == 0 && l == -115))
          hkl += " " + std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l) + " 100.0 1.0e4\n";
  d.write("data.hkl", hkl);
  const auto r = d.run("HKLI I\nFILE DATA data.hkl\nWRIT FCF3 f3.fcf\nWRIT FCF4 f4.fcf\nWRIT FCF6 f6.fcf\nWRIT FCFW w.fcf\n",
                       false);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.python(R"PY(
import gemmi
want = [tuple(int(v) for v in l.split()[:3]) for l in open('data.hkl')]
bad = []
for name in ('f3.fcf', 'f4.fcf', 'f6.fcf', 'w.fcf'):
    try:
        b = gemmi.cif.read(name).sole_block()
        got = [tuple(int(v) for v in r) for r in b.find('_refln_index_', ['h', 'k', 'l'])]
    except Exception as e:
        bad.append('%s: %s' % (name, e))
        continue
    if got != want: bad.append('%s: %d rows, not the %d of the data' % (name, len(got), len(want)))
print('ALL OK' if not bad else bad)
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
  // Every largest-ratio line of the listing: a number, the three indices
  // apart, then the observed and calculated values.
  const std::string lst = d.slurp("zerna.out");
  int lines = 0;
  for (size_t p = lst.find("max Io/Ic ="); p != std::string::npos; p = lst.find("max Io/Ic =", p + 1)) {
    const std::string line = lst.substr(p, lst.find('\n', p) - p);
    ++lines;
    EXPECT_EQ(line.find('*'), std::string::npos) << line;
    std::istringstream w(line.substr(11));
    double ratio = 0.0;
    std::string for_, refl, obs;
    int h = 0, k = 0, l = 0;
    EXPECT_TRUE(w >> ratio >> for_ >> refl >> h >> k >> l >> obs) << line;
    EXPECT_GT(ratio, 1e6) << line;
    EXPECT_EQ(obs, "obs") << line;
  }
  EXPECT_GT(lines, 0);
}

}  // namespace
}  // namespace zerna
