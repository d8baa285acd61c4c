// The initialisation file under a temporary HOME: the settings VZerna reads
// (with their defaults), the INIT menu and the writer that keeps every other
// program's lines, sister keys, the working directory and a missing file.
#include "properties/core/init_settings.h"
#include "properties/core/vtext.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

TEST(InitSettings, WorkingDirectoryLines) {
  struct Case {
    const char* ini;
    const char* dir;
  };
  const Case cases[] = {
      {"FILE  DIR  /data/run\n", "/data/run/"},
      {"FILE DIR .\n", ""},
      {"FILE DIR 'C:\\x\\'\n", "C:/x/"},
      {"! comment\nFILE  TABL  t\nFILE  DIR  \"/a b/c\"\nFILE DIR /second\n", "/a b/c/"},
      {"file dir /x\n", "unchanged"},
  };
  for (const Case& c : cases) {
    TempDir home;
    HomeGuard h(home.path());
    h.write_ini(c.ini);
    Session s;
    s.st().filemodule.zerna_fil_ini = h.ini().string();
    std::string dir = "unchanged";
    directory(s.st(), dir);
    EXPECT_EQ(dir, c.dir) << c.ini;
  }
}

TEST(InitSettings, LibrarySettingsAndDefaults) {
  TempDir home;
  HomeGuard h(home.path());
  h.write_ini(
      "[viewer]\n"
      "FILE  TABL  /first/zerna.tab\n"
      "FILE  TABL  /second/zerna.tab\n"
      "FILE  WAVF  /w/WAVEF\n"
      "FILE  VDWC  /c/VDWcoef.dat\n"
      "FILE  COLOR  red\n"
      "FILE  COLUMN x\n"
      "FILE  ZVIEW  /opt/ZernaViewer\n");
  Session s;
  s.st().filemodule.zerna_fil_ini = h.ini().string();
  initvzerna(s.st());
  const FileModule& fm = s.st().filemodule;
  EXPECT_EQ(unquoted(fm.tablfil), "/second/zerna.tab");
  EXPECT_EQ(unquoted(fm.wavefil), "/w/WAVEF");
  EXPECT_EQ(unquoted(fm.vdwfile), "/c/VDWcoef.dat");
  EXPECT_EQ(count_of(s.console(), " Warning, unknown keyword in line:  "), 1);
  EXPECT_NE(s.console().find("FILE  COLUMN x"), std::string::npos);

  // Four characters of a key count; the value starts at its fifth letter.
  TempDir home2;
  HomeGuard h2(home2.path());
  h2.write_ini("FILE TABLES x\n");
  Session t;
  t.st().filemodule.zerna_fil_ini = h2.ini().string();
  initvzerna(t.st());
  EXPECT_EQ(unquoted(t.st().filemodule.tablfil), "ES x");
  // No WAVE line: the suite's own file, found from where the program lies.
  EXPECT_EQ(unquoted(t.st().filemodule.wavefil),
            std::filesystem::weakly_canonical(std::string(ZERNA_DATA_DIR) + "/WAVEF").string());
  EXPECT_NE(t.console().find("no WAVEF file declared, taking the suite's file"), std::string::npos);
}

// A first run, without any initialisation file: the file is made and the
// suite's own tables serve at once, not only from the second run on.
TEST(InitSettings, FirstRunWithoutAFileTakesTheSuitesTables) {
  TempDir home;
  HomeGuard h(home.path());
  fs::create_directories(h.ini().parent_path());  // as the program's start makes it
  ASSERT_FALSE(fs::exists(h.ini()));
  Session s;
  s.st().filemodule.zerna_fil_ini = h.ini().string();
  initvzerna(s.st());
  EXPECT_TRUE(fs::exists(h.ini()));
  const FileModule& fm = s.st().filemodule;
  const std::string data = std::string(ZERNA_DATA_DIR);
  EXPECT_EQ(unquoted(fm.tablfil), std::filesystem::weakly_canonical(data + "/zerna.tab").string());
  EXPECT_EQ(unquoted(fm.wavefil), std::filesystem::weakly_canonical(data + "/WAVEF").string());
}

