// Run-control records of the refinement program: run options, warning
// counts, timing, the run state that the command interpreter keeps beside
// the model's `currentstatus`, and the settings that the command words set
// for the reflection, restraint and refinement code.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Lib/run_lock.h"
#include "Lib/thread_team.h"
#include "model/records.h"

namespace zerna {

// `warnmodule`: warnings counted for the end-of-run report.
struct WarnModule {
  int32_t listing = 0;      // warnings written to the listing
  int32_t restraints = 0;   // counted by the restraint routines
  int32_t constraints = 0;  // warnings written to the constraints log
  // One line per kind of counted warning (its code and first text) with how
  // often it came, in the order first met: the end of the run lists them.
  std::vector<std::pair<std::string, int32_t>> kinds;
  // Per kind, its second text, which often ends the first one's sentence:
  // shown after it unless the warnings of the kind differ in it.
  std::vector<std::string> kind_text2;
  std::vector<bool> kind_text2_varies;
  // Warnings given once per run, keyed by their text with what they name:
  // a repeated SELE says nothing new.
  std::set<std::string> told;
  // The floating-origin warning of the last SELE (its texts and proposed
  // POINTS lines; empty when the origin is held): a singular normal matrix
  // names it again.
  std::vector<std::string> free_origin;
};

// Logs of the constraint and restraint routines; those routines open them,
// warnings addressed to them land here. Like the listing they are written
// as the run goes (a write failure ends the run non-zero).
struct LogStreams {
  std::ofstream constraints;  // "CONSTRAIN.log"
  std::ofstream restraints;   // "RESTRAIN.log"

  LogStreams() = default;
  // A copied or assigned state writes logs of its own: a copy's are not
  // open, an assigned one keeps its own.
  LogStreams(const LogStreams&) {}
  LogStreams(LogStreams&&) = default;
  LogStreams& operator=(const LogStreams&) { return *this; }
  LogStreams& operator=(LogStreams&&) = default;
};

// The run's hold on the files another run would write too (core/run_locks.h):
// its listing, and each parameter file it wrote. A copied or assigned state
// holds none of them: the locks stay with the state that took them.
struct RunLocks {
  zlib::RunLock listing;
  std::vector<zlib::RunLock> versions;
  // Parameter files a cycle renamed into place without waiting for the
  // disk (WholeFile::sync_later), and whether the cycles write so now.
  std::vector<std::string> unsynced;
  bool sync_later = false;

  RunLocks() = default;
  RunLocks(const RunLocks&) {}
  RunLocks(RunLocks&&) = default;
  RunLocks& operator=(const RunLocks&) { return *this; }
  RunLocks& operator=(RunLocks&&) = default;
};

// `options`: run options. Defaults are those of `initopt`.
// Upper sin(theta)/lambda limit at start, before RESO or SINT.
constexpr float kSintMaxStart = 2.0f;

struct Options {
  // Radiation and scatterers.
  int32_t NEUTRON = 0;   // non-zero: neutron data (RADI NEUT)
  int32_t GAUSS = 0;     // Gaussian spherical scatterers (SCAT GAUSS)
  int32_t DELY = 0;      // DELY (electric-field) mode

  // Observable and refinement mode.
  int32_t NREFMODE = 1;     // 1 refinement against F, 2 against I
  char OBSLETTER = 'I';     // observable of the reflection file
  int32_t NHKLR = 0;        // HKLR lines read

  // Cut-offs and limits.
  float SIGCUT = 0.0f;      // I/sigma cut-off
  float SIGCUT_OLD = 0.0f;  // its previous value
  // Resolution limits: [0], [1] lower and upper sin(theta)/lambda,
  // [2], [3] the same limits as resolutions (A).
  std::array<float, 4> RESO{0.0f, kSintMaxStart, 0.0f, 0.0f};
  float DELFCUT = 99.0f;    // |Fo-Fc|/sigma cut-off of DELF
  float YCALC_MIN = -9.0f;  // lower bound of the calculated observable

  // Normal-matrix filters.
  int32_t FILTDIAG = 0;      // diagonal filter on
  float FILTCUT = 0.1f;      // its cut-off
  float EIGENCUT = 0.0f;     // eigenvalue cut-off (0: none)
  int32_t NORMCORR = 0;      // normalised correlation matrix

  // Loop and cycle counters announced by INFO lines.
  std::string LOOPNAME;      // 20: name of the current LOOP
  int32_t LOOPINDEX = 0;
  int32_t NLOOPS = 0;
  int32_t CYCLEINDEX = 0;
  int32_t NCYCLES = 0;
  int32_t CYCLEINDEX_COPY = 0;  // copies read by the cycle's progress line
  int32_t NCYCLES_COPY = 0;

  int32_t NTHRD = 1;          // threads a PARL line asked for
  // The user's limit on threads, from zerna.ini ("THREADS n") or
  // ZERNA_THREADS; 0: every core.
  int32_t THREADS_LIMIT = 0;
  // Threads of the run (reflection passes, normal matrix, dense solvers):
  // the limit, or fewer when PARL asks for fewer; 0: every core.
  int32_t THREADS = 0;
  // The worker team of those threads, kept from job to job (its threads
  // wait in between); made anew when the count changes (core/run_threads.h).
  std::shared_ptr<zlib::ThreadTeam> team;

