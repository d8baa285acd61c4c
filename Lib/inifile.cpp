#include "Lib/inifile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#if !defined(_WIN32)
#include <sys/utsname.h>
#include <unistd.h>
#endif

#include "Lib/fortran_io.h"
#include "Lib/text.h"

namespace zlib {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string trimmed(std::string_view s) { return std::string(trim_right(s)); }

// Blank-padded to width n; a longer value stays whole rather than being cut.
std::string as_field(std::string_view value, int n) {
  std::string out(trim_right(value));
  if (n > 0 && out.size() < static_cast<size_t>(n)) out.resize(static_cast<size_t>(n), ' ');
  return out;
}

// Creates the file when missing; an existing file is opened and left as it
// is (no truncation, nothing written). False when it cannot be opened.
bool open_or_create(const std::string& path) {
  std::ofstream f(path, std::ios::out | std::ios::app);
  return f.is_open();
}

// Removes a pair of enclosing quotes and one trailing separator, then
// returns the 1-based position of the last separator (0 when none). The path
// is left cleaned.
size_t strip_and_find_separator(std::string& path) {
  charemoveleft(path);
  if (trimmed_length(path) == 0) return 0;
  // A closing quote just removed must not hide the trailing separator.
  path = fit_width(unquoted_name(path), path.size());
  const size_t n = trimmed_length(path);
  if (n > 0 && path[n - 1] == '/') path[n - 1] = ' ';
  if (n > 0 && path[n - 1] == '\\') path[n - 1] = ' ';
  charemoveleft(path);
  const size_t m = trimmed_length(path);
  for (size_t i = m; i >= 1; --i)
    if (path[i - 1] == '\\' || path[i - 1] == '/') return i;
  return 0;
}

// The path keeps positions sep+1..m, left-justified in its own width.
void keep_after(std::string& path, size_t sep) {
  const size_t width = path.size();
  const size_t m = trimmed_length(path);
  std::string rest = path.substr(sep, m - sep);
  rest.resize(width, ' ');
  path = rest;
}

bool runnable(const fs::path& f) {
#if defined(_WIN32)
  (void)f;
  return true;
#else
  return ::access(f.c_str(), X_OK) == 0;
#endif
}

}  // namespace

std::string env_value(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string os_word_from_uname(std::string_view sysname) {
  const std::string s = lower(sysname.substr(0, 3));
  if (s == "lin") return "linux";
  if (s == "dar" || s == "mac") return "macos";
  return "unkno";
}

std::string get_os() {
  const std::string os = lower(trim_right(env_value("OS")));
  if (os.compare(0, 3, "win") == 0) return "win32";
  // The kernel name used to be fetched into a scratch file under TMPDIR;
  // without TMPDIR the answer has always been "unkno", and stays so.
  if (trimmed_length(env_value("TMPDIR")) == 0) return "unkno";
#if defined(_WIN32)
  return "unkno";
#else
  struct utsname u;
  if (::uname(&u) != 0) return "unkno";
  return os_word_from_uname(u.sysname);
#endif
}

void get_os(std::string& word) { word = get_os(); }

std::string suite_data_file(const std::string& name) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::string();
  const fs::path bin = exe.parent_path();
  for (const fs::path& dir : {bin / "data", bin.parent_path() / "data", bin.parent_path().parent_path() / "data",
                              bin.parent_path() / "share" / "zerna" / "data"}) {
    const fs::path f = dir / name;
    if (fs::is_regular_file(f, ec)) return fs::weakly_canonical(f, ec).string();
  }
  return std::string();
}

std::string suite_program_file(const std::string& name) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::string();
  const fs::path bin = exe.parent_path();
  for (const fs::path& dir : {bin, bin.parent_path() / "refine", bin.parent_path() / "properties",
                              bin.parent_path() / "import", bin.parent_path() / "bin"}) {
    const fs::path f = dir / name;
    if (fs::is_regular_file(f, ec) && runnable(f)) return fs::weakly_canonical(f, ec).string();
  }
  return std::string();
}

std::string ini_file_name() {
  const std::string word = get_os();
  if (word == "win32") return trimmed(env_value("APPDATA")) + "\\zerna\\zerna.ini";
  return trimmed(env_value("HOME")) + "/.config/zerna/zerna.ini";
}

void fil_ini(int n, std::string& file, std::string& folder) {
  const std::string word = get_os();
  if (word == "win32") {
    const std::string appdata = trimmed(env_value("APPDATA"));
    const std::string dir = appdata + "\\zerna";
    const std::string ini = dir + "\\zerna.ini";
#if defined(_WIN32)
    std::error_code ec;
    if (!open_or_create(ini)) fs::create_directory(fs::path(dir), ec);
#endif
    folder = as_field(dir, n);
    file = as_field(ini, n);
    return;
  }
  if (word == "linux" || word == "macos" || word == "unkno") {
    const std::string home = trimmed(env_value("HOME"));
    const std::string config = home + "/.config";
    std::error_code ec;
    if (!fs::exists(fs::path(config), ec)) fs::create_directory(fs::path(config), ec);
    const std::string dir = home + "/.config/zerna";
    const std::string ini = dir + "/zerna.ini";
    // A failure here is not reported: the caller's own open of the file
    // fails and names it.
    if (!open_or_create(ini)) fs::create_directory(fs::path(dir), ec);
    folder = as_field(dir, n);
    file = as_field(ini, n);
  }
}

void dirget(std::string& path, std::string& folder) {
  const size_t sep = strip_and_find_separator(path);
  if (sep > 0) {
    folder = path.substr(0, sep);
    keep_after(path, sep);
  }
  charemoveleft(path);
}

void diremove(std::string& path) {
  const size_t sep = strip_and_find_separator(path);
  if (sep > 0) keep_after(path, sep);
  charemoveleft(path);
}

std::vector<std::string> other_folder_warning(const std::string& dir_in, const std::string& name_in) {
  namespace fs = std::filesystem;
  const std::string dir(trim_right(dir_in));
  std::string name(trim_right(name_in));
  name.erase(0, name.find_first_not_of(' '));
  if (dir.empty() || name.empty()) return {};
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  if (ec || !fs::is_regular_file(here / name, ec)) return {};
  const fs::path there = fs::weakly_canonical(fs::path(dir), ec);
  if (ec || fs::equivalent(here, there, ec)) return {};
  return {" WARNING : " + name + " is read from the working directory " + dir + " (FILE DIR of zerna.ini),",
          " WARNING : not from the current folder " + here.string() + ", which holds a file of that name:",
          " WARNING : give ./" + name + " to work in the current folder"};
}

int slash_present(std::string_view text) {
  const size_t t = trimmed_length(text);
  for (size_t i = t; i >= 1; --i)
    if (text[i - 1] == '/' || text[i - 1] == '\\') return static_cast<int>(i);
  return 0;
}

std::string printdatim(const std::tm& when) {
  // The two closing blanks are a text item: trailing X edits write nothing.
  return fio::fmt("(I2.2,A,I2.2,A,I4,3X,I2.2,A,I2.2,A,I2.2,A)",
                  {when.tm_mday, "/", when.tm_mon + 1, "/", when.tm_year + 1900, when.tm_hour, ":",
                   when.tm_min, ":", when.tm_sec, "  "});
}

std::string printdatim() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return printdatim(local);
}

void printdatim(std::string& text) { text = printdatim(); }

}  // namespace zlib
