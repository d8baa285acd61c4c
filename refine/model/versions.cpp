#include "model/versions.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "model/kappa.h"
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

std::string digits(int v, int width) { return fio::fmt_i(v, width, width); }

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

void fincrement(std::string& name) {
  std::string w = cleaned(name);
  if (w.empty()) {
    // A blank name starts the default series.
    name = "mol_01.par";
    return;
  }
  std::string ext;
  if (w.size() >= 5 && lower(w.substr(w.size() - 4)) == ".par") {
    ext = w.substr(w.size() - 4);
    w.resize(w.size() - 4);
  }
  const size_t n = w.size();
  const char c = w[n - 1];
  if (!std::isdigit(static_cast<unsigned char>(c))) {
    w += "01";
  } else if (c < '9') {
    w[n - 1] = static_cast<char>(c + 1);
  } else {
    std::string copy = w;
    const int v = std::abs(getversion(copy));
    // Replaces the last `len` characters, or the `len` characters and a
    // 0 before them, by `text`.
    auto grow = [&w, n](size_t len, const std::string& text) {
      if (n > len && w[n - len - 1] == '0')
        w.replace(n - len - 1, len + 1, text);
      else
        w.replace(n - std::min(len, n), std::min(len, n), text);
    };
    if (v == 9)
      grow(1, "10");
    else if (v == 99)
      grow(2, "100");
    else if (v == 999)
      grow(3, "1000");
    else if (v == 9999)
      w.replace(n - 4, 4, "10000");
    else if (v < 99)
      w.replace(n - 2, 2, digits(v + 1, 2));
    else if (v < 999)
      w.replace(n - 3, 3, digits(v + 1, 3));
    else
      w.replace(n - 4, 4, digits(v + 1, 4));
  }
  name = rtrim(w) + ext;
}

void printpar(ZernaState& st) {
  FileNames& fn = st.filenames;
  st.io.to_check(fio::free_line({"Starting Subroutine PRINTPAR "}));
  st.io.to_check(fio::free_line({"initial parameter file: ", rtrim(fn.PARFILE)}));
  st.io.to_check(fio::free_line({"printed parameter file: ", rtrim(fn.PARNEXT)}));
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  st.io.to_check(fio::free_line({"OPENING MOLECULAR PARAMETERS FILE : ", rtrim(fn.PARNEXT)}));

  const std::string path = rtrim(fn.PARNEXT);
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  // A file that cannot be written ends the run; the orderly stop must not
  // report it as the last molecular file.
  auto refuse = [&st, &path]() {
    st.currentstatus.IWRITTEN = 0;
    errorw(st, 0, "CANNOT WRITE MOLECULAR PARAMETERS FILE : ", path,
           "check the folder and the file protection");
  };
  if (!out.is_open()) refuse();

  katomsub(st);
  const bool ok = writepar(st, out, 60, st.params.NATOM, st.params.ATOME, st.cellmodule.CELLPAR,
                           st.cellmodule.CELLSIG);
  out.close();
  if (!ok || out.fail()) refuse();
  st.io.to_check(fio::free_line({"Done Subroutine PRINTPAR ", rtrim(fn.PARNEXT)}));
}

void savepara(ZernaState& st, const std::string& line_in) {
  FileNames& fn = st.filenames;
  const std::string line = line_in.substr(0, std::min<size_t>(line_in.size(), 199));
  const int k = zlib::nbwords(line);
  st.currentstatus.IWRITTEN = 1;
  std::string saved_next, saved_bare;
  if (k < 3) {
    fincrement(fn.PARFILE);
    fincrement(fn.PARNEXT);
    zlib::diremove(fn.PARNEXT);
    fn.PARNEXT = rtrim(fn.PARNEXT);
    st.io.to_listing(rtrim(line) + " --> " + fn.PARNEXT);
    st.io.to_listing(fio::free_line({"increment version number of molecular file  n -> n+1"}));
  } else {
    saved_next = fn.PARNEXT;
    saved_bare = fn.PARNEXT_BARE;
    std::string w1, w2, name;
    fio::read_list(line, w1, w2, name);
    fn.PARNEXT = cleaned(name);
  }
  fn.PARNEXT_BARE = rtrim(fn.PARNEXT);
  fn.PARNEXT = rtrim(fn.DIR) + rtrim(fn.PARNEXT);
  if (fn.PARNEXT.size() > 299) fn.PARNEXT.resize(299);

  st.io.to_listing(fio::free_line({"SAVING Molecular parameters FILE : ", rtrim(fn.PARNEXT)}));
  printpar(st);
  st.io.to_check(fio::free_line({"Saved to molecular PARAmeters file: ", rtrim(fn.PARNEXT)}));
  if (k >= 3) {
    fn.PARNEXT = saved_next;
    fn.PARNEXT_BARE = saved_bare;
  }
}

}  // namespace zerna
