// Scan of the model's numbers for values that are not finite.
#include "model/model_finite.h"

#include <cmath>

#include "Lib/fortran_io.h"
#include "model/atom_lookup.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Keeps the first bad value met; names are built only for it.
class Scan {
 public:
  explicit Scan(double largest) : largest_(largest) {}
  // The negated form makes NaN fail as well as infinities. The limit itself passes: with largest_
  // 1000, the value -1000 is accepted and -1001 is bad.
  bool bad(double v) const { return !(std::isfinite(v) && std::fabs(v) <= largest_); }
  void at(double v, const char* field) {
    // Only the earliest fault is kept, so the order of the calls decides which value is reported.
    if (fault_.empty() && bad(v)) fault_ = std::string(field) + " = " + fio::free_item(v);
  }
  // Elements 0 .. n-1 of a; the name is prefix + " #k".
  template <class A>
  bool all(const A& a, size_t n) {
    // An n beyond the container's size is cut to what is there. On a hit, index_ and value_ are
    // left for name(), which must run before another all() overwrites them.
    for (size_t k = 0; k < n && k < a.size(); ++k)
      if (bad(a[k])) {
        index_ = k;
        value_ = a[k];
        return true;
      }
    return false;
  }
  void name(const std::string& prefix) {
    if (fault_.empty()) fault_ = prefix + " #" + std::to_string(index_ + 1) + " = " + fio::free_item(value_);
  }
  bool done() const { return !fault_.empty(); }
  const std::string& fault() const { return fault_; }

 private:
  double largest_;
  std::string fault_;
  size_t index_ = 0;
  double value_ = 0.0;
};

void atom_scan(const ZernaState& st, const std::vector<AtomRec>& atoms, int natom_in, Scan& s) {
  // The count is cut to the table's size, and a zero or negative natom_in scans nothing.
  const int natom = std::min<int>(natom_in, static_cast<int>(atoms.size()));
  for (int i = 0; i < natom && !s.done(); ++i) {
    const AtomRec& a = atoms[static_cast<size_t>(i)];
    const char* what = nullptr;
    // The else-if chain ends at the first bad group, so index_ and value_ still belong to the
    // group in `what`. In the paired group, #1 is OCC and #2 is MULT.
    if (s.all(a.XYZ, 3)) what = "XYZ";
    else if (s.all(std::array<float, 2>{a.OCC, a.MULT}, 2)) what = "OCCUPANCY, MULTIPLICITY";
    else if (s.all(a.UIJ, 6)) what = "UIJ";
    else if (s.all(std::array<float, 1>{a.PVAL}, 1)) what = "PVAL";
    else if (s.all(a.PLM, a.PLM.size())) what = "PLM";
    if (what) s.name("ATOM " + fullatom(st, i + 1) + " " + what);
  }
}

}  // namespace

std::string atom_values_fault(const ZernaState& st, const std::vector<AtomRec>& atoms, int natom,
                              double largest) {
  Scan s(largest);
  atom_scan(st, atoms, natom, s);
  return s.fault();
}

std::string model_value_fault(const ZernaState& st, bool with_atoms, double largest) {
  Scan s(largest);
  const Params& p = st.params;
  const CellModule& c = st.cellmodule;
  // Once a fault is stored, the tests that follow may still run, but name() and at() no longer
  // change the result.
  if (s.all(c.CELLPAR, 6)) s.name("CELL");
  if (s.all(c.CELLSIG, 6)) s.name("ZERR");
  s.at(c.WAVELENGTH, "WAVELENGTH");
  if (s.all(p.SCALEF, p.SCALEF.size())) s.name("SCALE FACTOR");
  if (s.all(p.OVERU, 6)) s.name("OVERALL DISPLACEMENT");
  s.at(p.KSOL, "SOLVENT KSOL");
  s.at(p.BSOL, "SOLVENT BSOL");
  if (s.all(p.EXTINC, p.EXTINC.size())) s.name("EXTINCTION");
  const WsigOptions& w = st.wsig;
  if (s.all(std::array<float, 6>{w.wsig_a, w.wsig_b, w.wsig_c, w.wsig_bdw, w.shel_a, w.shel_b}, 6))
    s.name("WSIG WEIGHTING TERM");
  // A negative NKAPPA is raised to 0 before the cast, since as size_t it would become a huge
  // count.
  const size_t nk = std::min(p.KAPA1.size(), static_cast<size_t>(std::max(p.NKAPPA, 0)));
  for (size_t k = 0; k < nk && !s.done(); ++k) {
    if (s.all(p.KAPA1[k], 6)) s.name("KAPPA SET " + std::to_string(k + 1) + " KAPPA");
    if (k < p.KAPA2.size() && s.all(p.KAPA2[k], static_cast<size_t>(std::max(p.NKP2, 0))))
      s.name("KAPPA SET " + std::to_string(k + 1) + " KAPPA'");
  }
  // Dummy atoms are scanned even when with_atoms is false.
  for (size_t k = 0; k < p.DUMXYZ.size() && !s.done(); ++k)
    if (s.all(p.DUMXYZ[k], 3)) s.name("DUMMY ATOM " + std::to_string(k + 1) + " XYZ");
  if (!with_atoms || s.done()) return s.fault();
  atom_scan(st, p.ATOME, p.NATOM, s);
  const ParamAnh& an = st.param_anh;
  // A set of terms without an entry in NATNO is reported under atom number 0.
  for (size_t k = 0; k < an.ANCOEF.size() && !s.done(); ++k)
    if (s.all(an.ANCOEF[k], an.ANCOEF[k].size()))
      s.name("ANHARMONIC TERMS OF ATOM #" + std::to_string(k < an.NATNO.size() ? an.NATNO[k] : 0));
  return s.fault();
}

}  // namespace zerna
