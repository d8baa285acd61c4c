// Merging of a reflection list that still holds repeated or symmetry-
// equivalent reflections, and the merged list written as a text file.
// An entry counts as merged away when its sigma is exactly 0.
#include <cmath>
#include <fstream>

#include "Lib/fortran_io.h"
#include "properties/core/outputs.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/reflections.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

// Merges repeated reflections in the working list of the datamodule. hklident averages entries
// with equal indices, while hklidentsym drops those that a symmetry operator makes from an earlier
// entry. Both mark an absorbed entry with a zero sigma, let hklreduce squeeze the marked ones out
// in place, and store the shorter count in noall. hklwrit prints the first noall entries, so it
// gives a merged list only after one of the two has run.
void hklreduce(VZernaState& st, int& n) {
  DataModule& d = st.datamodule;
  chk_free(st, {"start hklreduce"});
  const int old = n;
  int kept = 0;
  // kept never runs ahead of i, so the copy never overwrites an entry still to be read, and the
  // survivors keep their order.
  for (int i = 0; i < n; ++i)
    if (d.observ[static_cast<size_t>(i)].sigf != 0.0) d.observ[static_cast<size_t>(kept++)] = d.observ[static_cast<size_t>(i)];
  n = kept;
  for (size_t i = static_cast<size_t>(n); i < d.observ.size(); ++i) {
    Observation& o = d.observ[i];
    o.hkl = {0, 0, 0};
    o.fobs = o.fcal = o.phas = o.sigf = 0.0;
    o.norm = 0;
  }
  chk_free(st, {"done hklreduce", old, " ->", n});
}

// Compares all pairs, so the time grows with the square of the list. The first entry of a group
// absorbs the later ones: its fobs and sigf are combined, its fcal and phas stay its own.
void hklident(VZernaState& st) {
  DataModule& d = st.datamodule;
  chk_free(st, {"Starting subroutine identhkl"});
  int m = d.noall;
  lst_free(st, {"number reflections initially   :", m});
  prt_free(st, {"number reflections initially   :", m});
  int multiple = 0;
  for (int i = 0; i < m; ++i) {
    Observation& a = d.observ[static_cast<size_t>(i)];
    for (int j = i + 1; j < m; ++j) {
      Observation& b = d.observ[static_cast<size_t>(j)];
      // An entry merged away already (sigma 0) has no weight to give.
      if (a.sigf == 0.0 || b.sigf == 0.0 || b.hkl != a.hkl) continue;
      // The weights 1/sigma add up in the running entry, 1/s = 1/sa + 1/sb, so a third copy meets
      // the summed weight of the first two. Fo 10 with sigma 1 and Fo 13 with sigma 2 give s = 2/3
      // and Fo = (6.5 + 10) * 2/3 = 11.
      const double s = a.sigf * b.sigf / (a.sigf + b.sigf);
      a.fobs = (b.fobs / b.sigf + a.fobs / a.sigf) * s;
      // Must follow the line for fobs, which still divides by the old sigma.
      a.sigf = s;
      b.hkl = {0, 0, 0};
      b.fobs = b.fcal = b.phas = b.sigf = 0.0;
      ++multiple;
    }
  }
  lst_free(st, {" number of multiple reflections ", multiple});
  prt_free(st, {" number of multiple reflections ", multiple});
  hklreduce(st, m);
  d.noall = m;
  lst_free(st, {"number reflections after merge :", d.noall});
  prt_free(st, {"number reflections after merge :", d.noall});
  chk_free(st, {"End of subroutine identhkl"});
}

