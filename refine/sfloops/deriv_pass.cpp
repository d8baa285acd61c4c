// Reflection pass with derivatives, on a thread team.
#include "sfloops/deriv_pass.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Lib/thread_team.h"
#include "core/blas_threads.h"
#include "core/run_threads.h"
#include "scattering/constrained_derivs.h"
#include "scattering/extinction.h"
#include "scattering/radial_functions.h"
#include "scattering/scafacts.h"
#include "sfloops/sfloops.h"
#include "state/zerna_state.h"

namespace zerna::sf {

namespace {

// Reflections per chunk: chunks of equal length (a multiple of the lanes),
// at least four of them, each keeping its rows near 16 MB and between 512
// and 4096 reflections. Few chunks mean few meetings of the team, long ones
// efficient matrix products; equal ones leave no short chunk at the end to
// cost a meeting of its own. The length depends on the data and the
// variables, never on the threads.
int chunk_length(int nrefl, int nvar) {
  const int width = std::max(nvar, 1);
  const int longest = std::max(512, std::min(4096, (16 << 20) / (4 * width))) / kLanes * kLanes;
  const int nchunk = std::max(4, (nrefl + longest - 1) / longest);
  const int even = ((nrefl + nchunk - 1) / nchunk + kLanes - 1) / kLanes * kLanes;
  return std::max(512, std::min(longest, even));
}

// Where an atom's derivatives go: 0-based positions, -1 or a count of 0
// when the pass forms none.
struct AtomPlaces {
  int32_t x = -1, occ = -1, u = -1, pop = -1;
  int nu = 0, npop = 0;
  int32_t kap = -1;  // first of nkap consecutive positions (added to)
  int nkap = 0;      // 1, or the six tensor components of an elliptical set
  bool ell = false;
  int32_t kp[7] = {-1, -1, -1, -1, -1, -1, -1};  // added to
  int nkp = 0;
  int anh = -1;      // first of nterm entries in Layout::anh_pos
};

// The positions of a pass.
struct Layout {
  size_t npar = 0;               // length of a derivative vector
  int nvar = 0;
  std::vector<AtomPlaces> atoms;
  std::vector<int32_t> anh_pos;  // nterm per anharmonic atom, -1 past the list
  std::vector<int32_t> refresh;  // positions whose dY is formed from dA, dB
  std::vector<int32_t> shared;   // positions several atoms add to
  int nov = 0;                   // overall derivatives: scale entries, Uoverall, solvent, extinction
  bool folds = false;            // any constraint fold
  // Where the derivative of each refined variable comes from: its position
  // in dA, dB (-1 none), or its place among the overall ones (-1 none);
  // the same for the monopole set aside.
  std::vector<int32_t> var_pos, var_ov;
  int32_t mono_pos = -1, mono_ov = -1;
  // The same split by source: variables from dA, dB (in runs of
  // consecutive variables), from the overall ones, and those with neither.
  struct Run {
    int32_t v, n;
    bool direct;  // dA holds dY itself (see direct)
  };
  std::vector<Run> from_pos;
  std::vector<int32_t> from_ov, from_none;
  // Without folds dA, dB are kept by variable (the set-aside monopole
  // last), not by position: each atom's moves from its derivative record
  // to the variables it reaches (move_first[a] .. move_first[a + 1] - 1),
  // and the slots several atoms add to.
  struct Move {
    int32_t a;  // dA in the record, counted in vectors (dB follows it)
    int32_t slot;
    int32_t n;  // consecutive entries from a to consecutive slots
    bool add;
  };
  std::vector<Move> moves;
  std::vector<int32_t> move_first, shared_slots;
  // Atoms whose kernel writes its derivatives straight into their slots
  // (sink_slots, kSinkSize per atom, the spare slot for a member no
  // variable takes), so that they have no moves.
  std::vector<char> sinks;
  std::vector<int32_t> sink_slots;
  int32_t mono_slot = -1;
  // The multipole rows of the populations are formed after the atoms, from
  // each atom's monomial sums in Work::G (its first vector there at
  // g_first[a], -1 none): row j of atom a goes to pop_dest[37a + j], a slot
  // (a position with folds), or to the spare slot `spare` past them when
  // no variable takes it. Those slots (positions) hold dY in place of dA:
  // direct[slot] (direct[position]). A row whose function takes no part is
  // 0, and its slot is never written: dA, dB start at zeros.
  std::vector<int32_t> g_first, pop_dest;
  size_t g_size = 0;
  std::vector<char> direct;
  int32_t spare = 0;
  // Without folds, rows by variable: the multipole rows go straight into
  // the rows (pop_var[37a + j] the variable, -1 none), and the variables
  // of direct slots that no row reaches are written 0 (direct_zero); their
  // slots are not used. Not when the set-aside monopole is such a slot.
  bool pop_straight = false;
  std::vector<int32_t> pop_var, direct_zero;
  // Scratch of make_layout, kept with the layout for its memory.
  std::vector<int32_t> all_, shared_, ov_of_, slot_of_;
  std::vector<char> pos_direct_, reached_;
};

// Vectors from the start of the derivative record to `member`.
template <class T>
int32_t record_vectors(const T BlockDerivs::*member) {
  static const BlockDerivs probe{};
  return static_cast<int32_t>(reinterpret_cast<const vf*>(&(probe.*member)) - reinterpret_cast<const vf*>(&probe));
}

void add_run(std::vector<int32_t>& v, int32_t first, int n) {
  for (int k = 0; k < n; ++k) v.push_back(first + k);
}

// The positions that a pass writes, by the switches and the model.
void make_layout(const ZernaState& st, const DerivPass& p, const Targets& tg, Layout& L) {
  const Model& m = p.model;
  const Switches& sw = p.sw;
  const Indices& x = st.indices;
  L.npar = std::max(st.refinement.KIREF.size(), static_cast<size_t>(std::max(st.param_ref.NPAR, 0)));
  L.nvar = tg.nvar;
  L.atoms.assign(static_cast<size_t>(m.natom), AtomPlaces{});
  L.anh_pos.clear();
  std::vector<int32_t>& all = L.all_;
  std::vector<int32_t>& shared = L.shared_;
  all.clear();
  shared.clear();
  const int nkp = m.nkp;
  for (int a = 0; a < m.natom; ++a) {
    const Atom& at = m.atom[static_cast<size_t>(a)];
    AtomPlaces& P = L.atoms[static_cast<size_t>(a)];
    if (at.pos <= 0) continue;  // a derivative needs the atom's positions
    const int32_t p0 = at.pos - 1;
    if (sw.xyz) {
      P.x = p0;
      add_run(all, p0, 3);
    }
    if (sw.occ) {
      P.occ = p0 + 3;
      all.push_back(P.occ);
    }
    if (sw.uij) {
      P.u = p0 + 4;
      P.nu = at.utype > 1 ? 6 : 1;
      add_run(all, P.u, P.nu);
    }
    if (at.L >= 3) {
      if (sw.pop) {
        P.pop = p0 + 10;
        P.npop = at.L >= 4 ? (at.L - 2) * (at.L - 2) + 1 : 2;
        add_run(all, P.pop, P.npop);
      }
      const size_t q = static_cast<size_t>(at.kset);
      if (sw.kap && q < x.p_kappa1.size()) {
        P.kap = x.p_kappa1[q] - 1;
        P.ell = at.ell;
        const int width = at.ell ? 6 : 1;
        while (P.nkap < width && static_cast<size_t>(P.kap + P.nkap) < L.npar) ++P.nkap;
        add_run(shared, P.kap, P.nkap);
      }
      if (sw.kap2)
        for (int k = 0; k < nkp; ++k) {
          const size_t idx = q * static_cast<size_t>(nkp) + static_cast<size_t>(k);
          if (idx >= x.p_kappa2.size()) break;
          P.kp[k] = x.p_kappa2[idx] - 1;
          P.nkp = k + 1;
          shared.push_back(P.kp[k]);
        }
    }
    if (sw.anh && at.anh >= 0) {
      P.anh = static_cast<int>(L.anh_pos.size());
      for (int k = 0; k < m.nterm; ++k) {
        const size_t idx = static_cast<size_t>(at.anh) * m.nterm + static_cast<size_t>(k);
        const int32_t pos = idx < x.anhar.size() ? x.anhar[idx] - 1 : -1;
        L.anh_pos.push_back(pos);
        if (pos >= 0) all.push_back(pos);
      }
    }
  }
  all.insert(all.end(), shared.begin(), shared.end());
  // A fold writes over its whole set: every position of it is formed anew
  // for each reflection.
  auto add_list = [&all](const std::vector<int32_t>& idx) {
    for (int32_t v : idx) all.push_back(v - 1);
  };
  if (p.cg_fold || p.def_links) add_list(x.ind_plm);
  if (p.occ_fold) add_list(x.occ);
  if (p.point_fold) {
    add_list(x.xyz);
    add_list(x.uij);
  }
  if (p.gramc) add_list(x.anhar);
  auto clean = [&L](std::vector<int32_t>& v) {
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&L](int32_t q) { return q < 0 || static_cast<size_t>(q) >= L.npar; }),
            v.end());
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  };
  clean(all);
  clean(shared);
  L.refresh = all;
  L.shared = shared;

  // The atoms whose multipole rows wait for dY/dA, dY/dB.
  L.g_first.assign(static_cast<size_t>(m.natom), -1);
  L.spare = static_cast<int32_t>(std::max(L.npar, static_cast<size_t>(L.nvar) + 1));
  L.pop_dest.assign(static_cast<size_t>(m.natom) * 37, L.spare);
  L.g_size = 0;
  std::vector<char>& pos_direct = L.pos_direct_;
  pos_direct.assign(L.npar, 0);
  for (int a = 0; a < m.natom; ++a) {
    const AtomPlaces& P = L.atoms[static_cast<size_t>(a)];
    const int lmax = m.atom[static_cast<size_t>(a)].L - 3;
    if (P.pop < 0 || lmax < 1) continue;
    L.g_first[static_cast<size_t>(a)] = static_cast<int32_t>(L.g_size);
    L.g_size += static_cast<size_t>(2 * (kMonoStart[lmax] + kMonoCount[lmax]) + lmax);
    for (int j = 2; j < P.npop; ++j)
      if (static_cast<size_t>(P.pop + j) < L.npar) pos_direct[static_cast<size_t>(P.pop + j)] = 1;
  }

  L.nov = p.frame.ns + 15;
  L.folds = p.cg_fold || p.def_links || p.occ_fold || p.point_fold || p.gramc;
  // Position -> overall entry, as the overall block of a derivative vector
  // is laid out.
  std::vector<int32_t>& ov_of = L.ov_of_;
  ov_of.assign(L.npar, -1);
  for (size_t k = 0; k < x.scale_all.size() && k < static_cast<size_t>(L.nov); ++k) {
    const int q = x.scale_all[k];
    if (q >= 1 && static_cast<size_t>(q) <= L.npar) ov_of[static_cast<size_t>(q - 1)] = static_cast<int32_t>(k);
  }
  auto source = [&](int q, int32_t& pos, int32_t& ov) {
    pos = ov = -1;
    if (q < 1 || static_cast<size_t>(q) > L.npar) return;
    ov = ov_of[static_cast<size_t>(q - 1)];
    if (ov < 0) pos = q - 1;
  };
  L.var_pos.assign(static_cast<size_t>(L.nvar), -1);
  L.var_ov.assign(static_cast<size_t>(L.nvar), -1);
  L.from_pos.clear();
  L.from_ov.clear();
  L.from_none.clear();
  L.mono_pos = L.mono_ov = -1;
  for (int v = 0; v < L.nvar; ++v) {
    int32_t& pos = L.var_pos[static_cast<size_t>(v)];
    int32_t& ov = L.var_ov[static_cast<size_t>(v)];
    source(tg.ikref[v], pos, ov);
    if (ov >= 0) {
      L.from_ov.push_back(v);
    } else if (pos >= 0) {
      const bool direct = pos_direct[static_cast<size_t>(pos)] != 0;
      if (!L.from_pos.empty() && L.from_pos.back().v + L.from_pos.back().n == v && L.from_pos.back().direct == direct)
        ++L.from_pos.back().n;
      else
        L.from_pos.push_back({v, 1, direct});
    } else {
      L.from_none.push_back(v);
    }
  }
  if (tg.ref_param > 0 && tg.ref_param <= tg.npar) source(tg.ref_param, L.mono_pos, L.mono_ov);

  // The moves of the passes without folds.
  std::vector<int32_t>& slot_of = L.slot_of_;
  slot_of.assign(L.npar, -1);
  for (int v = 0; v < L.nvar; ++v)
    if (L.var_pos[static_cast<size_t>(v)] >= 0) slot_of[static_cast<size_t>(L.var_pos[static_cast<size_t>(v)])] = v;
  L.mono_slot = -1;
  if (L.mono_pos >= 0) {
    if (slot_of[static_cast<size_t>(L.mono_pos)] < 0) slot_of[static_cast<size_t>(L.mono_pos)] = L.nvar;
    L.mono_slot = slot_of[static_cast<size_t>(L.mono_pos)];
  }
  if (L.folds) {
    L.direct = pos_direct;
  } else {
    L.direct.assign(static_cast<size_t>(L.nvar) + 1, 0);
    for (int32_t q = 0; q < static_cast<int32_t>(L.npar); ++q)
      if (slot_of[static_cast<size_t>(q)] >= 0) L.direct[static_cast<size_t>(slot_of[static_cast<size_t>(q)])] = pos_direct[static_cast<size_t>(q)];
  }
  L.pop_straight = !L.folds && (L.mono_slot < 0 || !L.direct[static_cast<size_t>(L.mono_slot)]);
  L.moves.clear();
  L.move_first.assign(1, 0);
  L.shared_slots.clear();
  const int32_t x0 = record_vectors(&BlockDerivs::x), occ0 = record_vectors(&BlockDerivs::occ);
  const int32_t u0 = record_vectors(&BlockDerivs::u), pop0 = record_vectors(&BlockDerivs::pop);
  const int32_t kap0 = record_vectors(&BlockDerivs::kap), kp0 = record_vectors(&BlockDerivs::kp);
  const int32_t kape0 = record_vectors(&BlockDerivs::kape);
  const int32_t anh0 = record_vectors(&BlockDerivs::anh);
  for (int a = 0; a < m.natom; ++a) {
    const AtomPlaces& P = L.atoms[static_cast<size_t>(a)];
    auto move = [&](int32_t pos, int32_t ra, bool add) {
      if (pos < 0 || static_cast<size_t>(pos) >= L.npar || slot_of[static_cast<size_t>(pos)] < 0) return;
      const int32_t slot = slot_of[static_cast<size_t>(pos)];
      if (add) L.shared_slots.push_back(slot);
      // A move that continues the atom's last one joins it.
      if (L.moves.size() > static_cast<size_t>(L.move_first.back())) {
        Layout::Move& e = L.moves.back();
        if (e.add == add && e.a + 2 * e.n == ra && e.slot + e.n == slot) {
          ++e.n;
          return;
        }
      }
      L.moves.push_back({ra, slot, 1, add});
    };
    if (m.atom[static_cast<size_t>(a)].pos > 0) {
      for (int i = 0; P.x >= 0 && i < 3; ++i) move(P.x + i, x0 + 2 * i, false);
      if (P.occ >= 0) move(P.occ, occ0, false);
      for (int k = 0; k < P.nu; ++k) move(P.u + k, u0 + 2 * k, false);
      const bool later = L.g_first[static_cast<size_t>(a)] >= 0;
      for (int j = 0; j < P.npop; ++j) {
        if (!later || j < 2) {
          move(P.pop + j, pop0 + 2 * j, false);
          continue;
        }
        const int32_t q = P.pop + j;
        int32_t to = static_cast<size_t>(q) < L.npar ? (L.folds ? q : slot_of[static_cast<size_t>(q)]) : -1;
        if (to >= 0 && !m.take[static_cast<size_t>(a) * 37 + static_cast<size_t>(j)]) to = -1;  // stays 0
        L.pop_dest[static_cast<size_t>(a) * 37 + static_cast<size_t>(j)] = to >= 0 ? to : L.spare;
      }
      for (int k = 0; k < P.nkap; ++k) move(P.kap + k, P.ell ? kape0 + 2 * k : kap0, true);
      for (int k = 0; k < P.nkp; ++k) move(P.kp[k], kp0 + 2 * k, true);
      for (int k = 0; P.anh >= 0 && k < m.nterm; ++k)
        move(L.anh_pos[static_cast<size_t>(P.anh + k)], anh0 + 2 * k, false);
    }
    L.move_first.push_back(static_cast<int32_t>(L.moves.size()));
  }
  // The moves again as the record's members go to slots: an atom without
  // Gram-Charlier terms (whose derivatives have no members) takes them
  // straight from its kernel.
  L.sinks.assign(static_cast<size_t>(m.natom), 0);
  L.sink_slots.assign(static_cast<size_t>(m.natom) * kSinkSize, L.spare);
  if (!L.folds)
    for (int a = 0; a < m.natom; ++a) {
      if (L.atoms[static_cast<size_t>(a)].anh >= 0) continue;
      int32_t* slots = &L.sink_slots[static_cast<size_t>(a) * kSinkSize];
      bool ok = true;
      for (int32_t k = L.move_first[static_cast<size_t>(a)]; k < L.move_first[static_cast<size_t>(a) + 1]; ++k) {
        const Layout::Move& e = L.moves[static_cast<size_t>(k)];
        for (int32_t i = 0; i < e.n; ++i) {
          const int32_t r = e.a + 2 * i;  // the entry's dA in the record
          int member = -1;
          if (r >= x0 && r < x0 + 6) member = kSinkX + (r - x0) / 2;
          else if (r == occ0) member = kSinkOcc;
          else if (r >= u0 && r < u0 + 12) member = kSinkU + (r - u0) / 2;
          else if (r >= pop0 && r < pop0 + 4) member = kSinkPop + (r - pop0) / 2;
          else if (r == kap0) member = kSinkKap;
          else if (r >= kape0 && r < kape0 + 12) member = kSinkKap + (r - kape0) / 2;
          else if (r >= kp0 && r < kp0 + 14) member = kSinkKp + (r - kp0) / 2;
          if (member < 0) ok = false;
          else slots[member] = e.slot + i;
        }
      }
      L.sinks[static_cast<size_t>(a)] = ok;
    }
  std::sort(L.shared_slots.begin(), L.shared_slots.end());
  L.shared_slots.erase(std::unique(L.shared_slots.begin(), L.shared_slots.end()), L.shared_slots.end());
  L.pop_var.assign(L.pop_dest.size(), -1);
  L.direct_zero.clear();
  if (L.pop_straight) {
    std::vector<char>& reached = L.reached_;
    reached.assign(static_cast<size_t>(L.nvar) + 1, 0);
    for (size_t k = 0; k < L.pop_dest.size(); ++k) {
      const int32_t v = L.pop_dest[k];
      if (v == L.spare || v < 0 || v >= L.nvar) continue;
      L.pop_var[k] = v;
      reached[static_cast<size_t>(v)] = 1;
    }
    for (int32_t v = 0; v < L.nvar; ++v)
      if (L.direct[static_cast<size_t>(v)] && !reached[static_cast<size_t>(v)]) L.direct_zero.push_back(v);
  }
}

