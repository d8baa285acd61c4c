// What the local-axes library is handed by the program that links it: a
// view of the model (atom table, cell, symmetry operators, disorder), its
// bond tables, the sink that takes listing and check-file lines, counted
// warnings and fatal errors, and the records the library keeps between
// calls. The refinement program and the import program each build one over
// their own state; nothing here reaches a program's interpreter.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <memory>

#include "Lib/run_frame.h"
#include "geometry/geom_model.h"
#include "model/records.h"
#include "modelview/connectivity.h"

namespace zerna {

// Where the library's output goes. A fatal report must end the run: the
// sink throws its program's error type (if it returns, axes_fatal throws
// AxesError).
class AxesSink {
 public:
  virtual ~AxesSink() = default;
  virtual void listing(const std::string& line) = 0;
  virtual void check(const std::string& line) = 0;
  // A counted warning on the listing: the code line, then the two texts.
  virtual void warning(const std::string& code, const std::string& text1, const std::string& text2) = 0;
  // Fatal error with a number and up to three texts (the long report).
  virtual void fatal(int number, const std::string& t1, const std::string& t2, const std::string& t3) = 0;
  // Fatal error with one text (the short report of a failed allocation).
  virtual void fatal_short(int number, const std::string& text) = 0;
};

// Thrown when a sink's fatal report returns.
class AxesError : public zlib::FatalStop {
 public:
  AxesError(const std::string& message, int number) : zlib::FatalStop(message, 1), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

[[noreturn]] void axes_fatal(AxesSink& sink, int number, const std::string& t1, const std::string& t2 = "",
                             const std::string& t3 = "");
[[noreturn]] void axes_fatal_short(AxesSink& sink, int number, const std::string& text);

// A sink over two streams (listing, check file) that counts warnings and
// throws AxesError with the joined texts on a fatal report. Null streams
// discard their lines.
class StreamSink : public AxesSink {
 public:
  StreamSink(std::ostream* listing_out, std::ostream* check_out) : out_(listing_out), chk_(check_out) {}
  void listing(const std::string& line) override;
  void check(const std::string& line) override;
  void warning(const std::string& code, const std::string& text1, const std::string& text2) override;
  void fatal(int number, const std::string& t1, const std::string& t2, const std::string& t3) override;
  void fatal_short(int number, const std::string& text) override;
  int warnings() const { return warnings_; }

 private:
  std::ostream* out_;
  std::ostream* chk_;
  int warnings_ = 0;
};

// Records the library keeps from one call to the next, owned by the caller
// for the whole run.
struct AxesRecords {
  // Atoms of the last chemical-environment walk (0 where the exclusion of a
  // level string cleared the position); read back through get_atnum.
  std::vector<int> trav_atoms;
  bool walk_stored = false;
  // Axis-mark switches of the two branch-string makers: a call that passes
  // its marks option sets them, a call that omits it reuses them.
  int axmarks_dfs = 0;
  int axmarks_nodis = 0;
  // Set once set_chirality has given the atoms their chirality signs.
  int chirality_set = 0;
};

// Everything one call of the library reads and writes.
//
// Bond tables: `molec` is the molecule's table (the extended atom list and
// its bonds; the identification, the chirality and the bond orders read
// it); `edited` is the table after the bond edits (disorder alternatives
// left out), the default walk of the level and branch strings; when it is
// null the molecule's table serves. Routines that take a bond table of
// their own (the local-axes selection, the strings) read only that one.
// Entry numbers mean the same in every table of one model. A null `molec`
// is an empty table: no entries, no bonds.
struct AxesContext {
  AxesContext(Params& p, const CellModule& c, const SymmModule& s, AxesSink& k, AxesRecords& r)
      : params(p), cell(c), symm(s), sink(k), rec(r) {}
  AxesContext(const AxesContext&) = delete;
  AxesContext& operator=(const AxesContext&) = delete;

  Params& params;          // atoms 1..NATOM, then the NDUM dummy records
  const CellModule& cell;  // metric tensors and volume
  const SymmModule& symm;  // operators of the ORTEP codes
  AxesSink& sink;
  AxesRecords& rec;
  const Disorder* disorder = nullptr;      // disorder groups (IDISOR); none: all ordered
  const Connectivity* molec = nullptr;     // molecule bond table
  const Connectivity* edited = nullptr;    // edited bond table (null: molec)
  std::string parfile;                     // parameter-file name quoted by symmetry-code errors

  const Connectivity& bonds() const;       // molec, or an empty table
  const Connectivity& edited_bonds() const;
  // The plain view the distance and angle routines of the geometry side
  // take: metric, positions, symmetry codes, extended atom list (made anew
  // when the molecule's table changes).
  const zgeom::GeomModel& geom();

 private:
  std::unique_ptr<zgeom::GeomModel> geom_;
  const Connectivity* geom_table_ = nullptr;
};

}  // namespace zerna
