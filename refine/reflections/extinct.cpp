// Systematically extinct observed reflections for the CIF writer, and the
// YMIN / FMIN threshold on calculated values.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <unordered_map>

#include "core/errors.h"
#include "core/output_file.h"
#include "core/run_inputs.h"
#include "reflections/reflections.h"
#include "reflections/refl_util.h"
#include "scattering/atomic_tables.h"

namespace zerna {

using namespace refl;

namespace {

// Folds a triple into one integer key in base 200001, so that 0 0 1 lies 1 above 0 0 0 and 0 1 0
// lies 200001 above it. Keys are unique while each index stays within -100000..100000; beyond that
// two triples can share a key.
long long pack(int h, int k, int l) {
  return (static_cast<long long>(h + 100000) * 200001 + (k + 100000)) * 200001 + (l + 100000);
}

// space_group_extinct for a whole list, the operators prepared once.
class ExtinctTest {
 public:
  // absent_ is built even when NSYM is 0, but operator() then never consults it.
  explicit ExtinctTest(const ZernaState& st) : have_ops_(st.symmmodule.NSYM > 0), absent_(st.symmmodule) {}
  // The operators decide where they are known (1 1 1 of P 63 m c has no
  // zero index); the amplitude and a zero index only without them.
  bool operator()(int h, int k, int l, float F) const {
    // F plays no part once operators are known, so such callers may pass any amplitude.
    return have_ops_ ? absent_(h, k, l) : fcalc_extinct(h, k, l, F);
  }
  bool by_operators() const { return have_ops_; }

 private:
  bool have_ops_;
  AbsenceTest absent_;
};

}  // namespace

// Prepares the operators anew on each call; a loop over reflections should hold one ExtinctTest
// instead, as the two functions below do.
bool space_group_extinct(const ZernaState& st, int h, int k, int l, float F) { return ExtinctTest(st)(h, k, l, F); }

// n_allowed counts generated reflections, n_obs_extinct observed ones. With operators the observed
// list is tested directly; without them it is matched against the extinct generated reflections.
// If no generated list is allocated, both stay 0 and no file is written.
void fobs_extin_count(ZernaState& st, int& n_allowed, int& n_obs_extinct) {
  chk(st, "Starting FOBS_EXTIN_COUNT ");
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  if (st.currentstatus.NTABREAD == 0) readtab(st);
  n_allowed = 0;
  n_obs_extinct = 0;
  const Data& d = st.data;
  // One flag per observed reflection, set by whichever branch finds it extinct and read when the
  // file is written. It is sized after readtab, which may still be needed to load the data.
  std::vector<char> mark(static_cast<size_t>(d.nobs), 0);
  int n_extinct = 0;
  if (d.gen_allocated) {
    chkf(st, {"FCAL : Number of HKLs= ", d.ngen});
    chk(st, "print 20 first reflections H K L S Fc");
    chk(st, "& possible extinct reflections (up to 999)");
    const ExtinctTest extinct(st);
    // Without operators: observed reflections by index triple, so that each
    // extinct generated reflection finds its matches (and Friedel mates).
    std::unordered_multimap<long long, int> obs;
    if (!extinct.by_operators()) {
      obs.reserve(d.refl.size() * 2);
      for (int o = 0; o < d.nobs; ++o) {
        const Reflection& r = d.refl[static_cast<size_t>(o)];
        // A multimap, because the same triple may be measured more than once and every copy has to
        // be marked.
        obs.emplace(pack(static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l)), o);
      }
    }
    // The lattice factor has to be in the amplitude before the test, since without operators F is
    // compared with an absolute threshold.
    const float S = st.symmmodule.LATMULT;
    for (int c = 0; c < d.ngen && c < static_cast<int>(d.gen_refl.size()); ++c) {
      const GenRefl& g = d.gen_refl[static_cast<size_t>(c)];
      const float A = S * g.gen_a3, B = S * g.gen_b3;
      const float F = std::sqrt(A * A + B * B);
      if (c < 20) chk(st, fio::fmt("(A,3I4,F6.3,F12.6)", {"hkls Fc", g.gen_h, g.gen_k, g.gen_l, g.gen_sint, F}));
      if (!extinct(g.gen_h, g.gen_k, g.gen_l, F)) {
        ++n_allowed;
        continue;
      }
      ++n_extinct;
      // Only the printing stops at 999; n_extinct goes on counting for the summary.
      if (n_extinct <= 999) chkf(st, {"h*k*l=0  and  Fcalc<1E-3 ", g.gen_h, g.gen_k, g.gen_l, F});
      auto count = [&](int h, int k, int l) {
        auto range = obs.equal_range(pack(h, k, l));
        for (auto it = range.first; it != range.second; ++it) {
          ++n_obs_extinct;
          mark[static_cast<size_t>(it->second)] = 1;
        }
      };
      if (!extinct.by_operators()) {
        count(g.gen_h, g.gen_k, g.gen_l);
        // 0 0 0 is its own Friedel mate, so a second lookup would count the same observations
        // twice.
        if (g.gen_h != 0 || g.gen_k != 0 || g.gen_l != 0) count(-g.gen_h, -g.gen_k, -g.gen_l);
      }
    }
    // The operators judge an observed reflection in whatever orientation
    // it was measured (0 3 0 as well as the generated 3 0 0).
    if (extinct.by_operators())
      for (int o = 0; o < d.nobs; ++o) {
        const Reflection& r = d.refl[static_cast<size_t>(o)];
        // The 0.0f is a mere placeholder: this loop runs only with operators.
        if (!extinct(static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l), 0.0f)) continue;
        ++n_obs_extinct;
        mark[static_cast<size_t>(o)] = 1;
      }
  }
  if (n_obs_extinct > 0) {
    lstf(st, {"Initial # of observed reflections:", d.nobs});
    warning(st, UNIT_LISTING, "", "there are extinct reflections among observed data");
    const std::string name = work_path(st, "OBS_NOEXTINCT.hkl");
    claim_output(st, name);
    OutputFile f(st, name);
    lst(st, "");
    lst(st, "Writing hkl obs reflections in file:  " + name);
    lstf(st, {"Extinct obs reflections are commented"});
    lstf(st, {"It is recommended to finish the refinement", " without extinct reflections "});
    f << "!   h    k     l       Fobs^" << fio::fmt_i(fpower(st), 1) << "     sigma" << '\n';
    for (int o = 0; o < d.nobs; ++o) {
      const Reflection& r = d.refl[static_cast<size_t>(o)];
      const bool m = mark[static_cast<size_t>(o)] != 0;
      // The mark takes the first column and a blank replaces it on other rows, so the columns line
      // up either way.
      std::string line = m ? "!" : " ";
      line += fio::fmt("(3I5,F14.4,F12.4)", {static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l), r.yobs,
                                             r.sigma_obs});
      line += r.free == 1 ? "F" : " ";
      line += "   ";
      line += m ? "EXTIN" : "     ";
      f << line << '\n';
      if (!f) {
        lst(st, "");
        lst(st, "Problem in writing reflection:");
        lstf(st, {static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l), r.yobs, r.sigma_obs});
        errorw(st, 0, "writing reflections excluding extinct ones:", "in file: ", name);
      }
    }
    f.close();
    lst(st, "");
    lst(st, " Number of calc reflections treated as Extinct:" + fio::fmt_i(n_extinct, 7));
    lstf(st, {" with criterion H*K*L=0 and |Fcalc|<1.E-3 ", " (printed in zerna.check)"});
    lst(st, "");
    lst(st, "Number of calc non-extinct reflections:" + fio::fmt_i(n_allowed, 8));
  }
  if (d.gen_allocated) {
    chk(st, "");
    chk(st, " Number of Extinct observed reflections :" + fio::fmt_i(n_obs_extinct, 7));
  }
  chk(st, "done Subroutine FOBS_EXTIN_COUNT  ");
}

