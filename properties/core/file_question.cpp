// The file question: asks a file name, completes it with the working
// directory, opens it and handles the usual troubles (a missing input file,
// an existing output file, an empty answer).
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "Lib/file_faults.h"
#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "properties/core/errors.h"
#include "properties/core/init_settings.h"
#include "properties/core/outputs.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"

namespace vzerna {

namespace fs = std::filesystem;

namespace {

// The name without its folder. An empty path is padded to one blank before diremove works on it,
// and the final trim takes the blank away again.
std::string bare_name(const std::string& path) {
  std::string s = vt::pad(path, std::max<size_t>(path.size(), 1));
  zlib::diremove(s);
  return vt::trim(s);
}

// Splits an answer into folder and name (quotes removed); folder "" when the
// answer has none.
void split_answer(const std::string& answer, std::string& folder, std::string& name) {
  std::string p = vt::pad(answer, std::max<size_t>(answer.size(), 1));
  std::string f;
  // dirget moves the folder into f and leaves the name in p, so p may be read as the name only
  // after this call.
  zlib::dirget(p, f);
  folder = vt::trim(f);
  name = vt::trim(p);
}

// Compares with the four default output names. In a batch run these are overwritten in place,
// while other existing files are kept and the output gets a dated name.
bool is_default_output(const VZernaState& st, const std::string& bare) {
  const FileModule& fm = st.filemodule;
  return bare == vt::trim(fm.defaultg2d) || bare == vt::trim(fm.defaultgcube) || bare == vt::trim(fm.defaultgxpl) ||
         bare == vt::trim(fm.defaultplot);
}

std::string date_time_stamp() {
  std::time_t now = std::time(nullptr);
  // The result is copied at once because localtime returns a buffer that a later call may reuse.
  // The stamp has the form _YYYYMMDD_HHMMSS, 16 characters, and fits buf with its closing null.
  std::tm t = *std::localtime(&now);
  char buf[32];
  std::strftime(buf, sizeof buf, "_%Y%m%d_%H%M%S", &t);
  return buf;
}

// Opens an existing `name` on f for reading; false when it is not there.
bool open_old(std::fstream& f, const std::string& name) {
  // The same stream serves several tries of one question, so an earlier open file and its error
  // flags are removed first. The regular-file test keeps a folder from being opened as input.
  if (f.is_open()) f.close();
  f.clear();
  std::error_code ec;
  if (!fs::is_regular_file(name, ec)) return false;
  f.open(name, std::ios::in);
  return f.is_open();
}

// Ends the run through errorw, since no further answer can arrive. The message names the question
// left unanswered.
[[noreturn]] void end_of_terminal(VZernaState& st, const std::string& message) {
  errorw(st, 0, " end of the input while asking: " + vt::trim(message), " no file is opened");
}

}  // namespace

// The stamp goes before the first dot of the name: "a.b.plt" with stamp "_S" becomes "a_S.b.plt".
// A name without a dot gets it at the end. The folder is split off first, so dots in folder names
// do not count.
std::string dated_name(const std::string& path, const std::string& stamp) {
  std::string folder, name;
  split_answer(path, folder, name);
  const size_t dot = name.find('.');
  if (dot == std::string::npos)
    name += stamp;
  else
    name.insert(dot, stamp);
  return folder + name;
}

std::string free_dated_name(const std::string& path) {
  // Two outputs within one second would get the same dated name.
  const std::string stamp = date_time_stamp();
  // The stamp is taken once and only the counter changes: if "x_S.plt" exists, "x_S_2.plt" is
  // tried, then "x_S_3.plt", until a name is free.
  std::error_code ec;
  std::string newname = dated_name(path, stamp);
  for (int k = 2; fs::exists(newname, ec); ++k) newname = dated_name(path, stamp + "_" + std::to_string(k));
  return newname;
}

// Chooses and announces the new name but opens nothing; the caller opens it. The console shows
// bare names, the dialogue the whole path.
std::string dated_output(VZernaState& st, const std::string& path) {
  const std::string newname = free_dated_name(path);
  con(st, "");
  con(st, " Warning! The file  " + bare_name(path) + "  already exists !");
  con(st, " The new file is named :  " + bare_name(newname));
  dlg(st, " the new file is : " + newname);
  return newname;
}

// An answer with a folder is used as given. A bare name is placed in the working directory.
std::string answered_file(const VZernaState& st, const std::string& answer) {
  std::string folder, bare;
  split_answer(answer, folder, bare);
  return folder.empty() ? in_workdir(st, bare) : folder + bare;
}

// Repeats the question until a file is open on f, then returns true with its full name in
// filename. It returns false only for an empty answer when known is false and tolernofile begins
// with "blank". An unset known means there is no default, and true shows filename as the default.
// STOP and fatal troubles leave by exception.
bool askopenfile(VZernaState& st, int unitfile, std::fstream& f, std::string& filename, const std::string& message,
                 const std::string& statusfile, std::optional<bool> known, std::optional<std::string> tolernofile) {
  FileModule& fm = st.filemodule;
  const bool batch = fm.inpexist;
  // Unit 1 is the molecular parameters file and unit 32 the reflections file. Their saved names
  // are cleared so that the name from an earlier question cannot outlive this one.
  if (unitfile == 1) fm.paramfilsav.clear();
  if (unitfile == 32) fm.datafilesave.clear();
  const std::string def_bare = bare_name(vt::trim(filename));
  const bool shows_default = known.value_or(false);

  // The question line, once to the listing and the check file.
  std::string qline;
  if (shows_default) {
    const std::string ql = " " + vt::trim(message) + " [" + def_bare + "]  : ";
    lst(st, "");
    // Written straight to the stream without a line end, so that the answer can follow on the same
    // line.
    stream_of(st, Stream::listing) << ql;
    chk(st, "");
    stream_of(st, Stream::check) << ql;
    qline = vt::rtrim(message) + " [" + def_bare + "] : ";
  } else {
    lst(st, "");
    stream_of(st, Stream::listing) << vt::trim(message);
    chk(st, "");
    stream_of(st, Stream::check) << vt::trim(message);
    qline = message;
  }

  const std::string status = vt::lower(vt::trim(statusfile));
  // -1 means that nothing was appended. The append branch below stores the file's former size
  // here.
  fm.appended_from = -1;
  // Starts at 1 and grows with each counted failure. A batch run ends at the first one (2). On the
  // terminal the third (4) lists the folder, and the fifth (6) asks for the working directory and
  // starts again at 1. Blank and overlong answers go back with continue and are not counted.
  int counter = 1;
  std::string name;
  std::string why;  // what was wrong with the last name given
  for (;;) {
    dlg(st, "");
    dlg_open(st, " " + vt::trim(qline) + " ");
    std::string answer;
    // At the end of the terminal input the question would be asked for ever.
    const bool read = read_dialogue(st, answer, FileModule::lfile);
    if (!read && !batch) end_of_terminal(st, message);
    if (batch) echo_answer_line(st, read);
    if (st.run.answer_cut) {
      // Cut to the width, the name would be another file's.
      const std::string what = " FILE NAME TOO LONG : more than " + std::to_string(FileModule::lfile) +
                               " characters, at most " + std::to_string(FileModule::lfile) +
                               " (the width of a file name)";
      if (batch) errorw(st, 0, what, " answer in " + command_place(st), " no file is opened under a cut name");
      dlg(st, what);
      continue;
    }
    answer = vt::clean(answer);
    // The first four characters decide, in all capitals or all small letters. "Stop" is taken as a
    // file name.
    if (vt::head(answer, 4) == "STOP" || vt::head(answer, 4) == "stop") plain_stop(st);
    if (unitfile == 1 || unitfile == 32) {
      std::string a = answer;
      // A leading % is taken off the saved name only; the answer itself keeps it.
      if (!a.empty() && a[0] == '%') a.erase(0, 1);
      (unitfile == 1 ? fm.paramfilsav : fm.datafilesave) = bare_name(a);
    }

    if (answer.empty()) {
      const bool blank_ok = tolernofile && vt::lower(vt::head(vt::trim(*tolernofile), 5)) == "blank";
      // Without a usable default an empty answer is fatal in batch, as asking again would take the
      // next command line for a file name.
      if (!known.has_value() || (!*known && !tolernofile)) {
        if (batch) {
          if (vt::trim(st.calcul_option.calctyp) == "F")
            errorw(st, 0, " No input Fourier reflections file is given !!");
          errorw(st, 0, " No file name is given for the grid !!");
        }
        con(st, " Please, give a file name :");
        continue;
      }
      if (!*known) {
        if (blank_ok) return false;
        con(st, " Please, give a file name :");
        continue;
      }
      // The default is used as the caller passed it, without going through answered_file, so the
      // working directory is not added here.
      name = vt::trim(filename);
      if (f.is_open()) f.close();
    } else {
      name = answered_file(st, answer);
    }

    chk(st, name);
    std::string open_as = status;
    // When the answer is the tolerated name, neither the "must exist" rule of old nor the "already
    // exists" question of new applies. The file is simply opened for output, unless the run reads
    // it.
    if (tolernofile && vt::trim(*tolernofile) == name) open_as = "unknown";

    bool success = false;
    std::error_code ec;
    if (open_as == "old") {
      refuse_special_input(st, name, unitfile == 1    ? "molecular parameters file"
                                     : unitfile == 32 ? "reflections file"
                                                      : "input file");
      if (open_old(f, name)) {
        std::string first;
        // Reading one line shows that the file has content and can be read. An empty file is fatal
        // here, on the terminal too.
        if (!std::getline(f, first))
          errorw(st, 0, "CANNOT READ IN FILE " + name, "   check if file is not empty", " or if file is not protected");
        // The test read may have reached the end of a one-line file. The flags are cleared and the
        // position set back, so the caller reads from the first line.
        f.clear();
        f.seekg(0);
        note_command_input(st, name);
        success = true;
      } else {
        // The reason is kept beyond this try, because the batch report further down prints it.
        why = zlib::read_fault_text(name);
        const std::string w =
            "  WARNING !  file:  " + name + (why == "does not exist" ? "   not found " : "   " + why + " ");
        dlg(st, w);
        if (!batch) lst(st, w);
        ++counter;
      }
    } else if (const std::string read = input_named_by(st, name); !read.empty()) {
      // No output replaces a file the run reads.
      if (batch) refuse_output_over_input(st, name);
      // This branch stands before the test for an existing file, so Append or Overwrite is never
      // offered for an input of the run.
      dlg(st, "  WARNING :  " + name + " is read by this run and cannot be an output");
      ++counter;
    } else if (open_as == "new" && fs::exists(name, ec)) {
      dlg(st, " WARNING !! this file already exists !!");
      if (batch) {
        const std::string bare = bare_name(name);
        // Nobody can be asked in batch. A default output name is replaced in place, while another
        // name goes to a new dated file and the existing one stays.
        if (is_default_output(st, bare)) {
          if (!open_output(st, f, name)) errorw(st, 0, "  error in opening file :", name, output_refusal(st));
        } else {
          const std::string newname = dated_output(st, name);
          if (!open_output(st, f, newname)) errorw(st, 0, "  error in opening file :", newname, output_refusal(st));
          // From here on the dated name counts as the answer, so the caller's filename receives
          // the name really written.
          name = newname;
        }
        success = true;
      } else {
        dlg_open(st, " Do you want to Append (A) or Overwrite Y/[N] this file? : ");
        std::string reply;
        if (!read_dialogue(st, reply, 80)) end_of_terminal(st, message);
        // <return> alone counts as N, the choice in brackets. N uses up one try and the file name
        // is asked again.
        const char c = reply.empty() ? 'N' : reply[0];
        if (c == 'Y' || c == 'y') {
          if (open_output(st, f, name)) {
            success = true;
          } else {
            dlg(st, "  WARNING :" + std::string(" this file cannot be overwritten !!!"));
            ++counter;
          }
        } else if (c == 'A' || c == 'a') {
          // The size must be taken before the file is opened for appending and the separator is
          // written, so that appended_from marks the end of the old content. A size that cannot be
          // read counts as 0.
          const auto size = fs::file_size(name, ec);
          const long long before = ec ? 0 : static_cast<long long>(size);
          if (open_output(st, f, name, true)) {
            fm.appended_from = before;
            f << "\n    \n";
            success = true;
          } else {
            dlg(st, "  WARNING :" + std::string(" this file cannot be appended !!!"));
            ++counter;
          }
        } else {
          ++counter;
        }
      }
    } else if (!fs::is_directory(name, ec) && open_output(st, f, name)) {
      success = true;
    } else if (batch) {
      // A file that cannot be created or replaced: asking again would read
      // the following lines as names, and at the end of the command file
      // for ever.
      why = fs::is_directory(name, ec) ? std::string("a folder has that name") : output_refusal(st);
      ++counter;
    }

    if (success) break;

    // For a batch run the first counted failure is final.
    if (batch && counter > 1) {
      const std::string what = unitfile == 1    ? " cannot open molecular parameters file: "
                               : unitfile == 32 ? " cannot open reflections file: "
                                                : " cannot open  file: ";
      if (why.empty()) errorw(st, 0, what + name, "check  vzerna input  file");
      errorw(st, 0, what + name, " " + why, "check  vzerna input  file");
    }
    if (counter == 4) {
      dlg(st, fio::free_line({"  You do not know the correct filename"}));
      dlg(st, fio::free_line({"  list of files :"}));
      // Our own text is flushed first so that it appears above the output of ls. The result of ls
      // is of no interest: a failed listing only leaves the help out.
      flush_all(st);
      if (std::system("ls") != 0) {
      }
    } else if (counter == 6) {
      dlg(st, fio::free_line({"  You do not know the correct filename/and", " or the directory"}));
      // A new working directory gives a fresh set of tries, and later bare names are completed
      // with it.
      counter = 1;
      initdir(st);
    }
  }

  std::string out = vt::trim(name);
  // filename changes only after success. A return of false leaves the caller's name as it was.
  filename = out;
  if (!batch) {
    const std::string bare = bare_name(out);
    record(st, bare);
    lst(st, bare);
    flush_all(st);
  }
  chk(st, " End askopenfile : " + out);
  return true;
}

}  // namespace vzerna
