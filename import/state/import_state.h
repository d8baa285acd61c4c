// The import program's process-wide records, grouped by topic in one object
// that every stage receives by reference, so that a test can run any stage
// on a fresh state. The cell, the symmetry operators and the atom records
// are the refinement model's own types, which the local-axes library reads.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "geometry/connectivity_record.h"
#include "model/records.h"
#include "modelview/model_view.h"

namespace zimport {

using zerna::AtomRec;
using zerna::CellModule;
using zerna::Connectivity;
using zerna::Mat3f;
using zerna::SymmModule;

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

// File names (Part of the import program's data: every field 300 characters
// in the file layout; held trimmed here).
struct FileRecord {
  std::string dir;                           // working folder, "" or ending with the separator
  std::string inifile;                       // initialisation file, when the folder came from it
  std::string logpath = "Import2Zerna.log";  // working folder + "Import2Zerna.log"
  std::string input;                         // main coordinate file, as given
  std::string input2;                        // XD master file
  std::string output;                        // output name as answered
  std::string outbase = "zerna";             // default output base; the XD compound prefix
  std::string dbname = "Databank.93";        // residue databank
};

// Answers, switches, thresholds and the counters of the end report.
struct OptionRecord {
  char format = ' ';           // L P C X F M D S (any other letter: SHELXL)
  int keepaxes = 0;            // 1: axes of a parameter-file input written unchanged
  char kappa_policy = ' ';     // I one set per atom, C per chemical type, U unchanged
  std::string symcodes;        // molecular symmetry codes (200 characters at most)
  char isosph = ' ';           // isotropic/spherical answer
  int adjust = 0;              // threshold adjustment switch
  float blim_iso = 99.0f, blim_sph = 99.0f;  // B limits
  float qlim_iso = 0.0f, qlim_sph = 0.0f;    // occupancy limits
  float bq2_iso = 99.0f, bq2_sph = 99.0f;    // B / Q^2 limits
  int databank = 0;            // residue-databank switch (no answer sets it)
  char db_answer = ' ';        // "Y" once the databank is open
  char neutralise = ' ';       // "Y": neutralise non-charged residues
  int first_offset = 0;        // first-atom offset of the databank question
  int warnings = 0;            // counted warnings
  int renamed = 0;             // atoms renamed to the databank's names
  int notices = 0;             // notices of the databank transfer
};

// Symmetry as the readers give it: the cards as read (written back
// unchanged) and the values of the symmetry record before the operators
// are built from the cards.
struct ImportSymm {
  static constexpr int kMaxCards = SymmModule::kMaxCards;
  std::vector<std::string> cards;  // 99 characters each at most, the identity first
  int latnum = 0;                  // SHELXL lattice number
};

// The atom model: the atom records (refinement-model type, initial values
// of the import program) and the per-atom arrays beside them.
struct AtomModel {
  zerna::Params params;             // NATOM atoms in ATOME; NDUM stays 0
  float scale = 0.0f;               // first scale factor
  std::vector<float> scales;        // every scale factor (XD)
  float ksol = 0.0f, bsol = 0.0f;   // solvent coefficients (Bsol in A^2)
  float extinction = 0.0f;
  int cterm = 0;                    // C-terminus residue number
  int nterm = 0;                    // N-terminus residue number
  std::vector<std::array<float, 3>> dummies;  // dummy atoms (fractional)
  // Kappa sets: kappa[k-1], kappa2[k-1] of set k.
  int nkappa = 0;
  std::vector<float> kappa, kappa2;
  // Per atom ([i-1] for atom i unless said otherwise).
  std::vector<int> disor;                  // [i], 0..natom; -1 at allocation, [0] = 0
  std::vector<std::string> con1, con2, con3;  // constraint words ("V0", "M0", "Q0")
  std::vector<std::string> axtype2;        // second copy of the axes type
  std::vector<std::string> kept_type;      // axes type kept from a parameter file
  std::vector<std::array<std::string, 3>> kept_axes;  // axis texts kept from it
  std::vector<float> kappa_atom, kappa2_atom;  // databank transfer: one pair per atom

  int natom() const { return params.NATOM; }
  AtomRec& atom(int i) { return params.ATOME[static_cast<size_t>(i - 1)]; }
  const AtomRec& atom(int i) const { return params.ATOME[static_cast<size_t>(i - 1)]; }
};

// Free variables of a SHELXL file (value 1 the overall scale).
struct ShelxRecord {
  static constexpr int kMaxFvar = 200;  // grown past this on demand
  std::vector<float> fvar;
};

// One atom of a residue-databank entry.
struct BankAtom {
  std::string name, xname, word, yname;  // 5 characters each
  std::string axtype;                    // " XY"
  float kappa = 1.0f, kappa2 = 1.0f, kset = 0.0f;
  float pval = 0.0f;
  std::array<float, 25> plm{};           // P00 .. hexadecapoles
};

// One residue of the databank.
struct BankResidue {
  std::string name;     // 3 characters
  int natoms = 0;
  float charge = 0.0f;  // charge excess
  char neutral = ' ';   // "N": neutralise when asked
  std::vector<BankAtom> slots;  // slot 0 (empty atom) to natoms
};

// The residue dictionary read from the databank.
struct ResidueDictionary {
  static constexpr int kMaxEntries = 199;
  static constexpr int kMaxSlots = 99;
  std::vector<BankResidue> entries;  // entries 1.. at [k-1]
  bool read = false;
};

// The output parameter file: written under a temporary name and renamed to
// its own when the run reaches its end, so that a failed run leaves no
// half-written file.
struct OutputFile {
  std::string path;       // working folder + output name
  std::string temp_path;  // path + ".part"
  std::ofstream out;
  bool open = false;
};

// Output channels and standard input of one run.
struct ImportIo {
  std::ofstream log;                 // "Import2Zerna.log"
  std::ostream* console = &std::cout;
  std::istream* keyboard = &std::cin;
  // Seconds of each pause after a fatal report or a failed log (10 dots of
  // one second in an interactive run); 0 when nobody sits at the console.
  int pause_seconds = 0;

  void to_log(const std::string& line) {
    if (log.is_open()) log << line << '\n';
  }
  void to_console(const std::string& line) {
    if (console) *console << line << '\n' << std::flush;
  }
  // A prompt without a line end.
  void prompt(const std::string& text) {
    if (console) *console << text << std::flush;
  }
};

struct ImportState {
  ImportIo io;                   // log, console, keyboard
  std::vector<std::string> args; // command line, argument 0 the program
  FileRecord files;
  OptionRecord options;
  InputFile input;               // main coordinate file
  InputFile input2;              // second input (XD master file)
  OutputFile output;             // parameter file written
  CellModule cell;               // cell, uncertainties (CELLSIG), wavelength
  SymmModule symm;               // operators, lattice, centring, kept ORTEP codes
  ImportSymm isymm;              // the cards as read
  AtomModel model;
  ShelxRecord shelx;
  ResidueDictionary bank;
  Connectivity bondsmol;         // symmetry-expanded atom list and its bonds
  zerna::AxesRecords axes;       // records of the local-axes library
};

}  // namespace zimport