// Work space of one team member.
struct Work {
  ReflBlock blk;
  RadialBlock rad;
  AtomTerms t;
  BlockDerivs d;
  BlockSums sums;
  vf etaA{}, etaB{};
  LaneArray DAB;                // dA, dB per position, side by side, lane by lane
  std::vector<float> D;         // dY per position, one reflection
  std::vector<float> overall;   // overall derivatives, nov per lane
  vf YA{}, YB{}, WS{};          // dY/dA, dY/dB and 1/sigma of the accepted lanes, else 0
  LaneArray G;                  // the atoms' monomial sums (Layout::g_first)
  std::vector<float> wpop, wocc, wanh, wxyz, wuij;  // gathered fold sets
  LaneArray f0, fpr, fsec;  // Gaussian and anomalous terms per table column
};

// Results per reflection, in the slot of its place in the chunk (or in
// the pass, for the parts).
struct ChunkOut {
  // Weighted derivatives: slot r, variable v at [(r - row0) * width + v]
  // by rows, at [v * width + (r - row0)] by variable.
  float* rows = nullptr;
  int row0 = 0;             // slot of the first row
  size_t width = 0;         // by rows the variables rounded up to lanes, by variable the slots
  bool by_variable = false;
  Observed* status = nullptr;
  float* yc = nullptr;
  float* resid = nullptr;
  float* dmono = nullptr;
  float* row(int slot) const { return rows + static_cast<size_t>(slot - row0) * width; }
  float& at(int slot, int v) const {
    const size_t r = static_cast<size_t>(slot - row0), c = static_cast<size_t>(v);
    return by_variable ? rows[c * width + r] : rows[r * width + c];
  }
};

