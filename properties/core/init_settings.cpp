// Reading the initialisation file: working directory, library settings and
// PostScript viewer, with the defaults per operating system.
#include "properties/core/init_settings.h"

#include <fstream>

#include "Lib/inifile.h"
#include "Lib/text.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"

namespace vzerna {

namespace {

// Fallback viewer for win32, used by init_disp_file when no FILE DISP line gives a program.
const char* const kWinViewer = "C:\\Program Files\\Ghostgum\\gsview\\gsview32.exe";

// Takes its argument by value because charemoveleft changes the string in place.
std::string cleaned_left(std::string s) {
  zlib::charemoveleft(s);
  return s;
}

}  // namespace

// A value that already starts with a quotation mark is returned as it is. A blank value becomes
// two quotation marks, which is not an empty string, so tests for "not set" have to go through
// unquoted.
std::string quoted(const std::string& value) {
  const std::string v = vt::trim(value);
  if (!v.empty() && v[0] == '"') return v;
  return "\"" + v + "\"";
}

std::string unquoted(const std::string& value) {
  std::string s = vt::pad(value, value.size() + 1);
  zlib::removequotes(s);
  return vt::trim(s);
}

// For example \data\run becomes /data/run/. A blank name or "." gives an empty string, which
// stands for no directory. The final slash lets a file name be appended directly.
void dirfilast(std::string& dir) {
  std::string d = vt::clean(dir);
  if (d.empty()) {
    dir.clear();
    return;
  }
  d = zlib::unquoted_name(d);
  if (d.empty() || d == ".") {
    dir.clear();
    return;
  }
  for (char& c : d)
    if (c == '\\') c = '/';
  if (d.back() != '/') d += '/';
  dir = d;
}

// The first matching line ends the search, even if its value is blank. When the file cannot be
// opened or has no such line, dir keeps the value it came with.
void directory(VZernaState& st, std::string& dir) {
  const std::string path = vt::trim(st.filemodule.zerna_fil_ini);
  std::ifstream in(path);
  if (!in) {
    con_free(st, {"cannot open zerna initialization file:"});
    con_free(st, {path});
    return;
  }
  std::string raw;
  while (std::getline(in, raw)) {
    std::string l = cleaned_left(vt::head(raw, 300));
    if (vt::head(l, 4) != "FILE") continue;
    l = cleaned_left(vt::from(l, 5));
    // The blank in "DIR " belongs to the test: a longer key such as DIRX does not match.
    if (vt::pad(l, 4) != "DIR ") continue;
    std::string v = vt::trim(vt::from(l, 4));
    dir = v;
    dirfilast(dir);
    return;
  }
}

void init_disp_file(VZernaState& st) {
  FileModule& fm = st.filemodule;
  chk(st, "start init_disp_file  ");
  const std::string os = zlib::get_os();
  std::ifstream in(vt::trim(fm.zerna_fil_ini));
  if (in) {
    std::string raw;
    while (std::getline(in, raw)) {
      const std::string l = vt::clean(vt::head(raw, 300));
      if (l.empty()) continue;
      chk(st, "zerna.ini:: " + l);
      const std::string w1 = vt::word4(vt::first_word(l));
      const std::string rest = vt::ltrim(l.substr(vt::first_word(l).size()));
      const std::string w2 = vt::word4(vt::first_word(rest));
      // A line needs a third word to count. "FILE DISP" alone has two and leaves the viewer as it
      // was.
      if (w1 != "FILE" || w2 != "DISP" || zlib::nbwords(l) <= 2) continue;
      // Takes all that follows the second word, so a program path with blanks in it stays whole. A
      // later FILE DISP line replaces an earlier one.
      fm.dispfil = quoted(vt::clean(rest.substr(vt::first_word(rest).size())));
      chk(st, " DISPLAY Program for Postscript: " + fm.dispfil);
      con(st, " DISPLAY Program for Postscript:  " + fm.dispfil);
    }
  }
  // dispfil may hold just a pair of quotation marks, hence the test on the unquoted value. On
  // other systems a missing viewer stays blank.
  if (unquoted(fm.dispfil).empty() && os == "win32") {
    fm.dispfil = kWinViewer;
    con(st, "");
    con(st, " FILE DISP : no program was assigned in zerna.ini file");
    con_free(st, {"setting postscript display program to default:"});
    con(st, " " + fm.dispfil);
    con(st, "");
  }
  chk(st, "done init_disp_file  ");
}

// Settings come in three steps: the viewer, then the other keys of the file, then the suite's
// tables for those still blank. For a key given twice the last line holds.
void initvzerna(VZernaState& st) {
  FileModule& fm = st.filemodule;
  const std::string path = vt::trim(fm.zerna_fil_ini);
  chk_free(st, {"working directory : " + vt::trim(fm.dirfile)});
  con(st, "");
  // Has to run before the file may be created below, because initwrit writes the viewer set here
  // into the new file.
  init_disp_file(st);

  // A first run makes the file; the suite's own tables then serve, as they
  // do for a file that names none.
  std::ifstream in(path);
  if (!in) {
    con_free(st, {"zerna initialization file is not created yet: "});
    con_free(st, {path});
    // This creates the file, but the stream above stays failed, so the loop is skipped in a first
    // run and the defaults after it supply the tables.
    initwrit(st, "ALL ", "");
  }
  std::string raw;
  while (in && std::getline(in, raw)) {
    const std::string l = vt::clean(vt::head(raw, 300));
    if (l.empty()) continue;
    chk(st, path + l);
    if (vt::word4(vt::first_word(l)) != "FILE") continue;
    const std::string rest = vt::ltrim(vt::from(l, 5));
    // Only four characters of the key count, and the value is taken from behind that fixed width.
    // This lets three-letter keys such as VDW and DIR be read in the same way as TABL.
    const std::string key = vt::word4(vt::head(vt::first_word(rest), 4));
    const std::string value = quoted(vt::clean(vt::from(rest, 5)));
    const std::string k = vt::rtrim(key);
    if (k == "WAVE" || k == "WAVF" || k == "VDWF" || k == "VDW" || k == "VDWC" || k == "TABL" || k == "DIR")
      lst_free(st, {path, " :  ", l});
    if (k == "WAVE" || k == "WAVF") {
      fm.wavefil = value;
      chk(st, " WAVE FUNCTIONS FILE : " + value);
    } else if (k == "TABL") {
      fm.tablfil = value;
      chk(st, " Atomic Tables  FILE : " + value);
    } else if (k == "VDWF" || k == "VDW" || k == "VDWC") {
      fm.vdwfile = value;
      chk(st, " Van Der Waals Coefficients FILE: " + value);
    } else if (k == "PARA") {
      std::string p = unquoted(value);
      const int sep = zlib::slash_present(p);
      // sep counts from 1, so using it as an offset from 0 starts just behind the slash: in
      // "lib/a.par" it is 4 and "a.par" remains. Only the name is kept, without its folder.
      fm.paramfil = sep > 0 ? p.substr(static_cast<size_t>(sep)) : p;
      chk(st, " Parameters File : " + value);
    } else if (k == "DIR" || k == "DISP" || k == "MACU" || k == "IZER" || k == "CONS" || k == "REST" ||
               k == "ZVIE" || k == "ANOM" || k == "IMPO" || k == "TAND" || k == "ZERN" || k == "VZER" ||
               k == "MAPS" || k == "COLO" || k.empty()) {
      // Lines of the other programs and of the viewer.
    } else {
      con(st, "");
      con(st, " Warning, unknown keyword in line:  " + l);
      con(st, " in file:  " + path);
    }
  }
  in.close();

  const std::string os = zlib::get_os();
  chk_free(st, {"operating system  : " + os});
  // Without a FILE TABL or FILE WAVE line the suite's own tables serve,
  // from the data folder beside the program.
  if (unquoted(fm.tablfil).empty()) {
    fm.tablfil = zlib::suite_data_file("zerna.tab");
    con_free(st, {fm.tablfil.empty() ? "no Table file declared, and the suite's zerna.tab was not found"
                                     : "no Table file declared, taking the suite's file"});
  }
  if (unquoted(fm.wavefil).empty()) {
    fm.wavefil = zlib::suite_data_file("WAVEF");
    con_free(st, {fm.wavefil.empty() ? "no WAVEF file declared, and the suite's WAVEF was not found"
                                     : "no WAVEF file declared, taking the suite's file"});
  }
  con(st, " Atomic Tables  FILE : " + vt::trim(fm.tablfil));
  con(st, " WAVE FUNCTIONS FILE : " + vt::trim(fm.wavefil));
  // The listing shows the settings in the form of the initialisation file's own lines.
  lst(st, "FILE  DIR   " + vt::trim(fm.dirfile));
  lst(st, "FILE  TABL  " + vt::trim(fm.tablfil));
  lst(st, "FILE  WAVE  " + vt::trim(fm.wavefil));
  lst(st, "FILE  VDW   " + vt::trim(fm.vdwfile));
  chk(st, "done initvzerna  ");
}

// Also called from the file question after repeated failures. The directory holds for the run at
// once and is then stored in the file.
void initdir(VZernaState& st) {
  FileModule& fm = st.filemodule;
  con(st, "");
  con(st, " STOP : stop program        ");
  con_free(st, {"vzerna initialization file: "});
  con(st, vt::trim(fm.zerna_fil_ini));
  con(st, "");
  con_free(st, {"current working directory :"});
  con_free(st, {"FILE DIR  " + vt::trim(fm.dirfile)});
  con(st, "");
  con(st, " Working directory   ?  ");
  std::string line;
  // A blank line or the end of the input keeps the present directory and writes nothing.
  if (!read_terminal(st, line, 72) || vt::blank(line)) return;
  if (vt::word4(line) == "STOP") plain_stop(st);
  std::string d = vt::trim(line);
  // Normalised before it is stored, so the run and the file hold the same form with its final
  // slash.
  dirfilast(d);
  fm.dirfile = d;
  con_free(st, {"Working directory : " + d});
  initwrit(st, "DIR ", d);
}

}  // namespace vzerna
