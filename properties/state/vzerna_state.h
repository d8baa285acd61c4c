// The properties program's process-wide records, grouped by topic in one
// object that every routine receives by reference, so that a test can run
// any routine (or a whole run) on a fresh state.
#pragma once

#include <fstream>
#include <sstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "Lib/run_frame.h"
#include "Lib/run_lock.h"
#include "Lib/whole_file.h"
#include "properties/density/crit_records.h"
#include "properties/grids/fourier_maps.h"
#include "properties/density/density_model.h"
#include "properties/grids/grid_records.h"
#include "properties/grids/reflections.h"
#include "properties/integration/integ_records.h"
#include "properties/maps/contour.h"
#include "properties/maps/vdw_mask.h"
#include "properties/model/cell.h"
#include "properties/model/contrib.h"
#include "properties/model/library.h"
#include "properties/model/molecule.h"
#include "properties/model/species.h"
#include "properties/model/symmetry.h"
#include "properties/potential/potential.h"

namespace vzerna {

// Where command messages go (the message stream `iprt`).
enum class Stream { console, listing, check };

// File names, run mode and library settings (`filemodule`). Texts are held
// without trailing blanks; paths are at most `lfile` characters.
struct FileModule {
  static constexpr int lfile = 300;
  std::string vzerna_version = "13.11 ";
  std::string displaycom, dispfil, wavefil, tablfil, vdwfile;
  std::string defaultg2d = "grid", defaultgcube = "gridmap.cube", defaultgxpl = "gridmap.xplor";
  std::string defaultplot = "plot1.ps", defaultintgr = ".in";
  std::string paramfil;     // a leading "%" makes the reader open it without asking
  std::string paramfilsav;  // bare name of the latest parameter-file answer
  std::string datafile, datafilesave, gridfile, gridfilesave, plotfilename, plotfilenamesave;
  std::string vzernaout, vzernacheck, vzernainp, newinpfile, t41macuexe;
  std::string dirfile;      // working directory, ending with "/", blank for the current one
  std::string zerna_dir_ini, zerna_fil_ini;
  bool paramread = false;   // a parameter file has been read
  bool hklread = false;
  bool inpexist = false;    // the run reads a command file
  Stream iprt = Stream::console;
  int ios = 0;
  bool notab = false, nowavf = false;
  // Size of the file the last file question opened for appending, before
  // it did; -1 when it opened none that way.
  long long appended_from = -1;
};

// Options of the current calculation (`calcul_option`).
struct CalculOption {
  std::string grdmode, enertyp, type_integr, xipm, cal_typ_prop, denstype, pottype;
  std::string calctyp = "    ";
  int neg_dens = 0;
  std::string sftfft;  // "F" when Fourier maps use the fast transform
  std::string contgrad = "I";  // contour mode: I isocontours, G gradient lines, B basins
  std::string vdwtype;  // the SVDW/MASK type of the last van der Waals grid
};

// Named constants (`constantes`).
namespace constantes {
constexpr double bohr = 0.52917706;       // A per bohr
constexpr double tpisq = 19.7392;
constexpr double pi = 3.14159265358979323846;
constexpr double tpi = 2.0 * pi, fpi = 4.0 * pi;
constexpr double rad2deg = 180.0 / pi, deg2rad = pi / 180.0;
constexpr double marge_topo = 4.0, pot_limit = 35.0, rad_pot_min = 0.01, pot_step = 0.1;
constexpr double eea_kj = 1389.33;
constexpr float joule_to_cal = 4.1868f;
constexpr int nb_trans_poss = 125, nul_trans = 63;
constexpr double bohr_inv = 1.8897266635103194;  // 1/A per 1/bohr
}  // namespace constantes

// The model record (`params`).
struct Params {
  Molecule dens_molecul;
  int nresmax = 0;
};

// Streams of one run beside the listing, check file and console of `io`.
struct RunStreams {
  std::istream* terminal = &std::cin;  // terminal input
  // Standard input is a terminal. In a command-file run the program reads
  // the terminal only then (the viewer starts it with standard input
  // closed or redirected, and a read would hang or eat its script).
  bool terminal_tty = false;
  std::istringstream command;  // the command file (ivinp), read whole
  bool command_open = false;
  std::ofstream recorded;   // "vzerna.inp" of an interactive run (inewinp)
  // The recording begins on a temporary: the older "vzerna.inp" is replaced
  // by the first answer recorded (or the normal end), so that a run failing
  // before it leaves the older record to replay.
  zlib::WholeFile recorded_whole;
  // The file standard input reads, when it is a file (device and inode;
  // 0 0 otherwise): a run fed its own record does not record over it.
  unsigned long long terminal_dev = 0, terminal_ino = 0;
  bool answer_cut = false;  // the line read last lost characters past its width
  // The waits that leave a message on the console for a while (the program
  // waits only in an interactive run whose console is a terminal); tests
  // replace it by nothing.
  std::function<void(int)> pause;
  bool console_line_open = false;  // a console line was left open for an answer
  int command_line = 0;            // number of the command-file line read last
  std::string answer_line;         // that line, as read
};

// An output file being written under its temporary name (Lib/whole_file.h).
// `lasting` is the run's own stream of an output that stays open from one
// command to the next; it is ended with the run.
struct PendingOutput {
  std::string name;
  std::ofstream* lasting = nullptr;
  zlib::WholeFile whole;
};

// The files a run reads and writes, so that no output replaces an input or
// is left cut: the inputs of the whole run (model, tables, command file,
// the run's own listing and check file), those of the current command, and
// the outputs not yet whole.
struct RunFiles {
  std::vector<std::string> run_inputs;
  std::vector<std::string> command_inputs;
  std::vector<PendingOutput> outputs;
  // Outputs the current command ended under names no file held before
  // (device and inode of each, so that only that very file is removed):
  // a fatal error later in the command removes them. An output it kept
  // (keep_output) is not listed.
  struct Made {
    std::string name;
    unsigned long long dev = 0, ino = 0;
  };
  std::vector<Made> made;
  std::vector<std::string> unwritten;  // run files whose writes or close failed
  std::string refused;                 // why the last output could not be begun
  zlib::RunLock lock;                  // the run's hold on the folder's listing against other runs
};

struct VZernaState {
  zlib::RunChannels io;          // listing "vzerna.out", check "vzerna.check", console
  RunStreams run;                // terminal, command file, recorded commands, pauses
  RunFiles files;                // inputs read and outputs being written
  FileModule filemodule;         // file names, run mode, library settings
  CalculOption calcul_option;    // options of the current calculation
  Params params;                 // the model read from the parameter file
  CellModule cellmodule;         // cell quantities of the map code
  SymmModule symmmodule;         // kept operator sets
  AtomContribModule atom_contrib;  // contributing-atom lists
  AtomTypeModule atomtypemodule;   // chemical species
  AtomChem atomchem;             // Slater terms of each species' core and valence
  TextFile tabfile;              // atomic table while it is read (unit 30)
  TextFile wavefile;             // wave-function file while it is read (unit 61)
  int plm_max_lvl = 0;           // highest multipole level of the atoms
  GridModule gridmodule;         // the current grid, its values and plane entries
  XpModule xpmodule;             // box along the cell axes
  PlanModule planmodule;         // grid frame
  Atoplan atoplan;               // per-operator frame matrices
  DataModule datamodule;         // reflections of a Fourier map and its settings
  TfModule tf_module;            // point sums of the direct Fourier synthesis
  CritPoint critpoint;           // labels and signatures of the last critical-point search
  CritFiles critfiles;           // files of the critical-point searches
  DensityModule densitymodule;   // local frames, multipole tables, the density evaluator
  IntegrationModule integration; // pair-quadrature grids and the one-atom density
  PotentialModule potential;     // radial potential tables and the potential evaluator
  ContourModule contourmodule;   // contour settings, pen plotter, the section plotted
  MagnatModule magnat;           // shape constants of the van der Waals envelopes
};

}  // namespace vzerna