  // Verbosity.
  int32_t KEEPCHECK = 1;      // 1 keeps "zerna.check" at the end, 0 deletes it
  int32_t NSHELL = 10;        // resolution shells of the R-factor tables
  int32_t SHELLPOS = 0;       // position of SHELL in the last VERB line
  int32_t CGMONITOR = 0;      // conjugate-gradient monitoring
  int32_t WRITEWSIG = 0;      // write optimal weights after each refinement
  float VERBDELF = 0.0f;      // limit for listing disagreeable reflections
  int32_t VERBDELFPOS = 0;    // non-zero when VERB DELF was given
  float SHIFTCUT = 0.0f;      // shift printing threshold
  int32_t SHIFTPOS = 0;
  float EXTCUT = 0.8f;        // extinction printing cut-off
  int32_t EXTPOS = 0;
  float CORRCUT = 1.0f;       // correlation printing threshold
  int32_t CORRPOS = 0;

  // Refinement method.
  std::string METHOD = "  ";  // 2: "CG" conjugate gradients, "LS"
  int32_t SPARSEPOS = 0;
  int32_t BLODPOS = 0;
  int32_t SOLVER = 0;
  int32_t REFCYCLE = 0;       // refinement cycle index
  int32_t REFNCYCLES = 0;     // number of cycles
};

// `temps`: timing of the run.
struct Temps {
  float CPUSTART = 0.0f;  // CPU seconds at the start
  std::string DATE;       // 8: yyyymmdd taken by the orderly stop
  std::string TIME;       // 10: hhmmss.sss
};


// Run state kept by the command interpreter beside `currentstatus`.
struct RunStatus {
  int32_t IREFI = 0;       // 0 until a refinement cycle ran
  int32_t ISHIFTED = 0;    // parameters shifted by a refinement cycle
  int32_t LOOPMODE = 0;    // 0 after FILE DATA, 2 after a pass with derivatives,
                           // 3 after a structure-factor-only pass
  int32_t NDATAFILE = 0;   // FILE DATA lines
  int32_t NCONSFILE = 0;   // FILE CONS lines
  int32_t ISELE = 0;       // selection made
  int32_t IRESTR = 0;      // restraints: 1 applied, -1 not, 0 undecided
  int32_t ENANTIO = 1;     // enantiomorph sign
  int32_t IRESO = 0, IRESO_OLD = 0;
  int32_t ISIGCUT = 0, ISIGCUT_OLD = 0;
  int32_t IWAVEREAD = 0;   // wave functions read
  int32_t IBANKREAD = 0;   // databank read
  int32_t IGENSW1 = 0, IGENSW2 = 0;  // switches of the restraint generators
                                      // and of the reflection preparation
  std::string SELECTLINE;  // 199: stored selection line
  std::string GAUSSMISSING = "    ";  // Gaussian scatterer without coefficients
};

// File names declared by the command file beside those of `filenames`.
struct RunFiles {
  std::string INIFILE;        // initialisation file ("zerna.ini" with folder)
  std::string VERSION = "Zerna 14.11  ve";  // 15: banner version text
  std::string CURPARFILE;     // current parameter file (its number: the version)
  std::string DATAFILE;       // reflections
  std::string SOLVFILE;       // solvent envelope
  std::string RESTFILE_DECL;  // restraints file as declared
  std::string CONSFILE_BARE;  // constraints file without folder
  std::string TABLFILE;       // atomic table
  std::string WAVEFILE;       // wave functions
  std::string ANOMFILE;       // anomalous scattering
  int32_t CONSREADY = 0;      // constraints file ready for reading
};

// Reflection settings set by command words (HKLI, OMIT) for the reflection
// reader.
struct HklSettings {
  std::string FORMAT;   // 99: reflection-file format of HKLI (blank: free)
  int32_t NOMIT_FILE = 0;  // OMIT lines in the expanded command file
  int32_t NOMIT = 0;       // OMIT lines carried out so far
  std::vector<std::array<int32_t, 3>> OMITHKL;  // at most 299
  int32_t RFACCOUNT = 0;   // counter of the R-factor routine
};

// Settings for the next refinement.
struct RefineRequest {
  float CONVCRIT = 0.0f;   // max|shift|/sigma convergence criterion, 0: none
  int32_t KAPCOUNT = 2;    // kappa-related count of the variable selection
};

// State of the command interpreter itself.
struct RunControl {
  int32_t ERRORSWITCH = 0;       // set by errorw
  bool stopped = false;          // orderly stop done
  // Output file that could not be written completely (listing, check file,
  // numbered copy); the run then ends with a non-zero status.
  std::string output_fault;
  std::string output_fault_why;  // what went wrong with it, when known
  float shake_amplitude = 0.0f;  // SHAK amplitude, kept for the run
  std::mt19937 rng;              // uniform generator of SHAK, fixed start state
  // Atom table before the first refinement cycle of the run (kept by the
  // refinement cycle; read by the DELY shift table of the orderly stop).
  std::vector<AtomRec> ATOME_INIT;
  // Most lines the expanded command file may hold (LOOPs included).
  int max_command_lines = 50000;
};

}  // namespace zerna
