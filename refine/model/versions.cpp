#include "model/versions.h"

#include <cctype>
#include <cstdlib>
#include <exception>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "Lib/text.h"
#include "commands/cmd_text.h"
#include "core/input_checks.h"
#include "core/errors.h"
#include "model/kappa.h"
#include "model/param_reader.h"
#include "model/param_writer.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

std::string rtrim(std::string_view s) { return std::string(zlib::trim_right(s)); }

// Cleans a name as the line cleaning does and returns it without trailing blanks.
std::string cleaned(std::string s) {
  zlib::charemoveleft(s);
  return rtrim(s);
}

std::string lower(std::string s) {
  zlib::uc2lc(s);
  return s;
}

// Widest version number a name of the series may reach (9999 -> 10000).
constexpr size_t kWidestVersion = 5;

constexpr size_t kFileNameWidth = 299;  // the file-name fields

}  // namespace

int getversion(std::string& name) {
  name = cleaned(name);
  const int n = static_cast<int>(name.size());
  if (n == 0) return 0;
  int result = 0;
  if (!std::isdigit(static_cast<unsigned char>(name[static_cast<size_t>(n - 1)]))) return 0;
  result = name[static_cast<size_t>(n - 1)] - '0';
  for (int width = 2; width <= 4 && width <= n; ++width) {
    int v = result;  // "/" or a null item leave the value as it was
    if (!fio::read_list(std::string_view(name).substr(static_cast<size_t>(n - width)), v)) break;
    result = v;
  }
  return result;
}

bool fincrement(std::string& name) {
  std::string w = cleaned(name);
  if (w.empty()) {
    // A blank name starts the default series.
    name = "mol_01.par";
    return true;
  }
  std::string ext;
  if (w.size() >= 5 && lower(w.substr(w.size() - 4)) == ".par") {
    ext = w.substr(w.size() - 4);
    w.resize(w.size() - 4);
  }
  // Only the file name's own trailing digits count: a digit of the folder
  // must never be taken into the number.
  const size_t slash = w.find_last_of("/\\");
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  size_t d = w.size();
  while (d > base && std::isdigit(static_cast<unsigned char>(w[d - 1]))) --d;
  std::string digits = w.substr(d);
  if (digits.empty()) {
    w += "01";
  } else {
    size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
    if (k > 0) {
      ++digits[k - 1];
    } else {
      // All nines: the number grows by one digit, up to the widest field.
      if (digits.size() >= kWidestVersion) return false;
      digits.insert(digits.begin(), '1');
    }
    w = w.substr(0, d) + digits;
  }
  name = rtrim(w) + ext;
  return true;
}

void printpar(ZernaState& st) {
  FileNames& fn = st.filenames;
  st.io.to_check(fio::free_line({"Starting Subroutine PRINTPAR "}));
  st.io.to_check(fio::free_line({"initial parameter file: ", rtrim(fn.PARFILE)}));
  st.io.to_check(fio::free_line({"printed parameter file: ", rtrim(fn.PARNEXT)}));
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  st.io.to_check(fio::free_line({"OPENING MOLECULAR PARAMETERS FILE : ", rtrim(fn.PARNEXT)}));

  const std::string path = rtrim(fn.PARNEXT);
  katomsub(st);
  // A file that cannot be written ends the run; the orderly stop must not
  // report it as the last molecular file.
  st.currentstatus.IWRITTEN = 0;
  save_parameter_file(st, path, 60, st.params.NATOM, st.params.ATOME, st.cellmodule.CELLPAR,
                      st.cellmodule.CELLSIG);
  st.currentstatus.IWRITTEN = 1;
  st.io.to_check(fio::free_line({"Done Subroutine PRINTPAR ", rtrim(fn.PARNEXT)}));
}

void savepara(ZernaState& st, const std::string& line_in) {
  FileNames& fn = st.filenames;
  const std::string& line = line_in;
  const int k = zlib::nbwords(line);
  // A write that fails ends the run as if the command had not run: its end
  // names (and numbers its listing copy after) the last file written whole.
  struct Unwound {
    ZernaState& st;
    const std::string parfile, parnext, parnext_bare;
    const int32_t written;
    const int pending = std::uncaught_exceptions();
    ~Unwound() {
      if (std::uncaught_exceptions() <= pending) return;
      st.filenames.PARFILE = parfile;
      st.filenames.PARNEXT = parnext;
      st.filenames.PARNEXT_BARE = parnext_bare;
      st.currentstatus.IWRITTEN = written;
    }
  } unwound{st, fn.PARFILE, fn.PARNEXT, fn.PARNEXT_BARE, st.currentstatus.IWRITTEN};
  st.currentstatus.IWRITTEN = 1;
  std::string saved_next, saved_bare;
  if (k < 3) {
    if (!fincrement(fn.PARNEXT))
      errorw(st, 0, "NO NEXT VERSION NUMBER FOR MOLECULAR PARAMETERS FILE : " + rtrim(fn.PARNEXT),
             "the version number of the file name cannot grow further",
             "save the model under a name of its own:  WRIT PARA name");
    fincrement(fn.PARFILE);
    zlib::diremove(fn.PARNEXT);
    fn.PARNEXT = rtrim(fn.PARNEXT);
    st.io.to_listing(rtrim(line) + " --> " + fn.PARNEXT);
    st.io.to_listing(fio::free_line({"increment version number of molecular file  n -> n+1"}));
  } else {
    // The name as FILE PARA takes its own: blanks, commas and a leading "/"
    // are part of it. Refused before any name changes when too long.
    const std::string name = cleaned(cmdtext::declared_name(line));
    check_name_length(st, (is_absolute(name) ? std::string() : rtrim(fn.DIR)) + name, kFileNameWidth, "the width of a file name", line);
    saved_next = fn.PARNEXT;
    saved_bare = fn.PARNEXT_BARE;
    fn.PARNEXT = name;
  }
  fn.PARNEXT_BARE = rtrim(fn.PARNEXT);
  if (!is_absolute(fn.PARNEXT)) fn.PARNEXT = rtrim(fn.DIR) + rtrim(fn.PARNEXT);

  st.io.to_listing(fio::free_line({"SAVING Molecular parameters FILE : ", rtrim(fn.PARNEXT)}));
  printpar(st);
  st.io.to_check(fio::free_line({"Saved to molecular PARAmeters file: ", rtrim(fn.PARNEXT)}));
  if (k >= 3) {
    fn.PARNEXT = saved_next;
    fn.PARNEXT_BARE = saved_bare;
  }
}

}  // namespace zerna
