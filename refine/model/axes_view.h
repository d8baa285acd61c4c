// The refinement program's side of the local-axes library: a sink over the
// run's listing, check file, warning count and fatal-error family, and a
// context over the program state for any call of the library.
#pragma once

#include "geometry/connectivity_record.h"
#include "modelview/model_view.h"

namespace zerna {

struct ZernaState;

class ZernaAxesSink : public AxesSink {
 public:
  // `quiet`: warnings and listing lines go to the check file only.
  explicit ZernaAxesSink(ZernaState& st, bool quiet = false) : st_(st), quiet_(quiet) {}
  void listing(const std::string& line) override;
  void check(const std::string& line) override;
  void warning(const std::string& code, const std::string& text1, const std::string& text2) override;
  void fatal(int number, const std::string& t1, const std::string& t2, const std::string& t3) override;
  void fatal_short(int number, const std::string& text) override;

 private:
  ZernaState& st_;
  bool quiet_ = false;
};

// A library context over the program state: the model, cell, symmetry,
// disorder records and the library's run records, and the bond tables:
// the molecule's table (`molec`, built first when the run has none yet) and
// the table without disorder alternatives as the edited one. `bonds` false
// leaves the tables out, for routines that read atoms only (the local
// frames, symmetry images).
//
// The generators that propose axes (PREP CONS, PREP REST), the databank
// transfer (TRDB, which hands its virtual-atom table to local_axes_calc)
// and the databank writer (WRIT BANK) make one per command and call the
// library on ax.cx().
class ZernaAxes {
 public:
  explicit ZernaAxes(ZernaState& st, bool bonds = true, bool quiet = false);
  ZernaAxes(const ZernaAxes&) = delete;
  ZernaAxes& operator=(const ZernaAxes&) = delete;
  AxesContext& cx() { return cx_; }

 private:
  ZernaAxesSink sink_;
  AxesContext cx_;
  // The molecule's table with each ordered atom bonded to one disorder part
  // only: what the library reads as `molec`.
  Connectivity one_part_;
};

}  // namespace zerna
