// Command-line answers of the import program: three or more arguments give
// the input file, the format letter, the output name and a fourth answer
// (molecular symmetry codes, or the second XD file); nothing else is asked.
#include <cctype>

#include "Lib/fortran_io.h"
#include "core/import_errors.h"
#include "core/text_tools.h"
#include "databank/residue_databank.h"
#include "run/dialogue.h"
#include "state/import_state.h"

namespace zimport {

namespace {

std::string arg(const ImportState& st, size_t k) { return k < st.args.size() ? st.args[k] : std::string(); }

// The first free-format item of an argument: a word up to a blank or a
// comma, or a quoted text; false when there is none. `rest`, when given,
// receives the items after it, which the answer leaves unread.
bool first_item(const std::string& text, std::string& item, std::string* rest = nullptr) {
  fio::ListReader r(text);
  std::string w;
  r >> w;
  if (!r || r.ended_by_slash() || is_blank(text)) return false;
  item = w;
  if (rest != nullptr) {
    std::string left = r.at_end() ? std::string() : std::string(r.rest());
    const size_t from = left.find_first_not_of(" ,\t");
    *rest = from == std::string::npos ? std::string() : trim(left.substr(from));
  }
  return true;
}

const char* format_name(char c) {
  switch (c) {
    case 'P': return "PDB";
    case 'C': return "CIF";
    case 'X': return "XYZ";
    case 'F': return "SDF";
    case 'L': return "MOLLY";
    case 'D': return "XD";
    case 'M': return "Zerna parameter";
    default: return "SHELXL";
  }
}

}  // namespace

void openfilinserver(ImportState& st) {
  st.files.input = clean(head(arg(st, 1), 300));
  open_input(st, st.input, st.files.input);
}

void openfilinserver2(ImportState& st) {
  FileRecord& f = st.files;
  if (is_blank(f.input2)) {
    std::string item;
    // A path names the master file: read as a list item, its first slash
    // would end the item ("/data/xd.mas" gave no name at all).
    const std::string given = trim(arg(st, 4));
    const bool path = given.find('/') != std::string::npos && given[0] != '\'' && given[0] != '"';
    if (path) item = given.substr(0, given.find_first_of(" ,\t"));
    if ((!path && !first_item(arg(st, 4), item)) || is_blank(item)) {
      st.io.to_console(" Please, give an XD INPUT MASTER FILE name : ");
      errorw(st, 0, "MISSING SECOND XD FILE", "the fourth argument must name the second XD file",
             "expecting  Import2Zerna xd.inp D out.par xd.mas");
    }
    item = trim(item);
    if (item == rtrim(f.input)) {
      st.io.to_console(fio::free_line({" File ", item, " already opened."}));
      st.io.to_console(" Please input different file name : ");
      errorw(st, 0, "THE SECOND XD FILE IS THE FIRST ONE", "file " + item,
             "expecting  Import2Zerna xd.inp D out.par xd.mas");
    }
    f.input2 = item;
  }
  open_input(st, st.input2, f.input2);
}

void quest_isosph(ImportState& st) {
  OptionRecord& o = st.options;
  o.adjust = 1;
  o.blim_iso = 20.0f;
  o.blim_sph = 30.0f;
  o.qlim_iso = 0.6f;
  o.qlim_sph = 0.99f;
  o.bq2_iso = 20.0f;
  o.bq2_sph = 30.0f;
  struct Q {
    float* v;
    const char* t1;
    const char* t2;
    const char* echo;
  };
  const Q qs[6] = {
      {&o.blim_iso, " SET ATOMS WITH  HIGH B-FACTOR  ", " ISOTROPIC :     Blim = [", " SET ATOMS ISOTROPIC WHEN B>"},
      {&o.blim_sph, " SET ATOMS WITH  HIGH B-FACTOR  ", " SPHERICAL :     Blim = [", " SET ATOMS SPHERICAL WHEN B>"},
      {&o.qlim_iso, " SET ATOMS WITH  LOW OCCUPANCY  ", " ISOTROPIC :     Qlim = [", " SET ATOMS ISOTROPIC WHEN Q<"},
      {&o.qlim_sph, " SET ATOMS WITH  LOW OCCUPANCY  ", " SPHERICAL :     Qlim = [", " SET ATOMS SPHERICAL WHEN Q<"},
      {&o.bq2_iso, " SET ATOMS WITH HIGH  B/OCC^2  ", " ISOTROPIC :     B/Q^2_lim = [",
       " SET ATOMS ISOTROPIC WHEN B/Q^2>"},
      {&o.bq2_sph, " SET ATOMS WITH HIGH  B/OCC^2  ", " SPHERICAL :     B/Q^2lim = [",
       " SET ATOMS SPHERICAL WHEN B>Q^2"}};
  for (int k = 0; k < 6; ++k) {
    if (k > 0) st.io.to_console("");
    st.io.prompt(fio::fmt("(2A,F6.2,A)", {qs[k].t1, qs[k].t2, *qs[k].v, "] ?  "}));
    std::string a;
    read_answer(st, a);
    float v = 0.0f;
    if (!is_blank(head(a, 9)) && fio::read_list(head(a, 9), v)) *qs[k].v = v;
    st.io.to_console(fio::fmt("(A,F9.2)", {qs[k].echo, *qs[k].v}));
  }
}

void questions_server(ImportState& st) {
  FileRecord& f = st.files;
  OptionRecord& o = st.options;
  st.io.to_console("Import coordinates file to Zerna format ");
  o.keepaxes = 0;
  o.first_offset = 0;
  f.input.clear();
  f.input2.clear();
  if (!is_blank(f.dir) && trim(f.dir) != ".") {
    st.io.to_console(" working directory :  ");
    st.io.to_console("   " + f.dir);
  }
  st.io.to_console("");
  st.io.prompt(" INPUT COORDINATES FILE ?   ");
  openfilinserver(st);

  std::string letter;
  if (!first_item(arg(st, 2), letter) || letter.empty())
    errorw(st, 0, "MISSING FORMAT LETTER IN ARGUMENT 2", "expecting one of  P C X F L D S M",
           "usage:  Import2Zerna input-file format-letter output-name [symmetry codes | XD file]");
  char& c = o.format;
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));

  switch (c) {
    case 'L':
    case 'C':
    case 'P':
    case 'M':
    case 'X':
    case 'F':
      announce_format(st, c);
      break;
    case 'D': {
      st.io.to_console(" Convert  XD  ->  Zerna ");
      const std::string in = rtrim(f.input);
      const std::string ext = upper(in.size() > 3 ? in.substr(in.size() - 3) : in);
      if (ext == "MAS") {
        // The master file came first: the fourth argument names the
        // parameter file (the two files of one structure, in either order).
        st.input.close();
        f.input2 = f.input;
        open_input(st, st.input2, f.input2);
        st.io.prompt(" INPUT INP FILE ?   ");
        std::string item;
        if (!first_item(arg(st, 4), item) || is_blank(item))
          errorw(st, 0, "MISSING XD PARAMETER FILE", "the fourth argument must name the XD parameter file",
                 "expecting  Import2Zerna xd.mas D out.par xd.inp");
        if (trim(item) == in)
          errorw(st, 0, "THE SECOND XD FILE IS THE FIRST ONE", "file " + item,
                 "expecting  Import2Zerna xd.mas D out.par xd.inp");
        f.input = trim(item);
        open_input(st, st.input, f.input);
      } else {
        st.io.to_console("");
        st.io.prompt(" INPUT XD MASTER FILE ?   ");
        openfilinserver2(st);
      }
      break;
    }
    default: {
      // Any other letter reads the input as SHELXL; a file whose name says
      // it is of another format would only fail on its first line.
      const char named = format_of_name(f.input);
      if (named != ' ' && named != 'S')
        errorw(st, 0, "UNKNOWN FORMAT LETTER '" + letter.substr(0, 1) + "' IN ARGUMENT 2",
               "file " + rtrim(f.input) + " is a " + format_name(named) + " file by its name: give the letter " +
                   std::string(1, named),
               "letters:  P PDB  C CIF  X XYZ  F SDF  L MOLLY  D XD  S SHELXL  M Zerna parameter file");
    }
      st.io.to_console(" Convert   SHELXL -> Zerna    ");
      st.io.to_console(" Keep : SYMM CELL LATT FVAR RESI  instructions");
  }
  st.io.to_log(fio::free_line({" Import2Zerna   version 12.6 "}));
  st.io.to_log(fio::free_line({" FORMAT of INPUT FILE:  P= PDB  L=MOLLY ", " M=Zerna   S=SHELXL   C=CIF   D=XD :::  ",
                               std::string(1, c)}));

  st.io.prompt(" NAME OF OUTPUT ZERNA MOLECULAR FILE ?  [zerna_00.par] ");
  f.output = trim(arg(st, 3));
  if (f.output.empty()) f.output = "zerna_00.par";
  const bool first = f.output == rtrim(f.input) || output_is(st, f.output, st.input);
  if (first || f.output == rtrim(f.input2) || output_is(st, f.output, st.input2)) {
    // Without a terminal to ask again, the output takes another name, said so.
    const std::string line = fio::free_line({" the output name ", f.output, " is the input ",
                                             rtrim(first ? f.input : f.input2), ": the output is written as ",
                                             f.output + "01", " instead"});
    f.output += "01";
    st.io.to_console("");
    st.io.to_console(line);
    st.io.to_log(line);
  }
  st.io.to_console("");
  create_output(st);
  // The databank switch starts off and no answer sets it.
  if (o.databank != 0 && c != 'L' && c != 'D') open_databank(st, st.databank);
  if (c == 'L' || c == 'D') {
    st.io.to_console("");
    st.io.to_console(c == 'L' ? " Molly -> Zerna : NO  DATABASE  TRANSFER" : " XD -> Zerna : NO  DATABASE  TRANSFER");
    st.io.to_console(c == 'L' ? " local AXES & multipoles of atoms are kept as in MOLLY file"
                              : " local AXES & multipoles of atoms are kept as in XD files");
    st.io.to_console("");
    st.io.to_console(" If you want  Automatic Axes  or  Database Transfer : ");
    st.io.to_console(" you can import again the output file from Zerna to Zerna");
  }
  if (c == 'M') {
    st.io.to_console("");
    st.io.to_console(" local AXES for multipoles are normally   REcomputed AUTOMATICALLY ");
    st.io.to_console(" (a file with multipole populations keeps its own axes unless the answer is N)");
    st.io.prompt(" KEEP INITIAL AXES ?  Y/[N]   ");
    st.io.to_console("");  // not asked: the file decides
    st.io.to_console(" KEEP AXES  ? : " + std::to_string(o.keepaxes));
  }
  if (c == 'L' || c == 'D') return;
  st.io.to_console(" X & Y local axes  for multipolar atoms  ");
  st.io.to_console(" are computed automatically ");
  // No argument chooses the kappa sets, so no question is shown: the
  // console says what is taken.
  st.io.to_console("");
  st.io.to_console(" K K' expansion/contraction coefficients: one set for each individual atom");
  o.kappa_policy = 'I';
  st.io.to_console(" K K' setting:  I");
  st.io.to_log(" K K' setting:  I");

  st.io.to_console("");
  st.io.to_console(" Is there any crystallographic symmetry within the molecule?   [none]");
  st.io.to_console(" specify ORTEP codes;  example:   55551 (=inversion) 55502  65502+A :");
  st.io.to_console("");
  std::string a, unread;
  if (!first_item(arg(st, 4), a, &unread)) a.clear();
  a = upper(trim(a));
  if (!is_blank(unread)) {
    // One answer item: several codes must come as one quoted text.
    const std::string text = " NOTICE: argument 4 is read as one item, " + a + "; not used: " + unread +
                             " (several codes go in apostrophes inside the quotes: \"'" + a + " " + unread + "'\")";
    st.io.to_console(text);
    st.io.to_log(text);
    ++st.options.notices;
  }
  o.symcodes.clear();
  if (a != "0" && a != "NONE") o.symcodes = head(a, 200);
  o.symcodes_from = "in argument 4";
  if (!is_blank(o.symcodes)) {
    st.io.to_console(fio::free_line({" Following symmetries ", "will be used for bonds assignments: ", o.symcodes}));
    st.io.to_console("");
  }
  st.io.to_console(" SET ATOMS WITH  HIGH B-FACTOR  OR  LOW OCCUPANCY ");
  st.io.to_console(" ISOTROPIC  AND/OR SPHERICAL ?   Y/[N]  ");
  st.io.prompt(" (  Y  recommended for macromolecules ) ");
  o.isosph = 'N';
  st.io.to_console("N");
  if (o.isosph == 'Y') quest_isosph(st);
}

}  // namespace zimport
