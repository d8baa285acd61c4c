// The import program's process-wide records, grouped by topic in one object
// that every stage receives by reference, so that a test can run any stage
// on a fresh state. The readers fill a plain model (cell, the whole group
// of operators, atoms); the refinement model is built from it only at the
// end, through the refinement program's own reader, so that every file the
// import writes is one that Zerna reads.
#pragma once

#include <array>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "Lib/spacegroups.h"
#include "Lib/whole_file.h"
#include "databank/residue_dictionary.h"

namespace zimport {

// A text file read whole: its lines (newline and carriage return removed)
// and a cursor, so that a reader can rewind it and messages can name the
// line they stopped at.
struct InputFile {
  std::string name;                // as given (with or without a folder)
  std::string path;                // as opened
  std::vector<std::string> lines;
  size_t pos = 0;                  // index of the next line
  bool open = false;

  void rewind() { pos = 0; }
  // The next line into `line`; false at the end of the file.
  bool next(std::string& line) {
    if (pos >= lines.size()) return false;
    line = lines[pos++];
    return true;
  }
  // Number (from 1) of the line read last; 0 before the first.
  int lineno() const { return static_cast<int>(pos); }
  void close() { open = false; }
};

// File names (held trimmed).
struct FileRecord {
  std::string dir;                           // working folder, "" or ending with the separator
  std::string inifile;                       // initialisation file, when the folder came from it
  std::string logpath = "Import2Zerna.log";  // working folder + "Import2Zerna.log"
  std::string input;                         // main coordinate file, as given
  std::string input2;                        // XD master file
  std::string output;                        // output name as answered
  std::string outpath;                       // working folder + output name
  std::string outbase = "zerna";             // default output base
  std::string dbname = "Databank.93";        // residue databank
};

// Answers, switches and the counters of the end report.
struct OptionRecord {
  char format = ' ';           // L P C X F M D S (any other letter: SHELXL)
  int keepaxes = 0;            // parameter-file input: 1 axes kept, -1 recomputed, 0 kept only with multipoles
  char kappa_policy = ' ';     // I one set per atom, C per chemical type, U unchanged
  std::string symcodes;        // molecular symmetry codes (200 characters at most)
  std::string symcodes_from;   // where they were given, for messages
  char isosph = ' ';           // isotropic/spherical answer
  int adjust = 0;              // threshold adjustment switch (no answer sets it)
  float blim_iso = 99.0f, blim_sph = 99.0f;  // B limits
  float qlim_iso = 0.0f, qlim_sph = 0.0f;    // occupancy limits
  float bq2_iso = 99.0f, bq2_sph = 99.0f;    // B / Q^2 limits
  int databank = 0;            // residue-databank switch (no answer sets it)
  char databank_answer = 'N';  // 'Y' once a databank was opened (never in a run of the program)
  int first_offset = 0;        // first-atom offset of the databank question
  int warnings = 0;            // counted warnings
  int renamed = 0;             // atoms renamed
  int notices = 0;             // notices
};

// One imported atom.
struct ImpAtom {
  std::string name;              // up to 5 characters
  std::string resname = "MOL";   // 3 characters
  int resnum = 1;
  int disorder = 0;              // alternate location a..d as 1..4, else 0
  std::array<double, 3> xyz{};   // fractional
  double occ = 1.0;
  double occ_half_digit = 0.0;  // half a unit of the occupancy's last written digit (0: not known)
  int mult = 1;                  // site-symmetry order (the operators fixing the site)
  int cif_mult = 0;              // multiplicity column of a CIF (0: none)
  int cif_order = 0;             // site-symmetry order column of a CIF (0: none)
  std::string chem;              // chemical type (element first)
  int utype = 1;                 // 1 isotropic, 2 anisotropic
  std::array<double, 6> u{};     // U11 U22 U33 U12 U13 U23, or Uiso first
  int level = 1;                 // 1 MON .. 6 32P
  double pval = 0.0;             // valence population
  std::pair<double, double> kappa{1.0, 1.0};  // kappa, kappa' a databank transfer gave
  int line = 0;                  // input line, for messages
  // A multipole model's own (XD, MOLLY): axes on atom numbers (beyond the
  // atoms: the dummy atoms), kappa set, populations as the parameter file
  // holds them, occupancy link.
  std::string axtype;            // 3 characters, " ZX"
  int ax1 = 0, ax2 = 0;
  // Symmetry codes of the two axis atoms ("55502"); empty: the atom itself.
  std::array<std::string, 2> axsym;
  int kapset = 0;
  std::array<double, 37> pop{};  // valence, then P00 .. hexadecapoles (32-poles 0)
  int qlink = 0;
  int mlink = 0;
  // Gram-Charlier coefficients of orders 3 to `anh_order` in the order and
  // printed scaling of the parameter file's ANHAR section (XD, MOLLY); none: 0.
  int anh_order = 0;
  std::vector<double> anh;
};

// The model as the readers give it.
struct ImportModel {
  std::array<double, 6> cell{};     // a b c alpha beta gamma
  std::array<double, 6> cellsig{};  // their uncertainties
  double wavelength = 0.0;
  double temperature = 0.0;         // data collection, K (0: not given)
  bool have_cell = false;
  std::string sgsymbol;             // space-group symbol as read ("" when none)
  std::vector<zlib::SymOp> ops;     // every operator of the group, centring and inversion included
  std::vector<ImpAtom> atoms;
  double scale = 1.0;
  int bonds_read = 0;               // bonds given by the input (SDF), for the log
  int cterm = 0;                    // C-terminal residue number (0: none)
  // A multipole model read whole (XD, MOLLY): its kappa sets, scale
  // factors, extinction and dummy atoms are written as they come.
  bool multipole = false;
  std::vector<std::pair<double, double>> kappas;
  // XD: each set's kappa' of the multipole orders 0 to 6; the LEVEL kappa
  // mode when a set's values differ (else the second of `kappas` holds it).
  std::vector<std::array<double, 7>> kprime;
  std::vector<double> scales;
  std::string scale_mode;           // XD, MOLLY: the word after the factors ("" none: the default)
  double extinction = 0.0;
  // XD: the seven extinction values when some beyond the first is not 0
  // (the anisotropic model); empty otherwise.
  std::vector<double> extinctions;
  std::vector<std::array<double, 3>> dummies;
  std::string head;                 // comment lines the reader puts first in the output
};

// Output channels and standard input of one run.
struct ImportIo {
  std::ofstream log;                 // "Import2Zerna.log", written under its temporary
  zlib::WholeFile log_file;          // that temporary: the log takes its name whole at the end
  std::ostream* console = &std::cout;
  std::istream* keyboard = &std::cin;
  // Seconds of each pause after a fatal report or a failed log (one second
  // in an interactive run); 0 when nobody sits at the console.
  int pause_seconds = 0;