// The per-reflection arrays a ChunkOut points into. Every slot a pass reads
// is written first (observe), so they only grow.
struct SlotArrays {
  std::vector<Observed> status;
  std::vector<float> yc, resid, dmono;
  void size_for(size_t n, ChunkOut& out) {
    if (status.size() < n) {
      status.resize(n);
      yc.resize(n);
      resid.resize(n);
      dmono.resize(n);
    }
    out.status = status.data();
    out.yc = yc.data();
    out.resid = resid.data();
    out.dmono = dmono.data();
  }
};

class Runner {
 public:
  Runner(ZernaState& st, DerivPass& p, const Targets& tg, const Layout& L)
      : st_(st), p_(p), tg_(tg), L_(L), m_(p.model), f_(p.frame) {}

  // The member's work space as a fresh one, its memory kept when the sizes
  // stay.
  void size_work(Work& w) const {
    w.blk.n = 0;
    for (vf& h : w.blk.h) h = vf{};
    w.blk.s = w.blk.s2 = vf{};
    w.t = AtomTerms{};
    w.d = BlockDerivs{};
    w.sums = BlockSums{};
    w.etaA = w.etaB = w.YA = w.YB = w.WS = vf{};
    w.rad.size_for(m_);
    w.DAB.assign(2 * (static_cast<size_t>(L_.spare) + 1));
    w.G.assign(L_.g_size);
    w.D.assign(L_.npar, 0.0f);
    w.overall.assign(static_cast<size_t>(kLanes) * L_.nov, 0.0f);
    const Indices& x = st_.indices;
    w.wpop.assign(x.ind_plm.size(), 0.0f);
    w.wocc.assign(x.occ.size(), 0.0f);
    w.wanh.assign(x.anhar.size(), 0.0f);
    w.wxyz.assign(x.xyz.size(), 0.0f);
    w.wuij.assign(x.uij.size(), 0.0f);
    const size_t nt = static_cast<size_t>(std::max(m_.ntype, 0));
    w.f0.assign(nt);
    w.fpr.assign(nt);
    w.fsec.assign(nt);
  }

