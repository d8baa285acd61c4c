// Reflection files of other programs' layouts through the built Zerna: the
// measured L-alanine reflections rewritten as an XD file (aligned and not),
// as SHELX HKLF 4 files whose fields run into each other, with batch
// numbers and lines after the final 0 0 0, as an HKLF 5 file, and as CIF
// loops (Zerna's own FCF files, a loop of unusual column order and names, a
// structure CIF holding the HKLF 4 lines, a loop of F). Each is read as the
// plain file is (the same agreement after the same refinement) or refused
// with the layout named and the HKLI line that reads it.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "Lib/fortran_io.h"
#include "test_support.h"

namespace zerna {
namespace {

using testsupport::RunResult;
using testsupport::TempDir;

// The files, written by python from the shipped HKLF 4 file.
const char* kWrite = R"PY(
import sys
rows = []
for l in open(sys.argv[1]):
    if len(l.rstrip()) < 28: continue
    h, k, m = int(l[0:4]), int(l[4:8]), int(l[8:12])
    if (h, k, m) == (0, 0, 0): break
    rows.append((h, k, m, float(l[12:20]), float(l[20:28])))
def put(name, lines): open(name, 'w').write(''.join(x + '\n' for x in lines))
put('plain.hkl', ['%d %d %d %.2f %.2f' % r for r in rows])
put('xd.hkl', ['XDNAME F^2 NDAT 7'] + ['%4d%4d%4d%4d%12.3f%10.3f%9.4f' % (h, k, m, 1, y, s, 0.02) for h, k, m, y, s in rows])
put('xd_free.hkl', ['XDNAME F^2 NDAT 7'] + ['%d %d %d %d %.3f %.3f %.4f' % (h, k, m, 1, y, s, 0.02) for h, k, m, y, s in rows])
put('xd_f.hkl', ['XDNAME F NDAT 7'] + ['%4d%4d%4d%4d%12.3f%10.3f%9.4f' % (h, k, m, 1, y, s, 0.02) for h, k, m, y, s in rows])
# Ten times the intensities: F8.2 fields of five digits run into the index
# before them, a negative one after a negative index too.
put('glued.hkl', ['%4d%4d%4d%8.2f%8.2f' % (h, k, m, 10 * y, 10 * s) for h, k, m, y, s in rows])
put('glued_fmt.hkl', ['%d %d %d %.2f %.2f' % (h, k, m, 10 * y, 10 * s) for h, k, m, y, s in rows])
put('batches.hkl', ['%4d%4d%4d%8.2f%8.2f%4d' % (h, k, m, y, s, 1 + i % 3) for i, (h, k, m, y, s) in enumerate(rows)]
    + ['   0   0   0    0.00    0.00   0', 'TITL written after the data', 'CELL 0.71073 5.928 12.26 5.794 90 90 90'])
put('hklf5.hkl', ['%4d%4d%4d%8.2f%8.2f%4d' % (h, k, m, y, s, -2 if i == 7 else 1) for i, (h, k, m, y, s) in enumerate(rows)])
# A loop of odd order, mmCIF names and a free set; a loop of F; no loop.
body = ['data_refl', 'loop_', '_refln.F_squared_sigma', '_refln.index_l', '_refln.F_squared_meas', '_refln.status',
        '_refln.index_h', '_refln.index_k']
for i, (h, k, m, y, s) in enumerate(rows):
    body.append('%.2f %d %.2f %s %d %d' % (s, m, y, 'f' if i % 10 == 0 else 'o', h, k))
body.append('%.2f %d ? o %d %d' % (1.0, 9, 9, 9))
put('odd.cif', body)
f = ['data_f', 'loop_', '_refln_index_h', '_refln_index_k', '_refln_index_l', '_refln_F_meas', '_refln_F_sigma']
for h, k, m, y, s in rows:
    if y > s: f.append('%d %d %d %.3f %.3f' % (h, k, m, y ** 0.5, 0.5 * s / y ** 0.5))
put('amplitudes.cif', f)
put('nothing.cif', ['data_x', '_cell_length_a 5.928'])
put('structure.cif', ['data_ala', '_cell_length_a 5.928', '_shelx_hkl_file', ';']
    + ['%4d%4d%4d%8.2f%8.2f%4d' % (h, k, m, y, s, 1) for h, k, m, y, s in rows] + ['   0   0   0    0.00    0.00   0', ';'])
print(len(rows), sum(1 for i in range(len(rows)) if i % 10 == 0))
)PY";

struct Agreement {
  double r1 = -1, wr2 = -1;
  int nobs = 0;
};

// The last ">>>" line of the listing: R1(F), wR2(F), R(I), wR2(I), ..., N.
Agreement last_agreement(const std::string& listing) {
  Agreement a;
  std::istringstream in(listing);
  for (std::string l; std::getline(in, l);) {
    if (l.compare(0, 4, ">>> ") != 0) continue;
    std::istringstream w(l.substr(4));
    std::vector<double> v;
    for (double x; w >> x;) v.push_back(x);
    if (v.size() < 9) continue;
    a = {v[0], v[3], static_cast<int>(v.back())};
  }
  return a;
}

class Layouts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    dir_->write("a_01.par", testsupport::test_data_text("l-alanine.par"));
    dir_->write("w.py", kWrite);
    std::string out;
    int rc = 0;
    testsupport::capture("cd '" + dir_->str() + "' && " + std::string(ZERNA_PYTHON) + " w.py '" + ZERNA_SOURCE_DATA +
                             "/diffraction/l-alanine/l-alanine.hkl' 2>&1",
                         out, rc);
    ASSERT_EQ(rc, 0) << out;
    std::istringstream(out) >> nrows_ >> nfree_;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Zerna on a file with an HKLI line: scale refined, agreement reported.
  static RunResult run(const std::string& hkli, const std::string& file, Agreement& a, std::string& listing) {
    dir_->write("z.inp", "FILE PARA a_01.par\n" + hkli + "\nFILE DATA " + file + "\nSELE SCA\nREFI LS 2\nWRIT RFAC\nEXIT\n");
    const RunResult r = testsupport::run_zerna(*dir_, "z.inp");
    listing = dir_->slurp("zerna.out");
    a = last_agreement(listing);
    return r;
  }
  static TempDir* dir_;
  static int nrows_, nfree_;
};
TempDir* Layouts::dir_ = nullptr;
int Layouts::nrows_ = 0;
int Layouts::nfree_ = 0;

