/*
 * Lays out the flat parameter vector PARM and fills it from the model. vector_indices turns the
 * model's counts into tables of 1-based positions in st.indices, in the order globals, kappa sets,
 * atoms, anharmonic coefficients. sbtoparm then copies the values through those tables, so PARM
 * must already be sized and the tables built for the same counts, as build_vector does. The two
 * small lookups read the same tables to find where an atom or kappa block begins.
 */
#include "model/param_vector.h"

#include <algorithm>
#include <cstddef>

#include "Lib/fortran_io.h"
#include "model/kappa.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using Table = std::vector<int32_t>;

// A table of `count` consecutive positions starting at `first`.
Table run(int first, int count) {
  // A zero or negative count gives an empty table, so an absent block needs no special case in the
  // caller.
  Table t(static_cast<size_t>(std::max(count, 0)));
  for (size_t m = 0; m < t.size(); ++m) t[m] = first + static_cast<int32_t>(m);
  return t;
}

// A per-atom table: for every atom, `width` positions starting at its
// block start + offset.
Table per_atom(int natom, int atom0, int stride, int offset, int width) {
  if (natom <= 0 || width <= 0) return Table();
  // Entries are stored atom by atom: entry w of atom i (from 0) is at width * i + w, the indexing
  // sbtoparm relies on.
  Table t(static_cast<size_t>(natom) * static_cast<size_t>(width));
  int32_t* out = t.data();
  for (int i = 0; i < natom; ++i) {
    const int32_t a = atom0 + stride * i + offset;
    for (int w = 0; w < width; ++w) *out++ = a + w;
  }
  return t;
}

}  // namespace

void vector_indices(ZernaState& st, int natom, int nkappa, int nkappar, int nscale,
                    int nglob, int nanh, int maxanh, int npop) {
  Indices& x = st.indices;
  // The reset matters because the kappa tables below grow by push_back; a second call would
  // otherwise append to the old positions.
  x = Indices{};
  natom = std::max(natom, 0);
  nkappa = std::max(nkappa, 0);
  // The number of second kappa values per set is recovered from the block size: 24 positions for 3
  // sets give 24 / 3 - 6 = 2. The test avoids dividing by zero.
  const int nkp2 = nkappa > 0 ? nkappar / nkappa - 6 : 0;
  const int stride = npop + 10;
  // With nglob 17, nkappar 24 and npop 37, atom 1 starts at 42 and atom 2 at 42 + 47 = 89.
  const int atom0 = nglob + nkappar + 1;          // first position of atom 1
  const int anh0 = nglob + nkappar + stride * natom;  // last position before the anharmonic block

  x.scale = run(1, nscale - 1);
  // The last of the nscale slots belongs to fmult, which is why scale stops one short. The blocks
  // after it add 6 + 2 + 7 = 15 positions, matching NGLOB = NSCALE + 15.
  x.fmult = run(nscale, 1);
  x.boverall = run(nscale + 1, 6);
  x.solvt = run(nscale + 7, 2);
  x.extinct = run(nscale + 9, 7);
  x.scale_all = run(1, nglob);

  x.p_kappa = run(nglob + 1, nkappar);
  for (int k = 0; k < nkappa; ++k) {
    const int b = nglob + k * (6 + nkp2);
    x.p_kappa1.push_back(b + 1);
    for (int j = 1; j <= nkp2; ++j) x.p_kappa2.push_back(b + 6 + j);
  }

  // Within an atom block, offsets 0-2 hold the coordinates, 3 the occupancy, 4-9 the Uij and 10
  // onward the populations. The tables below overlap on purpose, giving the same positions as
  // whole groups and as single components.
  x.xyz = per_atom(natom, atom0, stride, 0, 3);
  x.occ = per_atom(natom, atom0, stride, 3, 1);
  x.uij = per_atom(natom, atom0, stride, 4, 6);
  x.ind_plm = per_atom(natom, atom0, stride, 10, npop);
  x.plm_nv = per_atom(natom, atom0, stride, 12, npop - 2);
  x.anhar = run(anh0 + 1, nanh * maxanh);
  x.x_coord = per_atom(natom, atom0, stride, 0, 1);
  x.y_coord = per_atom(natom, atom0, stride, 1, 1);
  x.z_coord = per_atom(natom, atom0, stride, 2, 1);
  x.u11 = per_atom(natom, atom0, stride, 4, 1);
  x.u22 = per_atom(natom, atom0, stride, 5, 1);
  x.u33 = per_atom(natom, atom0, stride, 6, 1);
  x.u12 = per_atom(natom, atom0, stride, 7, 1);
  x.u13 = per_atom(natom, atom0, stride, 8, 1);
  x.u23 = per_atom(natom, atom0, stride, 9, 1);
  x.ind_pval = per_atom(natom, atom0, stride, 10, 1);
  x.p00 = per_atom(natom, atom0, stride, 11, 1);
  x.dip = per_atom(natom, atom0, stride, 12, 3);
  x.qua = per_atom(natom, atom0, stride, 15, 5);
  x.oct = per_atom(natom, atom0, stride, 20, 7);
  x.hex = per_atom(natom, atom0, stride, 27, 9);
  // This group ends at offset 46, the last of a 47-position block, so the fixed offsets fit npop =
  // 37; a smaller npop would make them reach into the next atom.
  x.p32 = per_atom(natom, atom0, stride, 36, 11);
}

