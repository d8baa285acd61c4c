// Output of a computed cube box: the atoms to list (every symmetry copy of
// the selected atoms inside the box, each position once) and the choice of
// writer (Gaussian cube or the Integrity files).
#include <cmath>
#include <unordered_map>

#include "Lib/fortran_io.h"
#include "properties/core/outputs.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/model/species.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Copies closer than this in every fractional coordinate are one atom.
constexpr double kSame = 0.00001;

struct CellKey {
  long long a, b, c;
  bool operator==(const CellKey& o) const { return a == o.a && b == o.b && c == o.c; }
};
struct CellKeyHash {
  size_t operator()(const CellKey& k) const {
    return static_cast<size_t>(k.a * 73856093LL ^ k.b * 19349663LL ^ k.c * 83492791LL);
  }
};

// The candidates left when each one not yet dropped drops every later one
// within kSame: a later candidate is dropped when a kept earlier one is that
// close. Kept positions are hashed on a kSame grid, so each candidate looks
// at 27 cells only.
std::vector<CubAtom> unique_positions(const std::vector<CubAtom>& cand) {
  std::unordered_map<CellKey, std::vector<size_t>, CellKeyHash> kept;
  std::vector<CubAtom> out;
  auto key = [](const Vec3& p) {
    return CellKey{static_cast<long long>(std::floor(p[0] / kSame)), static_cast<long long>(std::floor(p[1] / kSame)),
                   static_cast<long long>(std::floor(p[2] / kSame))};
  };
  for (const CubAtom& c : cand) {
    const CellKey k = key(c.xyz);
    bool dup = false;
    for (long long da = -1; da <= 1 && !dup; ++da)
      for (long long db = -1; db <= 1 && !dup; ++db)
        for (long long dc = -1; dc <= 1 && !dup; ++dc) {
          auto it = kept.find({k.a + da, k.b + db, k.c + dc});
          if (it == kept.end()) continue;
          for (size_t idx : it->second) {
            const Vec3& q = out[idx].xyz;
            if (std::fabs(q[0] - c.xyz[0]) < kSame && std::fabs(q[1] - c.xyz[1]) < kSame &&
                std::fabs(q[2] - c.xyz[2]) < kSame) {
              dup = true;
              break;
            }
          }
        }
    if (dup) continue;
    kept[k].push_back(out.size());
    out.push_back(c);
  }
  return out;
}

}  // namespace