  // The reflections first .. first+n-1 (n <= kLanes) of chunk slot `slot0`.
  void block(bool avx2, Work& w, ChunkOut& out, int first, int n, int slot0) const {
    if (avx2)
      block_avx2(w, out, first, n, slot0);
    else
      block_base(w, out, first, n, slot0);
  }

 private:
  void block_base(Work& w, ChunkOut& out, int first, int n, int slot0) const {
    block_body(false, w, out, first, n, slot0);
  }
  ZERNA_TARGET_AVX2 void block_avx2(Work& w, ChunkOut& out, int first, int n, int slot0) const {
    block_body(true, w, out, first, n, slot0);
  }

  // Inlined into both builds with avx2 a constant. Not a template: the
  // lambdas below are then of one type, so that the functions made for them
  // where nothing is inlined (under the sanitizers) are made once.
  ZERNA_ALWAYS_INLINE void block_body(bool avx2, Work& w, ChunkOut& out, int first, int n, int slot0) const {
    const Reflection* rows = st_.data.refl.data() + first;
    bool deriv = false;
    for (int i = 0; i < n; ++i) deriv = deriv || rows[i].free != 1;
    const bool multipolar = p_.kind == AtomKind::multipolar;
    (avx2 ? block_of_avx2 : block_of)(m_, st_.scafacts, rows, n, p_.sw.kap || p_.sw.kap2, w.blk,
                                      multipolar ? &w.rad : nullptr);
    if (p_.kind == AtomKind::gaussian) gaussian_terms(w, rows);
    for (int32_t q : L_.folds ? L_.shared : L_.shared_slots) {
      w.DAB[2 * static_cast<size_t>(q)] = vf{};
      w.DAB[2 * static_cast<size_t>(q) + 1] = vf{};
    }
    w.sums = BlockSums{};
    w.etaA = w.etaB = vf{};
    if (p_.centro)
      atoms<true>(w, deriv);
    else
      atoms<false>(w, deriv);
    w.WS = vf{};  // lanes past n take no row
    for (int i = 0; i < n; ++i) observe(w, out, first + i, i, slot0 + i);
    const bool straight = deriv && L_.pop_straight && out.by_variable;
    if (deriv && L_.g_size > 0) {
      if (straight) {
        // Each multipole row weighted into its variable's lanes at once.
        const vf WS = w.WS;
        const vi take = WS != 0.0f;
        float* lanes = &out.at(slot0, 0);
        const size_t ld = out.width;
        auto put = [&](const int32_t* var, int j, const vf& y) __attribute__((always_inline)) {
          const int32_t v = var[j];
          if (v < 0) return;
          const vf d = take ? y * WS : vf{};
          std::memcpy(lanes + static_cast<size_t>(v) * ld, &d, sizeof d);
        };
        if (p_.centro)
          population_rows_of<true>(w, L_.pop_var, put);
        else
          population_rows_of<false>(w, L_.pop_var, put);
      } else {
        vf* DAB = w.DAB.data();
        auto put = [DAB](const int32_t* dest, int j, const vf& y) __attribute__((always_inline)) {
          DAB[2 * static_cast<size_t>(dest[j])] = y;
        };
        if (p_.centro)
          population_rows_of<true>(w, L_.pop_dest, put);
        else
          population_rows_of<false>(w, L_.pop_dest, put);
      }
    }
    if (deriv && !L_.folds) {
      rows_direct(w, out, n, slot0);
      return;
    }
    // By variable, the lanes without a row hold zeros: the products read
    // every lane.
    if (out.by_variable)
      for (int v = 0; v < L_.nvar; ++v) std::memset(&out.at(slot0, v), 0, sizeof(vf));
    if (!deriv) return;
    for (int i = 0; i < n; ++i)
      if (w.WS[i] != 0.0f) row_folded(w, out, i, slot0 + i);
  }

  // Gaussian scatterers and anomalous terms of the block, per table column.
  ZERNA_ALWAYS_INLINE void gaussian_terms(Work& w, const Reflection* rows) const {
    const ScaFacts& sfac = st_.scafacts;
    const int nlam = std::max(sfac.nlam_tab, 1);
    const bool anom =
        sfac.fdifanom.size() >= static_cast<size_t>(sfac.nlam_tab) * sfac.ntab * 2 && sfac.nlam_tab > 0;
    const int nt = std::min(m_.ntype, sfac.ntab);
    for (int i = 0; i < kLanes; ++i) {
      const int wl = std::min(std::max(rows[std::min(i, w.blk.n - 1)].iwavl, 1), nlam) - 1;
      for (int t = 0; t < nt; ++t) {
        w.f0[static_cast<size_t>(t)][i] = fdifus(w.blk.s2[i], sfac.gauss(t));
        w.fpr[static_cast<size_t>(t)][i] = anom ? sfac.fprime(t, wl) : 0.0f;
        w.fsec[static_cast<size_t>(t)][i] = anom ? sfac.fsecond(t, wl) : 0.0f;
      }
    }
  }

  // Terms of atom ia (a Gaussian atom without a scatterer contributes 0).
  ZERNA_ALWAYS_INLINE void terms(Work& w, int ia) const {
    const Atom& at = m_.atom[static_cast<size_t>(ia)];
    AtomTerms& t = w.t;
    // An occupancy of magnitude below 1e-5 is held at 1e-5 for the divisor
    // of the occupancy derivative (and the weight where the pass says so).
    const float op = std::fabs(at.occ) < 1.0e-5f ? 1.0e-5f : at.occ;
    t.odiv = op;
    const float w8 = (p_.held_weight ? op : at.occ) / at.mult;
    if (p_.kind == AtomKind::multipolar) {
      atom_terms(m_, ia, w.rad, w8, f_.eta, t);
      return;
    }
    vf a, b, g;
    vset(b, 0.0f);
    vset(g, 0.0f);
    if (p_.kind == AtomKind::neutron) {
      vset(a, w8 * p_.blen[static_cast<size_t>(ia)]);
    } else if (at.type >= 0 && at.type < st_.scafacts.ntab && at.type < m_.ntype) {
      const size_t ty = static_cast<size_t>(at.type);
      g = w8 * w.fsec[ty];
      a = w8 * (w.f0[ty] + w.fpr[ty]);
      b = f_.eta * g;
    } else {
      vset(a, 0.0f);
    }
    if (at.utype < 2) {
      vf T;
      vexp_clamped(-at.b[0] * w.blk.s2, -40.0f, 40.0f, T);
      a *= T;
      b *= T;
      g *= T;
    }
    t.R[0] = a;
    vset(t.fp, 0.0f);
    t.fpp = g;
    t.etaf = b;
  }