int atom_block_start(const ZernaState& st, int i) {
  // Atoms are numbered from 1; at() throws for a number outside the table.
  return st.indices.xyz.at(static_cast<size_t>(3 * (i - 1)));
}

int kappa_block_base(const ZernaState& st, int k) {
  // Returns the position just before set k, so its first slot is base + 1.
  return st.indices.p_kappa1.at(static_cast<size_t>(k - 1)) - 1;
}

void sbtoparm(ZernaState& st) {
  st.io.to_check(fio::free_line({"start subroutine SBTOPARM"}));
  update_kapel(st);

  std::vector<float>& parm = st.refinement.PARM;
  const Indices& x = st.indices;
  const Params& p = st.params;
  // A position outside the vector means the tables were built for other
  // counts; such a value is skipped rather than written past the end.
  auto put = [&parm](int32_t pos, float v) {
    // Positions count from 1, the vector from 0: position 1 is parm[0].
    if (pos >= 1 && static_cast<size_t>(pos) <= parm.size()) parm[static_cast<size_t>(pos - 1)] = v;
  };

  // Global block.
  {
    // Values are gathered in the exact order of the global tables, since they are matched to
    // scale_all by rank alone.
    std::vector<float> g;
    g.reserve(x.scale_all.size());
    for (int s = 0; s < p.NSCALE && s < static_cast<int>(p.SCALEF.size()); ++s) g.push_back(p.SCALEF[s]);
    for (float v : p.OVERU) g.push_back(v);
    g.push_back(p.KSOL);
    g.push_back(p.BSOL);
    for (float v : p.EXTINC) g.push_back(v);
    for (size_t m = 0; m < x.scale_all.size() && m < g.size(); ++m) put(x.scale_all[m], g[m]);
  }

  // Kappa block.
  const int nk = std::min<int>(p.NKAPPA, static_cast<int>(x.p_kappa1.size()));
  for (int k = 0; k < nk; ++k) {
    const int b = x.p_kappa1[static_cast<size_t>(k)] - 1;
    const bool elliptical = static_cast<size_t>(k) < p.KAPEL.size() && p.KAPEL[static_cast<size_t>(k)] == 'E';
    if (elliptical && static_cast<size_t>(k) < st.param_ref.RKPEL.size()) {
      const auto c = kapel_to_vector(st, k + 1);
      for (int m = 0; m < 6; ++m) put(b + 1 + m, c[static_cast<size_t>(m)]);
    } else if (static_cast<size_t>(k) < p.KAPA1.size()) {
      // Only the first of the six slots is written here; the other five keep what PARM held, zero
      // after build_vector.
      put(b + 1, p.KAPA1[static_cast<size_t>(k)][0]);
    }
    for (int j = 0; j < p.NKP2 && static_cast<size_t>(k) < p.KAPA2.size(); ++j) {
      // Matches the push order in vector_indices: with NKP2 = 2, the second value of the third set
      // is entry 2 * 2 + 1 = 5.
      const size_t e = static_cast<size_t>(k) * static_cast<size_t>(p.NKP2) + static_cast<size_t>(j);
      if (e < x.p_kappa2.size()) put(x.p_kappa2[e], p.KAPA2[static_cast<size_t>(k)][static_cast<size_t>(j)]);
    }
  }

  // Atom block.
  const size_t natom = std::min<size_t>(static_cast<size_t>(std::max(p.NATOM, 0)),
                                        std::min(p.ATOME.size(), x.occ.size()));
  // occ has one entry per atom, so the ratio is the number of populations per atom.
  const size_t npop = natom > 0 ? x.ind_plm.size() / (x.occ.size()) : 0;
  for (size_t i = 0; i < natom; ++i) {
    const AtomRec& a = p.ATOME[i];
    for (size_t c = 0; c < 3; ++c) put(x.xyz[3 * i + c], a.XYZ[c]);
    put(x.occ[i], a.OCC);
    for (size_t c = 0; c < 6; ++c) put(x.uij[6 * i + c], a.UIJ[c]);
    if (npop >= 1) put(x.ind_plm[npop * i], a.PVAL);
    // PVAL takes slot 0, so PLM is shifted by one: PLM[0] lands in the p00 position.
    for (size_t c = 1; c < npop && c <= a.PLM.size(); ++c) put(x.ind_plm[npop * i + c], a.PLM[c - 1]);
  }

  // Anharmonic block.
  const ParamAnh& h = st.param_anh;
  if (h.ANHSWITCH != 0 && h.NANH > 0) {
    const size_t maxanh = static_cast<size_t>(std::max(h.MAXANH, 0));
    for (size_t k = 0; k < static_cast<size_t>(h.NANH) && k < h.ANCOEF.size(); ++k)
      for (size_t c = 0; c < maxanh && c < h.ANCOEF[k].size(); ++c) {
        const size_t e = k * maxanh + c;
        if (e < x.anhar.size()) put(x.anhar[e], h.ANCOEF[k][c]);
      }
  }

  st.io.to_check(fio::free_line({"done  subroutine SBTOPARM"}));
}

}  // namespace zerna