// A 40-line file of the whole suite keeps every line through INIT; the
// changed key ends the file.
TEST(InitMenu, KeepsEveryOtherLine) {
  TempDir home, work;
  HomeGuard h(home.path());
  std::string ini = "FILE  DIR   " + work.str() + "\n" + ini_with_tables();
  for (int k = 1; k <= 37; ++k) ini += "FILE  ZVIE" + std::to_string(k) + "  /viewer/key" + std::to_string(k) + "\n";
  ini += "FILE  TANDREL  /opt/tand\n";
  h.write_ini(ini);
  ASSERT_EQ(lines_of(ini).size(), 41u);
  work.write("ala.par", slurp(source_file("examples/first-run/alanine_01.par")));
  const InProcessRun r =
      run_in_process({}, "ala.par\nINIT\nTABL\n/new/zerna.tab\nWAVF\n\nEXIT\nSTOP\n");
  EXPECT_EQ(r.status, 0) << r.console;
  const auto after = lines_of(slurp(h.ini()));
  ASSERT_EQ(after.size(), 42u);
  EXPECT_EQ(after[0], "FILE  DIR   " + work.str());
  EXPECT_EQ(after[1], "FILE  WAVE  " + data_file("WAVEF"));  // the sister key WAVE stays
  for (int k = 1; k <= 37; ++k)
    EXPECT_EQ(after[static_cast<size_t>(k + 1)], "FILE  ZVIE" + std::to_string(k) + "  /viewer/key" + std::to_string(k));
  EXPECT_EQ(after[39], "FILE  TANDREL  /opt/tand");
  EXPECT_EQ(after[40], "FILE  TABL   /new/zerna.tab");
  // WAVF answered with an empty line: written again with the current value.
  EXPECT_EQ(after[41], "FILE  WAVF   " + data_file("WAVEF"));
  // Only INIT is recorded for replay, not the menu's lines.
  EXPECT_EQ(slurp(work.path() / "vzerna.inp"), "ala.par\nINIT\nSTOP\n");
}

// A key written under one name keeps the lines of its sister keys; the
// reader takes the last of them.
TEST(InitMenu, SisterKeys) {
  TempDir home;
  HomeGuard h(home.path());
  h.write_ini("FILE  VDWC  /c/old.dat\nFILE  WAVE  /w/old\n");
  Session s(false);
  s.st().filemodule.zerna_fil_ini = h.ini().string();
  s.feed("VDW\n/c/new.dat\nwavf\n/w/new\nEXIT\n");
  librvzerna(s.st());
  EXPECT_EQ(slurp(h.ini()), "FILE  VDWC  /c/old.dat\nFILE  WAVE  /w/old\nFILE  VDW    /c/new.dat\nFILE  WAVF   /w/new\n");
  Session r;
  r.st().filemodule.zerna_fil_ini = h.ini().string();
  initvzerna(r.st());
  EXPECT_EQ(unquoted(r.st().filemodule.vdwfile), "/c/new.dat");
  EXPECT_EQ(unquoted(r.st().filemodule.wavefil), "/w/new");
}

TEST(InitMenu, WorkingDirectoryChoiceAndMissingFile) {
  TempDir home, work, other;
  HomeGuard h(home.path());
  h.write_ini("FILE  DIR   " + work.str() + "\nFILE dir /old\nFILE  DIRECTORY  /kept\n" + ini_with_tables());
  Session s(false);
  s.st().filemodule.zerna_fil_ini = h.ini().string();
  s.feed("dir\n" + other.str() + "\n\n\n\n");
  librvzerna(s.st());
  EXPECT_EQ(s.st().filemodule.dirfile, other.str());
  const std::string text = slurp(h.ini());
  EXPECT_EQ(count_of(text, "FILE  DIR "), 1) << text;  // both old DIR lines went
  EXPECT_NE(text.find("FILE  DIRECTORY  /kept"), std::string::npos);
  std::string dir;
  directory(s.st(), dir);
  EXPECT_EQ(dir, other.str());

  // No file at all: it is made with its five lines; the DIR value is not
  // stored in it.
  TempDir home2;
  Session m(false);
  m.st().filemodule.zerna_fil_ini = (home2.path() / "zerna.ini").string();
  m.st().filemodule.tablfil = "/t/zerna.tab";
  initwrit(m.st(), "DIR ", "/somewhere/");
  EXPECT_EQ(home2.slurp("zerna.ini"),
            " FILE  DIR   \n FILE  DISP  \n FILE  TABL  /t/zerna.tab\n FILE  WAVE  \n FILE  VDW   \n");
  // A choice that is not in the menu, and three empty lines leave it.
  m.feed("VDWF\n\n\n\n");
  librvzerna(m.st());
  EXPECT_NE(m.console().find(" expecting:  EXIT  STOP  DISP TABL WAVE VDWC MACU or DIR "), std::string::npos);
  EXPECT_NE(m.console().find(" vzerna interactive > available commands:"), std::string::npos);
  // VDWC with an empty answer while nothing is set stores VDWcoef.dat.
  m.feed("VDWC\n\nEXIT\n");
  librvzerna(m.st());
  EXPECT_NE(home2.slurp("zerna.ini").find("FILE  VDWC   VDWcoef.dat"), std::string::npos);
}

}  // namespace
}  // namespace vzerna::vztest
