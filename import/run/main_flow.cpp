// Main flow of the import program.
#include "run/main_flow.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "Lib/input_checks.h"
#include "Lib/text.h"
#include "core/import_errors.h"
#include "core/text_tools.h"
#include "databank/renaming.h"
#include "databank/residue_databank.h"
#include "model/duplicate_names.h"
#include "model/import_chem.h"
#include "model/modify_atoms.h"
#include "model/zerna_model.h"
#include "readers/readers.h"
#include "run/dialogue.h"
#include "state/import_state.h"

namespace zimport {

namespace {

void show_folder(ImportState& st, const std::string& what) {
  st.io.to_console("");
  st.io.to_console(what);
  st.io.to_console(" " + st.files.dir);
}

// Ten dots, one a pause, on the console.
void dots(ImportState& st) {
  for (int k = 0; k < 10; ++k) {
    if (st.io.console) *st.io.console << " ." << std::flush;
    pause_seconds(st.io.pause_seconds);
  }
  st.io.to_console("");
}

// Begins the log, written under its temporary until the run ends. False
// (after the messages) when it cannot be begun.
bool recreate_log(ImportState& st) {
  FileRecord& f = st.files;
  // Set before the log is begun, because the failure messages here and the later is_log tests use
  // it. An empty folder leaves the bare name, in the current directory.
  f.logpath = f.dir + "Import2Zerna.log";
  if (st.io.log_file.begin(st.io.log, f.logpath)) return true;
  st.io.to_console("");
  st.io.to_console(" cannot write the file Import2Zerna.log : " + f.logpath);
  st.io.to_console(" " + st.io.log_file.why());
  if (!f.inifile.empty()) st.io.to_console(fio::free_line({"FILE DIR  is declared in file ", f.inifile}));
  st.io.to_console("working directory currently is: " + (f.dir.empty() ? std::string(".") : f.dir));
  if (st.io.console) *st.io.console << " stopping program " << std::flush;
  dots(st);
  return false;
}

// The log ended: false, after the messages, when it could not be written whole.
bool end_log(ImportState& st) {
  if (st.io.end_log()) return true;
  st.io.to_console("");
  st.io.to_console(" ERROR: the file Import2Zerna.log could not be written whole : " + st.files.logpath);
  st.io.to_console(" " + st.io.log_file.why());
  st.io.to_console(" the log of an earlier run, if any, was left as it was");
  return false;
}

// Calls the reader for the format letter; S, like any letter not listed, goes to the SHELXL
// reader.
void read_input(ImportState& st) {
  switch (st.options.format) {
    case 'P': readpdb(st); break;
    case 'C': readcif(st); break;
    case 'X': readxyz(st); break;
    case 'F': read_sdf(st); break;
    case 'M': {
      st.io.to_log(" Reading Zerna parameter file " + rtrim(st.input.name));
      zlib::DecimalComma d;
      // For a Zerna file nothing is put into st.model here; the lines are only searched for a
      // decimal comma. The line number counts from 1, with 0 for none found, hence the n - 1
      // below.
      if (const size_t n = zlib::first_decimal_comma_line(st.input.lines, d)) {
        const zlib::Refusal r = zlib::decimal_comma_refusal(
            d, zlib::NumberSource{rtrim(st.input.name), static_cast<int>(n), st.input.lines[n - 1]});
        errorw(st, 0, r.what, r.where, r.expected);
      }
      break;
    }
    case 'L': readmolly(st); break;
    case 'D': read_xd(st); break;
    default: readshel(st);
  }
}

// The end of a run; false when the log could not be written whole.
bool end_report(ImportState& st) {
  OptionRecord& o = st.options;
  st.io.to_console(fio::free_line({"Finished Import to Zerna "}));
  if (o.warnings > 0) st.io.to_log(fio::free_line({"Check for", o.warnings, "  WARNINGS"}));
  if (o.renamed > 0) st.io.to_log(fio::free_line({"Check for", o.renamed, " atoms RENAMED"}));
  if (o.notices > 0) st.io.to_log(fio::free_line({"Check for", o.notices, " NOTICES"}));
  // The counts above must be logged before this call, as to_log drops lines once the log is
  // closed. The console repeats them afterwards, when the log has had its chance to take its final
  // name.
  const bool log_ok = end_log(st);
  st.input.close();
  st.input2.close();
  const std::string& log = st.files.logpath;
  if (o.warnings > 0) st.io.to_console(fio::free_line({"Check for", o.warnings, "   WARNINGS in  ", log}));
  if (o.renamed > 0) st.io.to_console(fio::free_line({"Check for", o.renamed, " atoms RENAMED in ", log}));
  if (o.notices > 0) st.io.to_console(fio::free_line({"Check for", o.notices, " NOTICES in ", log}));
  st.io.to_console(fio::free_line({"output molecular file: ", st.files.output, "  was written "}));
  st.io.to_console(fio::free_line({"Import is finished: please type  <return>   "}));
  std::string line;
  // Holds the console until return is typed. At the end of an answer file it comes back at once,
  // and the result does not matter.
  if (st.io.keyboard) std::getline(*st.io.keyboard, line);
  return log_ok;
}

}  // namespace

// The first FILE DIR line wins, in upper or lower case. With separator '/', the line "FILE DIR
// /data/urea" leaves "DIR /data/urea" after the first cut and gives "/data/urea/". When no line
// matches, dir is left untouched.
bool ini_file_dir(std::istream& ini, char separator, std::string& dir) {
  std::string raw;
  while (std::getline(ini, raw)) {
    std::string l = clean(raw);
    if (upper(head(l, 4)) != "FILE") continue;
    l = clean(l.size() > 4 ? l.substr(4) : std::string());
    // Padding lets a bare "DIR" match with an empty value, while "DIRECTORY" fails because its
    // fourth character is not a blank.
    if (upper(pad(l, 4)) != "DIR ") continue;
    std::string v = zlib::unquoted_name(l.substr(3));
    // An empty value gets no separator: "/" alone would name the root folder instead of the
    // current one.
    if (!v.empty() && v.back() != separator) v += separator;
    dir = v;
    return true;
  }
  return false;
}

void directory_imp(ImportState& st) {
  const char sep = zlib::get_os() == "win32" ? '\\' : '/';
  std::string file, folder;
  zlib::fil_ini(300, file, folder);
  file = rtrim(file);
  st.files.inifile = file;
  st.io.to_console(" zerna initialization file:  ");
  st.io.to_console("  " + file);
  std::ifstream ini(file);
  std::string dir;
  // If the file cannot be opened or has no FILE DIR line, dir stays empty and file names are used
  // relative to the current directory.
  if (ini) ini_file_dir(ini, sep, dir);
  st.files.dir = dir;
}

void prepare_model(ImportState& st) {
  const char f = st.options.format;
  read_input(st);
  // Formats M and D skip the chemical typing, and L skips only the chempolval step below. The
  // typing must come before cif_typed_checks, which needs the chemical type of every atom.
  if (f != 'M' && f != 'D') chemodif(st);
  if (f == 'C') cif_typed_checks(st);
  if (f != 'L' && f != 'D') chempolval(st);
  // Both the switch and an opened databank are required, since the switch alone does not show that
  // there is a file to read.
  if (st.options.databank != 0 && st.databank.open) {
    read_db(st, st.databank, st.dictionary);
    renamresid(st);
    renamat(st);
    renamatres(st);
    renamath_bank(st);
  }
  // Runs after the databank renaming, so that duplicates are looked for among the final names.
  renamdupl(st);
  modif_sph_iso(st);
  modifatoms(st);
}

void run_stages(ImportState& st) {
  // Everything is prepared in memory first, so a fatal error in a reader or a check comes before
  // the model is written.
  prepare_model(st);
  write_zerna_model(st);
}

namespace {

// The run from its arguments to the end report; the exit status.
int run_import(ImportState& st) {
  const int n = static_cast<int>(st.args.size()) - 1;
  FileRecord& f = st.files;
  const std::string from_ini = " Working Directory (indicated in 'zerna.ini' file by FILE DIR):";
  bool dir_from_ini = true;
  // The input name is kept to its field's width: a longer one, cut, would
  // name another file and another working folder. Nothing is created yet.
  if (n >= 1) {
    if (auto r = zlib::name_length_refusal(trim(st.args[1]), 300, "the width of a file name",
                                           "argument 1, the input coordinates file"))
      errorw(st, 0, r->what, r->where, r->expected);
  }
  if (n == 0) {
    directory_imp(st);
    show_folder(st, from_ini);
  } else {
    std::string a = head(st.args[1], 300);
    const std::string t = trim(a);
    if (!t.empty()) st.io.to_console(fio::free_line({"import2zerna input file: ", t}));
    // A plain file name takes its folder from the initialisation file; a name with a slash brings
    // its own, and that file is not consulted.
    if (zlib::slash_present(t) == 0) {
      directory_imp(st);
      show_folder(st, from_ini);
      for (const std::string& l : zlib::other_folder_warning(f.dir, t)) st.io.to_console(l);
    } else {
      std::string q = a;
      zlib::removequotes(q);
      q = rtrim(q);
      const int p = zlib::slash_present(q);
      // The position counts from 1, so the cut keeps the separator: "data/urea.cif" has its slash
      // at 5 and gives "data/". Quotes are removed beforehand, or an opening one would end up in
      // the folder name.
      f.dir = p > 0 ? q.substr(0, static_cast<size_t>(p)) : std::string();
      f.inifile.clear();
      dir_from_ini = false;
      show_folder(st, " Working Directory,  as indicated by argument (input molecular file):");
    }
  }
  if (!recreate_log(st)) return 1;
  // directory_imp ran before the log existed and could report only to the console, so its findings
  // are logged now.
  if (dir_from_ini) {
    st.io.to_log(" zerna initialization file:  ");
    st.io.to_log("  " + f.inifile);
    st.io.to_log(fio::free_line({"Working directory:  ", f.dir}));
  }
  // Three or more arguments carry the answers themselves; with fewer, the console dialogue asks
  // for what is missing.
  if (n >= 3)
    questions_server(st);
  else
    questions(st);
  run_stages(st);
  return end_report(st) ? 0 : 1;
}

}  // namespace

int import_main(ImportState& st, int argc, const char* const* argv) {
  st.args.clear();
  // A null argument becomes an empty string, because building a std::string from a null pointer is
  // undefined.
  for (int i = 0; i < argc; ++i) st.args.emplace_back(argv[i] ? argv[i] : "");
  try {
    return run_import(st);
  } catch (const ImportError& e) {
    // The log of a failed run is kept whole too: it says what went wrong.
    end_log(st);
    // The exit status comes from the error itself, whether or not the log could be written.
    return e.exit_status();
  }
}

}  // namespace zimport
