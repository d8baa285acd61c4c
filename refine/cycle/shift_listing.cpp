// The shift table of one cycle in the listing: old value, shift, new value,
// standard uncertainty and their ratio for every refined parameter, in
// crystallographer's units (U rather than B or the stored anisotropic
// coefficients, populations per atom rather than occupancy-weighted ones).
// Physical limits on kappa, kappa' and the displacement parameters are
// enforced here, in the parameter vector, before it goes back to the model.
#include <algorithm>
#include <cmath>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/numtext.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "cycle/cycle.h"
#include "cycle/param_labels.h"
#include "model/atom_lookup.h"
#include "model/atoms.h"
#include "model/kappa.h"
#include "model/line_tools.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

constexpr float kBtoU = 1.0f / (8.0f * 3.14159265f * 3.14159265f);

std::string pad(const std::string& s, size_t n) {
  std::string r = s.substr(0, std::min(n, s.size()));
  r.resize(n, ' ');
  return r;
}

std::string chareal15(float x) {
  std::string t;
  zlib::chareal(t, x);
  return pad(t, 15);
}

struct Lister {
  ZernaState& st;
  std::vector<float>& shift;
  std::vector<float>& sigma;
  const std::vector<float>& old;
  std::vector<std::string>& note;
  std::vector<float>& parm;

  int var(int p) const {  // variable of position p, 0 when fixed
    const auto& k = st.refinement.KIREF;
    return p >= 1 && static_cast<size_t>(p) <= k.size() ? k[static_cast<size_t>(p - 1)] : 0;
  }
  float& sh(int k) { return shift[static_cast<size_t>(k - 1)]; }
  float& sg(int k) { return sigma[static_cast<size_t>(k - 1)]; }
  float od(int p) const { return old[static_cast<size_t>(p - 1)]; }
  float& pm(int p) { return parm[static_cast<size_t>(p - 1)]; }
  std::string nt(int k) const {
    return static_cast<size_t>(k) <= note.size() ? pad(note[static_cast<size_t>(k - 1)], 24) : std::string(24, ' ');
  }
  // The table's lines gather in `text` and go to the listing in one write,
  // before anything else writes there (warn) and at the end.
  void lst(std::string_view s) {
    text += s;
    text += '\n';
  }
  void flush() {
    if (!text.empty() && st.io.listing.is_open()) st.io.listing.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
  }
  template <class... Texts>
  void warn(const Texts&... t) {
    flush();
    warning(st, UNIT_LISTING, t...);
  }
  void four(const char* f, std::vector<fio::Value> head, float o, float s, float n, float g, float r,
            const std::string& tail = std::string()) {
    head.insert(head.end(), {o, s, n, g, r});
    std::string line = fio::fmt(f, head);
    lst(line + tail);
  }
  // "(A8,1X,A14,4F11.6,F9.3)" field by field, then the note of variable k
  // (24 columns): the line of every refined atomic parameter, thousands in a
  // large model. The label is cut or padded to its 8 columns.
  void atom_line(std::string_view label, const std::string& atom, float o, float s, float n, float g, float r,
                 int k) {
    zlib::append_fit(text, label, 8);
    text += ' ';
    fio::append_a(text, atom, 14);
    for (float v : {o, s, n, g}) fio::append_f(text, v, 11, 6);
    fio::append_f(text, r, 9, 3);
    const std::string_view t = static_cast<size_t>(k) <= note.size() ? std::string_view(note[static_cast<size_t>(k - 1)])
                                                                       : std::string_view();
    zlib::append_fit(text, t, 24);
    text += '\n';
  }
  std::string text;
};

}  // namespace

