// Reflection files written by other programs, through the built Zerna: CIF
// loops read as gemmi reads them (indices, values and sigmas of every row,
// also after a long comment header), and the forms Zerna does not refine
// (twin component numbers in the batch column, two data sets in one CIF:
// two loops, or one loop of several wavelengths or crystals; a
// value with its uncertainty in parentheses) refused with the file and the
// line named instead of being read as something else.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Lib/fortran_io.h"
#include "test_support.h"

namespace zerna {
namespace {

using testsupport::RunResult;
using testsupport::TempDir;

// Three spherical atoms in P1.
const char* kModel =
    "! hand-made model\nCELL 6.10 7.20 8.30 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\n"
    "BOVER 0.0 ISO\nKAPPA 3\n 1.00 1.00\n 1.00 1.00\n 1.00 1.00\nATOMS 3\n"
    "ATOM 1 O1 MOL 1 0.11 0.23 0.31 1.0 1 O\nZX 2 3 MON K1 V0 M0 Q0\nUISO 0.012\n6.0 0.0\n"
    "ATOM 2 C1 MOL 1 0.27 0.41 0.12 1.0 1 C\nZX 1 3 MON K2 V0 M0 Q0\nUISO 0.015\n4.0 0.0\n"
    "ATOM 3 N1 MOL 1 0.35 0.12 0.44 1.0 1 N\nZX 2 1 MON K3 V0 M0 Q0\nUISO 0.013\n5.0 0.0\nSTOP\n";

struct Refl {
  int h, k, l;
  double y, sig;
};

// Twelve reflections, a negative intensity among them.
std::vector<Refl> measured() {
  std::vector<Refl> r;
  for (int h = -1; h <= 2; h += 3)
    for (int k = 0; k <= 1; ++k)
      for (int l = 0; l <= 2; ++l) r.push_back({h, k, l, 100.0 * h + 10.0 * k + l + 0.125, 2.0 + 0.5 * l});
  r[4].y = -3.5;
  return r;
}

// The lines of the reflections, the sixth word of line i from `sixth`.
std::string lines_of(const std::vector<Refl>& r, const char* layout, const std::vector<std::string>& sixth) {
  std::string t;
  char b[128];
  for (size_t i = 0; i < r.size(); ++i) {
    std::snprintf(b, sizeof b, layout, r[i].h, r[i].k, r[i].l, r[i].y, r[i].sig, sixth[i].c_str());
    t += b + std::string("\n");
  }
  return t;
}

std::vector<std::string> batches(std::vector<std::pair<size_t, std::string>> set) {
  std::vector<std::string> b(measured().size(), "1");
  for (const auto& s : set) b[s.first] = s.second;
  return b;
}

RunResult run(TempDir& dir, const std::string& name, const std::string& text, const std::string& hkli,
              const std::string& after, std::string& listing) {
  dir.write("fr_00.par", kModel);
  dir.write(name, text);
  const std::string data = ZERNA_DATA_DIR;
  dir.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE PARA fr_00.par\n" + hkli +
                           "\nFILE DATA " + name + "\n" + after + "EXIT\n");
  const RunResult r = testsupport::run_zerna(dir, "run.inp");
  listing = dir.slurp("zerna.out");
  return r;
}

std::string cif_loop(const std::vector<Refl>& r, const std::string& header) {
  std::string t = header + "loop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n_refln_F_squared_meas\n"
                           "_refln_F_squared_sigma\n";
  char b[128];
  for (const Refl& x : r) {
    std::snprintf(b, sizeof b, "%d %d %d %.3f %.3f\n", x.h, x.k, x.l, x.y, x.sig);
    t += b;
  }
  return t;
}

// Files that hold what Zerna does not refine: exit 1, the listing names
// the file, the line and why.
TEST(ForeignReflectionFiles, RefusedWithFileAndLineNamed) {
  std::vector<Refl> r = measured();
  // An HKLF 5 file in its columns but for one intensity one column too wide
  // (one odd line leaves it in its columns).
  std::string wide = lines_of(r, "%4d%4d%4d%8.2f%8.2f%4s", batches({{6, "-2"}}));
  wide.replace(wide.find("\n") + 13, 0, " ");
  std::string with_su = cif_loop(r, "data_su\n");
  with_su.replace(with_su.find("-1 0 2 -97.875"), 14, "-1 0 2 -97.875(12)");
  std::vector<Refl> first(r.begin(), r.begin() + 5), second(r.begin() + 5, r.end());
  const struct {
    const char* name;
    std::string file, text;
    std::vector<std::string> said;
  } cases[] = {
      {"twin numbers after sigma", "twin.hkl", lines_of(r, "%d %d %d %.2f %.2f %s", batches({{3, "-2"}, {9, "-3"}})),
       {"REFLECTION FILE IN SHELX HKLF 5 LAYOUT: twin.hkl",
        "line 4: the batch number -2 after sigma marks a reflection of overlapping twin components, not a free reflection",
        "Zerna refines no twin"}},
      {"twin number after a negative index", "twin.hkl", lines_of(r, "%d %d %d %.2f %.2f %s", batches({{1, "-1"}})),
       {"line 2: the batch number -1 after sigma"}},
      {"twin file with a line out of its columns", "wide.hkl", wide,
       {"REFLECTION FILE IN SHELX HKLF 5 LAYOUT: wide.hkl", "line 7: a negative batch number (columns 29-32)"}},
      {"two data sets", "two.cif",
       cif_loop(first, "data_one\n") + cif_loop(second, "data_two\n"),
       {"REFLECTION FILE IN CIF LAYOUT THAT CANNOT BE READ: two.cif",
        "it holds more than one loop of _refln_index_h, _k, _l (lines 2 and 14)"}},
      {"value with its uncertainty", "su.cif", with_su,
       {"REFLECTION FILE IN CIF LAYOUT THAT CANNOT BE READ: su.cif",
        "line 10: a value of its _refln loop is not a number: -97.875(12) 3.000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("zerna_foreign_");
    std::string listing;
    const RunResult res = run(dir, c.file, c.text, "HKLI I", "WRIT RFAC\n", listing);
    EXPECT_EQ(res.status, 1) << listing;
    for (const std::string& s : c.said) EXPECT_NE(listing.find(s), std::string::npos) << s << "\n" << listing;
  }
}

// A CIF loop with an id column per row (`tags`, the values of row i from
// `ids`) after h k l F^2 sigma.
std::string cif_loop_ids(const std::vector<Refl>& r, const std::string& header, const std::vector<std::string>& tags,
                         const std::vector<std::vector<std::string>>& ids) {
  std::string t = header + "loop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n_refln_F_squared_meas\n"
                           "_refln_F_squared_sigma\n";
  for (const std::string& tag : tags) t += tag + "\n";
  char b[128];
  for (size_t i = 0; i < r.size(); ++i) {
    std::snprintf(b, sizeof b, "%d %d %d %.3f %.3f", r[i].h, r[i].k, r[i].l, r[i].y, r[i].sig);
    t += b;
    for (const std::string& v : ids[i]) t += " " + v;
    t += "\n";
  }
  return t;
}

// The rows of each id of a column as gemmi reads them: "id n" lines.
const char* kCountIds = R"PY(
import sys, gemmi
counts = {}
for b in gemmi.cif.read(sys.argv[1]):
    for v in b.find_values(sys.argv[2]):
        counts[v] = counts.get(v, 0) + 1
for v, n in counts.items():
    print(v, n)
)PY";

// A loop whose rows carry several wavelength or crystal ids holds several
// data sets: refused with the column and its ids named (rows per id as
// gemmi counts them), not merged into one set of the cell's wavelength.
TEST(ForeignReflectionFiles, CifLoopOfSeveralWavelengthsOrCrystalsRefused) {
  const std::vector<Refl> r = measured();
  std::vector<std::vector<std::string>> two_wl, two_xtal, wl_unknown;
  for (size_t i = 0; i < r.size(); ++i) {
    two_wl.push_back({i < 7 ? "1" : "2", "c1"});
    two_xtal.push_back({"1", i % 2 ? "B" : "A"});
    wl_unknown.push_back({i == 3 ? "?" : i < 9 ? "Mo" : "Ag"});
  }
  const struct {
    const char* name;
    std::string text;
    const char* tag;
    std::vector<std::string> said;
  } cases[] = {
      {"two wavelengths", cif_loop_ids(r, "data_wl\n", {"_refln_wavelength_id", "_refln_crystal_id"}, two_wl),
       "_refln_wavelength_id",
       {"its _refln loop (line 2) holds the reflections of 2 wavelengths, _refln_wavelength_id 1 (7 rows) and 2 (5 rows): "
        "read as one set they would be refined as one measurement",
        "give the rows of one wavelength, or lines of h k l Y sigma with a WAVL line before those of each further "
        "wavelength"}},
      {"two crystals, mmCIF names", cif_loop_ids(r, "data_xtal\n", {"_refln.wavelength_id", "_refln.crystal_id"}, two_xtal),
       "_refln.crystal_id",
       {"holds the reflections of 2 crystals, _refln.crystal_id A (6 rows) and B (6 rows)",
        "give the rows of one crystal, in a file of their own"}},
      {"an unknown id beside two", cif_loop_ids(r, "data_q\n", {"_refln_wavelength_id"}, wl_unknown),
       "_refln_wavelength_id", {"_refln_wavelength_id Mo (8 rows) and Ag (3 rows)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("zerna_foreign_");
    std::string listing;
    const RunResult res = run(dir, "sets.cif", c.text, "HKLI I", "WRIT RFAC\n", listing);
    EXPECT_EQ(res.status, 1) << listing;
    EXPECT_NE(listing.find("REFLECTION FILE IN CIF LAYOUT THAT CANNOT BE READ: sets.cif"), std::string::npos) << listing;
    for (const std::string& s : c.said) EXPECT_NE(listing.find(s), std::string::npos) << s << "\n" << listing;
    dir.write("count.py", kCountIds);
    std::string out;
    int rc = 0;
    testsupport::capture("cd '" + dir.str() + "' && " + std::string(ZERNA_PYTHON) + " count.py sets.cif " + c.tag + " 2>&1",
                         out, rc);
    ASSERT_EQ(rc, 0) << out;
    std::istringstream in(out);
    for (std::string id, n; in >> id >> n;) {
      if (id == "?") continue;
      EXPECT_NE(listing.find(" " + id + " (" + n + " rows)"), std::string::npos) << id << " " << n;
    }
  }
}

// Batch numbers after sigma that are no twin components, and the "-" free
// flag of Zerna's own files, still read.
TEST(ForeignReflectionFiles, PositiveBatchesAndTheFreeFlagRead) {
  const std::vector<Refl> r = measured();
  const struct {
    const char* name;
    std::vector<std::string> sixth;
    int nfree;
  } cases[] = {
      {"batch numbers", batches({{2, "2"}, {5, "13"}}), 0},
      {"free flag", batches({{8, "-"}, {7, "F"}}), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("zerna_foreign_");
    std::string listing;
    const RunResult res = run(dir, "data.hkl", lines_of(r, "%d %d %d %.3f %.3f %s", c.sixth), "HKLI I", "WRIT RFAC\n", listing);
    ASSERT_EQ(res.status, 0) << listing;
    EXPECT_NE(listing.find("  Total number of reflections read       :" + fio::fmt_i(12, 7)), std::string::npos) << listing;
    EXPECT_NE(listing.find("  No. reflections marked  FREE in file   :" + fio::fmt_i(c.nfree, 7)), std::string::npos)
        << listing;
  }
}

// Free-format lines with numbers in exponent form: the "-" of an exponent
// is no glued sign of the next number.
TEST(ForeignReflectionFiles, ExponentsInFreeFormatRead) {
  std::vector<Refl> r = measured();
  std::string text;
  char b[128];
  for (Refl& x : r) {
    x.h += 2;
    x.y *= 0.01;
    x.sig *= 0.01;
    std::snprintf(b, sizeof b, "%d %d %d %.4E %.4e\n", x.h, x.k, x.l, x.y, x.sig);
    text += b;
    std::istringstream(b) >> x.h >> x.k >> x.l >> x.y >> x.sig;  // as written
  }
  TempDir dir("zerna_foreign_");
  std::string listing;
  const RunResult res = run(dir, "data.hkl", text, "HKLI I\nSIGC -99", "WRIT HKL read.hkl\n", listing);
  ASSERT_EQ(res.status, 0) << listing;
  std::map<std::array<int, 3>, std::pair<double, double>> got;
  std::istringstream in(dir.slurp("read.hkl"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '!') continue;
    int h = 0, k = 0, l = 0;
    double y = 0, s = 0;
    std::istringstream(line) >> h >> k >> l >> y >> s;
    got[{h, k, l}] = {y, s};
  }
  ASSERT_EQ(got.size(), r.size());
  for (const Refl& x : r) {
    const auto it = got.find({x.h, x.k, x.l});
    ASSERT_NE(it, got.end()) << x.h << " " << x.k << " " << x.l;
    EXPECT_NEAR(it->second.first, x.y, 1e-6 + 1e-6 * std::fabs(x.y));
    EXPECT_NEAR(it->second.second, x.sig, 1e-4);
  }
}

// gemmi's reading of the CIF against the reflections Zerna wrote with WRIT
// HKL (intensities: F and sigma(F) turned into F^2 and 2 max(F, sigma) sigma).
const char* kCompare = R"PY(
import sys, math, gemmi
cif, out, y_tag, s_tag, amplitudes = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5] == 'F'
doc = gemmi.cif.read(cif)
tables = [t for t in (b.find('_refln_', ['index_h', 'index_k', 'index_l', y_tag, s_tag]) for b in doc) if len(t)]
assert len(tables) == 1
ref = {}
for row in tables[0]:
    y, s = gemmi.cif.as_number(row[3]), gemmi.cif.as_number(row[4])
    if math.isnan(y) or math.isnan(s): continue
    if amplitudes: y, s = y * y, 2 * max(y, s) * s
    ref[(int(row[0]), int(row[1]), int(row[2]))] = (y, s)
got = {}
for line in open(out):
    if line.startswith('!'): continue
    w = line.split()
    got[(int(w[0]), int(w[1]), int(w[2]))] = (float(w[3]), float(w[4]))
assert len(got) == len(ref), (len(got), len(ref))
assert set(got) == set(ref), set(got) ^ set(ref)
for k, (y, s) in ref.items():
    assert abs(got[k][0] - y) <= 2e-6 * abs(y) + 1e-4, (k, got[k], y)
    assert abs(got[k][1] - s) <= 2e-6 * abs(s) + 1e-4, (k, got[k], s)
print('same', len(ref))
)PY";

TEST(ForeignReflectionFiles, CifLoopsReadAsGemmiReadsThem) {
  const std::vector<Refl> r = measured();
  // Observed status, a row without a value, a negative intensity (kept by
  // the cut-off below every one), and a comment header longer
  // than the first lines that are looked at for a data_ line.
  std::string header;
  for (int i = 0; i < 60; ++i) header += "# deposited reflections, comment line " + std::to_string(i + 1) + "\n";
  std::string status = header + "data_deposited\n_cell_length_a 6.10\nloop_\n_refln_index_h\n_refln_index_k\n"
                                "_refln_index_l\n_refln_F_squared_meas\n_refln_F_squared_sigma\n_refln_observed_status\n";
  std::string amplitudes = "data_f\nloop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n_refln_F_meas_au\n"
                           "_refln_F_meas_sigma_au\n";
  char b[128];
  for (const Refl& x : r) {
    std::snprintf(b, sizeof b, "%d %d %d %.3f %.3f %s\n", x.h, x.k, x.l, x.y, x.sig, x.y > 2 * x.sig ? "o" : "<");
    status += b;
    const double f = x.y > 0 ? std::sqrt(x.y) : 0.0;
    std::snprintf(b, sizeof b, "%d %d %d %.4f %.4f\n", x.h, x.k, x.l, f, x.y > 0 ? 0.5 * x.sig / f : 1.0);
    amplitudes += b;
  }
  status += "3 1 1 ? 2.000 o\n";
  // Small values in exponent form (1.2E-05) after indices without a sign.
  std::string exponents = cif_loop({}, "data_e\n");
  for (const Refl& x : r) {
    std::snprintf(b, sizeof b, "%d %d %d %.4E %.4E\n", x.h + 2, x.k, x.l, 1e-4 * x.y, 1e-4 * x.sig);
    exponents += b;
  }
  // One wavelength and one crystal (an unknown one on a row), scale groups
  // (frames of that crystal): one data set.
  std::vector<std::vector<std::string>> one_set;
  for (size_t i = 0; i < r.size(); ++i) one_set.push_back({"1", i == 5 ? "?" : "1", std::to_string(i % 3 + 1)});
  const std::string ids = cif_loop_ids(r, "data_ids\n", {"_refln_wavelength_id", "_refln_crystal_id", "_refln_scale_group_code"},
                                       one_set);
  const struct {
    const char* file;
    std::string text;
    const char* hkli;
    const char* letter;
    const char* y_tag;
    const char* s_tag;
  } cases[] = {
      {"status.cif", status, "HKLI I\nSIGC -99", "I", "F_squared_meas", "F_squared_sigma"},
      {"exponents.cif", exponents, "HKLI I\nSIGC -99", "I", "F_squared_meas", "F_squared_sigma"},
      {"amplitudes.cif", amplitudes, "HKLI F\nSIGC -99", "F", "F_meas_au", "F_meas_sigma_au"},
      {"ids.cif", ids, "HKLI I\nSIGC -99", "I", "F_squared_meas", "F_squared_sigma"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir("zerna_foreign_");
    std::string listing;
    const RunResult res = run(dir, c.file, c.text, c.hkli, "WRIT HKL read.hkl\n", listing);
    ASSERT_EQ(res.status, 0) << listing;
    EXPECT_NE(listing.find("  Total number of reflections read       :" + fio::fmt_i(12, 7)), std::string::npos) << listing;
    dir.write("compare.py", kCompare);
    std::string out;
    int rc = 0;
    testsupport::capture("cd '" + dir.str() + "' && " + std::string(ZERNA_PYTHON) + " compare.py " + c.file +
                             " read.hkl " + c.y_tag + " " + c.s_tag + " " + c.letter + " 2>&1",
                         out, rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("same 12"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace zerna
