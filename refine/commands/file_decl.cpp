// FILE declarations (with the existence tests of the declared input files)
// and the PREP generators of constraints and restraints.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "Lib/text.h"
#include "commands/cmd_text.h"
#include "constraints/cons_command.h"
#include "commands/command_io.h"
#include "core/errors.h"
#include "core/input_checks.h"
#include "core/run_inputs.h"
#include "commands/handlers.h"
#include "commands/services.h"

namespace zerna {

using namespace cmdtext;

namespace {

// Longest name kept: cmd_file cuts the declared name to it, and both resolving functions below cut
// the joined path to it.
constexpr size_t kNameWidth = 299;

// A declared file that is a directory is named as such, not as missing.
void refuse_directory(ZernaState& st, const std::string& line, const std::string& name,
                      const std::string& cand) {
  // Tries the name as declared and the resolved candidate. It returns normally when neither is a
  // directory, so the caller goes on to its own "cannot open" message.
  for (const std::string& n : {rtrim(name), cand})
    if (is_directory(n))
      errorw(st, 0, "cannot open file : " + rtrim(name), "it is a directory, not a file: " + n, line);
}

// Bare file name: quotes, one trailing separator and the folder removed.
std::string bare_name(const std::string& path) {
  std::string p = zlib::unquoted_name(path);
  // The trailing separator goes first, otherwise the folder cut would leave nothing: "sets/cons/"
  // gives "cons", as "sets/cons" does. A name without a folder comes back whole.
  if (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  size_t s = last_slash(p);
  return s == std::string::npos ? p : p.substr(s + 1);
}

std::string date_time_text() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
#if defined(_WIN32)
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  // tm_mon counts from 0 and tm_year from 1900, so a tm_mon of 2 prints as 03 and a tm_year of 100
  // as 2000.
  return fio::fmt("(I2.2,'/',I2.2,'/',I4.4,3X,I2.2,':',I2.2,':',I2.2,2X)",
                  {tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec});
}


}  // namespace

// The separator in the name decides where to look. With DIR "/w/", "a.par" is tested and returned
// as "/w/a.par", while "sub/a.par" is tested exactly as written and never joined to DIR. With an
// empty DIR a bare name stays itself, and a failure then points to the missing FILE DIR line.
void open_file_wrkdir(ZernaState& st, const std::string& line, const std::string& keyword,
                      std::string& name) {
  const std::string dir = rtrim(st.filenames.DIR);
  if (last_slash(name) == std::string::npos) {
    std::string cand = dir + rtrim(name);
    if (!input_exists(st, cand)) {
      refuse_directory(st, line, name, cand);
      if (!dir.empty()) errorw(st, 0, "cannot open file : ", cand, line);
      errorw(st, 0, "cannot open file : " + rtrim(name),
             "no working directory is specified in file \"zerna.ini\" by line  FILE DIR", line);
    }
    name = head(cand, kNameWidth);
  } else if (!input_exists(st, rtrim(name))) {
    refuse_directory(st, line, name, rtrim(name));
    errorw(st, 0, "cannot open file : ", rtrim(name), line);
  }
  lst_free(st, {"Opened " + pad(keyword, 4) + " File : " + rtrim(name)});
}

// Unlike open_file_wrkdir, this tries the name as written first, whatever its form, and only then
// behind DIR. A file found under the plain name therefore wins over one in the working directory,
// and with DIR "/w/" a missing "tab/x" is tried again as "/w/tab/x".
void checkopenfile(ZernaState& st, const std::string& line, const std::string& keyword,
                   std::string& name) {
  const std::string dir = rtrim(st.filenames.DIR);
  if (!input_exists(st, rtrim(name))) {
    std::string cand = dir + rtrim(name);
    if (!input_exists(st, cand)) {
      refuse_directory(st, line, name, cand);
      if (!dir.empty()) errorw(st, 0, "cannot open file : " + rtrim(name), "neither file: " + cand, line);
      errorw(st, 0, "cannot open file : " + rtrim(name),
             "no directory specified in file \"zerna.ini\" by command FILE DIR", line);
    }
    name = head(cand, kNameWidth);
  }
  std::string k = rtrim(keyword);
  std::string label = k == "TABL" ? "Atomic Table" : k == "ANOM" ? "Anomalous Scattering"
                    : k == "WAVE" ? "Wave Functions" : k;
  // Needs a model already read; an ANOM line placed before it skips this test. bmax starts below
  // zero, so it ends at exactly 0 only when no atom has a positive UIJ[0] and at least one has 0.
  // The file is still declared after the warning.
  if (k == "ANOM" && st.currentstatus.IPARREAD > 0 && st.params.NATOM > 0) {
    float bmax = -1.0f;
    for (int i = 0; i < st.params.NATOM; ++i) bmax = std::max(bmax, st.params.ATOME[i].UIJ[0]);
    if (bmax == 0.0f)
      warning(st, UNIT_CONSOLE, "zero bfactors: if data are theoretical Fhkl ", "",
              "there is no anomalous scattering file to declare");
  }
  lst_free(st, {"Opened " + label + " File: " + rtrim(name)});
  if (k == "TABL" || k == "ANOM" || k == "WAVE") con(st, " " + label + " File: " + rtrim(name));
}

// Each branch stores the name in the shared state before it calls a service, because services such
// as openconres are handed only the line and keyword, not the name. An unknown keyword stops the
// run.
void cmd_file(ZernaState& st, const CommandWords& cw) {
  if (cw.nwords < 3)
    errorw(st, 0, "not enough words in line", " EXPECTING :   FILE  keyword   FILENAME ", rtrim(cw.line));
  std::string key = cw.w2 == "WAVF" ? std::string("WAVE") : cw.w2;
  std::string name = head(declared_name(cw.line), kNameWidth);
  chk_free(st, {"File name Specification : "});
  chk_free(st, {"FILE  " + key + "  " + name});
  const std::string& line = cw.line;
  FileNames& fn = st.filenames;
  RunFiles& rf = st.runfiles;

  // Keywords are compared at four characters, hence the blank. The final '/' matters because DIR
  // is put in front of names by plain concatenation: "/w" becomes "/w/", while an empty DIR stays
  // empty. The check file and listing that startup opened keep their paths.
  if (key == "DIR ") {
    std::string d = rtrim(name);
    if (!d.empty() && d.back() != '/') d += '/';
    fn.DIR = d;
  } else if (key == "PARA") {
    // Must be tested before open_file_wrkdir, which overwrites the name with the joined path.
    const bool bare = last_slash(name) == std::string::npos;
    std::string declared = name;
    open_file_wrkdir(st, line, key, name);
    note_input(st, "parameter file", name);
    // The reader takes a bare name in the working directory and any other
    // name as a path of its own: hand it the file just found.
    std::string given = bare ? declared : name;
    if (!bare && !std::filesystem::path(name).is_absolute()) given = std::filesystem::absolute(name).string();
    // Read before the service runs, so that it tells of a model from an earlier declaration and
    // not of this one.
    const bool another = st.currentstatus.IPARREAD > 0;
    call_service(st, "preppar", ServiceArgs{line, given, 0});
    rf.CURPARFILE = fn.PARFILE;
    // The constraints file declared for the last model holds for this one
    // as it would had it been declared now.
    if (another && st.runstatus.NCONSFILE > 0) apply_constraints_file(st);
  } else if (key == "DATA") {
    open_file_wrkdir(st, line, key, name);
    note_input(st, "reflections", name);
    rf.DATAFILE = name;
    ++st.runstatus.NDATAFILE;
    st.runstatus.LOOPMODE = 0;
  } else if (key == "SOLV") {
    checkopenfile(st, line, key, name);
    note_input(st, "solvent reflections", name);
    rf.SOLVFILE = name;
    ++st.currentstatus.NSOLVFILE;
    lst_free(st, {"Bulk Solvent Envelope Reflections File "});
    // A nonzero SBULK is left as it is, along with SOLVT; only a model with SBULK at 0 has both
    // set here, with a warning.
    if (st.currentstatus.IPARREAD > 0 && st.checkpars.SBULK == 0) {
      warning(st, UNIT_LISTING, "SOLVT FILE", line, "");
      st.checkpars.SBULK = 1;
      st.checkpars.SOLVT = 0;
    }
  } else if (key == "CONS") {
    // The name is neither resolved nor tested in this branch; the REST branch does the same with
    // its own fields.
    fn.CONSFILE = name;
    rf.CONSFILE_BARE = bare_name(name);
    call_service(st, "openconres", ServiceArgs{line, key, 0});
    // A later PARA tests this count to decide whether the constraints are applied to the new model
    // too.
    ++st.runstatus.NCONSFILE;
    if (st.logs.constraints.is_open()) {
      st.logs.constraints << "\nConstraints file: " << rtrim(name) << "\ndate:  " << date_time_text() << '\n';
    }
    if (st.currentstatus.IPARREAD > 0) apply_constraints_file(st);
  } else if (key == "REST") {
    fn.RESTFILE = name;
    rf.RESTFILE_DECL = name;
    call_service(st, "openconres", ServiceArgs{line, key, 0});
  } else if (key == "WAVE") {
    checkopenfile(st, line, key, name);
    note_input(st, "wave functions", name);
    rf.WAVEFILE = name;
    // The table is read again at once only if IWAVEREAD is already set; otherwise the new name
    // just waits in WAVEFILE. TABL instead resets NTABREAD and calls no service.
    if (st.runstatus.IWAVEREAD != 0) call_service(st, "readtab", line);
  } else if (key == "ANOM") {
    checkopenfile(st, line, key, name);
    note_input(st, "anomalous scattering table", name);
    rf.ANOMFILE = name;
  } else if (key == "TABL") {
    checkopenfile(st, line, key, name);
    note_input(st, "atomic table", name);
    rf.TABLFILE = name;
    st.currentstatus.NTABREAD = 0;
  } else if (key == "BASE") {
    checkopenfile(st, line, key, name);
    note_input(st, "databank", name);
    fn.TORVA2 = name;
  } else if (key == "SELE") {
    // The command is rebuilt as a selection line, so "FILE SELE a.sel" is passed on as "FILE
    // a.sel", the form that sele_words_not_read leaves unexamined.
    st.runstatus.SELECTLINE = head("FILE " + name, 199);
    call_service(st, "selevar", ServiceArgs{st.runstatus.SELECTLINE, "", 0});
  } else {
    errorw(st, 0, "UNKNOWN KEYWORD AFTER FILE", key, line);
  }
}

// Maps the second and third words to a service name and hands that service the whole line. A
// second word other than REST or CONS returns without a message, whereas an unknown third word
// gives a warning and the run goes on.
void cmd_prep(ZernaState& st, const CommandWords& cw) {
  if (cw.nwords < 3)
    errorw(st, 0, "not enough words in line", " EXPECTING :   PREP  Keyword1  Keyword2  ", rtrim(cw.line));
  if (cw.w2 != "REST" && cw.w2 != "CONS") return;
  std::vector<std::string> it = items(cw.line);
  // Padded or cut to four characters: "kap" becomes "KAP ", which is why short keywords are listed
  // with a blank and often beside their longer form.
  std::string w3 = it.size() > 2 ? upper(pad(it[2], 4)) : std::string("    ");
  bool xray = has(cw.line, "XRAY");
  std::string routine;
  if (cw.w2 == "REST") {
    if (w3 == "DIST") routine = xray ? "prep_rest_dist_xray" : "prep_rest_dist";
    else if (w3 == "RIGB") routine = "prep_rest_rigidb";
    else if (w3 == "SIMA") routine = "prep_rest_simang";
    else if (w3 == "SIMD") routine = "prep_rest_simdis";
    else if (w3 == "URAT") routine = "prep_rest_urat";
    else if (w3 == "SYMP") routine = "prep_rest_symp";
    else if (w3 == "EQUI") routine = "prep_rest_equi";
    else if (w3 == "UPLU") routine = "prep_rest_uplu";
    else if (w3 == "KAP " || w3 == "KAPP") routine = "prep_rest_kap";
  } else {
    // XRAY changes the routine for DIST only, here as for REST; with other keywords it has no
    // effect on the choice.
    if (w3 == "DIST") routine = xray ? "prep_cons_dist_xray" : "prep_cons_dist";
    else if (w3 == "ANGL") routine = "prep_cons_angl";
    else if (w3 == "URAT") routine = "prep_cons_urat";
    else if (w3 == "FIXY") routine = "prep_cons_fixyz";
    else if (w3 == "SYMP") routine = "autosymmetries";
    else if (w3 == "EQUI" || w3 == "CONP" || w3 == "PVM ") routine = "autopvmequivalences";
    else if (w3 == "CONK" || w3 == "KAP " || w3 == "KAPP") routine = "autokappaequivalences";
    else if (w3 == "OCC " || w3 == "OCCU") routine = "prep_cons_occ";
  }
  if (routine.empty()) {
    warning(st, UNIT_LISTING, "", w3 + " Keyword not known ", cw.line);
    return;
  }
  call_service(st, routine, cw.line);
}

}  // namespace zerna
