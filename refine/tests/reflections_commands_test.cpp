// The reflection commands reached through the command interpreter, on the
// test model of the model fixture.
#include <cstring>
#include <sstream>

#include "commands/dispatcher.h"
#include "Lib/fortran_io.h"
#include "model_fixture.h"
#include "reflections/reflections.h"

namespace zerna::testing {
namespace {

// One run of eleven commands on a single state: the later checks depend on the effects of the
// earlier commands, so a new command or data line can shift the counts below.
TEST(Commands, ReflectionWordsReachTheirRoutines) {
  ModelDir m;
  ASSERT_EQ(m.read_text(kBaseModel), "");
  ZernaState& st = m.st();
  st.currentstatus.NTABREAD = 1;
  std::string text;
  // h starts at 1, so the divisor h + k + l is never zero; the values fall from 100 at 1 0 0 to 10
  // at 4 3 3. The loops give 4 * 4 * 4 = 64 lines.
  for (int h = 1; h <= 4; ++h)
    for (int k = 0; k <= 3; ++k)
      for (int l = 0; l <= 3; ++l) text += fio::free_line({h, k, l, 100.0f / (h + k + l), 1.0f}) + "\n";
  text += fio::free_line({1, 0, 0, 101.0f, 1.0f}) + "\n";  // a repeated measurement
  m.write("data.hkl", text);
  const char* lines[] = {"OMIT 2 2 2", "FILE DATA data.hkl", "HKLI F", "RESO 10 0.5", "FREE HKL 5",
                         "WSIG UNIT", "YMIN 5.0", "WRIT MERG", "WRIT WILS", "WRIT SCAL", "WRIT FREE"};
  // The message is kept and compared with an empty string, so a failing command shows its own text
  // in the log; the commands after it are not run.
  std::string err;
  try {
    for (const char* l : lines) command(st, l);
  } catch (const ZernaError& e) {
    err = e.what();
  }
  ASSERT_EQ(err, "");
  EXPECT_EQ(st.options.OBSLETTER, 'F');
  // The two limits are given as d and held as 1 / (2d): 10 becomes 0.05 and 0.5 becomes 1.0.
  EXPECT_FLOAT_EQ(st.options.RESO[0], 0.05f);
  EXPECT_FLOAT_EQ(st.options.RESO[1], 1.0f);
  EXPECT_EQ(st.data.nobs, 64);  // 65 lines less the OMIT entry
  // One in five of the 64 reflections left, rounded down: 64 / 5 = 12.
  EXPECT_EQ(st.data.nfree, 12);
  EXPECT_EQ(st.wsig.wsig_scheme, "UNIT");
  EXPECT_FLOAT_EQ(st.options.YCALC_MIN, 5.0f);
  EXPECT_TRUE(m.exists("data_merg.hkl"));
  const std::string lst = m.listing();
  // Only the second 1 0 0 line merges with another, hence one fewer than the 64 read.
  EXPECT_NE(lst.find("Merged reflections:  Nobs= 64  ----> 63"), std::string::npos);
  EXPECT_NE(lst.find("Wilson Plot Analysis"), std::string::npos);
  EXPECT_NE(lst.find("sinTheta  Resolution Scale   Ratio "), std::string::npos);
  EXPECT_NE(lst.find("Write average free rfactors: FREE HKL 5"), std::string::npos);
}

// A reflection file read on 1, 2 and 8 threads (PARL): the same reflections
// bit for bit, the same counts, the same listing and the same first fatal
// error, naming the first bad line in file order, whatever the count. The
// files are long enough to be read by many chunks of lines, their faults
// late in the file and repeated after it.
struct ThreadReadCase {
  // Also the suffix of the test name, so it must be unique and keep to characters GoogleTest
  // accepts there.
  const char* name;
  const char* hkli;                 // the HKLI command
  bool shelx;                       // lines in the (3I4,2F8.2) columns, else free format
  std::vector<std::pair<int, std::string>> replaced;  // 1-based line, new text
  const char* fatal;                // in the fatal message, "" when the reading ends well
};

// The case by its name in the test log.
void PrintTo(const ThreadReadCase& c, std::ostream* os) { *os << c.name; }

// Builds the text of the data file from the case alone, so each thread count reads the same bytes
// and the test can parse the text again as its reference.
std::string thread_case_file(const ThreadReadCase& c) {
  std::vector<std::string> lines;
  // The full ranges would give 13 * 13 * 30 = 5070 lines; the size test in all three loops stops
  // them at 5000, with 12 10 20 as the last. l starts at 1, so 0 0 0 never occurs.
  for (int h = 0; h <= 12 && lines.size() < 5000; ++h)
    for (int k = 0; k <= 12 && lines.size() < 5000; ++k)
      for (int l = 1; l <= 30 && lines.size() < 5000; ++l) {
        const float y = 1000.0f / static_cast<float>(1 + h * h + k * k + l), sig = 0.5f + 0.01f * static_cast<float>(l);
        lines.push_back(c.shelx ? fio::fmt("(3I4,2F8.2)", {h, k, l, y, sig}) : fio::free_line({h, k, l, y, sig}));
      }
  for (const auto& [at, text] : c.replaced) lines[static_cast<size_t>(at - 1)] = text;
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// What one run leaves behind, copied so that it outlives the run's ModelDir. After a fatal error
// the other members hold the state reached by then, and they are compared as well.
struct ThreadReadResult {
  std::string fatal;
  std::vector<std::string> listing;
  std::vector<Reflection> refl;
  int nobs = 0, nvalid = 0, nfree = 0, nrej = 0;
  float smax_read = 0.0f;
};

ThreadReadResult read_on_threads(const ThreadReadCase& c, int threads) {
  ModelDir m;
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns a result.
  EXPECT_EQ(m.read_text(kBaseModel), "");
  ZernaState& st = m.st();
  st.currentstatus.NTABREAD = 1;
  m.write("data.hkl", thread_case_file(c));
  // A limit of the count asked for, as ZERNA_THREADS gives: PARL alone
  // stops at the cores the test may use.
  st.options.THREADS_LIMIT = threads;
  ThreadReadResult r;
  try {
    // A throw skips the remaining commands, but the result is still filled below; fatal stays
    // empty when all four commands succeed.
    for (const std::string& l : {"PARL " + std::to_string(threads), std::string(c.hkli), std::string("FILE DATA data.hkl"),
                                 std::string("WRIT WILS")})
      command(st, l);
  } catch (const ZernaError& e) {
    r.fatal = e.what();
  }
  // The listing and the check file without the lines that name the thread
  // count, the folder of the run left out.
  const std::string dir = m.path("");
  // Each call has its own ModelDir, so the folder may differ between runs and would spoil the
  // comparison of messages. The loop erases one occurrence per pass and relies on dir not being
  // empty, since an empty string is always found.
  for (size_t p; (p = r.fatal.find(dir)) != std::string::npos;) r.fatal.erase(p, dir.size());
  for (const std::string& text : {m.listing(), m.check()}) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      // The match is case-sensitive and drops the whole line, so whatever else stands on such a
      // line is not compared.
      if (line.find("thread") != std::string::npos || line.find("PARL") != std::string::npos) continue;
      for (size_t p; (p = line.find(dir)) != std::string::npos;) line.erase(p, dir.size());
      r.listing.push_back(line);
    }
  }
  r.refl = st.data.refl;
  r.nobs = st.data.nobs;
  r.nvalid = st.data.nvalid;
  r.nfree = st.data.nfree;
  r.nrej = st.data.nrej_isig + st.data.nrej_smax + st.data.nrej_smin;
  r.smax_read = st.data.smax_read;
  return r;
}

class ReadingOnThreads : public ::testing::TestWithParam<ThreadReadCase> {};

// The single-thread run is first checked against the case itself, then serves as the reference for
// the other counts; without the first step an error common to all counts would pass.
TEST_P(ReadingOnThreads, SameReflectionsMessagesAndFirstErrorForAnyCount) {
  const ThreadReadCase& c = GetParam();
  const ThreadReadResult one = read_on_threads(c, 1);
  if (*c.fatal) {
    EXPECT_NE(one.fatal.find(c.fatal), std::string::npos) << one.fatal;
  } else {
    // Every reflection line, in file order.
    ASSERT_EQ(one.fatal, "");
    std::istringstream in(thread_case_file(c));
    size_t i = 0;
    for (std::string line; std::getline(in, line);) {
      if (line[0] == '!' || line.compare(0, 4, "TBAR") == 0) continue;
      // Splitting at blanks also works for the column layout, because indices of at most two
      // digits leave blanks in their four columns.
      std::istringstream w(line);
      float h = 0, k = 0, l = 0;
      w >> h >> k >> l;
      // Stops before reading past the end when too few reflections were kept; the check after the
      // loop finds surplus ones.
      ASSERT_LT(i, one.refl.size());
      EXPECT_TRUE(one.refl[i].h == h && one.refl[i].k == k && one.refl[i].l == l) << "reflection " << i + 1;
      ++i;
    }
    EXPECT_EQ(i, one.refl.size());
  }
  for (int threads : {2, 8}) {
    const ThreadReadResult r = read_on_threads(c, threads);
    EXPECT_EQ(r.fatal, one.fatal) << threads << " threads";
    // Not fatal, so that the loop below still runs over the common part and reports the first line
    // that differs.
    EXPECT_EQ(r.listing.size(), one.listing.size()) << threads << " threads";
    for (size_t i = 0; i < std::min(r.listing.size(), one.listing.size()); ++i)
      ASSERT_EQ(r.listing[i], one.listing[i]) << threads << " threads, line " << i + 1 << " of listing and check file";
    EXPECT_EQ(r.nobs, one.nobs);
    EXPECT_EQ(r.nvalid, one.nvalid);
    EXPECT_EQ(r.nfree, one.nfree);
    EXPECT_EQ(r.nrej, one.nrej);
    // Compared as bytes, since == would take 0 and -0 for equal.
    EXPECT_EQ(std::memcmp(&r.smax_read, &one.smax_read, sizeof(float)), 0);
    // Must stay fatal and ahead of memcmp, which reads r.refl.size() elements from both arrays.
    ASSERT_EQ(r.refl.size(), one.refl.size());
    // An empty vector may give a null data(), so memcmp is skipped for it. The comparison covers
    // every byte of Reflection; a pointer or unset padding in that type could make equal
    // reflections differ.
    EXPECT_TRUE(r.refl.empty() || std::memcmp(r.refl.data(), one.refl.data(), r.refl.size() * sizeof(Reflection)) == 0)
        << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReadingOnThreads,
    ::testing::Values(
        ThreadReadCase{"FreeFormat", "HKLI I", false, {{1200, "2 1 1 50,5 1,5 f"}, {3001, "! a comment"}, {3002, "TBAR 0.03"}}, ""},
        ThreadReadCase{"ShelxColumns", "HKLI I", true, {{2500, "   1   1   1    0.00   -1.00"}, {4100, "   1   1   2    5.00    0.00"}}, ""},
        ThreadReadCase{"NotANumberLate", "HKLI I", false, {{4321, "1 2 3 nan 5"}, {4800, "1 2 4 nan 5"}},
                       "line 4321 : 1 2 3 nan 5"},
        ThreadReadCase{"UnreadableSixthWordLate", "HKLI I", false, {{4321, "1 2 3 4 x y"}, {4800, "1 2 3 4 z y"}},
                       "ERROR in 2nd READING of REFLECTIONS\nfile: data.hkl   line 4321 : 1 2 3 4 x y"},
        ThreadReadCase{"TwinBatchLate", "HKLI I", true,
                       {{4321, "   1   2   3   40.00    1.00  -2"}, {4800, "   1   2   4   40.00    1.00  -2"}},
                       "line 4321: a negative batch number"},
        ThreadReadCase{"UnreadableFieldsLate", "HKLI I FORMAT (3I4,2F8.2)", true,
                       {{3000, "   1   2   3    x.yz    1.00"}, {4001, "   1   2   3    1.00"}, {4002, "   1   2   4   *1.00    1.00"},
                        {4003, "   1   2   5    1.00   *1.00"}, {4004, "   1   2   6   11.00    1.0-"}, {4005, "   1   2   7   11.00    1.0e"},
                        {4006, "   1   2   8    x.yz    1.00"}, {4007, "   1   2   9    x.yz    1.00"}, {4008, "   1   2  10    x.yz    1.00"},
                        {4009, "   1   2  11    x.yz    1.00"}, {4010, "   1   2  12    x.yz    1.00"}, {4011, "   1   2  13    x.yz    1.00"},
                        {4012, "   1   2  14    x.yz    1.00"}, {4013, "   1   2  15    x.yz    1.00"}, {4014, "   1   2  16    x.yz    1.00"},
                        {4015, "   1   2  17    x.yz    1.00"}, {4016, "   1   2  18    x.yz    1.00"}, {4017, "   1   2  19    x.yz    1.00"},
                        {4018, "   1   2  20    x.yz    1.00"}, {4019, "   1   2  21    x.yz    1.00"}, {4020, "   1   2  22    x.yz    1.00"},
                        {4021, "   1   2  23    x.yz    1.00"}, {4022, "   1   2  24    x.yz    1.00"}, {4023, "   1   2  25    x.yz    1.00"},
                        {4024, "   1   2  26    x.yz    1.00"}, {4025, "   1   2  27    x.yz    1.00"}, {4026, "   1   2  28    x.yz    1.00"},
                        {4027, "   1   2  29    x.yz    1.00"}, {4028, "   1   2  30    x.yz    1.00"}, {4029, "   1   3   1    x.yz    1.00"},
                        {4030, "   1   3   2    x.yz    1.00"}, {4031, "   1   3   3    x.yz    1.00"}, {4032, "   1   3   4    x.yz    1.00"}},
                       "there are more than 30 reading errors in hkl file\nfile: data.hkl"}),
    [](const ::testing::TestParamInfo<ThreadReadCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zerna::testing
