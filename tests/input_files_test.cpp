// Input files through the built programs: symmetry cards that are no space
// group, numbers written with a decimal comma, and files whose lines end in
// a bare carriage return or that start with a byte-order mark. The L-alanine
// model of examples/first-run is the starting point of each case.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_tools.h"

namespace inputfiles {
namespace {

namespace fs = std::filesystem;
using zerna::testsupport::build_dir;
using zerna::testsupport::capture;
using zerna::testsupport::run_in;
using zerna::testsupport::slurp_file;
using zerna::testsupport::TempDir;

std::string example(const std::string& name) { return slurp_file(fs::path(ZERNA_SOURCE_DIR) / "examples/first-run" / name); }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t p = text.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos) text.replace(p, from.size(), to);
  return text;
}

// A folder with the suite's tables named in its zerna.ini (HOME is the folder).
void setup(const TempDir& d) {
  fs::create_directories(d.path() / ".config/zerna");
  const std::string data = std::string(ZERNA_SOURCE_DIR) + "/data/";
  d.write(".config/zerna/zerna.ini",
          "FILE TABL " + data + "zerna.tab\nFILE WAVE " + data + "WAVEF\nFILE ANOM " + data + "asf_Kissel.dat\n");
}

struct ProgramRun {
  bool ok = false;
  std::string out;  // console and listing
};

ProgramRun zerna(const TempDir& d, const std::string& commands) {
  d.write("z.inp", commands);
  ProgramRun r;
  r.ok = run_in(d, ZERNA_EXE, "z.inp", r.out);
  if (d.exists("zerna.out")) r.out += d.slurp("zerna.out");
  return r;
}

ProgramRun vzerna(const TempDir& d, const std::string& commands) {
  d.write("v.inp", commands);
  ProgramRun r;
  r.ok = run_in(d, build_dir() + "/properties/VZerna", "v.inp", r.out);
  if (d.exists("vzerna.out")) r.out += d.slurp("vzerna.out");
  return r;
}

ProgramRun import2zerna(const TempDir& d, const std::string& args) {
  ProgramRun r;
  r.ok = run_in(d, build_dir() + "/import/Import2Zerna", args, r.out);
  if (d.exists("Import2Zerna.log")) r.out += d.slurp("Import2Zerna.log");
  return r;
}

// The file as an editor of another system leaves it.
std::string cr_only(std::string t) {
  for (char& c : t)
    if (c == '\n') c = '\r';
  return t;
}
std::string crlf(const std::string& t) {
  std::string o;
  for (char c : t) o += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return o;
}
std::string bom(const std::string& t) { return "\xEF\xBB\xBF" + t; }

// A written parameter file less its first line (the date of the run).
std::string body(const std::string& t) { return t.substr(t.find('\n') + 1); }

