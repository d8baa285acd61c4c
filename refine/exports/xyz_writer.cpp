// WRIT XYZ: Cartesian coordinates of the model, optionally of several
// symmetry copies named by ORTEP codes, as a plain XYZ file.
#include <cmath>

#include "Lib/fortran_io.h"
#include "commands/cmd_text.h"
#include "core/errors.h"
#include "exports/export_common.h"
#include "exports/export_file.h"
#include "exports/exports.h"
#include "model/atom_lookup.h"
#include "model/symmetry.h"
#include "model/symmetry_print.h"
#include "state/zerna_state.h"

namespace zerna {

using namespace exportx;

void writexyz(ZernaState& st, const std::string& line) {
  st.io.to_check(fio::free_line({"Starting Subroutine PRINTXYZ "}));
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  // Words before SYM / SYMM name the file; the codes follow the keyword.
  std::vector<std::string> w = items(line), codes;
  size_t nname = w.size();
  for (size_t i = 2; i < w.size(); ++i) {
    const std::string u = upper(w[i]);
    if (u == "SYM" || u == "SYMM") {
      nname = i;
      for (size_t j = i + 1; j < w.size(); ++j) codes.push_back(w[j].substr(0, 9));
      break;
    }
  }
  const std::string name = nname >= 3 ? in_workdir(st, w[2]) : base_before_dot(current_par(st)) + ".XYZ";
  st.io.to_listing(fio::free_line({"Writing XYZ file: ", name}));
  ExportFile f(st, name);
  if (codes.size() > 20) {
    f.cut("symmetry codes", std::to_string(codes.size()) + " given, the first 20 used");
    codes.resize(20);
  }
  const bool given = !codes.empty();
  if (given) {
    std::string s = "WRIT XYZ symmetry cards:  ";
    for (const auto& c : codes) s += " " + c;
    st.io.to_listing(fio::free_line({s}));
  } else {
    codes.push_back("55501");
  }
  st.io.to_check(fio::free_line({"WRIT XYZ number of symmetry cards:", static_cast<long long>(codes.size())}));
  const Params& p = st.params;
  std::vector<int> all(static_cast<size_t>(p.NATOM));
  for (int i = 1; i <= p.NATOM; ++i) all[static_cast<size_t>(i - 1)] = i;
  warn_whole_atoms(st, "WRIT XYZ", all, "an XYZ file holds no occupancy");
  const Mat3d M = orth_matrix(st);
  // Every copy of every atom, a site that an earlier copy already holds
  // (an atom on a symmetry element the codes pass through) written once.
  std::vector<std::string> rows;
  std::vector<std::pair<std::string, std::array<double, 3>>> written;
  for (const std::string& code : codes) {
    Mat3f R{};
    std::array<float, 3> t{};
    int status = 0;
    decodesym(st, code, R, t, status);
    st.io.to_listing(fio::free_line({"APPLYING SYMMETRY ", cmdtext::pad(code, 9), " : ", printop(t, R, 25)}));
    for (int i = 0; i < p.NATOM; ++i) {
      const AtomRec& a = p.ATOME[static_cast<size_t>(i)];
      std::array<double, 3> x;
      for (int r = 0; r < 3; ++r)
        x[static_cast<size_t>(r)] = R[r][0] * a.XYZ[0] + R[r][1] * a.XYZ[1] + R[r][2] * a.XYZ[2] + t[static_cast<size_t>(r)];
      const std::array<double, 3> X = times(M, x);
      const std::string el = cmdtext::pad(element_of(a.CHEM), 2);
      bool seen = false;
      for (const auto& [e, Y] : written)
        seen = seen || (e == el && std::hypot(X[0] - Y[0], X[1] - Y[1], X[2] - Y[2]) < 1e-3);
      if (seen) continue;
      written.emplace_back(el, X);
      rows.push_back(el + f.F(X[0], 12, 5, "X") + f.F(X[1], 13, 5, "Y") + f.F(X[2], 13, 5, "Z") + "     " +
                     cmdtext::pad(a.RESNAM, 3) + "   " + f.I(a.NRES, 5, "residue number"));
    }
  }
  if (rows.size() < static_cast<size_t>(p.NATOM) * codes.size())
    st.io.to_listing(fio::free_line({"WRIT XYZ: sites written once:", static_cast<long long>(rows.size()), "of",
                                     static_cast<long long>(p.NATOM) * static_cast<long long>(codes.size())}));
  // The count of the lines that follow, then a comment line (file and codes).
  f.line(f.I(static_cast<long long>(rows.size()), 6, "atom count"));
  std::string comment = name;
  if (given) {
    comment += " SYMM";
    for (const auto& c : codes) comment += " " + cmdtext::pad(c, 9);
  }
  f.line(rtrim(comment));
  for (const std::string& r : rows) f.line(r);
  f.close();
}

}  // namespace zerna
