// Program entry and working directory.
#include "commands/entry.h"

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "Lib/file_faults.h"
#include "Lib/inifile.h"
#include "Lib/text.h"
#include "Lib/thread_team.h"
#include "Lib/whole_file.h"
#include "commands/cmd_text.h"
#include "commands/command_io.h"
#include "core/errors.h"
#include "core/run_inputs.h"
#include "core/run_locks.h"
#include "core/input_checks.h"
#include "core/run_threads.h"
#include "commands/preprocess.h"

namespace zerna {

using namespace cmdtext;

void getarginp(ZernaState& st, int argc, const char* const* argv, std::istream& keyboard,
               std::string& name, std::array<std::string, 6>& args) {
  int n = argc - 1;
  for (auto& a : args) a.clear();
  for (int i = 0; i <= std::min(n, 5); ++i) args[i] = argv[i] ? argv[i] : "";
  if (n < 1) {
    name = "zerna.inp";
    con_free(st, {" input Zerna commands file ?  [zerna.inp] "});
    std::string answer;
    if (std::getline(keyboard, answer)) {
      answer = clean_line(head(answer, 299));
      if (!answer.empty()) name = answer;
    }
    con_free(st, {" the zerna input commands file  is : " + rtrim(st.filenames.DIR) + rtrim(name)});
    con(st, "");
  } else if (!is_blank(args[1])) {
    name = ltrim(args[1]);
  }
}

bool file_dir_value(std::istream& ini, bool win, std::string& dir) {
  std::string raw;
  while (std::getline(ini, raw)) {
    std::string l = clean_line(head(raw, 300));
    if (upper(head(l, 4)) != "FILE") continue;
    l = clean_line(l.size() > 4 ? l.substr(4) : std::string());
    if (upper(pad(l, 4)) != "DIR ") continue;
    std::string v = zlib::unquoted_name(l.substr(3));
    if (v.empty()) {
      dir.clear();
      return true;
    }
    const char sep = win ? '\\' : '/';
    const char other = win ? '/' : '\\';
    for (char& c : v)
      if (c == other) c = sep;
    if (v.back() != sep) v += sep;
    dir = v;
    return true;
  }
  return false;
}

void directory_zer(ZernaState& st, std::string& dir) {
  std::string file, folder;
  zlib::fil_ini(300, file, folder);
  st.runfiles.INIFILE = rtrim(file);
  con_free(st, {"zerna initialization file:  " + rtrim(file)});
  std::ifstream ini(rtrim(file));
  if (!ini) return;
  std::string value;
  if (file_dir_value(ini, zlib::get_os() == "win32", value)) dir = value;
}

namespace {

std::string job_time() { return zlib::printdatim(); }

// Threads of the run (reflection passes, normal matrix, dense solvers):
// ZERNA_THREADS, else the "THREADS n" line of zerna.ini, else
// every core; a PARL line may ask for fewer. Said in the check file only,
// so that the listing of a run is the same whatever the count.
void thread_setting(ZernaState& st) {
  std::string from;
  const int n = zlib::configured_threads(zlib::ini_file_name(), &from);
  st.options.THREADS_LIMIT = n;
  set_run_threads(st, n);
  if (n > 0)
    chk(st, "threads of the reflection passes: " + std::to_string(n) + " (" + from + ")");
  else
    chk(st, "threads of the reflection passes: " + std::to_string(run_threads(st)) + " (every core)");
}

// The suite's own atomic table, wave functions and anomalous-scattering
// table serve a run whose command file names none; FILE TABL, WAVE and ANOM
// replace them. Said on the console, so that a run shows what it used.
void default_tables(ZernaState& st) {
  struct Default {
    std::string* file;
    const char* name;
    const char* label;
  };
  RunFiles& rf = st.runfiles;
  for (const Default& d : {Default{&rf.TABLFILE, "zerna.tab", "Atomic Table"},
                           Default{&rf.WAVEFILE, "WAVEF", "Wave Functions"},
                           Default{&rf.ANOMFILE, "asf_Kissel.dat", "Anomalous Scattering"}}) {
    if (!is_blank(*d.file)) continue;
    const std::string f = zlib::suite_data_file(d.name);
    if (f.empty()) continue;
    *d.file = f;
    con(st, " " + std::string(d.label) + " File (the suite's, until a FILE command names another): " + f);
    lst_free(st, {"Default " + std::string(d.label) + " File: " + f});
  }
}

// A folder as a user finds it: a relative one (the empty one included)
// under the process's current folder.
std::string folder_shown(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec || (!dir.empty() && dir[0] == '/')) return dir;
  std::string shown = (cwd / dir).lexically_normal().string();
  if (shown.empty() || shown.back() != '/') shown += '/';
  return shown;
}

void startup(ZernaState& st, int argc, const char* const* argv, std::istream& keyboard,
             std::unique_ptr<std::ifstream>& cmdfile) {
  FileNames& fn = st.filenames;
  std::array<std::string, 6> args;
  std::string name = fn.INPFILE.empty() ? std::string("zerna.inp") : fn.INPFILE;
  getarginp(st, argc, argv, keyboard, name, args);
  con_free(st, {"zerna input commands file: " + rtrim(name)});

  size_t p = last_slash(rtrim(name));
  const bool has_folder = p != std::string::npos;
  if (has_folder) {
    name = zlib::unquoted_name(name);
    p = last_slash(rtrim(name));
    fn.DIR = p == std::string::npos ? std::string() : name.substr(0, p + 1);
    st.runfiles.INIFILE.clear();
    con(st, "");
    con(st, " Working Directory,  as indicated by argument (input commands file):");
    con(st, " " + rtrim(fn.DIR));
  } else {
    directory_zer(st, fn.DIR);
    con(st, "");
    con(st, " Working Directory (indicated in 'zerna.ini' file by FILE DIR):");
    // None given: the run's files go to the current folder, which is shown.
    con(st, " " + (rtrim(fn.DIR).empty() ? folder_shown("") + "   (none given: the current folder)" : rtrim(fn.DIR)));
    for (const std::string& l : zlib::other_folder_warning(fn.DIR, name)) con(st, l);
  }
  const std::string dir = rtrim(fn.DIR);
  fn.CHECKFILE = dir + "zerna.check";
  fn.OUTFILE = dir + "zerna.out";
  fn.CONSLOG = dir + fn.CONSLOG_BARE;
  fn.RESTLOG = dir + fn.RESTLOG_BARE;
  // The check file and the listing are created first, the logs and the
  // template with the first model: no input the command file names may be
  // one of them.
  const std::string commands = has_folder ? name : dir + rtrim(name);
  refuse_inputs_of_run_files(st, commands);

  // The folder's run files become this run's before any is changed: a
  // second run in the folder stops here, naming the first.
  take_listing(st, fn.OUTFILE);
  std::string refused;
  if (!zlib::own_running_name(fn.CHECKFILE, refused))
    errorw(st, 0, "CANNOT WRITE THE CHECK FILE : " + fn.CHECKFILE, refused, zlib::left_unchanged_text(fn.CHECKFILE));
  st.io.check.open(fn.CHECKFILE, std::ios::out | std::ios::trunc);
  if (!st.io.check.is_open() && is_directory(dir.empty() ? std::string(".") : dir)) {
    // The folder is there: it is its protection (or a full disk) that stops the run.
    con(st, "");
    con(st, " Cannot open/create  file " + fn.CHECKFILE);
    con(st, " working directory cannot be written :  " + dir);
    con(st, "");
    errorw(st, 0, "working directory cannot be written", dir.empty() ? std::string(".") : dir,
           "check the folder's protection and the free disk space");
  }
  if (!st.io.check.is_open()) {
    con(st, "");
    con(st, " Cannot open/create  file " + fn.CHECKFILE);
    con(st, " working directory does not exist :  " + dir);
    con(st, " working directory name might be incorrect. ");
    con(st, "");
    con(st, " Please check 'FILE DIR' declaration in zerna initialization file:");
    con(st, " " + st.runfiles.INIFILE);
    errorw(st, 0, "incorrect directory name", dir, "please check declaration 'FILE DIR' in file 'zerna.ini' ");
  }
  chk(st, "");
  chk(st, "file zerna.check  : to check the job  execution in case of problems");
  chk(st, "");
  chk_free(st, {"zerna initialization file: " + st.runfiles.INIFILE});
  chk(st, "============   Job starting at :  " + job_time());
  chk(st, "Working directory : " + dir);
  thread_setting(st);
  std::string all;
  for (int i = 0; i < 6; ++i) {
    chk(st, " getarg" + fio::fmt_i(i, 3) + "  " + rtrim(args[i]));
    all += rtrim(args[i]) + "  ";
  }
  chk(st, "");
  chk(st, all);
  chk(st, "");
  chk(st, " input zerna file is : " + name);
  chk(st, "");
  chk_free(st, {"opening zerna.out file"});

  st.io.listing.open(fn.OUTFILE, std::ios::out | std::ios::trunc);
  if (!st.io.listing.is_open()) {
    const int e = errno;
    std::string why = st.locks.listing.why();
    if (is_directory(fn.OUTFILE))
      why = fn.OUTFILE + " is a folder, not a file";
    else if (why.empty())
      why = zlib::write_fault_text(e, dir);
    errorw(st, 0, " Fail in opening  output file :", fn.OUTFILE, why);
  }
  lst(st, "Working Directory : " + dir);
  default_tables(st);
  chk_free(st, {"opening Zerna input commands file " + dir});

  if (!has_folder) name = dir + rtrim(name);
  fn.INPFILE = name;
  con_free(st, {"opening zerna input commands file:  " + name});
  if (is_directory(name))
    errorw(st, 0, name, " input Zerna commands file is a directory, not a file", "give the command file itself");
  cmdfile = std::make_unique<std::ifstream>(name);
  if (!*cmdfile) {
    // One that is there but cannot be read is not called missing.
    const std::string why = zlib::read_fault_text(name);
    if (!why.empty() && why != "does not exist" && why.rfind("does not exist:", 0) != 0)
      errorw(st, 0, name, " input Zerna commands file " + why, "check the file and its protection");
    errorw(st, 0, name, " input Zerna commands file not found in directory:", folder_shown(dir));
  }
  note_input(st, "command file", name);

  lst(st, std::string(61, '='));
  lst(st, "============  " + pad(st.runfiles.VERSION, 15) + " ===============");
  st.temps.CPUSTART = static_cast<float>(std::clock()) / CLOCKS_PER_SEC;
  st.run.rng = std::mt19937();
  lst(st, "============   Job starting at :  " + job_time());
  lst(st, std::string(61, '='));
  lst_free(st, {""});
}

}  // namespace

int zerna_main(ZernaState& st, int argc, const char* const* argv, std::istream& keyboard) {
  std::unique_ptr<std::ifstream> cmdfile;
  try {
    try {
      startup(st, argc, argv, keyboard, cmdfile);
      readinp(st, *cmdfile);
    } catch (const zlib::FatalStop&) {
      throw;
    } catch (const CrashRequest&) {
      throw;
    } catch (const std::exception& e) {
      // A failure outside the error family still ends in the orderly stop.
      errorw(st, 0, " INTERNAL ERROR IN Zerna :", e.what(), "");
    }
  } catch (const CrashRequest&) {
    if (st.io.listing.is_open()) st.io.listing.close();
    if (st.io.check.is_open()) st.io.check.close();
    release_run_locks(st);
    return 3;
  } catch (const zlib::FatalStop& e) {
    orderly_stop(st, e.exit_status() != 0);
    release_run_locks(st);
    // A normal end whose output could not be written whole is no success.
    if (e.exit_status() == 0 && !st.run.output_fault.empty()) return 1;
    return e.exit_status();
  }
  orderly_stop(st);
  release_run_locks(st);
  return st.run.output_fault.empty() ? 0 : 1;
}

}  // namespace zerna
