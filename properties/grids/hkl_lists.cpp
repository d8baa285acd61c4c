// Operations that turn a reflection file into the list a Fourier synthesis
// sums over: the resolution cut, the folding of Friedel pairs into one half
// of reciprocal space, and the extension by the independent symmetry
// operators with the phase shift of each operator's translation.
#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/reflections.h"
#include "properties/model/symmetry.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

void hkl_reduce_sint(VZernaState& st, bool keep) {
  DataModule& d = st.datamodule;
  chk(st, "Starting Subroutine HKL_REDUCE_SINT ");
  // The range of the data passes over the 0 0 0 line; a lower limit at the
  // data's own keeps that line, and the range printed starts where it does.
  const bool from_bottom = d.sintmin <= d.sintmin_orig * (1.0 + 1e-9);
  double lowest = d.sintmin;
  if (from_bottom)
    for (int i = 0; i < d.noall; ++i) lowest = std::min(lowest, d.observ[static_cast<size_t>(i)].sint);
  if (!keep) {
    std::vector<Observation> kept;
    kept.reserve(static_cast<size_t>(d.noall));
    for (int i = 0; i < d.noall; ++i) {
      const Observation& o = d.observ[static_cast<size_t>(i)];
      if (lowest <= o.sint && o.sint <= d.sintmax) kept.push_back(o);
    }
    for (Observation& o : d.observ) {
      o.hkl = {0, 0, 0};
      o.sint = o.fobs = o.fcal = o.sigf = 0.0;
    }
    d.noall = static_cast<int>(kept.size());
    std::copy(kept.begin(), kept.end(), d.observ.begin());
  }
  const std::string line = " Number of Reflections with" + fio::fmt_f(lowest, 9, 3) + " <= SINT <=" +
                           fio::fmt_f(d.sintmax, 9, 3) + " : " + fio::fmt_i(d.noall, 10);
  lst(st, line);
  con(st, line);
  chk(st, "Done Subroutine HKL_REDUCE_SINT ");
  chk(st, "");
}

void hklhemisph(const std::array<int, 3>& hin, std::array<int, 3>& hout, int& sign) {
  hout = hin;
  sign = 1;
  const int h = hin[0], k = hin[1], l = hin[2];
  if (l < 0 || (l == 0 && k < 0) || (l == 0 && k == 0 && h < 0)) {
    hout = {-h, -k, -l};
    sign = -1;
  }
}

void hkllabsolu(VZernaState& st) {
  DataModule& d = st.datamodule;
  chk_free(st, {"start  hkllabsolu  l -> +|l|"});
  int folded = 0;
  // Every kind: an entry left outside the half would meet its own mate
  // among the equivalents the extension makes, and count twice.
  const std::string kind = vt::trim(d.fourtype);
  const bool complex_kind = kind == "FCAL" || kind == "FDEF";
  for (int i = 0; i < d.noall; ++i) {
    Observation& o = d.observ[static_cast<size_t>(i)];
    std::array<int, 3> h{};
    int s = 1;
    hklhemisph(o.hkl, h, s);
    if (s == -1) {
      o.hkl = h;
      if (complex_kind) o.fcal = -o.fcal;
      o.phas = 0.0 - o.phas;
      ++folded;
    }
  }
  chk_free(st, {"end hkllabsolu", folded, " negative l indices"});
}

