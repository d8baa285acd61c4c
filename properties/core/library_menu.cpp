// The INIT menu and the initialisation-file writer: a setting changed here
// holds at once for the run and is written into "zerna.ini", whose other
// lines (other programs' keys, the viewer's) are kept.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "Lib/fortran_io.h"
#include "Lib/whole_file.h"
#include "properties/core/dispatcher.h"
#include "properties/core/errors.h"
#include "properties/core/init_settings.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"

namespace vzerna {

namespace fs = std::filesystem;

namespace {

// Shown again before each choice, so a value just changed appears at once. The texts go to the
// stream selected by fm.iprt.
void write_menu(VZernaState& st) {
  const FileModule& fm = st.filemodule;
  prt_free(st, {"INIT: sets library files for VZerna"});
  prt_free(st, {"information is written in file ", "\"zerna_local.ini\""});
  prt(st, "");
  prt(st, " DISP : set Program used to view PostScript image");
  prt(st, "      currently: " + vt::trim(fm.dispfil));
  prt(st, " TABL : set address of atomic tables file  (zerna.tab)");
  prt(st, "      " + vt::trim(fm.tablfil));
  prt(st, " WAVE : set address of wave functions file (WAVEF) ");
  prt(st, "      " + vt::trim(fm.wavefil));
  prt(st, " DIR  : set working directory   [" + vt::trim(fm.dirfile) + "]");
  prt_free(st, {"VDWC : set address of Van der Waals coef file [VDWcoef.dat]: " + vt::trim(fm.vdwfile)});
  prt(st, "");
  prt(st, " EXIT : return to main menu ");
  prt(st, " STOP : stop program        ");
  prt(st, " DISP  TABL  WAVE  VDWF  DIR  ?    ");
  prt(st, "");
}

// One answer line of a menu question (cleaned); false when none was read.
bool menu_answer(VZernaState& st, std::string& answer) {
  std::string line;
  // answer is set even when the read fails, so a caller that looks only at answer.empty() treats a
  // failed read like a blank line and keeps its value.
  const bool ok = read_terminal(st, line, 300);
  answer = vt::clean(line);
  return ok;
}

// The initialisation file is replaced whole or not at all: a full disk
// never leaves a cut one.
void write_ini(VZernaState& st, const std::string& path, const std::string& text) {
  // A failed replacement ends the run through errorw, with the reason from write_whole as its
  // second line.
  std::string why;
  if (!zlib::write_whole(path, text, &why))
    errorw(st, 0, " CANNOT WRITE THE INITIALIZATION FILE : " + path, " " + why, " the file is left as it was");
}

}  // namespace

// Handles one setting per pass: ask, store in fm, write the file, show the menu again. EXIT, QUIT,
// END or three blank lines show the main menu and return; STOP leaves by the exception of
// plain_stop.
void librvzerna(VZernaState& st) {
  FileModule& fm = st.filemodule;
  for (std::string* s : {&fm.dispfil, &fm.tablfil, &fm.wavefil, &fm.vdwfile, &fm.t41macuexe, &fm.dirfile})
    *s = vt::clean(*s);
  for (;;) {
    write_menu(st);
    // Counts blank or failed reads for this showing of the menu only. The third goes back to the
    // main menu, which also keeps an ended input from looping for ever.
    int empty_tries = 0;
    std::string choice;
    for (;;) {
      std::string line;
      const bool ok = read_terminal(st, line, 300);
      choice = vt::head(line, 4);
      if (ok && !vt::blank(choice)) break;
      if (++empty_tries >= 3) {
        mainmenu(st);
        return;
      }
    }
    // The word is four characters wide from here on, which is why the short words below are
    // compared with a trailing blank, as in "DIR " and "END ".
    choice = vt::word4(choice);
    lst(st, "");
    lst(st, "VZERNA_INIT:    " + vt::rtrim(choice));
    std::string answer;
    // Nothing to do but show the menu again; without this branch INIT would be reported as not
    // known.
    if (choice == "INIT") {
    } else if (choice == "DISP") {
      prt_free(st, {" Address of Program used to view PostScript Image ? "});
      const bool ok = menu_answer(st, answer);
      fm.ios = ok ? 0 : -1;
      // A blank answer keeps the current viewer, and its line is still written to the file.
      if (!answer.empty()) fm.dispfil = answer;
      initwrit(st, "DISP", fm.dispfil);
    } else if (choice == "TABL") {
      prt_free(st, {" Address of Atomic Tables File ?  [" + vt::trim(fm.tablfil) + "]"});
      menu_answer(st, answer);
      if (!answer.empty()) fm.tablfil = answer;
      initwrit(st, "TABL", fm.tablfil);
    } else if (choice == "WAVE" || choice == "WAVF") {
      prt_free(st, {" Address of Wave Functions File ?  [" + vt::trim(fm.wavefil) + "]"});
      menu_answer(st, answer);
      if (!answer.empty()) fm.wavefil = answer;
      // The word typed becomes the key in the file. After WAVF an older FILE WAVE line stays, but
      // the new line goes to the end, and initvzerna lets the last of the two hold.
      initwrit(st, choice, fm.wavefil);
    } else if (choice == "VDWC" || choice == "VDW ") {
      prt_free(st, {" Address of Van der Waals coefs file ? [" + vt::trim(fm.vdwfile) + "]"});
      if (menu_answer(st, answer) && !answer.empty()) fm.vdwfile = answer;
      // Applies only when neither the answer nor the current setting gives a name.
      if (vt::blank(fm.vdwfile)) fm.vdwfile = "VDWcoef.dat";
      initwrit(st, choice, fm.vdwfile);
    } else if (choice == "MACU") {
      prt_free(st, {" Address of tape41tomacu.exe ?  [" + vt::trim(fm.t41macuexe) + "]"});
      menu_answer(st, answer);
      if (!answer.empty()) fm.t41macuexe = answer;
      if (vt::blank(fm.t41macuexe)) fm.t41macuexe = "tape41tomacu.exe";
      initwrit(st, "MACU", fm.t41macuexe);
    } else if (choice == "DIR ") {
      prt_free(st, {" Working directory ?   [" + vt::trim(fm.dirfile) + "] "});
      if (menu_answer(st, answer) && !answer.empty()) {
        // The answer is stored first and then normalised in place. Without an answer the present
        // directory is written back unchanged.
        fm.dirfile = answer;
        dirfilast(fm.dirfile);
      }
      initwrit(st, "DIR ", fm.dirfile);
    } else if (choice == "STOP") {
      plain_stop(st);
    } else if (choice == "QUIT" || choice == "EXIT" || choice == "END ") {
      mainmenu(st);
      return;
    } else {
      prt(st, choice);
      prt(st, " Command not known:");
      prt(st, " expecting:  EXIT  STOP  DISP TABL WAVE VDWC MACU or DIR ");
    }
  }
}

// Three cases: a missing file is created from the settings in memory, "ALL " leaves an existing
// file alone, and another key replaces its own line.
void initwrit(VZernaState& st, const std::string& key_in, const std::string& value) {
  FileModule& fm = st.filemodule;
  const std::string key = vt::pad(key_in, 4);
  // A batch run sends the note to the check file, a terminal run to the console. The choice stays
  // in fm.iprt after the return.
  fm.iprt = fm.inpexist ? Stream::check : Stream::console;
  const std::string note = fio::free_line({"initialize  FILE  " + key + " " + vt::trim(value)});
  prt(st, note);
  lst(st, note);

  const std::string path = vt::trim(fm.zerna_fil_ini);
  std::error_code ec;
  // The new file is built from fm and not from key and value, so a caller sets its field before
  // calling, as the menu does.
  if (!fs::exists(path, ec)) {
    // Only a missing file is made anew: an existing one keeps every line.
    std::ostringstream out;
    out << " FILE  DIR   " << '\n';
    out << " FILE  DISP  " << unquoted(fm.dispfil) << '\n';
    out << " FILE  TABL  " << unquoted(fm.tablfil) << '\n';
    out << " FILE  WAVE  " << unquoted(fm.wavefil) << '\n';
    out << " FILE  VDW   " << unquoted(fm.vdwfile) << '\n';
    write_ini(st, path, out.str());
    return;
  }
  if (key == "ALL ") return;

  std::ifstream in(path);
  // The file exists but cannot be opened. Going on would replace it with a single line and lose
  // the other programs' settings.
  if (!in) {
    prt_free(st, {"cannot read the initialization file, not changed: " + path});
    return;
  }
  std::vector<std::string> kept;
  std::string raw;
  while (std::getline(in, raw)) {
    const std::string l = vt::clean(vt::head(raw, 300));
    // Blank lines are not carried over. The others go back in their cleaned form and in their old
    // order.
    if (l.empty()) continue;
    const std::string w1 = vt::word4(vt::head(vt::first_word(l), 4));
    const std::string rest = vt::ltrim(l.substr(vt::first_word(l).size()));
    const std::string w2 = vt::word4(vt::head(vt::first_word(rest), 4));
    // Drops each line with this key, so two FILE TABL lines end up as the one new line at the end.
    if (w1 == "FILE" && w2 == key) continue;
    kept.push_back(l);
  }
  // Closed before the replacement, as some systems refuse to replace a file that is still open.
  in.close();
  std::ostringstream out;
  for (const auto& l : kept) out << l << '\n';
  // The quotation marks the readers put around a value stay in memory.
  out << "FILE  " << key << "   " << unquoted(value) << '\n';
  write_ini(st, path, out.str());
}

}  // namespace vzerna