void warn_extinct_observed(ZernaState& st) {
  Data& d = st.data;
  if (d.extinct_told == d.data_used) return;
  // Noted before the search, so a data set without extinct reflections is not searched again
  // either; a change of data_used brings the test back.
  d.extinct_told = d.data_used;
  // The loops keep A + iB without the symmetry multiplicity, as the
  // generated list does.
  const float S = st.symmmodule.LATMULT;
  // I/sigma(I) of a stored value: F / (2 sigma(F)) for amplitudes.
  const float isig_factor = fpower(st) == 2 ? 1.0f : 0.5f;
  struct Found {
    int h, k, l;
    float isig;
  };
  std::vector<Found> found;
  const ExtinctTest extinct(st);
  for (const Reflection& r : d.refl) {
    // Without operators the verdict rests on this amplitude, so calc_a and calc_b must already
    // hold the current model's values when this function is called.
    const float A = S * r.calc_a, B = S * r.calc_b;
    const int h = static_cast<int>(r.h), k = static_cast<int>(r.k), l = static_cast<int>(r.l);
    if (!extinct(h, k, l, std::sqrt(A * A + B * B))) continue;
    // A sigma of zero or below gives a ratio of 0 instead of a division by it; the reflection
    // still counts in the total.
    found.push_back({h, k, l, r.sigma_obs > 0.0f ? isig_factor * r.yobs / r.sigma_obs : 0.0f});
  }
  if (found.empty()) return;
  const size_t nshow = std::min<size_t>(found.size(), 5);
  // Only the first nshow entries end up ordered, which is all the message prints; found.size()
  // remains the full count.
  std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(nshow), found.end(),
                    [](const Found& a, const Found& b) { return a.isig > b.isig; });
  std::string list;
  for (size_t i = 0; i < nshow; ++i)
    list += fio::fmt("(2X,3I4,A,F7.1,A)", {found[i].h, found[i].k, found[i].l, " (I/sig", found[i].isig, ")"});
  warning(st, UNIT_LISTING, "",
          "observed reflections that the space group forbids (systematically absent): " +
              std::to_string(found.size()) + ", the strongest:",
          list);
  lst(st, " They are refined with Fcalc = 0 (criterion H*K*L=0 and |Fcalc|<1.E-3): check the space group,");
  lst(st, " or leave them out (OMIT h k l, or the file OBS_NOEXTINCT.hkl that WRIT CIF writes)");
}

void hkl_min_ycalc(ZernaState& st, const std::string& line) {
  std::string w;
  // Starts from the current cutoff; w merely takes up the leading keyword.
  float v = st.options.YCALC_MIN;
  fio::ListReader r(line);
  r >> w >> v;
  // A slash that ends the input counts as a failed read, just like a missing or malformed number.
  // The old cutoff then stays, and is listed ahead of the warning.
  const bool ok = static_cast<bool>(r) && !r.ended_by_slash();
  if (ok) st.options.YCALC_MIN = v;
  lst(st, "Apply a minimum Ycalc cutoff on hkl data: " + fio::fmt_f(st.options.YCALC_MIN, 7, 2));
  if (!ok) warning(st, UNIT_LISTING, "", rtrim(line), "cannot read min_Ycalc");
}

}  // namespace zerna
