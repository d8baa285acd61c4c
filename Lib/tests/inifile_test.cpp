// Operating-system word, location and creation of zerna.ini, path splitting
// and the date text. Environment variables are set per test and restored.
#include "Lib/inifile.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "Lib/text.h"

namespace fs = std::filesystem;

namespace {

// Isolates tests that change the process environment: each one starts with the four variables
// recorded and a fresh scratch directory, and whatever it sets is undone afterwards.
class IniFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variables are recorded before a test can touch them. An unset variable becomes nullopt,
    // not an empty string, so TearDown can tell the two apart and unset it again.
    for (const char* name : {"OS", "TMPDIR", "HOME", "APPDATA"}) {
      const char* v = std::getenv(name);
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    // mkdtemp overwrites the trailing XXXXXX in place, so it needs a writable string of our own.
    // The temporary directory is looked up here, before a test changes TMPDIR, which that lookup
    // consults.
    std::string tmpl = (fs::temp_directory_path() / "zini_XXXXXX").string();
    // A fatal failure here keeps the test body from running, and scratch_ then stays empty.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    scratch_ = tmpl;
  }
  void TearDown() override {
    for (const auto& [name, v] : saved_) {
      if (v)
        ::setenv(name.c_str(), v->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    // The error_code form keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }
  static void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
  static void unset(const char* name) { ::unsetenv(name); }

  fs::path scratch_;

 private:
  // Value at the start of the test, by name; nullopt marks a variable that was not set.
  std::map<std::string, std::optional<std::string>> saved_;
};

// The names under test come back padded with blanks to a fixed width, so they are stripped before
// being compared with plain text.
std::string trimmed(const std::string& s) { return std::string(zlib::trim_right(s)); }

// ---- operating system -----------------------------------------------------------

TEST_F(IniFile, WindowsRecognisedFromOsVariableInAnyCase) {
  // With TMPDIR gone the answer would be "unkno", so "win32" below can only come from OS.
  unset("TMPDIR");
  for (const char* os : {"Windows_NT", "WINDOWS_NT", "windows", "Win"}) {
    set("OS", os);
    EXPECT_EQ(zlib::get_os(), "win32") << os;
  }
  // The other overload writes into its argument; the filler has the width of the result and must
  // be replaced completely.
  std::string word = "xxxxx";
  zlib::get_os(word);
  EXPECT_EQ(word, "win32");
}

TEST_F(IniFile, WithoutTmpdirTheSystemIsUnknown) {
  unset("OS");
  unset("TMPDIR");
  EXPECT_EQ(zlib::get_os(), "unkno");
  set("OS", "Linux");
  set("TMPDIR", "   ");
  // An OS value of "Linux" does not decide anything, and a TMPDIR made only of blanks counts as
  // missing, so the answer equals that with both variables unset.
  EXPECT_EQ(zlib::get_os(), "unkno");
}

TEST_F(IniFile, KernelNameDecidesAndNoScratchFileIsLeft) {
  unset("OS");
  set("TMPDIR", scratch_.string());
  struct utsname u;
  ASSERT_EQ(::uname(&u), 0);
  // The expected word is derived from the uname call made here, so the comparison holds on
  // whatever kernel runs the test.
  const std::string word = zlib::get_os();
  EXPECT_EQ(word, zlib::os_word_from_uname(u.sysname));
#if defined(__linux__)
  EXPECT_EQ(word, "linux");
#endif
  // TMPDIR points at the scratch directory, so a leftover from finding the kernel name would show
  // up in it.
  EXPECT_TRUE(fs::is_empty(scratch_));
}

TEST(OsWord, FromKernelName) {
  // Case is ignored, both Darwin and MacOS give "macos", and an empty, shortened or unlisted name
  // gives "unkno".
  const std::pair<const char*, const char*> cases[] = {
      {"Linux", "linux"},   {"linux", "linux"}, {"Darwin", "macos"}, {"MacOS", "macos"},
      {"FreeBSD", "unkno"}, {"SunOS", "unkno"}, {"", "unkno"},       {"Li", "unkno"}};
  for (const auto& [name, word] : cases) EXPECT_EQ(zlib::os_word_from_uname(name), word) << name;
}

// ---- initialisation file ------------------------------------------------------------

TEST_F(IniFile, WindowsNamesAreBuiltWithoutTouchingTheDisk) {
  set("OS", "Windows_NT");
  set("APPDATA", "C:\\Users\\me\\AppData\\Roaming  ");
  std::string file, folder;
  const fs::path cwd = fs::current_path();
  // The two blanks at the end of APPDATA must be dropped before "\zerna" is appended, or they
  // would end up in the middle of the path.
  zlib::fil_ini(300, file, folder);
  // Both results are padded to the width passed as first argument.
  EXPECT_EQ(file.size(), 300u);
  EXPECT_EQ(folder.size(), 300u);
  EXPECT_EQ(trimmed(folder), "C:\\Users\\me\\AppData\\Roaming\\zerna");
  EXPECT_EQ(trimmed(file), "C:\\Users\\me\\AppData\\Roaming\\zerna\\zerna.ini");
  // On a POSIX system a backslash is an ordinary character, so a file created by mistake would
  // appear in the current directory under this whole text as its name.
  EXPECT_FALSE(fs::exists(cwd / trimmed(file)));
  EXPECT_FALSE(fs::exists(cwd / trimmed(folder)));

  unset("APPDATA");
  // Without APPDATA the prefix is empty and the names start at the backslash.
  zlib::fil_ini(40, file, folder);
  EXPECT_EQ(trimmed(file), "\\zerna\\zerna.ini");
}

TEST_F(IniFile, LinuxFolderThenFileAreCreatedOnSuccessiveCalls) {
  unset("OS");
  unset("TMPDIR");  // "unkno": treated like Linux
  // Home exists but has no .config yet, so both folder levels have to be made by the call.
  const fs::path home = scratch_ / "home";
  fs::create_directory(home);
  set("HOME", home.string());
  const fs::path dir = home / ".config" / "zerna", ini = dir / "zerna.ini";

  // Old contents must be replaced, not appended to.
  std::string file = "old", folder = "old";
  zlib::fil_ini(300, file, folder);
  EXPECT_EQ(trimmed(folder), dir.string());
  EXPECT_EQ(trimmed(file), ini.string());
  EXPECT_EQ(file.size(), 300u);
  // First call: .config and the folder are made; the file is the caller's.
  EXPECT_TRUE(fs::is_directory(home / ".config"));
  EXPECT_TRUE(fs::is_directory(dir));
  // The file is made only by a call that finds the folder already there, so it is still absent
  // here.
  EXPECT_FALSE(fs::exists(ini));

  // Second call: the missing file is created empty.
  zlib::fil_ini(300, file, folder);
  // Fatal, because file_size throws when the file does not exist.
  ASSERT_TRUE(fs::is_regular_file(ini));
  EXPECT_EQ(fs::file_size(ini), 0u);

  // An existing file keeps its content.
  std::ofstream(ini) << "WORKDIR /data\n";
  zlib::fil_ini(300, file, folder);
  std::ifstream in(ini);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "WORKDIR /data\n");
  // Only the expected entries exist below home.
  int entries = 0;
  // The three entries are .config, .config/zerna and zerna.ini; a stray extra file or folder would
  // raise the count.
  for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator();
       ++it)
    ++entries;
  EXPECT_EQ(entries, 3);
}

TEST_F(IniFile, ExistingConfigFolderIsLeftAlone) {
  set("OS", "");
  set("TMPDIR", scratch_.string());
  // OS is set but empty, which must not be taken for Windows, and TMPDIR is usable, so this runs
  // through the kernel name.
  const fs::path home = scratch_ / "h2";
  fs::create_directories(home / ".config" / "other");
  std::ofstream(home / ".config" / "other" / "keep.txt") << "x";
  set("HOME", home.string());
  std::string file, folder;
  zlib::fil_ini(300, file, folder);
  // Two calls are needed: the first makes the zerna folder, the second the file in it.
  zlib::fil_ini(300, file, folder);
  EXPECT_TRUE(fs::is_regular_file(home / ".config" / "zerna" / "zerna.ini"));
  // The neighbour's single byte shows that its folder was neither replaced nor emptied.
  EXPECT_EQ(fs::file_size(home / ".config" / "other" / "keep.txt"), 1u);
}

TEST_F(IniFile, MissingHomeCreatesNothingAndLongNamesStayWhole) {
  unset("OS");
  unset("TMPDIR");
  // The parent of this home is missing too, so the folders could only be made by creating the
  // whole chain.
  const fs::path home = scratch_ / "absent" / std::string(40, 'q');
  set("HOME", home.string());
  std::string file, folder;
  zlib::fil_ini(20, file, folder);  // narrower than the names
  // The width is a minimum, not a limit: longer names come back neither cut nor padded, hence the
  // comparison without trimming.
  EXPECT_EQ(file, (home / ".config" / "zerna" / "zerna.ini").string());
  EXPECT_EQ(folder, (home / ".config" / "zerna").string());
  EXPECT_FALSE(fs::exists(scratch_ / "absent"));
}

// ---- paths ---------------------------------------------------------------------

TEST(Paths, Dirget) {
  struct {
    const char* path;
    const char* want_folder;  // "KEEP" when the folder must stay as it was
    const char* want_name;
  } cases[] = {
      {"\"/data/run/\"", "/data/", "run"},
      {"'/a/b/c.txt'", "/a/b/", "c.txt"},
      {"   /tmp/x.par  ", "/tmp/", "x.par"},
      {"/data/run/", "/data/", "run"},
      {"C:\\x\\y\\file.hkl", "C:\\x\\y\\", "file.hkl"},
      {"a/b\\c", "a/b\\", "c"},
      {"name.dat", "KEEP", "name.dat"},
      {"dir\\", "KEEP", "dir"},
      {"/", "KEEP", ""},
      {"/run", "/", "run"},
      {"\t/d/f.txt ! comment", "/d/", "f.txt"},
      // A lone quote is part of the name; only a matched pair encloses it.
      {"/x/it's'", "/x/", "it's'"},
      {"\"/x/it's'/\"", "/x/", "it's'"},
      {"'tis/f.txt", "'tis/", "f.txt"},
      {"", "KEEP", ""},
  };
  // Enclosing quotes, outer blanks and a "! comment" go first, then one closing separator, and the
  // rest is split after its last slash or backslash. For "/data/run/" in quotes that leaves
  // /data/run, hence folder /data/ and name run. With no separator left, as for "dir\", the folder
  // is not written.
  for (const auto& c : cases) {
    std::string path = zlib::fit_width(c.path, 40), folder = "KEEP";
    zlib::dirget(path, folder);
    // The name is written back into the same string, which must keep its width of 40.
    EXPECT_EQ(path.size(), 40u) << c.path;
    EXPECT_EQ(trimmed(path), c.want_name) << c.path;
    EXPECT_EQ(trimmed(folder), c.want_folder) << c.path;

    std::string p2 = zlib::fit_width(c.path, 40);
    // diremove has to leave the same name as dirget, padding included; only the folder is not
    // handed out.
    zlib::diremove(p2);
    EXPECT_EQ(p2, path) << c.path;
  }
}

TEST(Paths, DiremoveWindowsSeparators) {
  // The blank inside "run 1" must not end the path.
  std::string p = "D:\\work\\run 1\\crystal.hkl";
  zlib::diremove(p);
  EXPECT_EQ(trimmed(p), "crystal.hkl");
}

TEST(Paths, SlashPresent) {
  // The result is the position, counted from 1, of the last separator of either kind, and 0 if
  // there is none. In "a/b\c" the backslash is character 4; trailing blanks do not matter.
  const std::pair<const char*, int> cases[] = {
      {"a/b\\c", 4}, {"a\\b/c", 4}, {"abc", 0}, {"", 0}, {"a/b/   ", 4}, {"/", 1}, {"x\\", 2}};
  for (const auto& [text, pos] : cases) EXPECT_EQ(zlib::slash_present(text), pos) << text;
}

// ---- date and time --------------------------------------------------------------------

TEST(DateText, Layout) {
  // tm counts months from 0 and years from 1900, so month 10 and year 114 must print as 11/2014.
  std::tm t{};
  t.tm_mday = 5;
  t.tm_mon = 10;
  t.tm_year = 114;
  t.tm_hour = 9;
  t.tm_min = 3;
  t.tm_sec = 27;
  EXPECT_EQ(zlib::printdatim(t), "05/11/2014   09:03:27  ");
  t.tm_mday = 31;
  t.tm_mon = 11;
  t.tm_year = 99;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 0;
  EXPECT_EQ(zlib::printdatim(t), "31/12/1999   23:59:00  ");
}

TEST(DateText, CurrentTime) {
  // The clock is read on both sides of the call, so the time in the text must fall between the two
  // readings.
  const std::time_t before = std::time(nullptr);
  std::string text;
  zlib::printdatim(text);
  const std::time_t after = std::time(nullptr);
  // 10 characters of date, 3 blanks, 8 of time and 2 blanks.
  ASSERT_EQ(text.size(), 23u);
  std::tm t{};
  std::istringstream in(text);
  // These take up the slashes and colons; the stream skips the blanks by itself.
  char s1, s2, c1, c2;
  in >> t.tm_mday >> s1 >> t.tm_mon >> s2 >> t.tm_year >> t.tm_hour >> c1 >> t.tm_min >> c2 >>
      t.tm_sec;
  ASSERT_TRUE(in) << text;
  t.tm_mon -= 1;
  t.tm_year -= 1900;
  // A negative value makes mktime work out whether daylight saving applies; zero would shift the
  // result by an hour in summer.
  t.tm_isdst = -1;
  const std::time_t parsed = std::mktime(&t);
  EXPECT_GE(parsed, before - 1);
  EXPECT_LE(parsed, after);
}

}  // namespace