  void to_log(const std::string& line) {
    if (log.is_open()) log << line << '\n';
  }
  // Ends the log: it takes its name. False (why in log_file.why()) when it
  // could not be written whole; the older log is then left as it was.
  bool end_log() {
    if (log_file.active()) return log_file.commit(log);
    if (log.is_open()) log.close();
    return true;
  }
  void to_console(const std::string& line) {
    if (console) *console << line << '\n' << std::flush;
  }
  // A prompt without a line end.
  void prompt(const std::string& text) {
    if (console) *console << text << std::flush;
  }
};

// What the CIF reader checks once every atom has its chemical type (a file
// without type symbols gets them from the labels after the reading): the
// cell content against the formula and Z, and which origin choice the
// coordinates fit when the symbol names none.
struct CifChecks {
  std::string formula, z;  // _chemical_formula_sum, _cell_formula_units_Z ("" when not given)
  int origin_group = 0;    // group of two origin choices named without one (0: none)
  std::string origin_named;
};

struct ImportState {
  ImportIo io;                   // log, console, keyboard
  std::vector<std::string> args; // command line, argument 0 the program
  FileRecord files;
  OptionRecord options;
  InputFile input;               // main coordinate file
  InputFile input2;              // second input (XD master file)
  InputFile databank;            // residue databank (while the databank switch is on)
  ResidueDictionary dictionary;  // its residues
  ImportModel model;
  std::vector<std::string> symplm;  // site-symmetry labels found with the axes, one per atom
  CifChecks cif_checks;
};

}  // namespace zimport
