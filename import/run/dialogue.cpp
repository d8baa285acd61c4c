// Console dialogue of the import program and the opening of its files.
#include "run/dialogue.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Lib/file_faults.h"
#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "Lib/text.h"
#include "core/import_errors.h"
#include "core/input_checks.h"
#include "core/run_inputs.h"
#include "core/text_tools.h"
#include "databank/residue_databank.h"
#include "state/import_state.h"

namespace zimport {

namespace {

// Loads a whole text file; false when it cannot be opened.
bool load(const std::string& path, InputFile& f) {
  // Nothing in f changes until the lines are loaded, so after a failure open_input can try a
  // second path with the same f and its name intact.
  if (!load_lines(path, f.lines)) return false;
  f.pos = 0;
  f.path = path;
  f.open = true;
  return true;
}

std::string bare_name(const std::string& name) {
  std::string b = name;
  // diremove edits its argument in place, which is why it gets a copy and the caller's name stays
  // whole.
  zlib::diremove(b);
  return rtrim(b);
}

}  // namespace

// A missing keyboard counts as the end of input. The line is cleared first, so after a false
// return the caller holds an empty answer and can go on to its default. A last line without a
// newline still counts as an answer.
bool read_answer(ImportState& st, std::string& line) {
  line.clear();
  if (!st.io.keyboard || !std::getline(*st.io.keyboard, line)) return false;
  // An answer file with CR LF line ends would otherwise leave the CR in a file name: "urea.cif\r"
  // becomes "urea.cif".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void getarginp(ImportState& st, std::string& first, std::string& second) {
  st.io.to_log("");
  st.io.to_log("getting file argument for Import2Zerna.exe");
  for (size_t i = 0; i < st.args.size(); ++i) st.io.to_log(" getarg" + fio::fmt_i(static_cast<long long>(i), 3) + "  " + rtrim(st.args[i]));
  // Counts the arguments after the program name. Without the empty test, the unsigned size() - 1
  // would wrap to a huge number.
  const size_t n = st.args.empty() ? 0 : st.args.size() - 1;
  if (n == 1) first = clean(st.args[1]);
  if (n == 2) second = st.args[2];
  st.io.to_log(" molecular input file is : " + rtrim(first));
  st.io.to_log("");
}

// Tries the name as given, then behind the working folder, and leaves f loaded with its cursor on
// the first line. The checks rely on errorw not returning: the code after each of them takes the
// refused case as gone.
void open_input(ImportState& st, InputFile& f, const std::string& name_in) {
  const std::string name = rtrim(name_in);
  // The name was copied above, so this reset does no harm even if name_in refers to a string
  // inside f.
  f = InputFile{};
  f.name = name;
  for (const std::string& p : {name, st.files.dir + name}) {
    // Both candidate paths are tested before either is loaded, so a folder or a pipe is refused
    // under its own message and never read.
    if (zerna::is_directory(p))
      errorw(st, 0, "INPUT FILE IS A DIRECTORY : " + p, "file " + name + " names a folder, not a coordinate file",
             "give the coordinate file itself");
    // Reading a pipe or a device would wait for a writer that may never come.
    if (zerna::is_special_file(p))
      errorw(st, 0, "INPUT FILE IS NOT A FILE : " + p, "file " + name + " is a named pipe or a device",
             "give the coordinate file itself");
  }
  // The name as given wins over the same name in the working folder. load records in f.path which
  // of the two opened, and the later comparisons with the log and the output use that path.
  if (!load(name, f) && !load(st.files.dir + name, f)) {
    // A file that is there but cannot be read is named as such.
    for (const std::string& p : {name, st.files.dir + name}) {
      const std::string why = zlib::read_fault_text(p);
      // A plain "does not exist", alone or followed by a colon and details, is passed over here,
      // so that the other path is examined too and the general not-found message below is reached.
      if (!why.empty() && why != "does not exist" && why.rfind("does not exist:", 0) != 0)
        errorw(st, 0, "FAIL IN OPENING INPUT FILE : " + p, "file " + p + " " + why,
               "check the file and its protection");
    }
    errorw(st, 0, "FAIL IN OPENING INPUT FILE (NOT FOUND)", "file " + name + " does not exist", "");
  }
  if (is_log(st, f.path)) {
    // The log takes its name at the end of the run, over this very file:
    // it is given up, so that the input stays as it is.
    st.io.log.close();
    // A fatal error still passes through end_log in import_main, which gives an active temporary
    // the log's final name. The temporary must therefore be dropped before errorw is called.
    st.io.log_file.discard();
    errorw(st, 0, "THE INPUT FILE IS THE LOG OF THE RUN : " + f.path,
           "file " + f.path + " would be replaced by the log " + st.files.logpath,
           "give the input file another name than Import2Zerna.log; no log was written");
  }
  st.io.to_console(fio::free_line({" INPUT FILE : ", f.path}));
  st.io.to_log(fio::free_line({" INPUT FILE : ", f.path}));
  // It opened, so it is readable: an empty file has nothing to import.
  if (f.lines.empty())
    errorw(st, 0, "INPUT FILE IS EMPTY : " + f.path, "file " + name + " holds no line to import",
           "give the coordinate file itself (PDB, CIF, SHELXL, XYZ, SDF, XD, MOLLY or parameter file)");
  f.rewind();
}

// The name is a reference into st.files, so what is typed here is what later stages see. A name
// already set, as by a command-line argument, skips the questions. The end of the answers is
// fatal, since the loop has no limit of its own and would ask for ever.
void openfilin(ImportState& st) {
  std::string& name = st.files.input;
  while (is_blank(name)) {
    std::string a;
    if (!read_answer(st, a))
      errorw(st, 0, "END OF INPUT WHILE ASKING FOR THE INPUT COORDINATES FILE", "no file name was given", "");
    name = trim(a);
    if (name.empty()) {
      // The name is still blank here, so the loop asks again; the refused duplicate below is
      // cleared for the same reason.
      st.io.to_console(" Please, give an INPUT COORDINATES FILE name : ");
    } else if (name == st.files.input2) {
      st.io.to_console(fio::free_line({" File ", name, " already opened."}));
      st.io.to_console(" Please input different file name : ");
      name.clear();
    }
  }
  name = clean(name);
  open_input(st, st.input, name);
}

// Unlike openfilin, this gives up after three attempts. When files.input2 is already filled, as
// for a master file given first, the loop is skipped and the file opened without a question.
void openfilin2(ImportState& st) {
  std::string& name = st.files.input2;
  for (int attempt = 1; attempt <= 3 && is_blank(name); ++attempt) {
    std::string a;
    if (!read_answer(st, a)) {
      // A failed read uses up an attempt without a message; only the third one ends the run,
      // through the handler in import_main.
      if (attempt < 3) continue;
      st.io.to_console("Exit Import2Zerna ");
      pause_seconds(10 * st.io.pause_seconds);
      throw ImportError("Exit Import2Zerna", 0);
    }
    const std::string t = trim(a);
    if (t.empty()) {
      st.io.to_console(" Please, give an XD INPUT MASTER FILE name : ");
    } else if (t == st.files.input) {
      st.io.to_console(fio::free_line({" File ", t, " already opened."}));
      st.io.to_console(" Please a input different file name : ");
    } else {
      name = t;
    }
    // After three attempts the last answer is taken as it is.
    if (attempt == 3 && is_blank(name)) name = t;
  }
  open_input(st, st.input2, clean(name));
}

bool is_log(const ImportState& st, const std::string& path) {
  return !st.files.logpath.empty() && zerna::same_file(path, st.files.logpath);
}

std::string output_path(const ImportState& st, const std::string& output) {
  // An absolute name is the user's own path: the working folder is not put
  // in front of it.
  const std::string out = rtrim(output);
  // With the folder "data/", the answer "urea.par" gives "data/urea.par", while "/tmp/urea.par" on
  // a POSIX system stays as it is.
  return std::filesystem::path(out).is_absolute() ? out : st.files.dir + out;
}

bool output_is(const ImportState& st, const std::string& output, const InputFile& in) {
  // An input that was never opened has an empty path and matches nothing, so the test can be made
  // on input2 in runs with a single input.
  return !in.path.empty() && zerna::same_file(st.files.dir + rtrim(output), in.path);
}

// Settles and logs the path but opens no file: the result is left in st.files.outpath.
void create_output(ImportState& st) {
  const std::string path = output_path(st, st.files.output);
  // The log takes its name at the end of the run: the model would be lost.
  if (is_log(st, path))
    errorw(st, 0, "THE OUTPUT FILE IS THE LOG OF THE RUN : " + path,
           "the log " + st.files.logpath + " is written under that name",
           "give the output file another name than Import2Zerna.log");
  st.io.to_console(" OUTPUT FILE =   " + path);
  st.io.to_log("");
  st.io.to_log("###### IMPORT TO ZERNA PARAMETERS FILE CONVERSION:");
  st.io.to_log("Parameters will be written in file: " + path);
  st.io.to_log("");
  st.files.outpath = path;
}

char format_of_name(const std::string& name) {
  const std::string in = rtrim(name);
  // The last three characters decide, without a look at the dot: "urea.cif" gives "CIF". A shorter
  // name is taken whole, which avoids an underflow in the subtraction and matches no format.
  const std::string ext = upper(in.size() >= 3 ? in.substr(in.size() - 3) : in);
  if (ext == "PDB") return 'P';
  if (ext == "RES" || ext == "INS") return 'S';
  if (ext == "CIF") return 'C';
  if (ext == "XYZ") return 'X';
  if (ext == "SDF") return 'F';
  // This must come before the PAR test, which would otherwise claim "molly.par" as a Zerna
  // parameter file.
  if (starts(bare_name(in), "molly.par")) return 'L';
  if (ext == "PAR") return 'M';
  if (ext == "INP" || ext == "MAS") return 'D';
  return ' ';
}

// The console line naming the conversion of format letter c (L, C, P, M,
// X or F; the XD and SHELXL cases say more and ask for files).
void announce_format(ImportState& st, char c) {
  switch (c) {
    case 'L': st.io.to_console(" Convert  MOLLY  -> Zerna   "); break;
    case 'C': st.io.to_console(" Convert   CIF    -> Zerna   "); break;
    case 'P': st.io.to_console(" Convert   PDB    -> Zerna  "); break;
    case 'M':
      st.io.to_console(" Convert Zerna Parameters File ");
      st.io.to_console(" useful for Database Transfer or Automatic Local Axes ");
      break;
    case 'X': st.io.to_console(" Convert  XYZ  ->  Zerna "); break;
    case 'F': st.io.to_console(" Convert SDF  ->  Zerna "); break;
    default: break;
  }
}

// Answers are read strictly in sequence, and they may come from a prepared file. An added, dropped
// or moved read_answer call shifts every later answer to the wrong question. The input name comes
// first, then the format if the name does not tell it, the XD files, the output name, and the
// questions on axes and symmetry.
void questions(ImportState& st) {
  FileRecord& f = st.files;
  OptionRecord& o = st.options;
  st.io.to_console("Import molecular coordinates to Zerna format ");
  o.keepaxes = 0;
  o.first_offset = 0;
  // Both names are emptied because openfilin and openfilin2 ask only for a blank one; a name left
  // from before would be opened without a question.
  f.input.clear();
  f.input2.clear();
  std::string second;
  getarginp(st, f.input, second);
  if (!is_blank(f.dir) && trim(f.dir) != ".") st.io.to_console(" working directory:     " + f.dir);
  if (is_blank(f.input)) {
    st.io.to_console("");
    st.io.prompt(" INPUT COORDINATES FILE ?   ");
  }
  // The file is opened before its format is known. The XD cases below may close it again and open
  // others.
  openfilin(st);

  // Base name and extension.
  const std::string in = rtrim(f.input);
  const size_t L = in.size();
  f.outbase = "zerna";
  std::string ext;
  if (L >= 3) {
    ext = in.substr(L - 3);
    // Cuts the dot and the three letters: "urea.cif" has 8 characters, the first 4 give "urea",
    // and the default output is "urea_00.par". A name of four characters or fewer, such as ".cif",
    // would leave no base and keeps "zerna".
    if (L > 4) f.outbase = bare_name(in.substr(0, L - 4));
  } else {
    ext = in;
  }
  ext = upper(ext);

  // A reference, so each assignment to c below goes straight into the options, where read_input
  // and prepare_model find it.
  char& c = o.format;
  c = format_of_name(in);
  if (c == ' ') {
    st.io.to_console("");
    st.io.to_console(" Format of Input Coordinates File ? ");
    for (const char* l : {" \"P\" : PDB    ", " \"C\" : CIF    ", " \"X\" : xyz    ", " \"F\" : SDF    ",
                          " \"L\" : MOLLY  ", " \"D\" : XD     ", " \"S\" : SHELXL ", " \"M\" : ZERNA  [M] "})
      st.io.to_console(l);
    // An empty answer takes the default; a letter of no format is asked
    // again rather than read as a Zerna file (and the next answer, the
    // output name, as what it is).
    c = 'M';
    // Only the first letter counts, so "pdb" selects P. If the answers run out, c still holds M,
    // which is why it is set back after each invalid answer.
    for (std::string a; read_answer(st, a);) {
      c = a.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(a[0])));
      if (c == ' ' || std::string("PCXFLDSM").find(c) != std::string::npos) break;
      st.io.to_console(" INVALID ANSWER \"" + trim(a) + "\": give one of P C X F L D S M (empty for M)");
      c = 'M';
    }
  }

  switch (c) {
    case 'L':
    case 'C':
    case 'P':
    case 'M':
    case 'X':
    case 'F':
      announce_format(st, c);
      break;
    // XD needs two files: the parameters go to st.input and the master file to st.input2,
    // whichever was named first. The default output name keeps the base of the first name given.
    case 'D':
      st.io.to_console(" Convert  XD  ->  Zerna ");
      if (ext == "INP") {
        st.io.to_console("");
        st.io.prompt(" INPUT XD MASTER FILE ?   ");
        openfilin2(st);
      } else if (ext == "MAS") {
        st.input.close();
        // The file given first is the master. Its name moves to input2 before the INP file is
        // asked for, so openfilin2 opens it without asking and openfilin can refuse the same name
        // for the second file.
        f.input2 = f.input;
        openfilin2(st);
        st.io.to_console("");
        st.io.prompt(" INPUT INP FILE ?   ");
        f.input.clear();
        openfilin(st);
      } else {
        // D was chosen by letter and the extension does not tell which of the two files was named,
        // so the first name is dropped and both are asked for.
        st.input.close();
        f.input.clear();
        st.io.to_console("");
        st.io.prompt(" INPUT INP FILE ?   ");
        openfilin(st);
        st.io.to_console("");
        st.io.prompt(" INPUT XD MASTER FILE ?   ");
        openfilin2(st);
      }
      break;
    case 'S':
      st.io.to_console(" Convert   SHELXL -> Zerna    ");
      st.io.to_console(" Keep: SYMM CELL LATT FVAR RESI  instructions");
      break;
    // An empty answer arrives here as a blank. It must be turned into M, because read_input takes
    // any unlisted letter for SHELXL.
    default:
      c = 'M';
      st.io.to_console(" assuming input is a Zerna File ");
  }
  st.io.to_log(fio::free_line({" Import2Zerna   version 12.9 "}));
  st.io.to_log(fio::free_line({" FORMAT of INPUT FILE:  P= PDB  L=MOLLY ", " M=Zerna   S=SHELXL   C=CIF   D=XD  F=SDF :  ",
                               std::string(1, c)}));

  // Output name.
  st.io.prompt(" NAME OF OUTPUT ZERNA MOLECULAR FILE ?  [" + rtrim(f.outbase) + "_00.par] ");
  // Repeats until the name is neither an input nor the log. An empty answer, or the end of the
  // answers, takes the default name and leaves the loop at once.
  for (;;) {
    std::string a;
    const bool ok = read_answer(st, a);
    f.output = trim(a);
    if (f.output.empty()) {
      f.output = rtrim(f.outbase) + "_00.par";
      break;
    }
    if (!ok) continue;
    // The text is compared and then the file itself, since two different spellings can lead to the
    // same file.
    if (f.output == rtrim(f.input) || output_is(st, f.output, st.input)) {
      st.io.to_console(fio::free_line({" please give an OUTPUT FILE name : ", "different from input : ", rtrim(f.input)}));
      continue;
    }
    if (f.output == rtrim(f.input2) || output_is(st, f.output, st.input2)) {
      st.io.to_console(
          fio::free_line({" please give an OUTPUT FILE name : ", "different from input #2 : ", rtrim(f.input2)}));
      continue;
    }
    // Here the user may choose again; the same test in create_output is fatal.
    if (is_log(st, output_path(st, f.output))) {
      st.io.to_console(
          fio::free_line({" please give an OUTPUT FILE name : ", "different from the log : ", st.files.logpath}));
      continue;
    }
    break;
  }
  create_output(st);
  // The databank switch starts off and no answer sets it.
  if (o.databank != 0 && c != 'L' && c != 'D') open_databank(st, st.databank);
  if (c == 'L' || c == 'D') {
    const bool molly = c == 'L';
    st.io.to_console("");
    st.io.to_console(molly ? " Molly -> Zerna : " : " XD -> Zerna : ");
    st.io.to_console(molly ? " local AXES & multipoles of atoms are kept as in MOLLY file"
                           : " local AXES & multipoles of atoms are kept as in XD files");
    st.io.to_console("");
    st.io.to_console(molly ? " If you want  Automatic Axes generation : " : " If you want  Automatic Axes : ");
    st.io.to_console(" you can import again the output Zerna file to Zerna");
  }
  if (c == 'M') {
    st.io.to_console("");
    st.io.to_console(" local AXES for multipoles are normally   REcomputed AUTOMATICALLY ");
    st.io.to_console(" (a file with multipole populations keeps its own axes unless the answer is N)");
    st.io.prompt(" KEEP INITIAL AXES ?  Y/[N]   ");
    std::string a;
    // The result can be ignored: at the end of the answers a is empty, which gives keepaxes 0.
    read_answer(st, a);
    const char k = a.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(a[0])));
    // An empty answer is echoed as N as well; the number printed below tells it (0) from a typed N
    // (-1).
    st.io.to_console(std::string(1, k == 'Y' ? 'Y' : 'N'));
    // Y keeps the axes, N asks for new ones; any other answer leaves the
    // choice to the file (kept with multipole populations).
    o.keepaxes = k == 'Y' ? 1 : k == 'N' ? -1 : 0;
    st.io.to_console(" KEEP AXES  ? : " + std::to_string(o.keepaxes));
  }
  // Multipole models bring their own axes, so the symmetry question is skipped and kappa_policy
  // and isosph keep the values they had.
  if (c == 'L' || c == 'D') return;
  st.io.to_console(" X & Y local axes  for multipolar atoms  ");
  st.io.to_console(" are computed automatically ");
  o.kappa_policy = 'I';
  // Symmetry codes serve the computing of axes, so they are asked for unless the axes are
  // certainly kept. Formats other than M still have keepaxes 0 and get the question.
  if (o.keepaxes != 1) {
    st.io.to_console("");
    st.io.to_console(" Is there any crystallographic symmetry within the molecule?   [none]");
    st.io.to_console(" specify ORTEP codes;  example:   55551 (=inversion) 55502  65502+A :");
    st.io.to_console("");
    std::string a;
    read_answer(st, a);
    a = upper(trim(head(a, 300)));
    if (!a.empty() && a != "0" && a != "NONE") {
      // Stored in upper case and cut to the 200 characters that the option record allows; "0" and
      // "NONE" count as no symmetry.
      o.symcodes = head(a, 200);
      o.symcodes_from = "as the answer on molecular symmetry";
      st.io.to_console("");
      st.io.to_console(fio::free_line({" molecular symmetries : ", rtrim(o.symcodes)}));
      st.io.to_console("");
    }
  }
  o.isosph = 'N';
}

}  // namespace zimport