  template <bool Centro>
  ZERNA_ALWAYS_INLINE void atoms(Work& w, bool deriv) const {
    for (int a = 0; a < m_.natom; ++a) {
      terms(w, a);
      if (!deriv) {
        atom_block<Centro, false, false>(m_, a, w.blk, w.t, p_.sw, w.sums, nullptr, 1.0f);
        continue;
      }
      const int32_t g = L_.g_first[static_cast<size_t>(a)];
      w.d.G = g >= 0 ? &w.G[static_cast<size_t>(g)] : nullptr;
      const bool sink = L_.sinks[static_cast<size_t>(a)] != 0;
      w.d.dab = sink ? w.DAB.data() : nullptr;
      w.d.slot = sink ? &L_.sink_slots[static_cast<size_t>(a) * kSinkSize] : nullptr;
      atom_block_by_level<Centro, true, false>(m_, a, w.blk, w.t, p_.sw, w.sums, &w.d, 1.0f);
      if (g >= 0) {
        // The radial factors of the orders after the sums.
        const int lmax = m_.atom[static_cast<size_t>(a)].L - 3;
        vf* R = w.d.G + 2 * (kMonoStart[lmax] + kMonoCount[lmax]);
        for (int l = 1; l <= lmax; ++l) R[l - 1] = w.t.R[l + 2];
      }
      scatter(w, a);
    }
  }

  // The multipole rows the atoms left in G, now that dY/dA and dY/dB are
  // known.
  // put(list, j, row) sends row j of the atom where list[j] says: the slots
  // of pop_dest, or the variables of pop_var (rows straight into the rows).
  template <bool Centro, class Put>
  ZERNA_ALWAYS_INLINE void population_rows_of(Work& w, const std::vector<int32_t>& to, Put& put) const {
    for (int a = 0; a < m_.natom; ++a) {
      const int32_t g = L_.g_first[static_cast<size_t>(a)];
      if (g < 0) continue;
      const int32_t* dest = &to[static_cast<size_t>(a) * 37];
      const vf* G = &w.G[static_cast<size_t>(g)];
      auto put_row = [&put, dest](int j, const vf& y) __attribute__((always_inline)) { put(dest, j, y); };
      switch (m_.atom[static_cast<size_t>(a)].L - 3) {
#define ZSF_ORDERS(n)                                                                       \
  case n:                                                                                   \
    weighted_population_rows<n, Centro>(m_, G, w.YA, w.YB, put_row);                        \
    break;
        ZSF_ORDERS(1)
        ZSF_ORDERS(2)
        ZSF_ORDERS(3)
        ZSF_ORDERS(4)
        ZSF_ORDERS(5)
#undef ZSF_ORDERS
        default:
          break;
      }
    }
  }

  // The atom's derivatives into dA, dB: by variable, or by position for
  // the folds.
  ZERNA_ALWAYS_INLINE void scatter(Work& w, int a) const {
    if (p_.sw.eta) {
      w.etaA += w.d.eta[0];
      w.etaB += w.d.eta[1];
    }
    if (L_.folds) {
      scatter_positions(w, a);
      return;
    }
    if (L_.sinks[static_cast<size_t>(a)]) return;  // the kernel wrote them
    const vf* rec = reinterpret_cast<const vf*>(&w.d);
    vf* DAB = w.DAB.data();
    const Layout::Move* mv = L_.moves.data();
    for (int32_t k = L_.move_first[static_cast<size_t>(a)]; k < L_.move_first[static_cast<size_t>(a) + 1]; ++k) {
      const Layout::Move& e = mv[k];
      vf* to = DAB + 2 * static_cast<size_t>(e.slot);
      const vf* from = rec + e.a;
      // dA and dB of an entry side by side: a pair a step.
      if (e.add) {
        for (int32_t i = 0; i < 2 * e.n; i += 2) {
          to[i] += from[i];
          to[i + 1] += from[i + 1];
        }
      } else {
        for (int32_t i = 0; i < 2 * e.n; i += 2) {
          to[i] = from[i];
          to[i + 1] = from[i + 1];
        }
      }
    }
  }

  ZERNA_ALWAYS_INLINE void scatter_positions(Work& w, int a) const {
    const AtomPlaces& P = L_.atoms[static_cast<size_t>(a)];
    const BlockDerivs& d = w.d;
    vf* DA = w.DAB.data();  // dA of position p at [2p], dB at [2p + 1]
    vf* DB = DA + 1;
    if (m_.atom[static_cast<size_t>(a)].pos <= 0) return;  // no positions, no derivatives
    for (int i = 0; P.x >= 0 && i < 3; ++i) {
      DA[2 * (P.x + i)] = d.x[i][0];
      DB[2 * (P.x + i)] = d.x[i][1];
    }
    if (P.occ >= 0) {
      DA[2 * P.occ] = d.occ[0];
      DB[2 * P.occ] = d.occ[1];
    }
    for (int k = 0; k < P.nu; ++k) {
      DA[2 * (P.u + k)] = d.u[k][0];
      DB[2 * (P.u + k)] = d.u[k][1];
    }
    // Past Pval and P00, rows left to population_rows_of.
    const int npop = L_.g_first[static_cast<size_t>(a)] >= 0 ? std::min(P.npop, 2) : P.npop;
    for (int j = 0; j < npop; ++j) {
      DA[2 * (P.pop + j)] = d.pop[j][0];
      DB[2 * (P.pop + j)] = d.pop[j][1];
    }
    for (int k = 0; k < P.nkap; ++k) {
      DA[2 * (P.kap + k)] += P.ell ? d.kape[k][0] : d.kap[0];
      DB[2 * (P.kap + k)] += P.ell ? d.kape[k][1] : d.kap[1];
    }
    for (int k = 0; k < P.nkp; ++k) {
      DA[2 * P.kp[k]] += d.kp[k][0];
      DB[2 * P.kp[k]] += d.kp[k][1];
    }
    if (P.anh >= 0)
      for (int k = 0; k < m_.nterm; ++k) {
        const int32_t q = L_.anh_pos[static_cast<size_t>(P.anh + k)];
        if (q < 0) continue;
        DA[2 * q] = d.anh[k][0];
        DB[2 * q] = d.anh[k][1];
      }
  }

  // Reflection ir in lane i: the observable and, for an accepted one, the
  // factors of its row (dY/dA, dY/dB, 1/sigma, the overall derivatives).
  ZERNA_ALWAYS_INLINE void observe(Work& w, ChunkOut& out, int ir, int i, int slot) const {
    Reflection& rf = st_.data.refl[static_cast<size_t>(ir)];
    Obs o;
    o.s = rf.sint;
    o.s2 = o.s * o.s;
    o.ks = frame_scale(f_, o.s);
    o.A = w.sums.A[i];
    o.B = w.sums.B[i];
    const Observed ob = frame_observe(st_, f_, rf, o);
    if (p_.kind == AtomKind::neutron) {
      rf.noanom_a = rf.calc_a;
      rf.noanom_b = rf.calc_b;
      rf.ycalc_noanom = o.Yc;
    }
    const size_t s = static_cast<size_t>(slot);
    out.status[s] = ob;
    out.yc[s] = o.Yc;
    out.dmono[s] = 0.0f;  // the rows write the accepted ones'
    w.YA[i] = w.YB[i] = w.WS[i] = 0.0f;
    if (ob != Observed::accepted) return;
    out.resid[s] = (rf.yobs - o.Yc) / rf.sigma_w;
    w.YA[i] = o.YA;
    w.YB[i] = o.YB;
    w.WS[i] = 1.0f / rf.sigma_w;

    const bool eta = p_.sw.eta && f_.ns >= 1;
    float* ov = w.overall.data() + static_cast<size_t>(i) * L_.nov;
    frame_overall(f_, rf, o, eta ? w.etaA[i] : 0.0f, eta ? w.etaB[i] : 0.0f, ov);
    if (p_.kind == AtomKind::neutron && f_.ns >= 1) ov[f_.ns - 1] = 10000.0f;
    // Element by element: std::copy made three calls of memmove a reflection.
    float* to = ov + f_.ns;
    for (int k = 0; k < 6; ++k) to[k] = o.d_uover[k];
    for (int k = 0; k < 2; ++k) to[6 + k] = o.d_solv[k];
    for (int k = 0; k < 7; ++k) to[8 + k] = o.d_ext[k];
  }