// Nothing is averaged here: the earlier entry keeps its own amplitude and sigma, and the later one
// is dropped when both its phase and its indices match exactly.
void hklidentsym(VZernaState& st) {
  DataModule& d = st.datamodule;
  const Molecule& mol = st.params.dens_molecul;
  chk_free(st, {"start  hklidentsym"});
  const int nsym = mol.nsym;
  std::vector<int> nhkl(static_cast<size_t>(nsym), 0);
  std::vector<Mat3> rot_tr(static_cast<size_t>(nsym));
  // Indices transform as a row, h R, which is the transposed matrix applied to h as a column.
  for (int o = 0; o < nsym; ++o)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) rot_tr[static_cast<size_t>(o)][r][c] = mol.rot_sym[static_cast<size_t>(o)][c][r];
  chk_free(st, {"rotations matrix"});
  const std::string rule(38, '-');
  chk_free(st, {rule});
  for (int o = 0; o < nsym; ++o) {
    const Mat3& r = mol.rot_sym[static_cast<size_t>(o)];
    const Mat3& t = rot_tr[static_cast<size_t>(o)];
    const Vec3& tr = mol.tran_sym[static_cast<size_t>(o)];
    for (int i = 0; i < 3; ++i)
      chk(st, fio::fmt("(3F8.3, 3X, 3F8.3, 3X, 3F8.3)",
                       {r[i][0], r[i][1], r[i][2], t[i][0], t[i][1], t[i][2], tr[i]}));
    chk_free(st, {rule});
  }
  int m = d.noall;
  for (int i = 0; i < m; ++i) {
    const Observation& a = d.observ[static_cast<size_t>(i)];
    for (int j = i + 1; j < m; ++j) {
      Observation& b = d.observ[static_cast<size_t>(j)];
      // The sigma test skips entries absorbed earlier and also ends the loop once b is absorbed,
      // so b is counted for one operator only.
      for (int o = 0; o < nsym && b.sigf != 0.0; ++o) {
        const Vec3& t = mol.tran_sym[static_cast<size_t>(o)];
        const double dd = a.hkl[0] * t[0] + a.hkl[1] * t[1] + a.hkl[2] * t[2];
        const double f = dd - std::trunc(dd);
        // With no fractional shift the stored phase is compared as it is, free of the rounding
        // that dividing and multiplying by 360 could bring.
        double test = a.phas;
        if (f != 0.0) {
          const double g = f + a.phas / 360.0;
          test = 360.0 * (g - std::trunc(g));
        }
        if (test != b.phas) continue;
        std::array<int, 3> hp{};
        const Mat3& rt = rot_tr[static_cast<size_t>(o)];
        for (int r = 0; r < 3; ++r)
          hp[r] = static_cast<int>(rt[r][0] * a.hkl[0] + rt[r][1] * a.hkl[1] + rt[r][2] * a.hkl[2]);
        if (hp != b.hkl) continue;
        chk_free(st, {"hkl sym", b.hkl[0], b.hkl[1], b.hkl[2]});
        b.sigf = b.fobs = b.phas = 0.0;
        b.hkl = {0, 0, 0};
        ++nhkl[static_cast<size_t>(o)];
      }
    }
  }
  int total = 0;
  for (int c : nhkl) total += c;
  lst_free(st, {"number reflexions before merge :", m});
  lst_free(st, {"number of symmetric reflexions :", total});
  lst_free(st, {"number of unique reflexions    :", m - total});
  con_free(st, {"number of reflections before & after", " symmetry merge", m, m - total});
  // Comes after the reports, since hklreduce overwrites m, which they print as the count before
  // the merge.
  hklreduce(st, m);
  d.noall = m;
  chk_free(st, {"merge reflections: end of hklidentsym "});
}

void hklwrit(VZernaState& st) {
  DataModule& d = st.datamodule;
  const std::string name = vt::trim(st.filemodule.datafile) + ".merge";
  if (!st.filemodule.inpexist) con_free(st, {" Writing merged file : ", name});
  std::ofstream out;
  if (!open_output(st, out, name)) errorw(st, 0, "  error in opening file :", name, output_refusal(st));
  out << "   H   K   L   S      Fo        Fc     phas   sigFo  \n";
  // Stops at noall because hklreduce leaves zeroed entries behind it.
  for (int i = 0; i < d.noall; ++i) {
    const Observation& o = d.observ[static_cast<size_t>(i)];
    out << fio::fmt("(3I4,F8.3,2F12.6,F9.2,F12.6)",
                    {o.hkl[0], o.hkl[1], o.hkl[2], o.sint, o.fobs, o.fcal, o.phas, o.sigf})
        << '\n';
  }
  close_output(st, out, name);
}

}  // namespace vzerna
