// The run of the properties program: start-up, run mode, the command loop
// and the normal end.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Lib/file_faults.h"
#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "Lib/input_checks.h"
#include "Lib/text.h"
#include "Lib/whole_file.h"
#include "properties/core/dispatcher.h"
#include "properties/core/errors.h"
#include "properties/core/init_settings.h"
#include "properties/core/outputs.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/run_threads.h"
#include "properties/core/vtext.h"
#include "properties/model/param_reader.h"
#include "properties/potential/energy.h"

namespace vzerna {

namespace fs = std::filesystem;

namespace {

std::string date_line() {
  const std::string d = zlib::printdatim();  // "dd/mm/yyyy   hh:mm:ss  "
  return "vzerna -------- date:  " + d.substr(0, 10) + "      time: " + d.substr(13, 8);
}

// Recreates a file of the working directory: false when it cannot be made.
bool recreate(std::ofstream& f, const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  f.open(path, std::ios::out | std::ios::trunc);
  return f.is_open();
}

// The working folder as a message names it.
std::string folder_named(const std::string& dir) {
  if (!dir.empty()) return dir;
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  return ec ? std::string(".") : here.string();
}

// The folder's listing becomes this run's before any of the folder's run
// files is changed: a second run in the folder stops here, naming the first.
// The listing keeps its file (its lock is on it), emptied.
void take_listing(VZernaState& st, const std::string& dir, const std::string& shown, const std::string& chosen) {
  const std::string& listing = st.filemodule.vzernaout;
  std::error_code ec;
  if (!dir.empty() && !fs::exists(dir, ec)) errorw(st, 0, "the working folder does not exist: ", shown, chosen);
  if (!dir.empty() && !fs::is_directory(dir, ec)) errorw(st, 0, "the working folder is not a folder: ", shown, chosen);
  // A folder of the listing's name is the cause, not the working folder.
  const std::string cannot =
      fs::is_directory(listing, ec)
          ? " " + listing + " is a folder, not a file: the listing cannot be written under that name"
          : " the working folder cannot be written, vzerna.out cannot be created: " + shown;
  zlib::RunLock& lock = st.files.lock;
  switch (lock.take(listing)) {
    case zlib::RunLock::Outcome::busy:
      errorw(st, 0, " ANOTHER RUN IS USING THIS FOLDER : " + folder_named(dir),
             " its listing " + listing + " is held by " + lock.holder(),
             " wait until that run ends, or start this one in a folder of its own; no file was changed");
    case zlib::RunLock::Outcome::refused:
      errorw(st, 0, " CANNOT WRITE THE LISTING : " + listing, " " + lock.why(),
             " " + zlib::left_unchanged_text(listing));
    case zlib::RunLock::Outcome::failed:
      errorw(st, 0, " CANNOT WRITE THE LISTING : " + listing + " (" + lock.why() + ")", cannot, " " + chosen);
    case zlib::RunLock::Outcome::taken:
      break;
  }
  // The check file is made anew after the listing is emptied: one its
  // owner protected stops the run before either changes.
  std::string refused;
  if (zlib::protected_against_writing(st.filemodule.vzernacheck, refused))
    errorw(st, 0, " CANNOT WRITE THE CHECK FILE : " + st.filemodule.vzernacheck, " " + refused,
           " " + zlib::left_unchanged_text(st.filemodule.vzernacheck));
  st.io.listing.open(listing, std::ios::out | std::ios::trunc);
  if (!st.io.listing.is_open())
    errorw(st, 0, " CANNOT WRITE THE LISTING : " + listing + " (" + zlib::read_fault_text(listing) + ")", cannot,
           " " + chosen);
}

void end_of_command_file(VZernaState& st) {
  clearallocation(st);
  lst(st, " end of vzerna program ");
  chk(st, "");
  chk(st, " Date & Time : " + zlib::printdatim());
  chk(st, " end of VZerna ...");
  con_open(st, " end of vzerna program ...");
  finish_run(st);
  for (int i = 0; i < 3; ++i) {
    con(st, ".");
    if (st.run.pause) st.run.pause(1);
  }
  throw RunEnd();
}

// A command file that is there but cannot be read ends the run naming it:
// it is not missing, and the run must not turn interactive.
void refuse_unreadable_command_file(VZernaState& st, const std::string& name) {
  struct stat s {};
  if (::lstat(name.c_str(), &s) != 0) return;
  const std::string why = zlib::read_fault_text(name);
  if (why.empty()) return;
  errorw(st, 0, " CANNOT READ THE COMMAND FILE : " + name, " it " + why,
         " the run stops rather than ask its questions on the terminal");
}

// A folder opens as a stream but holds no lines: named as the command file
// it ends the run before any file is made.
void refuse_folder_as_command_file(VZernaState& st, const std::string& name) {
  if (zlib::is_directory(name))
    errorw(st, 0, " CANNOT READ THE COMMAND FILE : " + name, " input VZerna commands file is a directory, not a file",
           " give the command file itself");
}

// The mode decision: true for a command-file run.
bool decide_mode(VZernaState& st, const std::string& arg, bool param_case) {
  FileModule& fm = st.filemodule;
  if (vt::blank(arg)) return false;
  if (param_case) {
    fm.paramfil = "%" + vt::trim(arg);
    con(st, "");
    con(st, " input molecular file: " + vt::trim(fm.paramfil));
    return false;
  }
  std::string name = vt::clean(arg);
  std::ifstream test(name);
  if (!test) refuse_unreadable_command_file(st, name);
  if (!test) {
    std::string bare = vt::pad(name, std::max<size_t>(name.size(), 1)), folder;
    zlib::dirget(bare, folder);
    bare = vt::trim(bare);
    if (!vt::blank(folder)) {
      con(st, "");
      con(st, " ! WARNING ! ");
      con(st, "  The file " + name + " does not exist ");
      con(st, " Trying to find the input file in Working Directory: " + vt::trim(fm.dirfile));
    }
    name = bare;
    test.open(in_workdir(st, name));
    if (test)
      name = in_workdir(st, name);
    else
      refuse_unreadable_command_file(st, in_workdir(st, name));
  }
  fm.vzernainp = name;
  lst(st, " VZerna input commands file is :  " + name);
  if (!test) {
    con(st, "");
    con(st, " ! WARNING ! ");
    con(st, "  The file " + name + " does not exist ");
    con(st, "  The program will be run in interactive mode");
    return false;
  }
  std::string first;
  if (!std::getline(test, first)) {
    if (test.eof()) errorw(st, 0, " The file " + name + " exists but is empty");
    // Its answers cannot be read: asking them on the terminal instead would
    // run another job than the one asked for.
    const std::string why = zlib::read_fault_text(name);
    errorw(st, 0, " CANNOT READ THE COMMAND FILE : " + name, " it " + (why.empty() ? "cannot be read" : why),
           " the run stops rather than ask its questions on the terminal");
  }
  lst(st, " Read the file :" + name);
  con_free(st, {"Running VZerna using the commands file " + name});
  return true;
}

// The files the run reads from its start, noted before any file is made:
// the command file and the parameter file of its first line, or the
// parameter file of a % argument, found as decide_mode and readpar find them.
void note_startup_inputs(VZernaState& st, const std::string& arg, bool param_case) {
  if (vt::blank(arg)) return;
  std::error_code ec;
  if (param_case) {
    const std::string given = vt::trim(arg);
    note_run_input(st, fs::is_regular_file(given, ec) ? given : in_workdir(st, given));
    return;
  }
  std::string name = vt::clean(arg);
  refuse_folder_as_command_file(st, name);
  std::ifstream in(name);
  if (!in) {
    std::string bare = vt::pad(name, std::max<size_t>(name.size(), 1)), folder;
    zlib::dirget(bare, folder);
    name = in_workdir(st, vt::trim(bare));
    refuse_folder_as_command_file(st, name);
    in.open(name);
  }
  if (!in) return;
  note_run_input(st, name);
  const std::vector<std::string> lines = zlib::text_file_lines(in);
  if (lines.empty()) return;
  std::string first = vt::clean(vt::head(lines[0], FileModule::lfile));
  if (first.empty() || vt::head(first, 4) == "STOP" || vt::head(first, 4) == "stop") return;
  note_run_input(st, answered_file(st, first));
}

void startup(VZernaState& st, int argc, const char* const* argv) {
  FileModule& fm = st.filemodule;
  // An argument is kept to the width of a file name: cut, it would name
  // another file and another working folder. Nothing is made yet.
  if (argc > 1 && argv[1]) {
    if (auto r = zlib::name_length_refusal(vt::rtrim(argv[1]), FileModule::lfile, "the width of a file name",
                                           "argument 1, the command file or the %parameter file"))
      errorw(st, 0, " " + r->what, " " + r->where, " " + r->expected);
  }
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(argv[i] ? vt::head(argv[i], FileModule::lfile) : "");

  std::string ini, inidir;
  zlib::fil_ini(FileModule::lfile, ini, inidir);
  fm.zerna_fil_ini = vt::trim(ini);
  fm.zerna_dir_ini = vt::trim(inidir);
  con(st, "VZerna initialization file:  ");
  con(st, " " + fm.zerna_fil_ini);

  std::string arg = args.empty() ? std::string() : args[0];
  {
    std::string a = vt::pad(arg, std::max<size_t>(arg.size(), 1));
    zlib::removequotes(a);
    arg = vt::trim(a);
  }
  const bool param_case = !arg.empty() && arg[0] == '%';
  if (param_case) arg = vt::trim(arg.substr(1));

  const int sep = zlib::slash_present(arg);
  if (!arg.empty() && sep > 0) {
    fm.dirfile = arg.substr(0, static_cast<size_t>(sep));
    con(st, "");
    con(st, " Working Directory:  " + fm.dirfile);
    con(st, " is indicated by argument (input file) ");
  } else {
    directory(st, fm.dirfile);
    con(st, "");
    con(st, " Working Directory: " + vt::trim(fm.dirfile));
    con(st, " as indicated in 'zerna.ini' file by FILE DIR ");
    for (const std::string& l : zlib::other_folder_warning(fm.dirfile, arg)) con(st, l);
  }
  if (param_case)
    con_free(st, {"vzerna input molecular file was entered", " as argument: ", arg});
  else if (!arg.empty())
    con_free(st, {"vzerna input commands file was entered", " as argument: ", arg});

  const std::string dir = vt::trim(fm.dirfile);
  fm.vzernaout = dir + "vzerna.out";
  fm.vzernacheck = dir + "vzerna.check";
  // An input named as one of the run's own files would be emptied when
  // they are made.
  note_startup_inputs(st, arg, param_case);
  for (const std::string* own : {&fm.vzernaout, &fm.vzernacheck}) refuse_input_named_as_own(st, *own);
  {
    // The folder by its name (the current one when none is set) and the
    // setting that chose it.
    std::error_code ec;
    const std::string shown = dir.empty() ? fs::current_path(ec).string() : dir;
    const std::string chosen = !arg.empty() && sep > 0 ? "the folder of the argument " + arg
                               : dir.empty()           ? "the current folder (no FILE DIR in " + fm.zerna_fil_ini + ")"
                                                       : "check 'FILE DIR' command in file: " + fm.zerna_fil_ini;
    take_listing(st, dir, shown, chosen);
  }
  note_run_input(st, fm.vzernaout);
  lst(st, date_line());

  if (!recreate(st.io.check, fm.vzernacheck))
    errorw(st, 0, " CANNOT WRITE THE CHECK FILE : " + fm.vzernacheck, " " + zlib::write_fault_text(errno, dir),
           " the listing is " + fm.vzernaout);
  note_run_input(st, fm.vzernacheck);
  chk(st, date_line());
  {
    std::string line = "vzerna arguments: ";
    int k = 0;
    for (const auto& a : args) {
      if (k > 0 && k % 9 == 0) {
        chk(st, line);
        line.clear();
      }
      line += "  " + vt::trim(a);
      ++k;
    }
    chk(st, line);
  }
  chk(st, "");
  chk(st, " vzerna.check : file to check in case of problems ");
  for (auto* out : {&st.io.listing, &st.io.check}) {
    *out << '\n' << " VZerna version " << fm.vzerna_version << '\n';
  }
  chk(st, "");
  chk(st, " Date & Time : " + zlib::printdatim());
  chk(st, " Working directory: " + dir);
  chk(st, "");

  fm.paramfil.clear();
  initvzerna(st);
  {
    std::string from;
    const int n = zlib::configured_threads(fm.zerna_fil_ini, &from);
    chk(st, " threads of the parallel passes: " + std::to_string(run_threads(st)) + " (" +
                (n > 0 ? from : std::string("every core")) + ")");
  }

  fm.inpexist = decide_mode(st, arg, param_case);
  fm.iprt = fm.inpexist ? Stream::listing : Stream::console;
  if (fm.inpexist) {
    std::ifstream again(fm.vzernainp);
    const std::vector<std::string> lines = zlib::text_file_lines(again);
    const std::string first = lines.empty() ? std::string() : lines[0];
    chk(st, " First line: " + vt::trim(first));
    lst(st, " Opening command file vzerna.inp " + fio::fmt_i(static_cast<long long>(vt::trim(first).size()), 3));
    open_command_file(st, fm.vzernainp);
    note_run_input(st, fm.vzernainp);
  }
  note_run_input(st, fm.zerna_fil_ini);

  readpar(st, false);
  lst_free(st, {"opened molecular parameters file :  " + vt::trim(fm.paramfil)});
  con_free(st, {"molecular parameters file:  " + vt::trim(fm.paramfil)});
  if (!fm.inpexist) mainmenu(st);
  fm.hklread = false;
}

void command_loop(VZernaState& st) {
  int blank_lines = 0;
  const bool batch = st.filemodule.inpexist;
  for (;;) {
    std::string line;
    if (!batch) {
      // The end of standard input ends the run as a stop word would.
      if (!read_dialogue(st, line, 40)) select(st, "STOP");
      chk(st, line);
    } else {
      if (!read_dialogue(st, line, 40)) end_of_command_file(st);
      lst(st, line);
      chk(st, " vzerna command = " + line);
    }
    if (vt::blank(line)) {
      ++blank_lines;
      if (blank_lines == 1 || (blank_lines - 1) % 4 == 0) {
        if (!batch) mainmenu(st);
        blank_lines = -3;
      }
      continue;
    }
    blank_lines = 0;
    if (st.io.listing.is_open()) st.io.listing.flush();
    std::string c = vt::pad(line, 40);
    zlib::charemoveleft(c);
    select(st, vt::upper(c.substr(0, 4)) + c.substr(4));
  }
}

}  // namespace

int vzerna_main(VZernaState& st, int argc, const char* const* argv) {
  int status = 0;
  try {
    try {
      install_potential_services(st);
      startup(st, argc, argv);
      command_loop(st);
    } catch (const zlib::FatalStop&) {
      throw;
    } catch (const std::exception& e) {
      // A failure outside the error family still ends with the banner.
      errorw(st, 0, " INTERNAL ERROR IN VZerna :", e.what(), "");
    }
  } catch (const zlib::FatalStop& e) {
    status = e.exit_status();
  }
  // A failed run leaves none of its outputs half-written.
  if (status != 0) drop_outputs(st);
  flush_all(st);
  st.files.lock.release();
  if (!st.files.unwritten.empty()) {
    // The listing itself may be the file that could not be written.
    con(st, "### ERROR DETECTED !! PROGRAM RUN ABORTED ###");
    for (const std::string& f : st.files.unwritten) con(st, "  CANNOT WRITE THE FILE : " + f);
    con(st, "  a write or the close failed: the disk may be full or the file too large");
    status = 1;
  }
  return status;
}

}  // namespace vzerna