void gridcube(VZernaState& st) {
  chk(st, " start subroutine gridcube ");
  FileModule& fm = st.filemodule;
  GridModule& g = st.gridmodule;
  const Molecule& m = st.params.dens_molecul;
  const SymmModule& sm = st.symmmodule;
  const Vec3 lo{g.uuvvww[0] / m.cell_abc[0], g.uuvvww[1] / m.cell_abc[1], g.uuvvww[2] / m.cell_abc[2]};
  const Vec3 hi{g.uuvvww[3] / m.cell_abc[0], g.uuvvww[4] / m.cell_abc[1], g.uuvvww[5] / m.cell_abc[2]};
  chk(st, fio::fmt("(A,6F9.3)", {"limits : ", lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]}));
  const bool in = vt::pad(st.calcul_option.grdmode, 2) == "IN";
  if (in) {
    std::string base = vt::trim(fm.paramfilsav);
    const size_t dot = base.find('.');
    if (dot != std::string::npos) base = base.substr(0, std::max<size_t>(dot, 1));
    fm.gridfile = vt::trim(fm.dirfile) + base + ".in";
  } else {
    fm.gridfile = vt::trim(fm.dirfile) + vt::trim(fm.defaultgcube);
  }
  chooseoutputfile(st);
  refuse_nonfinite_grid(st, g.gridvalue, g.nnx, g.nny, g.nnz, fm.gridfile);

  // The periodic grid of the whole cell (the FFT map, dimension D) ends one
  // step short of the far faces: its atoms are those of [lo, lo + 1), each
  // once, or those between (n - 1)/n and 1 would be missing. The half
  // tolerance keeps one copy of an atom on a face whichever side rounding
  // puts it.
  const bool whole = g.whole_cell;
  auto in_box = [&](const Vec3& p) {
    for (int k = 0; k < 3; ++k) {
      const bool ok = whole ? p[k] >= lo[k] - 0.5 * kSame && p[k] < lo[k] + 1.0 - 0.5 * kSame
                               : p[k] >= lo[k] && p[k] <= hi[k];
      if (!ok) return false;
    }
    return true;
  };
  const std::string kw = vt::pad(sm.kwdsym, 4);
  const bool shifts = kw == "AUTO" || kw == "CELL" || kw == "ORIG" || kw == "XTAL";
  std::vector<CubAtom> cand;
  for (int s = 0; s < sm.keep.nsym; ++s) {
    const Mat3& R = sm.keep.rot[static_cast<size_t>(s)];
    const Vec3& t0 = sm.keep.trans[static_cast<size_t>(s)];
    for (int n = 0; n < m.natm; ++n) {
      if (!m.maskatom[static_cast<size_t>(n)]) continue;
      const AtomType& a = m.atom[static_cast<size_t>(n)];
      const Vec3 base = mat_vec(R, a.xyz);
      const int tmin = shifts ? -2 : 0, tmax = shifts ? 2 : 0;
      for (int t1 = tmin; t1 <= tmax; ++t1)
        for (int t2 = tmin; t2 <= tmax; ++t2)
          for (int t3 = tmin; t3 <= tmax; ++t3) {
            const Vec3 p{base[0] + t0[0] + t1, base[1] + t0[1] + t2, base[2] + t0[2] + t3};
            if (!in_box(p)) continue;
            CubAtom c;
            c.nelec = get_z_atomic_1(st, a.chemat);
            c.xyz = p;
            c.atomname = vt::pad(a.atom, 5) + " " + fio::fmt_i(s + 1, 2);
            c.densmol.nres = a.nres;
            c.densmol.amu = a.amu;
            c.densmol.chemat = a.chemat;
            chk(st, fio::fmt("(2A,3X,I3,3F9.5)", {"chem Z XYZ:  ", vt::pad(a.chemat, 4), c.nelec, p[0], p[1], p[2]}));
            cand.push_back(c);
          }
    }
  }
  const std::vector<CubAtom> atoms = unique_positions(cand);
  chk(st, fio::fmt("(A,I4)", {"nb of different atoms :", static_cast<int>(atoms.size())}));
  for (const CubAtom& a : atoms) chk(st, fio::fmt("(I5,3F9.3)", {a.nelec, a.xyz[0], a.xyz[1], a.xyz[2]}));
  const std::array<double, 6> cell{m.cell_abc[0], m.cell_abc[1], m.cell_abc[2],
                                   m.cell_abg[0], m.cell_abg[1], m.cell_abg[2]};
  const XpModule& xp = st.xpmodule;
  const std::string variant =
      vt::trim(st.calcul_option.calctyp) == "W" ? st.calcul_option.vdwtype : st.calcul_option.denstype;
  if (!in)
    writgridcube(st, g.unit31, st.calcul_option.calctyp, variant, fm.paramfilsav,
                 fm.datafilesave, xp.duxyz, xp.begrid, g.nnx, g.nny, g.nnz, g.gridvalue, cell, atoms);
  else
    writegrid_integrity(st, g.unit31, st.calcul_option.calctyp, st.calcul_option.denstype, fm.paramfilsav,
                        fm.datafilesave, xp.duxyz, xp.begrid, g.nnx, g.nny, g.nnz, g.gridvalue, cell, atoms);
  close_grid_file(st);
  chk(st, " done subroutine gridcube ");
}

}  // namespace vzerna