void hklextend(VZernaState& st) {
  DataModule& d = st.datamodule;
  const Molecule& mol = st.params.dens_molecul;
  chk(st, fio::fmt("(2A)", {"start hklextend (to hemisphere) ", zlib::printdatim()}));
  const int nind = get_independant_nsym(st, mol);
  if (d.extended_hkl) return;
  struct Op {
    std::array<std::array<int, 3>, 3> m;
    Vec3 t;
  };
  std::vector<Op> ops;
  for (int o = 0; o < nind; ++o) {
    const Mat3& r = mol.rot_sym[static_cast<size_t>(o)];
    Op op{};
    bool ident = true, minus = true;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        op.m[i][j] = static_cast<int>(r[i][j]);
        const int e = i == j ? 1 : 0;
        if (op.m[i][j] != e) ident = false;
        if (op.m[i][j] != -e) minus = false;
      }
    if (ident || minus) continue;
    op.t = mol.tran_sym[static_cast<size_t>(o)];
    ops.push_back(op);
  }
  const int nkept = static_cast<int>(ops.size());
  chk_free(st, {"number independant symmetries  to generate hemisphere:", nkept + 1, " /", nind});
  if (nkept == 0) {
    // Nothing to add: the list is the cut list as it stands.
    d.noall_hemisph = d.noall;
    return;
  }
  const std::string kind = vt::trim(d.fourtype);
  const bool complex_kind = kind == "FCAL" || kind == "FDEF";
  // A list that keeps its Friedel pairs stands for the sphere: each entry
  // counts once, so its equivalents are told apart as indices of the sphere.
  // An image that folds back onto the entry (a centric reflection's mate) is
  // the other half of that reflection and must enter too.
  const bool sphere = !d.friedelmerged && !mol.centro;
  const double pi = constantes::pi, tpi = 2.0 * pi;
  const int m = d.noall;
  int n = m;
  const size_t cap = d.observ.size();
  std::vector<std::array<int, 3>> made;
  for (int i = 0; i < m; ++i) {
    const Observation src = d.observ[static_cast<size_t>(i)];
    const std::array<int, 3> h0 = src.hkl;
    double phi0 = src.phas, f0 = 0.0;
    if (complex_kind) phase_db(src.fobs, src.fcal, f0, phi0);
    if (i < 2) {
      if (complex_kind) chk(st, fio::fmt("(/I1,A,2F9.3)", {i + 1, "phase", src.phas, phi0}));
      chk(st, fio::fmt("(A,3I5,A,F8.2,I3)", {"hkl_ini", h0[0], h0[1], h0[2], " Phase=", phi0, 0}));
    }
    made.clear();
    for (int k = 0; k < nkept; ++k) {
      const Op& op = ops[static_cast<size_t>(k)];
      std::array<int, 3> hp{};
      // Indices transform by the transposed rotation (h R as a row), and
      // F(h R) = F(h) exp(-2 pi i h.t) for the operator x -> R x + t: right
      // for every lattice, hexagonal ones and quarter translations included.
      for (int r = 0; r < 3; ++r) hp[r] = op.m[0][r] * h0[0] + op.m[1][r] * h0[1] + op.m[2][r] * h0[2];
      // The equivalent in the half of the source list: the Friedel rule of
      // the folding also at l = 0, so that h and -h never both enter a list
      // whose coefficients count twice for merged Friedel pairs.
      std::array<int, 3> hh{};
      int s = 1;
      hklhemisph(hp, hh, s);
      const std::array<int, 3>& key = sphere ? hp : hh;
      if (key == h0) continue;
      bool seen = false;
      for (const auto& g : made) seen = seen || g == key;
      if (seen) continue;
      double x = (phi0 * pi / 180.0 - tpi * (h0[0] * op.t[0] + h0[1] * op.t[1] + h0[2] * op.t[2])) / tpi;
      x -= static_cast<double>(static_cast<float>(std::trunc(x)));
      const double phip = tpi * x * s;
      if (static_cast<size_t>(n) >= cap) d.observ.resize(cap + static_cast<size_t>(m));
      Observation& e = d.observ[static_cast<size_t>(n++)];
      e.hkl = hh;
      e.sigf = src.sigf;
      e.sint = src.sint;
      e.norm = src.norm;
      e.phas = phip * 180.0 / pi;
      if (complex_kind) {
        e.fobs = f0 * std::cos(phip);
        e.fcal = f0 * std::sin(phip);
      } else {
        // FOUR and FCF files: the equivalent has the amplitudes of its source.
        e.fobs = src.fobs;
        e.fcal = src.fcal;
      }
      made.push_back(key);
      if (i < 2) chk(st, fio::fmt("(A,3I5,A,F8.2,I3)", {"hkl_ext", hh[0], hh[1], hh[2], " Phase=", e.phas, k + 2}));
    }
  }
  lst_free(st, {"HKLEXTEND number reflexions before & after:", m, n});
  lst_free(st, {"number independant rotation symmetries=", nkept});
  if (!d.friedelmerged) {
    con_free(st, {"(reflexions are Independant except Friedel pairs)"});
    con_free(st, {"# reflexions Independant & extended in sphere:", d.noall_merged, n});
  } else {
    con_free(st, {"# reflexions Independant & extended in Hemisphere:", d.noall_merged, n});
  }
  d.extended_hkl = true;
  chk(st, fio::fmt("(/A,I7,A,I7,A,I7,A)", {"hklextend done   Nref=", m, " +", n - m, " ->", n, zlib::printdatim()}));
  d.noall_hemisph = n;
}

}  // namespace vzerna