// Cards of P 21 21 21 with its second card changed: a singular card, a set
// that is no group (a wrong translation, a rotation of another crystal
// system), the identity twice. Each run stops naming the card.
TEST(SymmetryCardRuns, SetsThatAreNoGroupStopZernaAndVZerna) {
  struct Case {
    const char* card;
    const char* why;
  };
  const Case cases[] = {{"X-Z, Y, X-Z", "determinant 0"},
                        {"1/3-X, -Y, 1/2+Z", "no group"},
                        {"Y, X, Z", "no group"},
                        {"X, Y, Z", "given twice"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    TempDir d;
    setup(d);
    d.write("a.par", replaced(example("alanine_01.par"), " 1/2-X, -Y, 1/2+Z", std::string(" ") + c.card));
    const ProgramRun z = zerna(d, "FILE PARA a.par\nEXIT\n");
    EXPECT_FALSE(z.ok) << z.out;
    EXPECT_NE(z.out.find("INVALID SYMMETRY CARD No 2"), std::string::npos) << z.out;
    EXPECT_NE(z.out.find(c.why), std::string::npos) << z.out;
    const ProgramRun v = vzerna(d, "a.par\nSTOP\n");
    EXPECT_FALSE(v.ok) << v.out;
    EXPECT_NE(v.out.find(std::string("INVALID SYMMETRY CARD No 2 : ") + c.card), std::string::npos) << v.out;
    EXPECT_NE(v.out.find(c.why), std::string::npos) << v.out;
  }
}

// Cards of a tetragonal group in a cell refined without constraints: a
// relative 1e-3 off reads without a word, 3e-2 off with a listing warning
// naming the card; both runs go on.
TEST(SymmetryCardRuns, CellOffTheCardsMetricIsAWarning) {
  const std::string cards = "SYMM 4 P\n X, Y, Z\n -Y, X, Z\n -X, -Y, Z\n Y, -X, Z\n";
  for (const char* b : {"5.9339", "6.1057"}) {
    SCOPED_TRACE(b);
    TempDir d;
    setup(d);
    std::string par = replaced(example("alanine_01.par"), "CELL 5.9279 12.2597", std::string("CELL 5.9279 ") + b);
    par = replaced(par, "SYMM 4 P\n X, Y, Z\n 1/2-X, -Y, 1/2+Z\n 1/2+X, 1/2-Y, -Z\n -X, 1/2+Y, 1/2-Z\n", cards);
    d.write("a.par", par);
    const ProgramRun z = zerna(d, "FILE PARA a.par\nEXIT\n");
    EXPECT_TRUE(z.ok) << z.out;
    const bool warned = z.out.find("SYMMETRY CARD No 2 : ") != std::string::npos &&
                        z.out.find("DOES NOT KEEP THE METRIC OF THE CELL") != std::string::npos;
    EXPECT_EQ(warned, std::string(b) == "6.1057") << z.out;
  }
}

// Every parameter file of the suite still reads in both programs.
TEST(SymmetryCardRuns, EveryShippedParameterFileReads) {
  size_t n = 0;
  for (const char* folder : {"refine/tests/data", "properties/tests/data", "examples", "tests/data"})
    for (const auto& e : fs::recursive_directory_iterator(fs::path(ZERNA_SOURCE_DIR) / folder)) {
      if (e.path().extension() != ".par") continue;
      SCOPED_TRACE(e.path().string());
      ++n;
      TempDir d;
      setup(d);
      fs::copy_file(e.path(), d.path() / "m.par");
      const ProgramRun z = zerna(d, "FILE PARA m.par\nEXIT\n");
      EXPECT_TRUE(z.ok) << z.out;
      EXPECT_EQ(z.out.find("INVALID SYMMETRY CARD"), std::string::npos) << z.out;
      const ProgramRun v = vzerna(d, "m.par\nSTOP\n");
      EXPECT_EQ(v.out.find("INVALID SYMMETRY CARD"), std::string::npos) << v.out;
    }
  EXPECT_GT(n, 10u);
}

// "0,726084" would be read as 0 and 726084: each reader of a parameter file
// stops naming the line and the number meant, and so does an answer of a
// VZerna command file.
TEST(DecimalComma, StopsEveryReaderNamingTheNumber) {
  TempDir d;
  setup(d);
  d.write("a.par", replaced(example("alanine_01.par"), "O1 ALA 1 0.726084", "O1 ALA 1 0,726084"));
  const ProgramRun z = zerna(d, "FILE PARA a.par\nEXIT\n");
  const ProgramRun v = vzerna(d, "a.par\nSTOP\n");
  const ProgramRun m = import2zerna(d, "a.par M b.par");
  for (const ProgramRun* r : {&z, &v, &m}) {
    EXPECT_FALSE(r->ok) << r->out;
    EXPECT_NE(r->out.find("DECIMAL COMMA IN FIELD 6 \"0,726084\""), std::string::npos) << r->out;
    EXPECT_NE(r->out.find("write 0.726084"), std::string::npos) << r->out;
  }
  EXPECT_FALSE(d.exists("b.par"));
  d.write("ok.par", example("alanine_01.par"));
  const std::string plane = "ok.par\nSTAT\nDEF\nPL\n55501\nXY\nO1\n55501\nO2\n55501\nN1\n55501\n";
  const std::string rest = "\n-2.0 4.0\n1\n0.0\n0.5\ndef.grd\ndef.ps\nN\nSTOP\n";
  EXPECT_TRUE(vzerna(d, plane + "-3.5 4.5" + rest).ok);
  const ProgramRun a = vzerna(d, plane + "-3,5 4,5" + rest);
  EXPECT_FALSE(a.ok) << a.out;
  EXPECT_NE(a.out.find("decimal comma in \"-3,5\": write -3.5"), std::string::npos) << a.out;
}

// A comma between numbers that each have their decimal point or exponent
// separates them: the answer gives the map of the blank-separated one. A
// comma that may be a decimal one still stops the run.
TEST(DecimalComma, CommaBetweenRealNumbersSeparatesThem) {
  TempDir d;
  setup(d);
  d.write("ok.par", example("alanine_01.par"));
  const std::string plane = "ok.par\nSTAT\nDEF\nPL\n55501\nXY\nO1\n55501\nO2\n55501\nN1\n55501\n";
  const std::string rest = "\n-2.0 4.0\n1\n0.0\n0.5\ndef.grd\ndef.ps\nN\nSTOP\n";
  ASSERT_TRUE(vzerna(d, plane + "-3.5 4.5" + rest).ok);
  const std::string map = d.slurp("def.grd");
  struct Case {
    const char* answer;
    const char* refused;  // the word named, "" when the answer is taken
  };
  const Case cases[] = {{"-3.5,4.5", ""}, {"-3.5 , 4.5", ""}, {"-35.E-1,4.5", ""}, {"-3.5,45e-1", ""},
                        {"-3,5 4.5", "-3,5"}, {"-3.5,4 5", "-3.5,4"}, {"-3,4.5", "-3,4.5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    fs::remove(d.path() / "def.grd");
    const ProgramRun r = vzerna(d, plane + c.answer + rest);
    if (*c.refused) {
      EXPECT_FALSE(r.ok) << r.out;
      EXPECT_NE(r.out.find(std::string("decimal comma in \"") + c.refused + "\""), std::string::npos) << r.out;
    } else {
      EXPECT_TRUE(r.ok) << r.out;
      EXPECT_EQ(d.exists("def.grd") ? d.slurp("def.grd") : std::string(), map);
    }
  }
}

// Command and parameter files with CR-only, CR LF and BOM line ends give
// what the LF files give: Zerna's refined model, VZerna's dipole file, and
// Import2Zerna's model of a CIF.
TEST(LineEnds, CarriageReturnsAndByteOrderMarkReadAsLineFeeds) {
  using Form = std::string (*)(const std::string&);
  const std::pair<const char*, Form> forms[] = {
      {"CR", [](const std::string& t) { return cr_only(t); }},
      {"CRLF", [](const std::string& t) { return crlf(t); }},
      {"BOM", [](const std::string& t) { return bom(t); }},
      {"BOM CR", [](const std::string& t) { return bom(cr_only(t)); }}};
  const std::string par = example("alanine_01.par");
  const std::string zcmd = "FILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\nSELE SCA\nREFI LS 1\nEXIT\n";
  const std::string vcmd = "alanine_01.par\nWRIT\nDIPO\nY\nN\nMASS\ndipole.pdb\nEND\nSTOP\n";
  const std::string cif = slurp_file(fs::path(ZERNA_SOURCE_DIR) / "examples/hydrogen-maleate/hydrogen-maleate.cif");
  const auto outputs = [&](Form f) {
    TempDir d;
    setup(d);
    d.write("alanine.hkl", example("alanine.hkl"));
    d.write("alanine_01.par", f(par));
    d.write("hm.cif", f(cif));
    std::vector<std::string> out;
    const ProgramRun z = zerna(d, f(zcmd));
    EXPECT_TRUE(z.ok) << z.out;
    out.push_back(d.exists("alanine_02.par") ? body(d.slurp("alanine_02.par")) : std::string());
    const ProgramRun v = vzerna(d, f(vcmd));
    EXPECT_TRUE(v.ok) << v.out;
    out.push_back(d.exists("dipole.pdb") ? d.slurp("dipole.pdb") : std::string());
    const ProgramRun i = import2zerna(d, "hm.cif C hm.par");
    EXPECT_TRUE(i.ok) << i.out;
    out.push_back(d.exists("hm.par") ? d.slurp("hm.par") : std::string());
    return out;
  };
  const std::vector<std::string> lf = outputs([](const std::string& t) { return t; });
  for (const std::string& o : lf) ASSERT_FALSE(o.empty());
  const char* what[] = {"Zerna's refined model", "VZerna's dipole file", "Import2Zerna's model"};
  for (const auto& [name, f] : forms) {
    SCOPED_TRACE(name);
    const std::vector<std::string> got = outputs(f);
    for (size_t k = 0; k < lf.size(); ++k) EXPECT_EQ(got[k], lf[k]) << what[k];
  }
}

// File names of UTF-8 letters whose second byte is 160 ("à" is C3 A0,
// Cyrillic "Р" D0 A0), in a folder of such letters: each program reads
// and writes them whole. The byte once became a blank, as a lone
// non-breaking space does, and the names pointed elsewhere.
TEST(FileNames, Utf8LettersWithAByte160StayWhole) {
  TempDir d;
  setup(d);
  const std::string folder = "\xD0\xA0\xD1\x83\xD1\x81 voil\xC3\xA0";  // "Рус voilà"
  fs::create_directories(d.path() / folder);
  const TempDir& dir = d;
  const std::string sub = folder + "/";
  dir.write(sub + "alanine.hkl", example("alanine.hkl"));
  dir.write(sub + "l\xC3\xA0_01.par", example("alanine_01.par"));
  dir.write(sub + "z.inp", "FILE PARA l\xC3\xA0_01.par\nHKLI I\nFILE DATA alanine.hkl\nWRIT CIF l\xC3\xA0.cif\nEXIT\n");
  std::string out;
  EXPECT_TRUE(run_in(d, ZERNA_EXE, "'" + sub + "z.inp'", out)) << out;
  EXPECT_TRUE(d.exists(sub + "l\xC3\xA0.cif")) << out;
  dir.write(sub + "v.inp", "l\xC3\xA0_01.par\nAXYZ\n\xC3\xA0.xyz\nEND\n");
  EXPECT_TRUE(run_in(d, build_dir() + "/properties/VZerna", "'" + sub + "v.inp'", out)) << out;
  EXPECT_TRUE(d.exists(sub + "\xC3\xA0.xyz")) << out;
  const std::string cif = slurp_file(fs::path(ZERNA_SOURCE_DIR) / "examples/hydrogen-maleate/hydrogen-maleate.cif");
  dir.write(sub + "m\xC3\xA0.cif", cif);
  EXPECT_TRUE(run_in(d, build_dir() + "/import/Import2Zerna", "'" + sub + "m\xC3\xA0.cif' C m_00.par", out)) << out;
  EXPECT_TRUE(d.exists(sub + "m_00.par")) << out;
}

}  // namespace
}  // namespace inputfiles