  // dY of every lane from an overall entry or a slot of dA, dB (its
  // variable: no folds keep them by variable).
  ZERNA_ALWAYS_INLINE void dy(const Work& w, const vf& YA, const vf& YB, int32_t slot, int32_t ovk, vf& v) const {
    if (ovk >= 0) {
      for (int i = 0; i < kLanes; ++i) v[i] = w.overall[static_cast<size_t>(i) * L_.nov + static_cast<size_t>(ovk)];
    } else if (slot >= 0 && L_.direct[static_cast<size_t>(slot)]) {
      v = w.DAB[2 * static_cast<size_t>(slot)];
    } else if (slot >= 0) {
      v = YB * w.DAB[2 * static_cast<size_t>(slot) + 1] + YA * w.DAB[2 * static_cast<size_t>(slot)];
    } else {
      vset(v, 0.0f);
    }
  }

  // Rows of the accepted reflections of the block when no constraint
  // folds: dY of each refined variable straight from dA, dB, all lanes at
  // once.
  ZERNA_ALWAYS_INLINE void rows_direct(Work& w, ChunkOut& out, int n, int slot0) const {
    const vf YA = w.YA, YB = w.YB, WS = w.WS;
    if (out.by_variable) {
      // Each variable's lanes side by side; the lanes without a row exactly 0.
      const vi take = WS != 0.0f;
      float* lanes = &out.at(slot0, 0);
      const vf* DAB = w.DAB.data();
      const size_t ld = out.width;
      for (const Layout::Run& run : L_.from_pos) {
        const vf* from = DAB + 2 * static_cast<size_t>(run.v);
        float* to = lanes + static_cast<size_t>(run.v) * ld;
        if (run.direct) {
          if (L_.pop_straight) continue;  // the multipole rows wrote them
          for (int32_t i = 0; i < run.n; ++i) {
            vf d = from[2 * i];
            d = take ? d * WS : vf{};
            std::memcpy(to + static_cast<size_t>(i) * ld, &d, sizeof d);
          }
          continue;
        }
        for (int32_t i = 0; i < run.n; ++i) {
          vf d = YB * from[2 * i + 1] + YA * from[2 * i];
          d = take ? d * WS : vf{};
          std::memcpy(to + static_cast<size_t>(i) * ld, &d, sizeof d);
        }
      }
      for (int32_t v : L_.from_ov) {
        vf d;
        dy(w, YA, YB, -1, L_.var_ov[static_cast<size_t>(v)], d);
        d = take ? d * WS : vf{};
        std::memcpy(lanes + static_cast<size_t>(v) * out.width, &d, sizeof d);
      }
      for (int32_t v : L_.from_none) std::memset(lanes + static_cast<size_t>(v) * out.width, 0, sizeof(vf));
      if (L_.pop_straight)
        for (int32_t v : L_.direct_zero) std::memset(lanes + static_cast<size_t>(v) * out.width, 0, sizeof(vf));
    } else {
      rows_of_lanes(w, out, slot0);
    }
    if (L_.mono_pos >= 0 || L_.mono_ov >= 0) {
      vf d;
      dy(w, YA, YB, L_.mono_slot, L_.mono_ov, d);
      d *= WS;
      for (int i = 0; i < n; ++i) out.dmono[slot0 + i] = d[i];
    }
  }

  // The rows of the block's eight lanes, whole (lanes past the block's
  // reflections fill rows no reflection takes).
  ZERNA_ALWAYS_INLINE void rows_of_lanes(const Work& w, ChunkOut& out, int slot0) const {
    const vf YA = w.YA, YB = w.YB, WS = w.WS;
    float* rows = out.row(slot0);
    // Eight variables at a time, turned from lanes into the eight rows.
    for (int v0 = 0; v0 < L_.nvar; v0 += kLanes) {
      vf d[kLanes];
      for (int j = 0; j < kLanes; ++j) {
        const size_t v = static_cast<size_t>(std::min(v0 + j, L_.nvar - 1));
        dy(w, YA, YB, L_.var_pos[v] >= 0 ? static_cast<int32_t>(v) : -1, L_.var_ov[v], d[j]);
        d[j] *= WS;
      }
      transpose8(d);
      for (int i = 0; i < kLanes; ++i) std::memcpy(rows + static_cast<size_t>(i) * out.width + v0, &d[i], sizeof(vf));
    }
  }

  // The row of the accepted reflection in lane i through the whole
  // derivative vector, folded with the constraints.
  void row_folded(Work& w, ChunkOut& out, int i, int slot) const {
    std::vector<float>& D = w.D;
    const Indices& x = st_.indices;
    const float* ov = w.overall.data() + static_cast<size_t>(i) * L_.nov;
    for (size_t k = 0; k < x.scale_all.size() && k < static_cast<size_t>(L_.nov); ++k) {
      const int q = x.scale_all[k];
      if (q >= 1 && static_cast<size_t>(q) <= L_.npar) D[static_cast<size_t>(q - 1)] = ov[k];
    }
    const float ya = w.YA[i], yb = w.YB[i];
    for (int32_t q : L_.refresh) {
      const size_t u = static_cast<size_t>(q);
      D[u] = L_.direct[u] ? w.DAB[2 * u][i] : yb * w.DAB[2 * u + 1][i] + ya * w.DAB[2 * u][i];
    }
    fold(w);
    const size_t s = static_cast<size_t>(slot);
    const float ws = w.WS[i];
    for (int v = 0; v < L_.nvar; ++v) {
      const int q = tg_.ikref[v];
      out.at(slot, v) = q > 0 ? D[static_cast<size_t>(q - 1)] * ws : 0.0f;
    }
    out.dmono[s] = tg_.ref_param > 0 && tg_.ref_param <= tg_.npar ? D[static_cast<size_t>(tg_.ref_param - 1)] * ws
                                                                  : 0.0f;
  }

