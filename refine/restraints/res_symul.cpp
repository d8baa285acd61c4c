// Local site symmetry imposed softly on the multipoles (RSYMUL, RSYPLM):
// every population that the named symmetry forbids is restrained to zero.
#include <cmath>

#include "Lib/fortran_io.h"
#include "constraints/symplm_table.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "restraints/kind_support.h"
#include "restraints/reader_support.h"
#include "restraints/restraints.h"

namespace zerna {

namespace {

const char* const kPlmNames[35] = {
    "DIPOLE X", "DIPOLE Y", "DIPOLE Z", "4P 3ZZ-1", "4P  XZ  ", "4P  YZ  ", "4P XX-YY", "4P  XY  ", "(5Z2-3)Z",
    "(5Z2-1)X", "(5Z2-1)Y", "Z(XX-YY)", "8P  2XYZ", " X3-3XYY", " Y3-3XXY", "16P   Z4", "16P  XZ3", "16P  YZ3",
    "Z2*X2-Y2", "16P XYZ2", "16P  X3Z", "16P  Y3Z", "16PX4+Y4", "16P  X3Y", "32P  Z5 ", "32P  XZ4", "32P  YZ4",
    "32P X2Z3", "32P XYZ3", "32P X3Z2", "32 X2YZ2", "32P X4Z4", "32P X3YZ", "32P  X5 ", "32P  Y5 "};

// Multipole populations of each level (dipoles up to 32-poles).
int plm_count(int level) {
  // Each level adds the 2l+1 functions of the next order, so level 4 gives 3 + 5 + 7 = 15. Levels
  // below 2 give 0.
  switch (level) {
    case 2: return 3;
    case 3: return 8;
    case 4: return 15;
    case 5: return 24;
    case 6: return 35;
    default: return 0;
  }
}

}  // namespace

// sym_plm_nul clears the flag of each population that the symmetry named in the line forbids, and
// the loop restrains those that are also refined. Populations whose flag is still 1 are left
// alone.
void res_symul(ZernaState& st, int atom, float sigma, const std::string& line) {
  const std::string text = fio::free_line({"ATOM :   ", fullatom(st, atom)});
  if (atom < 1 || atom > st.params.NATOM) return rwarn(st, 5, line, text);
  const int level = atom_rec(st, atom).MLEVEL;
  if (level <= 1) return;
  if (sigma <= 0.0f) return rwarn(st, 2, line, fio::free_line({sigma}));
  std::string keyword;
  {
    SeqRead r(line);
    r.skip(1).word(keyword, 9);
  }
  // f is the reciprocal of the effective sigma: sigma 0.01 with wght 2 and wght_rsymul 1 gives f =
  // 200, logged as 0.005. A zero weight returns here, before 1/f is formed.
  const float f = st.restr.wght_rsymul * st.restr.wght / sigma;
  if (f == 0.0f) return;
  PlmFlags flags;
  flags.fill(1);
  rest_log(st, "");
  sym_plm_nul(st, ptext::lower(keyword), flags, atom, UNIT_RESTRAINTS_LOG);
  const int p0 = atom_p0(st, atom);
  const int n = plm_count(level);
  NormalAdd na(st);
  int count = 0;
  float sum = 0.0f;
  for (int m = 1; m <= n; ++m) {
    if (flags[static_cast<size_t>(m - 1)] != 0) continue;
    // Multipole m stands at offset 12 + m, after the two populations that res_simplm addresses as
    // k = 1 and 2. flags and kPlmNames must keep this same order.
    const int var = var_of(st, p0 + 12 + m);
    if (var <= 0) continue;
    if (++count == 1) rest_log(st, ptext::rtrim(line) + "  sigma(Plm)=" + fio::fmt_f(1.0f / f, 10, 6));
    const float p = par_of(st, p0 + 12 + m);
    const float r = f * p;
    sum += r * r;
    rest_log(st, fio::fmt("(A,A14,A,I2,1X,A8,F9.5,A,F7.2)",
                          {"RSYMUL  ", fullatom(st, atom), " Plm#", m, kPlmNames[m - 1], p, " Plm/Sig=", r}));
    na.diag(var, f * f);
    // The target is zero, so the residual is p itself and this restraint alone would ask for a
    // shift of -p.
    na.rhs(var, -f * f * p);
  }
  st.restr.nrest_class[RC_RSYMUL] += count;
  st.restr.sumsq_class[RC_RSYMUL] += sum;
  if (count > 1)
    rest_log(st, fio::fmt("(A,F8.3)", {"goodness of fit (rsymul) =", std::sqrt(sum / static_cast<float>(count))}));
}

}  // namespace zerna
