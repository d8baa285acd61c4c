// The XYZ file of AXYZ, the next numbered parameter-file name and the kappa
// sets of a saved selection.
#include "properties/model/xyz_writer.h"

#include <fstream>

#include "Lib/fortran_io.h"
#include "properties/core/errors.h"
#include "properties/core/outputs.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

void writexyzfile(VZernaState& st) {
  std::fstream f;
  std::string name = in_workdir(st, "mol.xyz");
  askopenfile(st, 31, f, name, "---> xyz File Name ? : ", "new", true);
  // Always written from scratch, also after an "append" answer.
  if (!open_output(st, f, name)) errorw(st, 0, "vzerna program cannot open the xyz file: ", name, output_refusal(st));
  std::fstream& out = f;
  lst(st, " Opened  xyz file: " + vt::trim(name));
  if (!st.filemodule.inpexist) con_free(st, {"  opened xyz file: ", name});
  const Molecule& m = st.params.dens_molecul;
  for (const AtomType& a : m.atom) {
    // Cartesian coordinates of the model's orthogonal frame (x along a, b
    // in the xy plane), right in any cell.
    const Vec3 x = to_orth(m, a.xyz);
    out << vt::pad(a.chemat, 4) << fio::fmt_f(x[0], 10, 5) << fio::fmt_f(x[1], 10, 5) << fio::fmt_f(x[2], 10, 5) << '\n';
  }
  close_output(st, f, name);
}

std::string file_increment(VZernaState& st, std::string& current) {
  current = vt::clean(current);
  std::string s = current;
  const std::string fallback = in_workdir(st, "parameters.current");
  if (s.empty()) {
    lst_free(st, {" error in parameter file name "});
    return fallback;
  }
  if (!vt::is_digit(s.back())) return fallback;
  const size_t L = s.size();
  // Number of trailing digits looked at (1, 2 or 3) and their value.
  auto tail = [&](size_t k, int& v) {
    if (L < k) return false;
    for (size_t p = L - k; p < L; ++p)
      if (!vt::is_digit(s[p])) return false;
    v = std::stoi(s.substr(L - k));
    return true;
  };
  int v = 0;
  const char last = s.back();
  if (last != '9') {
    s.back() = static_cast<char>(last + 1);
    return s;
  }
  if (!tail(2, v) || L == 2) {
    // A name made of digits only is treated like one with a non-digit in
    // front of them.
    if (L == 1 || !vt::is_digit(s[L - 2])) return s.substr(0, L - 1) + "10";
  }
  if (tail(2, v) && v < 99) return s.substr(0, L - 2) + fio::fmt_i(v + 1, 2, 2);
  if (!tail(3, v) || L == 3) {
    if (L == 2 || !vt::is_digit(s[L - 3])) return s.substr(0, L - 2) + "100";
  }
  if (tail(3, v) && v < 999) return s.substr(0, L - 3) + fio::fmt_i(v + 1, 3, 3);
  return s.substr(0, L - 3) + "1000";
}

void findkappa(VZernaState& st, std::vector<KapType>& sets, int& n, const Molecule& m) {
  chk_free(st, {" start findkappa "});
  sets.assign(static_cast<size_t>(m.natm), KapType());
  n = 0;
  for (int j = 1; j <= m.natm; ++j) {
    if (!m.maskatom[static_cast<size_t>(j - 1)]) continue;
    const AtomType& a = m.atom[static_cast<size_t>(j - 1)];
    const int k = a.nfk;
    bool known = false;
    for (int q = 0; q < n; ++q) known = known || sets[static_cast<size_t>(q)].oldnfk == k;
    if (known) continue;
    KapType& s = sets[static_cast<size_t>(n)];
    ++n;
    s.natom = j;
    s.num = n;
    s.oldnfk = k;
    if (k >= 1 && k <= m.nkap) {
      s.kap1 = m.kappa[static_cast<size_t>(k - 1)].kap1;
      s.kap2 = m.kappa[static_cast<size_t>(k - 1)].kap2;
      s.ell = m.kappa[static_cast<size_t>(k - 1)].ell;
      s.kel = m.kappa[static_cast<size_t>(k - 1)].kel;
    }
    s.txt = fio::fmt_i(n, 3) + "   " + vt::pad(a.atom, 5) + " " + vt::pad(a.amino, 3) + fio::fmt_i(a.nres, 4);
    chk_free(st, {" flag findkappa ", a.atom, k, s.oldnfk});
  }
  chk_free(st, {" number of kappa ", n});
  chk_free(st, {" findkappa done "});
}

}  // namespace vzerna