  // The constraint folds on one reflection's dY, through the gathered sets.
  void fold(Work& w) const {
    std::vector<float>& D = w.D;
    const Indices& x = st_.indices;
    const size_t npar = L_.npar;
    auto gather = [&D, npar](const std::vector<int32_t>& idx, std::vector<float>& v) {
      for (size_t k = 0; k < idx.size(); ++k) {
        const int32_t q = idx[k];
        v[k] = (q >= 1 && static_cast<size_t>(q) <= npar) ? D[static_cast<size_t>(q - 1)] : 0.0f;
      }
    };
    auto scatter_back = [&D, npar](const std::vector<int32_t>& idx, const std::vector<float>& v) {
      for (size_t k = 0; k < idx.size(); ++k) {
        const int32_t q = idx[k];
        if (q >= 1 && static_cast<size_t>(q) <= npar) D[static_cast<size_t>(q - 1)] = v[k];
      }
    };
    const int natom = m_.natom;
    if (p_.cg_fold || p_.def_links) {
      gather(x.ind_plm, w.wpop);
      // Links first: the reference monopole's derivative then holds those
      // of the atoms that ride on it, as its shift carries their electrons.
      if (p_.def_links) fcalc_constr_def(st_, 37, w.wpop.data());
      if (p_.cg_fold)
        fcalc_constr_cgval(std::min(natom, static_cast<int>(tg_.neutral_fold.size())), 37, tg_.ref_atom,
                           tg_.neutral_fold.data(), tg_.nref_pval, tg_.nref_p00, w.wpop.data());
      scatter_back(x.ind_plm, w.wpop);
    }
    if (p_.occ_fold) {
      gather(x.occ, w.wocc);
      fcalc_constr_occ(st_.params, w.wocc.data());
      scatter_back(x.occ, w.wocc);
    }
    if (p_.point_fold) {
      gather(x.xyz, w.wxyz);
      gather(x.uij, w.wuij);
      poinsym(st_, w.wxyz.data(), w.wuij.data());
      scatter_back(x.xyz, w.wxyz);
      scatter_back(x.uij, w.wuij);
    }
    if (p_.gramc) {
      gather(x.anhar, w.wanh);
      poinsym_anh(st_, w.wanh.data(), m_.nterm, static_cast<int>(m_.anh_coef.size()));
      scatter_back(x.anhar, w.wanh);
    }
  }

  ZernaState& st_;
  DerivPass& p_;
  const Targets& tg_;
  const Layout& L_;
  const Model& m_;
  const Frame& f_;
};

// At least n floats of the buffer, from a cache-line boundary (its memory
// is aligned to huge pages): a block's rows are then stored a whole vector
// to a line.
float* aligned_rows(ScratchArray<float>& buf, size_t n) { return buf.get(n); }

// The counts and sums of the reflection ir in slot s, taken in reflection
// order; true when it was accepted.
bool tally(ZernaState& st, const Targets& tg, Frame& f, const ChunkOut& out, int ir, int s) {
  Data& data = st.data;
  const Reflection& rf = data.refl[static_cast<size_t>(ir)];
  const Observed ob = out.status[s];
  if (ob == Observed::free) return false;
  f.sumYo += rf.yobs;
  f.sumYc += out.yc[s];
  if (ob == Observed::outlier) data.noutlier += 1;
  if (ob == Observed::low) data.nycalc_low += 1;
  if (ob != Observed::accepted) return false;
  const float d = out.dmono[s];
  if (tg.ref_param > 0 && tg.ref_param <= tg.npar) st.loofmodule.SMONO += d * d;
  return true;
}

// What a pass leaves to the next one for its memory: the layout, each
// member's work space and the per-reflection and per-part arrays.
struct PassStore {
  Layout L;
  std::vector<std::unique_ptr<Work>> work;
  std::vector<char> ready;  // members whose work space this pass has prepared
  SlotArrays slots;
  std::vector<int> bound;
  std::vector<float> res, rhs, last;
  std::vector<char> has_rows;
  std::vector<float> resid[2];
};

// The work space of `member`, prepared by the member itself at its first
// task of the pass (the team's cores clear their own memory).
Work& work_of(PassStore& ps, const Runner& run, int member) {
  const size_t m = static_cast<size_t>(member);
  if (!ps.ready[m]) {
    if (!ps.work[m]) ps.work[m] = std::make_unique<Work>();
    run.size_work(*ps.work[m]);
    ps.ready[m] = 1;
  }
  return *ps.work[m];
}

// At least n elements; a longer array starts afresh (the contents are
// written before they are read).
template <class T>
T* at_least(std::vector<T>& v, size_t n) {
  if (v.size() < n) {
    v.clear();
    v.resize(n);
  }
  return v.data();
}

// The pass in parts (NormalAccumulator::part_count): the reflections of a
// part are formed and added to its matrix by the one thread that takes
// it, a slice at a time, while their rows are still in that core's cache
// (no chunk of rows travels between cores, and each product reads its
// rows once). The parts are then summed in their order. A part's range
// and slices depend on the reflections and variables alone.
void parts_pass(ZernaState& st, DerivPass& p, const Targets& tg, const Runner& run, PassStore& ps,
                zlib::ThreadTeam& team, bool avx2, int nrefl, int nparts, ChunkOut& out) {
  constexpr int kSlice = 128;  // reflections per product (a multiple of kLanes)
  // A variable's stretch of the slice, padded: at a power-of-two stride the
  // stores of one block fall into a sixteenth of the L1 sets and evict
  // each other.
  constexpr int kSliceLd = kSlice + kLanes;
  LoofModule& lm = st.loofmodule;
  NormalAccumulator& acc = lm.accum;
  const int nvar = acc.nvar();
  // Parts shrink from 1.5 to 0.5 times the mean length, in whole blocks:
  // the team takes them in order, and the short last ones let the threads
  // end together.
  std::vector<int>& bound = ps.bound;
  bound.assign(static_cast<size_t>(nparts) + 1, nrefl);
  {
    const double step = nparts > 1 ? 1.0 / (nparts - 1) : 0.0;
    double w = 0.0;
    for (int l = 0; l < nparts; ++l) {
      bound[static_cast<size_t>(l)] = std::min(nrefl, static_cast<int>(w * nrefl / nparts) / kLanes * kLanes);
      w += 1.5 - l * step;
    }
  }
  const size_t members = static_cast<size_t>(team.size());
  ps.slots.size_for(static_cast<size_t>(nrefl), out);
  // A slice's rows by variable: each variable's kSlice reflections side by
  // side, the matrix product's own layout.
  const size_t nv = static_cast<size_t>(nvar);
  const size_t slice_floats = static_cast<size_t>(kSliceLd) * nv;
  float* rows = aligned_rows(lm.chunk_rows, members * slice_floats);
  float* res = at_least(ps.res, members * kSlice);
  // Each part's right-hand side (cleared by its task) and last row.
  float* rhs = at_least(ps.rhs, static_cast<size_t>(nparts) * nv);
  float* last = at_least(ps.last, static_cast<size_t>(nparts) * nv);
  std::vector<char>& has_rows = ps.has_rows;
  has_rows.assign(static_cast<size_t>(nparts), 0);
  acc.parts_begin(nparts);
  team.run(nparts, [&](int l, int member) {
    ChunkOut o = out;
    o.rows = rows + static_cast<size_t>(member) * slice_floats;
    o.width = kSliceLd;
    o.by_variable = true;
    float* r = res + static_cast<size_t>(member) * kSlice;
    Work& w = work_of(ps, run, member);
    const size_t part = static_cast<size_t>(l);
    std::fill_n(rhs + part * nv, nv, 0.0f);
    const int r1 = bound[part + 1];
    for (int s0 = bound[part]; s0 < r1; s0 += kSlice) {
      const int s1 = std::min(r1, s0 + kSlice);
      o.row0 = s0;
      for (int b = s0; b < s1; b += kLanes) run.block(avx2, w, o, b, std::min(kLanes, s1 - b), b);
      // Reflections without a row have zeros there and add nothing.
      int lastrow = -1;
      for (int s = s0; s < s1; ++s) {
        const bool accepted = out.status[s] == Observed::accepted;
        r[s - s0] = accepted ? out.resid[s] : 0.0f;
        if (accepted) lastrow = s;
      }
      if (lastrow < 0) continue;
      acc.part_add(l, o.rows, s1 - s0, kSliceLd, r, rhs + part * nv);
      for (int v = 0; v < nvar; ++v) last[part * nv + static_cast<size_t>(v)] = o.at(lastrow, v);
      has_rows[part] = 1;
    }
  });
  // Beside the sum of the parts: the counts and sums in reflection order,
  // one task, and the right-hand side in fixed ranges of variables, each
  // variable's parts in their order. A part without rows holds zeros
  // there: they add nothing.
  Frame& f = p.frame;
  auto& dv = st.derivmodule.dv;
  constexpr size_t kVars = 64;
  const int nsum = static_cast<int>((nv + kVars - 1) / kVars);
  acc.parts_finish(&team, 1 + nsum, [&](int t, int) {
    if (t == 0) {
      for (int s = 0; s < nrefl; ++s) tally(st, tg, f, out, s, s);
      for (int l = nparts - 1; l >= 0; --l) {
        if (!has_rows[static_cast<size_t>(l)]) continue;
        if (dv.size() == nv) std::copy_n(last + static_cast<size_t>(l) * nv, nv, dv.begin());
        break;
      }
      return;
    }
    const size_t v0 = static_cast<size_t>(t - 1) * kVars, v1 = std::min(nv, v0 + kVars);
    for (size_t v = v0; v < v1; ++v) {
      float sum = rhs[v];
      for (size_t l = 1; l < static_cast<size_t>(nparts); ++l) sum += rhs[l * nv + v];
      tg.vdfoc[v] += sum;
    }
  });
}

}  // namespace