// Files read right: the agreement of the plain file (the scaled file's own
// for the scaled one), every reflection read, and the listing says how.
TEST_F(Layouts, ReadAsThePlainFile) {
  Agreement plain, scaled;
  std::string l;
  ASSERT_EQ(run("HKLI I", "plain.hkl", plain, l).status, 0) << l;
  ASSERT_EQ(plain.nobs, nrows_);
  ASSERT_EQ(run("HKLI I", "glued_fmt.hkl", scaled, l).status, 0) << l;
  const struct {
    const char* hkli;
    const char* file;
    bool scaled;
    const char* note;  // in the listing
    int nfree;
  } cases[] = {
      {"HKLI I FORMAT (3I4,4X,F12.3,F10.3)", "xd.hkl", false, "XD reflection file: its first line 'XDNAME F^2 NDAT 7'", 0},
      {"HKLI I", "glued.hkl", true, "reflection file in the SHELX HKLF columns: read as  HKLI I FORMAT (3I4,2F8.2)", 0},
      {"HKLI I", "batches.hkl", false, "the batch numbers of columns 29-32 are not read", 0},
      {"HKLI I", "batches.hkl", false, "the reflections end at line ", 0},
      {"HKLI I FORMAT (3I4,2F8.2)", "batches.hkl", false, "the 2 lines after it are not read", 0},
      {"HKLI I", "odd.cif", false, "reflection file in CIF: h k l, F^2 (_refln.F_squared_meas), sigma (_refln.F_squared_sigma), "
                                   "free flag f of _refln.status", -1},
      {"HKLI I", "odd.cif", false, "(1 rows without a value or of status x left out)", -1},
      {"HKLI I", "structure.cif", false, "h k l F^2 sigma of the HKLF 4 lines in _shelx_hkl_file", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " / " + c.hkli);
    Agreement a;
    const RunResult r = run(c.hkli, c.file, a, l);
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_NE(l.find(c.note), std::string::npos) << c.note;
    const Agreement& want = c.scaled ? scaled : plain;
    if (c.nfree < 0) {
      // The free set leaves the refinement: the agreement differs a little.
      EXPECT_EQ(a.nobs, want.nobs - nfree_);
      EXPECT_NE(l.find("  No. reflections marked  FREE in file   :" + fio::fmt_i(nfree_, 7)), std::string::npos);
      EXPECT_NEAR(a.r1, want.r1, 0.2);
    } else {
      EXPECT_EQ(a.nobs, want.nobs);
      EXPECT_NEAR(a.r1, want.r1, 1e-3);
      EXPECT_NEAR(a.wr2, want.wr2, 1e-3);
    }
  }
  // Zerna's own FCF files of the plain data, read back: the same agreement
  // to the three decimals they keep.
  dir_->write("f.inp", "FILE PARA a_01.par\nHKLI I\nFILE DATA plain.hkl\nSELE SCA\nREFI LS 2\nWRIT FCF4 four.fcf\n"
                       "WRIT FCF six.fcf\nEXIT\n");
  ASSERT_EQ(testsupport::run_zerna(*dir_, "f.inp").status, 0);
  for (const char* f : {"four.fcf", "six.fcf"}) {
    Agreement a;
    ASSERT_EQ(run("HKLI I", f, a, l).status, 0) << f;
    EXPECT_EQ(a.nobs, plain.nobs) << f;
    EXPECT_NEAR(a.r1, plain.r1, 0.01) << f;
    EXPECT_NEAR(a.wr2, plain.wr2, 0.01) << f;
  }
  // The loop of F read as F.
  Agreement a;
  ASSERT_EQ(run("HKLI F", "amplitudes.cif", a, l).status, 0) << l;
  EXPECT_GT(a.nobs, nrows_ / 2);
  EXPECT_LT(a.r1, 2 * plain.r1);
}

