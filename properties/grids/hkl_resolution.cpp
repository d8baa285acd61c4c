// The resolution range of a reflection file: shown, and narrowed on request
// as spacings (A) or as sin(theta)/lambda (1/A).
#include <algorithm>

#include "Lib/fortran_io.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/reflection_io.h"
#include "properties/grids/reflections.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

// Sets the sin(theta)/lambda range and the matching spacings in the datamodule, starting from the
// file's own limits and narrowing them by the user's answers. When the same file is used again,
// the new range is compared with the one held on entry: a change restores the full reflection list
// for a new cut, and no change tells the caller to skip. Without same_file, skip and the two old
// limits are left untouched.
void hkl_resolution(VZernaState& st, bool same_file, bool& skip, double& old_sintmin, double& old_sintmax) {
  DataModule& d = st.datamodule;
  chk(st, "start subroutine hkl_resolution ");
  if (same_file) {
    // Saved first, because the limits are reset to the file's own just below.
    old_sintmin = d.sintmin;
    old_sintmax = d.sintmax;
  }
  // Keeps a zero lower limit from dividing by zero: 0.5 / 0.0005000005 is 999.999 A, which still
  // fits the F8.3 field.
  const double floor_s = 0.0005000005;
  d.sintmin = std::min(d.sintmin_orig, 10.0);
  d.sintmax = std::min(d.sintmax_orig, 10.0);
  d.resmin = 0.5 / std::max(d.sintmin, floor_s);
  d.resmax = 0.5 / std::max(d.sintmax, floor_s);
  refl::usr(st, fio::fmt("(A,2F8.2)", {" sinTheta/Lambda Min, Max (Angstrom-1) :", d.sintmin, d.sintmax}));
  refl::usr(st, fio::fmt("(A,2F8.3)", {" Resolution Limits of data (Angstrom)  :", d.resmin, d.resmax}));
  refl::usr(st, fio::fmt("(A,I8)", {" Number of Reflections in file  :", d.nobs}));

  std::string yn;
  askanswer_char(st, yn, 1, "N", true, " Do you want to change the resolution range ?  Y/[N] :", " Your Choice : ", 1,
                 {"Y", "N"});
  if (vt::trim(yn) == "Y") {
    std::string rs;
    askanswer_char(st, rs, 1, "R", true, " Range in Resolution or SinTheta/Lambda ? [R]/S :", " Your choice : ", 1,
                   {"R", "S"});
    std::vector<double> ans;
    if (vt::trim(rs) == "S") {
      const double lo = d.sintmin, hi = d.sintmax;
      const Bounds<double> b{{{lo, hi}, {lo, hi}}, "MNX"};
      askanswer_real(st, 2, ans, "(2F9.3)", {lo, hi},
                     fio::fmt("(A,2F6.3,A)", {" SinTheta/Lambda Limits (Angstrom^-1)? [", lo, hi, " ] : "}),
                     "  SinTheta/Lambda Limits (Angstrom^-1) : ", &b);
      d.sintmin = std::min(ans[0], ans[1]);
      d.sintmax = std::max(ans[0], ans[1]);
      d.resmin = 0.5 / std::max(d.sintmin, 0.001);
      d.resmax = 0.5 / std::max(d.sintmax, 0.001);
    } else {
      // Spacing runs against angle, so resmax is the smaller number and serves as the lower bound.
      const double lo = d.resmax, hi = d.resmin;
      const Bounds<double> b{{{lo, hi}, {lo, hi}}, "MNX"};
      askanswer_real(st, 2, ans, "(2F9.3)", {lo, hi},
                     fio::fmt("(A,2F7.3,A5)", {"  Resolution Limits (Angstrom)? [", d.resmin, d.resmax, " ] :"}),
                     "  Resolution Limits (Angstrom) : ", &b);
      // The limits may come in either order: 0.8 and 20 give resmin 20 and resmax 0.8, hence
      // sintmin 0.025 and sintmax 0.625.
      d.resmin = std::max(ans[0], ans[1]);
      d.resmax = std::min(ans[0], ans[1]);
      d.sintmin = 0.5 / std::max(d.resmin, 0.001);
      d.sintmax = 0.5 / std::max(d.resmax, 0.001);
      // Undoes the floor above: a spacing of 999.999 stands for a lower limit of 0.
      if (d.resmin > 900.0) d.sintmin = 0.0;
      if (d.sintmax > 5.0) d.sintmax = 5.0;
      if (d.resmax < static_cast<double>(0.1f)) d.resmax = static_cast<double>(0.1f);
    }
  }
  lst(st, fio::fmt("(A,2F9.3)", {" sinTheta/Lambda ANGSTROM**-1", d.sintmin, d.sintmax}));
  if (same_file) {
    if (old_sintmin != d.sintmin || old_sintmax != d.sintmax) {
      // The cut and the extension alter observ in place, so a new range must start from the
      // untouched copy. extended_hkl is cleared with it, or hklextend would return early.
      std::copy(d.observ_orig.begin(), d.observ_orig.begin() + d.nobs, d.observ.begin());
      d.extended_hkl = false;
      d.noall = d.nobs;
      skip = false;
    } else {
      skip = true;
    }
  }
  chk(st, "done subroutine hkl_resolution ");
}

}  // namespace vzerna
