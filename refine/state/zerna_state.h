// The refinement program's process-wide records, grouped by topic in one
// object that every routine receives by reference, so that a test can run
// any routine on a fresh state.
#pragma once

#include "Lib/run_frame.h"
#include "commands/run_records.h"
#include "model/records.h"
#include "model/model_out_records.h"
#include "model/neighbour_services.h"
#include "scattering/scafacts.h"
#include "scattering/extinction.h"
#include "reflections/refl_records.h"
#include "sfloops/loop_records.h"
#include "cycle/cycle_records.h"
#include "localaxes/local_frames.h"
#include "modelview/model_view.h"
#include "geometry/connectivity.h"
#include "solvers/solver_records.h"
#include "exports/export_records.h"
#include "restraints/restraint_records.h"
#include "databank/torva2.h"
#include "constraints/cons_records.h"
#include "core/run_inputs.h"

namespace zerna {

struct ZernaState {
  zlib::RunChannels io;  // listing, check file, console
  Options options;          // run options
  WarnModule warnmodule;    // warning counts
  Temps temps;              // timing
  LogStreams logs;          // constraints and restraints logs
  RunControl run;           // command-interpreter state
  RunLocks locks;           // listing and parameter files held against other runs
  RunStatus runstatus;      // run state beside currentstatus
  RunFiles runfiles;        // declared files beside filenames
  RunInputs inputs;         // files the run reads (no writer may replace one)
  HklSettings hklsettings;  // HKLI format and OMIT list
  Restr restr;              // restraint runs: weights, limits, class totals
  ConstraintSwitches constraint;  // CONS switches of the constraint kinds
  ConsState cons;           // constraint passes: file state, generator tolerances
  AtomRead atomread;        // atom lists of the last atom-list reading
  RefineRequest refine_request;  // convergence criterion of the next REFI
  Torva2 torva2;            // multipole databank as loaded, transfer settings
  // Model and parameter file.
  Params params;
  ParamRef param_ref;
  ParamAnh param_anh;
  PointsymAnh pointsym_anh;
  Disorder disorder;
  CheckPars checkpars;
  CellModule cellmodule;
  SymmModule symmmodule;
  CurrentStatus currentstatus;
  FileNames filenames;
  Refinement refinement;
  ChemTypes chemtypes;          // chemical-type list
  AtoChemModule atochemodule;
  WsigOptions wsig;             // weighting scheme (WSIG)
  Indices indices; ChemFormula chem; ModelWrite modelwrite;  // model output side
  ParInput parinput;            // parameter file being read
  NeighbourRecords neighbours;  // stand-ins until their subsystems hold them
  BondsMol bondsmol;            // connectivity table and its variants
  ScaFacts scafacts;        // scattering tables of the chemical types
  ExtinModule extinmodule;  // extinction working settings
  Data data;                // observed reflections and their counts
  Stats stats;              // agreement results of the last R-factor pass
  Solvant solvant;          // bulk-solvent grid and solvent-file range
  HarmonicTables harmonics; // angular tables of the multipole terms
  DerivModule derivmodule; LoofModule loofmodule; PointSym pointsym;  // reflection loops
  LocalFrames local_frames;  // local frames of the multipolar atoms
  AxesRecords axes;          // local-axes library: last environment walk, switches
  CycleRecords cycle;       // refinement cycle: riding tables, shift statistics
  NormalMatrix normal_matrix; RefineVars refvars; LabelRef labelref;  // refined variables, normal matrix
  RefiOptions refi_options; SetupStatus setup_status;  // REFI options, set-up status copies
  ExportRecords exports;    // export writers: CIF labels, ghost atoms, export stream
};

}  // namespace zerna
