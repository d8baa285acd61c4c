// The databank reader on a hand-made file of edge cases, the wildcard
// patterns (the Part's cases, and random strings against a greedy matcher
// written independently in Python), and the zero shortening of the writer.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Lib/text.h"
#include "databank/databank.h"
#include "databank/wildcards.h"
#include "test_support.h"

namespace zerna {
namespace {

using testsupport::run_python;
using testsupport::StateDir;
using testsupport::test_data_text;

const AtypeRecord& type(const ZernaState& st, int t) { return st.torva2.dbank[static_cast<size_t>(t - 1)]; }

TEST(DatabankReader, EdgeCasesOfTheHandMadeBank) {
  StateDir s("zerna_bank_");
  ZernaState& st = s.st();
  st.filenames.TORVA2 = s.write("edges.txt", test_data_text("torva2_edges.txt"));
  read_torva2(st);
  ASSERT_EQ(st.torva2.bank_loaded, 1);
  ASSERT_EQ(st.torva2.natypes, 3);  // "REMARK ATOM" is not counted
  // A blank line inside an entry is passed over: the KMD line after it
  // still belongs to the entry, and the TEXT line is cut at "!".
  const AtypeRecord& a = type(st, 1);
  EXPECT_EQ(a.atype_name, "BLANKIN   ");
  EXPECT_FLOAT_EQ(a.kp1, 1.01f);
  EXPECT_FLOAT_EQ(a.kp2, 0.95f);
  EXPECT_FLOAT_EQ(a.plm[3], 0.05f);
  EXPECT_EQ(a.level, "DIP");
  EXPECT_EQ(a.dfs_string.substr(0, 10), "C1c[1h]1h1");
  EXPECT_EQ(std::string(zlib::trim_right(a.info)), "kappa after a blank line");
  ASSERT_EQ(a.dist_esd.size(), 4u);
  EXPECT_FLOAT_EQ(a.dist_esd[3], 0.05f);
  // ESD before DIST, a second DIST, a longer DIST_ESD, a later NBOND and an
  // ANGL_ESD without ANGL never write past the tables; each is warned of.
  const AtypeRecord& b = type(st, 2);
  EXPECT_EQ(b.nbond, 5);
  ASSERT_EQ(b.dist_values.size(), 3u);
  EXPECT_FLOAT_EQ(b.dist_values[0], 1.46f);
  EXPECT_FLOAT_EQ(b.dist_esd[2], 0.03f);
  EXPECT_TRUE(b.angl_esd.empty());
  EXPECT_EQ(b.level, "MON");
  EXPECT_FLOAT_EQ(b.pval, 4.90f);
  EXPECT_FLOAT_EQ(b.pval_esd, 0.03f);
  EXPECT_EQ(std::string(zlib::trim_right(b.wildcard)), "X=C|N;");
  // A lone pair with one bond has one angle.
  const AtypeRecord& c = type(st, 3);
  ASSERT_EQ(c.angl_values.size(), 1u);
  EXPECT_FLOAT_EQ(c.angl_esd[0], 3.0f);
  EXPECT_TRUE(c.score);
  const std::string check = s.check();
  EXPECT_NE(check.find("DIST_ESD line before the DIST line"), std::string::npos);
  EXPECT_NE(check.find("second DIST line"), std::string::npos);
  EXPECT_NE(check.find("NBOND line after the DIST or ANGL line"), std::string::npos);
  EXPECT_NE(check.find("ANGL_ESD line before the ANGL line"), std::string::npos);
}

TEST(DatabankReader, NoEntryWarnsAndLoadsNothing) {
  StateDir s("zerna_bank_");
  ZernaState& st = s.st();
  st.filenames.TORVA2 = s.write("none.txt", "ATOM C1 C ZX C H - CHHH C1c -\n");
  read_torva2(st);
  EXPECT_EQ(st.torva2.bank_loaded, 0);
  EXPECT_EQ(st.runstatus.IBANKREAD, 0);
  EXPECT_NE(s.check().find("zero atom types were found in the file"), std::string::npos);
}

TEST(DatabankReader, MissingFileIsFatalNamingIt) {
  StateDir s("zerna_bank_");
  s.st().filenames.TORVA2 = "absent.txt";
  try {
    read_torva2(s.st());
    FAIL() << "no error";
  } catch (const ZernaError& e) {
    EXPECT_NE(std::string(e.what()).find("Can not open databank file:"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("absent.txt"), std::string::npos);
  }
}

// A zero tolerance or a zero databank uncertainty: an exact agreement adds
// nothing to the score (never 0/0), any difference rules the type out.
TEST(DatabankScore, ZeroDenominatorsScoreExactAgreementZero) {
  StateDir s("zerna_score_");
  ZernaState& st = s.st();
  struct Case {
    float atom, type, esd, tol, want;
  };
  const Case cases[] = {
      {1.200f, 1.200f, 0.010f, 0.0f, 0.0f}, {1.200f, 1.200f, 0.0f, 4.0f, 0.0f},      {1.200f, 1.200f, 0.0f, 0.0f, 0.0f},
      {1.200f, 1.250f, 0.0f, 4.0f, INFINITY}, {1.200f, 1.250f, 0.010f, 0.0f, INFINITY}, {1.200f, 1.250f, 0.010f, 4.0f, 1.25f},
  };
  for (const Case& c : cases) {
    AtypeRecord atom, type;
    atom.atype_index = 1;
    atom.nbond = 2;
    atom.dist_names_sorted = {"C-N", "C-O"};
    atom.dist_values_sorted = {1.340f, c.atom};
    type.dist_values_sorted = {1.340f, c.type};
    type.dist_esd = {0.010f, c.esd};
    st.torva2.testedAtom = {atom};
    st.torva2.dbank = {type};
    const float got = getscore(st, 1, 1, "dist", c.tol);
    SCOPED_TRACE(testing::Message() << c.atom << " " << c.type << " " << c.esd << " " << c.tol);
    EXPECT_FALSE(std::isnan(got));
    if (std::isinf(c.want)) EXPECT_TRUE(std::isinf(got));
    else EXPECT_NEAR(got, c.want, 1e-4f);
  }
}

struct WildCase {
  const char* defs;
  const char* pattern;
  const char* string;
  bool match;
};

TEST(DatabankWildcards, CasesOfTheMatchingRules) {
  const WildCase cases[] = {
      {"X=C|N;", "CX", "C", true},    {"X=C|N;", "CX", "CC", true},   {"X=C|N;", "CX", "CCN", true},
      {"X=C|N;", "CX", "CN", true},   {"X=C|N;", "CX", "CO", false},  {"X=N;", "CXH", "CH", true},
      {"X=N;", "CXH", "CNNH", true},  {"x=C|Cl;", "x", "Cl", true},    {"x=C|Cl;", "x", "C", true},
      {"", "CHH", "CH", true},        {"", "CH", "CHH", false},       {"", "C*", "CNOH", true},
      {"", "C?H", "CNH", true},       {"", "C?H", "CNN", false},      {"", "C?H", "CH", true},
      {"", "", "", true},             {"", "C", "", false},           {"=C;", "X", "C", false},
      {"X=C", "X", "C", false},
  };
  for (const WildCase& c : cases) {
    Wildcards w;
    setwildcards(w, c.defs);
    EXPECT_EQ(matchstring(w, c.string, c.pattern), c.match) << c.defs << " " << c.pattern << " " << c.string;
  }
  Wildcards none;
  EXPECT_EQ(findsubstringend(none, "", ""), 0);
  EXPECT_EQ(findsubstringend(none, "C", ""), -1);
  EXPECT_EQ(matchsubstring(none, "", ""), std::make_pair(0, 0));
  std::string s = zlib::fit_width("C1.5C1C2H", 20);
  for (const char* m : {"1.5", "1", "2"}) removesubstring(none, s, m);
  EXPECT_EQ(s, zlib::fit_width("CCCH", 20));
  removesubstring(none, s, "Br");
  EXPECT_EQ(s, zlib::fit_width("CCCH", 20));
}

// A greedy, non-backtracking matcher written from the rules (two-character
// alternatives before one-character ones; a capital symbol repeats, a small
// one takes exactly one; "?" one character, "*" the rest).
const char* kGreedy = R"PY(
import random, sys
defs = {'X': ['C', 'N'], 'y': ['Cl', 'Br']}
def match(s, p):
    i = j = 0
    while True:
        if i >= len(s): return True
        if j >= len(p): return False
        c = p[j]
        if c == '?': i += 1; j += 1; continue
        if c == '*': return True
        if c in defs:
            took = 0
            for a in defs[c]:
                if len(a) == 2 and s[i:i+2] == a: took = 2; break
            if not took:
                for a in defs[c]:
                    if s[i] == a[0]: took = 1; break
            if c.isupper():
                if took: i += took
                else: j += 1
                continue
            if took: i += took; j += 1; continue
        if c != s[i]: return False
        i += 1; j += 1
rng = random.Random(7)
sym = ['C', 'N', 'O', 'Cl', 'Br', 'H']
pat = ['C', 'N', 'O', 'Cl', 'Br', 'H', 'X', 'y', '?']
for k in range(400):
    s = ''.join(rng.choice(sym) for _ in range(rng.randint(1, 6)))
    p = ''.join(rng.choice(pat) for _ in range(rng.randint(1, 5)))
    print(s, p, int(match(s, p)))
)PY";

TEST(DatabankWildcards, RandomStringsAgreeWithAGreedyMatcher) {
  testsupport::TempDir d;
  std::istringstream in(run_python(kGreedy, d.path()));
  Wildcards w;
  setwildcards(w, "X=C|N;y=Cl|Br;");
  std::string s, p;
  int want = 0, n = 0;
  while (in >> s >> p >> want) {
    ++n;
    EXPECT_EQ(matchstring(w, s, p), want == 1) << s << " against " << p;
  }
  EXPECT_EQ(n, 400);
}

TEST(DatabankWriter, ClearzeroShortensRoundedZerosOnly) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  0.000  1.000", "  0.     1.000"},
      {" -0.000  0.000", " -0.000  0.   "},
      {" 0.00000 0.00000", " 0.      0.     "},
      {"  0.00000", "  0.   00"},  // caught by the first pass
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::string(zlib::trim_right(clearzero_mult(c.in))), std::string(zlib::trim_right(c.out))) << c.in;
  EXPECT_EQ(clearzero_mult("x").size(), 200u);
}

}  // namespace
}  // namespace zerna