void parshprt(ZernaState& st, std::vector<float>& shift, std::vector<float>& sigma,
              const std::vector<float>& old, float occsum, float dpop, float dep_su,
              std::vector<std::string>& note) {
  st.io.to_check(fio::free_line({"STARTING PARSHPRT"}));
  Lister L{st, shift, sigma, old, note, st.refinement.PARM, std::string()};
  const Params& pr = st.params;
  const int nvar = st.refinement.NVAR;
  // About a line of 101 characters per variable and some heads: the table
  // grows in place instead of being copied as it doubles.
  L.text.reserve(static_cast<size_t>(std::max(nvar, 0) + 40) * 104);
  const float thr = st.options.SHIFTCUT;
  const auto& ikref = st.refvars.IKREF;

  // Large uncertainties (the first variable, normally the scale, is left out).
  bool large = false;
  for (int j = 1; j <= nvar && static_cast<size_t>(j) <= ikref.size(); ++j)
    if (L.var(ikref[static_cast<size_t>(j - 1)]) > 1 && L.sg(j) > 1.0f) large = true;
  if (large)
    L.warn("", "some variables have a large standard deviation  >1.",
            "FILT option or  point symmetry constraints POINTS may be useful");

  const std::string dashes(75, '-');
  L.lst(dashes);
  L.lst(std::string(7, ' ') + "PARAMETER" + std::string(9, ' ') + "OLD VALUE" +
        (st.options.METHOD == "LS" ? "   SHIFT    NEW VALUE   SIGMA  SHIFT/SIGMA"
                                   : "   SHIFT    NEW VALUE  SIGMA>  SHIFT/SIGMA"));
  L.lst(dashes);

  const int nscale = pr.NSCALE;
  // Scale factors.
  for (int p = 1; p <= nscale - 1; ++p) {
    const int k = L.var(p);
    if (k == 0) continue;
    const float r = L.sh(k) / std::max(L.sg(k), 1.0e-20f);
    L.lst(fio::fmt("(A,I3,F13.6,3F11.6,F9.3)", {"  SCAle factor No.", p, L.od(p), L.sh(k), L.pm(p), L.sg(k), r}));
  }
  // Global block.
  const char* kF6 = "(A,4F11.6,F10.3)";
  for (int p = nscale; p <= nscale + 15; ++p) {
    const int k = L.var(p);
    if (k == 0) continue;
    const float r = L.sh(k) / L.sg(k);
    const int m = p - nscale;
    if (m == 0) {
      L.four(kF6, {pad("f\" multiplier", 22)}, L.od(p), L.sh(k), L.pm(p), L.sg(k), r);
    } else if (m <= 6) {
      const bool iso = pr.UOVERMODE == 1;
      if (iso && m > 1) continue;
      if (m == 1) L.lst("B   =   8Pi^2 * U   =   78.9 U");
      const float u = pr.OVERU[static_cast<size_t>(m - 1)];
      if (iso) {
        L.four(kF6, {"B overall             "}, u, L.sh(k), u + L.sh(k), L.sg(k), r);
        L.four(kF6, {"U overall             "}, u * kBtoU, L.sh(k) * kBtoU, (u + L.sh(k)) * kBtoU, L.sg(k) * kBtoU, r);
      } else {
        static const char* const kComp[6] = {"11", "22", "33", "12", "13", "23"};
        const float f = st.cellmodule.UIJFAC[static_cast<size_t>(m - 1)];
        L.four("(A,A2,3X,4F11.6,F10.3)", {"Uani overall U", kComp[m - 1]}, u / f, L.sh(k) / f, (u + L.sh(k)) / f,
               L.sg(k) / f, r);
      }
      L.lst(fio::free_line({"Notice: B_overall is directly applied to Uij's"}));
      L.lst(fio::free_line({"Therefore Bover=0 in output", " molecular file"}));
    } else if (m == 7) {
      if (L.pm(p) > 1.0f || L.pm(p) < 0.0f) L.warn("Ksolv", chareal15(L.pm(p)));
      L.four("(A,4F11.4,F10.3)", {"parameter K solvent   "}, L.od(p), L.sh(k), L.pm(p), L.sg(k), r);
    } else if (m == 8) {
      const float b = L.pm(p);
      const bool plain = st.checkpars.SOLVT != 0 && st.checkpars.SBULK == 0;
      if (b > 150.0f || (b < 0.0f && plain) || (b < -30.0f && !plain))
        L.warn("Bsolv", chareal15(b));
      L.four("(A,4F11.4,F10.3)", {"parameter B solvent   "}, L.od(p), L.sh(k), L.pm(p), L.sg(k), r);
    } else if (m == 9) {
      L.four(kF6, {"EXTinction * 10000    "}, L.od(p), L.sh(k), L.pm(p), L.sg(k), r);
      L.lst("");
      L.flush();
      parsh_extin(st);
    }
  }

  // Kappa sets, then their kappa' values.
  const int w = 6 + pr.NKP2;
  const int kap0 = nscale + 16;
  auto limit = [&](int p, const char* hi, const char* lo, int a) {
    const std::string who = "atom " + fullatom(st, a);
    if (L.pm(p) > 3.0f) {
      L.warn(hi, chareal15(L.pm(p)), who);
      L.pm(p) = 3.0f;
    } else if (L.pm(p) < 0.3f) {
      L.warn(lo, chareal15(L.pm(p)), who);
      L.pm(p) = 0.3f;
    }
  };
  auto atom_name = [&](int a) {
    return a >= 1 && a <= pr.NATOM ? pad(pr.ATOME[static_cast<size_t>(a - 1)].NAME, 5) : std::string(5, ' ');
  };
  auto& kappa_moves = st.cycle.kappa_shift_su;
  const std::vector<CycleRecords::KappaShift> before = std::move(kappa_moves);
  kappa_moves.clear();
  auto record = [&](int p, float r) {
    float prev = 0.0f;
    for (const auto& b : before)
      if (b.position == p) prev = b.last;
    kappa_moves.push_back({p, r, prev});
  };
  for (int s = 1; s <= pr.NKAPPA; ++s) {
    const int p = kap0 + (s - 1) * w;
    const int k = L.var(p);
    if (k == 0) continue;
    const float r = L.sh(k) / L.sg(k);
    record(p, r);
    if (!(std::fabs(r) >= thr)) continue;
    const int a = findkatom(st, s);
    limit(p, "KAPPA1>3", "KAPPA1<0.3", a);
    const bool ell = static_cast<size_t>(s - 1) < pr.KAPEL.size() && pr.KAPEL[static_cast<size_t>(s - 1)] == 'E';
    if (ell) {
      int sum = 0;
      for (int e = 0; e < 6; ++e) sum += L.var(p + e);
      if (sum != 0) L.lst(fio::free_line({"ELLIPTICAL KAPPA1**-1"}));
      for (int e = 1; e <= 6; ++e) {
        const int kk = L.var(p + e - 1);
        if (kk == 0) continue;
        L.four("(A,I1,A,I4,4X,4F11.6,F10.3)", {"RKappaE ", e, "  set", s}, L.od(p + e - 1), L.sh(kk),
               L.pm(p + e - 1), L.sg(kk), L.sh(kk) / L.sg(kk));
      }
      if (sum != 0) L.lst("");
    } else {
      L.four("(A,I3,4X,A5,2X,4F11.6,F10.3)", {"Kappa1 #", s, atom_name(a)}, L.od(p), L.sh(k), L.pm(p), L.sg(k), r,
             L.nt(k));
    }
  }
  const bool level = pr.KAPPA_MODE.compare(0, 5, "LEVEL") == 0;
  for (int s = 1; s <= pr.NKAPPA; ++s)
    for (int j = 1; j <= pr.NKP2; ++j) {
      const int p = kap0 + (s - 1) * w + 6 + (j - 1);
      const int k = L.var(p);
      if (k == 0) continue;
      const float r = L.sh(k) / L.sg(k);
      record(p, r);
      if (!(std::fabs(r) >= thr)) continue;
      const int a = findkatom(st, s);
      limit(p, "KAPPA2>3", "KAPPA2<0.3", a);
      const std::string lab = level ? "Kapa2" + std::string(1, j <= 9 ? static_cast<char>('0' + j) : '*') : "Kappa2";
      L.four("(A6,A,I3,4X,A5,2X,4F11.6,F10.3)", {lab, " #", s, atom_name(a)}, L.od(p), L.sh(k), L.pm(p), L.sg(k), r,
             L.nt(k));
    }
  L.lst("");

  // Atoms.
  const int jnrf = st.refvars.ref_atom;
  const int nm1 = st.refvars.ref_param;
  const int atom0 = kap0 + pr.NKAPPAR;
  const int nat = st.param_ref.NPARAT;
  const auto& occold = st.param_ref.OCCOLD;
  const auto& ufac = st.cellmodule.UIJFAC;
  for (int ia = 1; ia <= pr.NATOM; ++ia) {
    const AtomRec& at = pr.ATOME[static_cast<size_t>(ia - 1)];
    const float oc = static_cast<size_t>(ia) <= occold.size() ? occold[static_cast<size_t>(ia - 1)] : at.OCC;
    const float V = population_scale(oc, at.MULT != 0.0f ? at.MULT : 1.0f, 0.01f);
    const std::string full = fullatom(st, ia);
    for (int m = 1; m <= nat; ++m) {
      const int p = atom0 + (ia - 1) * nat + m - 1;
      if (jnrf != 0 && ia == std::abs(jnrf) && p == nm1) {
        // The population that electroneutrality determines; its uncertainty
        // has its own place (dep_su), not a variable's.
        const float sd = dep_su;
        const float rr = sd != 0.0f ? -dpop / sd : 0.0f;
        L.lst("");
        if (jnrf > 0) {
          L.lst("Reference atom for electroneutrality  constrain  d[Val] = -SUM (dVAL*OCCUPANCY/MULTIPLICITY)");
          L.lst(fio::fmt("(2A,F9.3)", {"sum Occup/Multiplicity of atoms ", "Pval constrained to reference atom: ", occsum}));
          L.four("(A,A14,4F11.6,F9.3)", {"Refer VAL", full}, V * L.od(p), -dpop, V * L.pm(p), V * sd, rr / V,
                 std::string(24, ' '));
        } else {
          L.lst("Reference atom for electroneutrality  constrain  dP00 = -SUM(dP00) ");
          L.four("(A,A14,4F11.6,F9.3)", {"Refer P00", full}, V * L.od(p), -V * dpop, V * L.pm(p), V * sd, rr,
                 std::string(24, ' '));
        }
        L.lst("");
      }
      const int k = L.var(p);
      if (k == 0) continue;
      float o = L.od(p), n = L.pm(p);
      if (m >= 5 && m <= 10) {
        if (at.UTYPE == 1) {
          L.sh(k) *= kBtoU;
          L.sg(k) *= kBtoU;
          o *= kBtoU;
          n *= kBtoU;
          if (n < 0.0f) {
            L.warn(pad("Uiso=" + chareal15(n) + "<0 reset to zero" + full, 50));
            n = 0.0f;
            L.pm(p) = 0.0f;
          }
        } else {
          const float f = ufac[static_cast<size_t>(m - 5)];
          L.sh(k) /= f;
          L.sg(k) /= std::fabs(f);
          o /= f;
          n /= f;
          if (m <= 7 && n <= 0.0f) {
            // Left to the check of the tensor, which brings it to the
            // nearest positive-definite one that its site allows.
            L.warn("new Uii=" + chareal15(n) + "<0.  tensor made positive " + full);
          } else if (m >= 8 && n <= -0.5f) {
            L.warn(pad("new Uij = " + chareal15(n) + " < -0.5  was reset to -0.5", 51));
            n = -0.5f;
            L.pm(p) = -0.5f * f;
          }
        }
      } else if (m >= 11) {
        o *= V;
        L.sh(k) *= V;
        n *= V;
        L.sg(k) *= V;
      }
      const auto& ride = st.cycle.NRIDEVAR;
      const bool riding = static_cast<size_t>(k) <= ride.size() && ride[static_cast<size_t>(k - 1)] != 0;
      if (L.sg(k) == 0.0f && !riding) {
        const auto& lab = st.labelref.KILAB;
        L.warn("SD=0", static_cast<size_t>(k) < lab.size() ? lab[static_cast<size_t>(k)] : "");
        L.sg(k) = 1.0e-10f;
      }
      const float r = L.sh(k) / L.sg(k);
      if (std::fabs(r) >= thr) {
        const auto& lab = st.labelref.KILAB;
        const std::string_view kl = static_cast<size_t>(k) < lab.size() ? std::string_view(lab[static_cast<size_t>(k)])
                                                                         : std::string_view();
        L.atom_line(kl, full, o, L.sh(k), n, L.sg(k), r, k);
      }
    }
  }

  // Gram-Charlier terms, on their reporting scale.
  const ParamAnh& ah = st.param_anh;
  int selected = 0;
  for (int32_t p : st.indices.anhar)
    if (p >= 1 && static_cast<size_t>(p) <= st.refinement.KIREF01.size()) selected += st.refinement.KIREF01[static_cast<size_t>(p - 1)];
  if (selected > 0 && ah.ANHSWITCH != 0) {
    L.lst("");
    L.lst("ANHARMONIC GRAM-CHARLIER COEFFICIENTS : ");
    const int ncoef = std::max(ah.MAXANH, 1);
    int t = 0, h = 1;
    for (int32_t p : st.indices.anhar) {
      if (++t > ncoef) {
        t = 1;
        ++h;
        L.lst("");
      }
      const int k = L.var(p);
      if (k == 0) continue;
      const int atom = static_cast<size_t>(h) <= ah.NATNO.size() ? ah.NATNO[static_cast<size_t>(h - 1)] : 0;
      L.four("(A8,A14,4F11.6,F9.3)", {param_label(47 + t), fullatom(st, atom)}, L.od(p), L.sh(k), L.pm(p), L.sg(k),
             L.sh(k) / L.sg(k), L.nt(k));
      L.lst("");
    }
  }
  L.flush();
  st.io.to_check(fio::free_line({"DONE PARSHPRT"}));
}