void derivative_pass(ZernaState& st, DerivPass& p, const Targets& tg) {
  LoofModule& lm = st.loofmodule;
  if (!lm.deriv_store.p) lm.deriv_store.p = std::make_shared<PassStore>();
  PassStore& ps = *static_cast<PassStore*>(lm.deriv_store.p.get());
  Layout& L = ps.L;
  p.gramc = p.gramc && !p.model.anh_coef.empty();
  make_layout(st, p, tg, L);
  const int nrefl = std::max(0, std::min<int>(st.data.nobs, static_cast<int>(st.data.refl.size())));
  zlib::ThreadTeam& team = run_team(st);
  const int nthreads = team.size();
  Runner run(st, p, tg, L);
  const bool avx2 = zlib::simd_avx2();
  ps.work.resize(static_cast<size_t>(nthreads));
  ps.ready.assign(static_cast<size_t>(nthreads), 0);
  ChunkOut out;
  out.width = static_cast<size_t>((std::max(L.nvar, 1) + kLanes - 1) / kLanes * kLanes);
  const size_t width = out.width;
  NormalAccumulator& acc = lm.accum;
  const int nvar = L.nvar;
  Frame& f = p.frame;
  f.sumYo = f.sumYc = 0.0;
  BlasSingleThread one_blas_thread;
  const int nparts = lm.keep_rows || nvar <= 0 || nvar != acc.nvar() ? 0 : acc.part_count(nrefl);
  if (nparts > 0) {
    parts_pass(st, p, tg, run, ps, team, avx2, nrefl, nparts, out);
    return;
  }
  const int kChunk = chunk_length(nrefl, L.nvar);
  // In the full storage the team adds one chunk's rows to the normal
  // equations while it forms the next chunk's: two sets of rows. Every
  // row an accepted reflection takes is written whole (to the lanes'
  // width, or to nvar when folded) before it is read: no fill needed.
  const int ntile = nvar > 0 ? acc.tile_tasks(nthreads) : 0;
  const bool overlap = ntile > 0;
  const size_t chunk_floats = static_cast<size_t>(kChunk) * width;
  float* rows = aligned_rows(lm.chunk_rows, (overlap ? 2 : 1) * chunk_floats);
  ps.slots.size_for(static_cast<size_t>(kChunk), out);
  // Written before they are read.
  float* resid[2] = {at_least(ps.resid[0], static_cast<size_t>(kChunk)),
                     at_least(ps.resid[1], overlap ? static_cast<size_t>(kChunk) : 0)};
  auto& dv = st.derivmodule.dv;

  // The right-hand side in fixed ranges of variables; the matrix by the
  // accumulator's tiles. Sums go in chunk order whatever runs beside them.
  constexpr int kVars = 64;
  const int ngemv = (nvar + kVars - 1) / kVars;
  auto gemv_task = [&](int t, const float* B, int nacc, const float* r) {
    const int v0 = t * kVars, nv = std::min(nvar, v0 + kVars) - v0;
    cblas_sgemv(CblasRowMajor, CblasTrans, nacc, nv, 1.0f, B + v0, static_cast<int>(width), r, 1, 1.0f,
                tg.vdfoc + v0, 1);
  };
  // The chunk whose rows wait to be added (overlap only).
  const float* wait_rows = nullptr;
  const float* wait_resid = nullptr;
  int wait_n = 0;
  auto add_task = [&](int t, int member) {
    if (t < ntile)
      acc.tile_task(t, wait_rows, wait_n, static_cast<int>(width), member);
    else
      gemv_task(t - ntile, wait_rows, wait_n, wait_resid);
  };

  // One job per chunk, with only the chunk's bookkeeping between them.
  for (int c0 = 0, ci = 0; c0 < nrefl; c0 += kChunk, ++ci) {
    const int nc = std::min(kChunk, nrefl - c0);
    const int nb = (nc + kLanes - 1) / kLanes;
    const int cur = overlap ? ci % 2 : 0;
    out.rows = rows + static_cast<size_t>(cur) * chunk_floats;
    const int nadd = wait_n > 0 ? ntile + ngemv : 0;
    team.run(nadd + nb, [&](int t, int member) {
      if (t < nadd) {
        add_task(t, member);
        return;
      }
      const int b = t - nadd;
      const int first = c0 + b * kLanes;
      run.block(avx2, work_of(ps, run, member), out, first, std::min(kLanes, c0 + nc - first), b * kLanes);
    });
    wait_n = 0;

    // Counts, sums and kept rows in reflection order; the accepted rows
    // moved together.
    float* res = resid[cur];
    int nacc = 0;
    for (int s = 0; s < nc; ++s) {
      if (!tally(st, tg, f, out, c0 + s, s)) continue;
      float* row = out.rows + static_cast<size_t>(nacc) * width;
      if (nacc != s) std::copy_n(out.rows + static_cast<size_t>(s) * width, width, row);
      res[static_cast<size_t>(nacc)] = out.resid[static_cast<size_t>(s)];
      if (lm.keep_rows) {
        lm.kept_rows.insert(lm.kept_rows.end(), row, row + nvar);
        lm.kept_residuals.push_back(res[static_cast<size_t>(nacc)]);
      }
      ++nacc;
    }
    if (nacc == 0 || nvar == 0) continue;
    const float* last = out.rows + static_cast<size_t>(nacc - 1) * width;
    if (dv.size() == static_cast<size_t>(nvar)) std::copy(last, last + nvar, dv.begin());
    if (overlap) {
      wait_rows = out.rows;
      wait_resid = res;
      wait_n = nacc;
      continue;
    }
    const float* B = out.rows;
    team.run(ngemv, [&](int t, int) { gemv_task(t, B, nacc, res); });
    acc.add_rows(out.rows, nacc, static_cast<int>(width), &team);
  }
  if (wait_n > 0) team.run(ntile + ngemv, add_task);
}

}  // namespace zerna::sf