// Files refused: exit 1, the console names the layout and what reads it.
TEST_F(Layouts, RefusedWithTheLayoutNamed) {
  const struct {
    const char* hkli;
    const char* file;
    std::vector<std::string> texts;
  } cases[] = {
      {"HKLI I", "xd.hkl",
       {"REFLECTION FILE IN XD LAYOUT: xd.hkl",
        "first line 'XDNAME F^2 NDAT 7', then h k l, a batch number, F^2, sigma ...: read in free format, the batch number "
        "would be taken for F^2",
        "read it with   HKLI I FORMAT (3I4,4X,F12.3,F10.3)"}},
      {"HKLI I", "xd_free.hkl", {"REFLECTION FILE IN XD LAYOUT: xd_free.hkl", "its columns are not aligned, so that no HKLI FORMAT reads it"}},
      {"HKLI I FORMAT (3I4,4X,F12.3,F10.3)", "xd_f.hkl",
       {"XD REFLECTION FILE OF F READ AS F^2: xd_f.hkl", "give   HKLI F FORMAT (3I4,4X,F12.3,F10.3)"}},
      {"HKLI I", "xd_f.hkl", {"REFLECTION FILE IN XD LAYOUT", "read it with   HKLI F FORMAT (3I4,4X,F12.3,F10.3)"}},
      {"HKLI I", "hklf5.hkl",
       {"REFLECTION FILE IN SHELX HKLF 5 LAYOUT: hklf5.hkl", "line 8: a negative batch number (columns 29-32)",
        "Zerna refines no twin"}},
      {"HKLI I FORMAT (3I4,2F8.2)", "hklf5.hkl", {"REFLECTION FILE IN SHELX HKLF 5 LAYOUT"}},
      {"HKLI I", "amplitudes.cif", {"CIF REFLECTION FILE OF F READ AS F^2: amplitudes.cif", "give   HKLI F"}},
      {"HKLI I", "nothing.cif",
       {"REFLECTION FILE IN CIF LAYOUT THAT CANNOT BE READ: nothing.cif", "it holds no loop of _refln_index_h, _k, _l"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " / " + c.hkli);
    Agreement a;
    std::string l;
    const RunResult r = run(c.hkli, c.file, a, l);
    EXPECT_EQ(r.status, 1) << r.console;
    for (const std::string& t : c.texts) EXPECT_NE(r.console.find(t), std::string::npos) << t << "\n" << r.console;
    EXPECT_EQ(r.console.find("job finished"), std::string::npos);
  }
}

}  // namespace
}  // namespace zerna