namespace {

// Ranges of refined light-atom kappas: kappa follows the net charge, so the
// atoms of a molecular crystal stay within 0.8 - 1.2 (the contracted bonded
// hydrogen up to 1.4); kappa' fitted to theoretical densities stays well
// inside 0.6 - 1.6. Heavier atoms are not judged.
constexpr int kLightZ = 10;
constexpr float kKappaLow = 0.8f, kKappaHigh = 1.2f, kKappaHighH = 1.4f;
constexpr float kKappa2Low = 0.6f, kKappa2High = 1.6f;
// A kappa' shift below a tenth of its uncertainty no longer moves it.
constexpr float kMoving = 0.1f;

std::string fixed3(float v) { return ptext::trim(fio::fmt_f(v, 10, 3)); }

}  // namespace

void kappa_range_check(ZernaState& st, bool converged, float crit) {
  const Params& pr = st.params;
  const int kap0 = pr.NSCALE + 16;
  const int w = 6 + pr.NKP2;
  const bool level = pr.KAPPA_MODE.compare(0, 5, "LEVEL") == 0;
  const CycleRecords& cy = st.cycle;
  // Without a criterion the cycles ran their number: they did not converge
  // unless the last one barely moved anything.
  const bool unconverged = !converged && (crit > 0.0f || !(cy.max_shift_su < kMoving));
  const float moving = std::max(crit, kMoving);
  auto tell = [&st](const char* code, const std::string& what, const std::string& why) {
    warning(st, UNIT_LISTING, code, what, why);
    st.io.to_console(" WARNING  Zerna: " + what + ": " + why);
  };
  for (const auto& ks : cy.kappa_shift_su) {
    const int p = ks.position;
    const int q = p - kap0;
    if (q < 0 || w <= 0) continue;
    const int s = q / w + 1, slot = q % w;
    if (s > pr.NKAPPA || static_cast<size_t>(s) > pr.KAPA1.size()) continue;
    if (static_cast<size_t>(s - 1) < pr.KAPEL.size() && pr.KAPEL[static_cast<size_t>(s - 1)] == 'E') continue;
    const int a = findkatom(st, s);
    if (a < 1) continue;
    const int z = zlib::type_atomic_number(ptext::trim(pr.ATOME[static_cast<size_t>(a - 1)].CHEM));
    if (z < 1 || z > kLightZ) continue;
    const std::string who = "set " + std::to_string(s) + " (" + ptext::trim(fullatom(st, a)) + ")";
    if (slot == 0) {
      const float v = pr.KAPA1[static_cast<size_t>(s - 1)][0];
      const float hi = z == 1 ? kKappaHighH : kKappaHigh;
      if (!(v >= kKappaLow && v <= hi))
        tell("KAPPA1 RANGE", "kappa of " + who + " = " + fixed3(v),
             "outside " + fixed3(kKappaLow) + " - " + fixed3(hi) + " of a light atom");
      continue;
    }
    const int j = slot - 6 + 1;
    if (j < 1 || j > pr.NKP2) continue;
    const float v = pr.KAPA2[static_cast<size_t>(s - 1)][static_cast<size_t>(j - 1)];
    const std::string name = level ? "kappa'(" + std::to_string(j) + ")" : std::string("kappa'");
    if (!(v >= kKappa2Low && v <= kKappa2High))
      tell("KAPPA2 RANGE", name + " of " + who + " = " + fixed3(v),
           "outside " + fixed3(kKappa2Low) + " - " + fixed3(kKappa2High) + " of a light atom");
    // Moving: a shift of a tenth of sigma or more in the last cycle, in the
    // direction of the one before; a value that swings back and forth
    // about its place has settled as far as the data tell.
    const bool drifts = std::fabs(ks.last) >= moving && ks.last * ks.previous >= 0.0f;
    if (unconverged && drifts)
      tell("KAPPA2 MOVES", name + " of " + who + " = " + fixed3(v) + " still moves",
           "last shift/sigma " + ptext::trim(fio::fmt_f(ks.last, 10, 2)) + " and the refinement did not converge");
  }
}

}  // namespace zerna
