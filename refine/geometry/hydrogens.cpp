// Hydrogen placement. Every hydrogen sits about 1 A from its carrier in the
// direction the carrier's neighbours leave free; the next parameter file is
// the input file copied whole with the new kappa set and the new atoms.
#include "geometry/hydrogens.h"

#include <fstream>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "core/output_file.h"
#include "core/run_inputs.h"
#include "geometry/frame_vectors.h"
#include "geometry/geom_common.h"
#include "model/atom_lookup.h"
#include "model/model_services.h"
#include "state/zerna_state.h"

namespace zerna {

std::string element2(const ZernaState& st, int atom) {
  std::string e = ptext::pad(atom_rec(st, atom).CHEM, 2).substr(0, 2);
  const size_t u = e.find('_');
  if (u != std::string::npos)
    for (size_t k = u; k < 2; ++k) e[k] = ' ';
  return e;
}

namespace {

// Name of hydrogen k of h on the carrier.
std::string hydrogen_name(const std::string& carrier, int h, int k) {
  const std::string x = ptext::rtrim(carrier);
  const size_t L = x.size();
  if (h == 1) return L >= 5 ? "H" + x.substr(1, 4) : "H" + x;
  const std::string d = std::to_string(k);
  if (L >= 5) return x.substr(1, 4) + d;
  if (L == 4) return "H" + x.substr(1, 3) + d;
  return "H" + x + d;
}

}  // namespace

std::vector<NewHydrogen> propose_hydrogens(ZernaState& st) {
  const Connectivity& c = molec(st);
  const FracVectors fv(st);
  const int N = st.params.NATOM;
  const size_t room = static_cast<size_t>(3 * N + 5);
  std::vector<NewHydrogen> out;
  auto el_of_entry = [&](int e) { return element2(st, c.equiv[static_cast<size_t>(e - 1)]); };
  auto others = [&](int a, int x) {  // neighbours of entry a other than entry x, in a's order
    std::vector<int> o;
    for (int k = 0; k < c.nbonds[static_cast<size_t>(a - 1)]; ++k) {
      const int e = c.bond[static_cast<size_t>(a - 1)][static_cast<size_t>(k)];
      if (e != x) o.push_back(e);
    }
    return o;
  };
  for (int X = 1; X <= N; ++X) {
    const std::string el = element2(st, X);
    if (zlib::is_hydrogen_isotope(el) || el == "F " || el == "Cl" || el == "Br" || el == "I ") continue;
    const int n = c.nbonds[static_cast<size_t>(X - 1)];
    const BondSlots& nb = c.bond[static_cast<size_t>(X - 1)];
    const Vec3 x = atom_rec(st, X).XYZ;
    std::vector<Vec3> pos;
    if (n == 1) {
      const int A = nb[0];
      const int nA = c.nbonds[static_cast<size_t>(A - 1)];
      if (nA == 1) continue;
      const std::vector<int> o = others(A, X);
      if (o.empty()) continue;
      const int B = nA == 2 ? o[0] : (o.size() > 1 ? o[1] : o[0]);
      const int C = nA > 2 ? o[0] : 0;
      const Vec3 u1 = fv.unit(fv.bond(X, A));
      const Vec3 w = fv.cross(u1, fv.unit(fv.bond(X, B)));
      const Vec3 u2 = fv.cross(w, u1);
      const float p = nA == 3 && C ? std::fabs(fv.triple(u1, u2, fv.bond(X, C))) : 1.0f;
      const float dXA = fv.length(fv.bond(X, A));
      const std::string ea = el_of_entry(A);
      auto at = [&](float a1, float a2, float a3) {
        Vec3 v{};
        for (int k = 0; k < 3; ++k) v[k] = x[k] + a1 * u1[k] + a2 * u2[k] + a3 * w[k];
        return v;
      };
      if (el == "O ") {
        if (((ea == "C " || ea == "N ") && dXA < 1.29f) || ((ea == "S " || ea == "P ") && dXA < 1.53f)) continue;
        pos = {at(-0.5f, 0.86f, 0.0f)};
      } else if (el == "S ") {
        if (ea == "C " && dXA < 1.67f) continue;
        pos = {at(-0.5f, 0.86f, 0.0f)};
      } else if (el == "N ") {
        if (nA == 3 && p < 0.01f) pos = {at(-0.58f, 0.81f, 0.0f), at(-0.58f, -0.81f, 0.0f)};
        else if (nA == 4) pos = {at(-0.33f, 0.94f, 0.0f), at(-0.33f, -0.47f, 0.81f), at(-0.33f, -0.47f, -0.81f)};
      } else if (el == "C ") {
        pos = {at(-0.33f, 0.94f, 0.0f), at(-0.33f, -0.47f, 0.81f), at(-0.33f, -0.47f, -0.81f)};
      }
    } else if (n == 2) {
      const int A = nb[0], B = nb[1];
      int C = 0;
      if (c.nbonds[static_cast<size_t>(A - 1)] >= 2) C = others(A, X).empty() ? 0 : others(A, X)[0];
      else if (c.nbonds[static_cast<size_t>(B - 1)] >= 2) C = others(B, X).empty() ? 0 : others(B, X)[0];
      const Vec3 u1 = fv.unit(fv.bond(X, A)), u2 = fv.unit(fv.bond(X, B));
      const Vec3 w = fv.cross(u1, u2);
      const Vec3 b = fv.unit(FracVectors::add(u1, u2));
      const float theta = ang_vec(st, u1, u2);
      const float p = C ? std::fabs(fv.triple(b, u2, fv.unit(fv.bond(X, C)))) : -2.0f;
      st.io.to_check(fio::free_line({"ANG_XAB det(AX,AY,AXnb) ", atom_rec(st, X).NAME, theta, p}));
      if (el != "C " && el != "N ") continue;
      if (std::fabs(theta - 120.0f) < 4.0f || (C && p < 0.01f)) {
        pos = {FracVectors::comb(1.0f, x, -1.0f, b)};
      } else if (std::fabs(theta - 109.0f) < 5.0f || (C && p > 0.05f)) {
        pos = {FracVectors::add(x, FracVectors::comb(-0.58f, b, 0.81f, w)),
               FracVectors::add(x, FracVectors::comb(-0.58f, b, -0.81f, w))};
      }
    } else if (n == 3 && (el == "C " || el == "N ")) {
      const Vec3 u1 = fv.unit(fv.bond(X, nb[0])), u2 = fv.unit(fv.bond(X, nb[1])), u3 = fv.unit(fv.bond(X, nb[2]));
      if (std::fabs(fv.triple(u1, u2, u3)) < 0.03f) continue;  // planar
      pos = {FracVectors::comb(1.0f, x, -1.0f, fv.unit(FracVectors::add(FracVectors::add(u1, u2), u3)))};
    }
    const int h = static_cast<int>(pos.size());
    for (int k = 0; k < h && out.size() < room; ++k) {
      NewHydrogen nh;
      nh.name = hydrogen_name(atom_rec(st, X).NAME, h, k + 1);
      nh.carrier = X;
      nh.axis_atom = c.equiv[static_cast<size_t>(nb[0] - 1)];
      nh.xyz = pos[static_cast<size_t>(k)];
      out.push_back(nh);
    }
  }
  return out;
}

void adat_hydrogen(ZernaState& st) {
  st.io.to_check(fio::free_line({"Starting Subroutine ADAT_HYDROGEN "}));
  auto L = [&st](const std::string& s) { st.io.to_listing(s); };
  L("");
  L("Add hydrogen atoms ");
  const std::vector<NewHydrogen> hs = propose_hydrogens(st);
  for (const NewHydrogen& h : hs) L(fio::free_line({h.name, " bound to atom", fullatom(st, h.carrier)}));
  const int t = static_cast<int>(hs.size());
  const int nkap = st.params.NKAPPA;
  L(fio::free_line({"number of hydrogen atoms generated:", t}));
  L("");
  L("You can add the hydrogen atoms to the Parameters file");
  L("");
  L("Add 1 Kappa set for hydrogen atoms: ");
  const std::string token = ptext::pad("K" + std::to_string(nkap + 1), 8);

  st.currentstatus.IWRITTEN = 1;
  sbtoparm(st);
  printpar(st);
  const std::string in_name = ptext::rtrim(st.filenames.PARFILE), out_name = ptext::rtrim(st.filenames.PARNEXT);
  std::vector<std::string> input;
  {
    std::ifstream in(in_name);
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      input.push_back(l);
    }
  }
  claim_output(st, out_name);
  OutputFile out(st, out_name, {}, "CANNOT WRITE MOLECULAR PARAMETERS FILE : ");
  L(fio::free_line({"Writing molecular file with H atoms added: ", out_name}));
  auto copy = [&out](const std::string& l) { out << ptext::rtrim(l) << "  \n"; };
  // The whole input file is copied, however long.
  size_t k = 0;
  std::string held;
  for (; k < input.size(); ++k) {
    const std::string& l = input[k];
    const std::string k5 = l.substr(0, std::min<size_t>(5, l.size()));
    if (k5 == "ANHAR" || l.compare(0, 4, "STOP") == 0) {
      held = l;
      ++k;
      break;
    }
    if (k5 == "KAPPA") {
      out << "KAPPA " << fio::fmt_i(nkap + 1, 6) << "  \n";
      for (int m = 0; m < nkap && k + 1 < input.size(); ++m) copy(input[++k]);
      out << fio::fmt_f(1.0, 9, 4) << fio::fmt_f(1.0, 9, 4) << " !  Hydrogen's " << "\n";
    } else if (k5 == "ATOMS") {
      out << "ATOMS " << fio::fmt_i(st.params.NATOM + t, 6) << "  \n";
    } else {
      copy(l);
    }
  }
  for (int m = 0; m < t; ++m) {
    const NewHydrogen& h = hs[static_cast<size_t>(m)];
    const AtomRec& x = atom_rec(st, h.carrier);
    out << "\n";
    out << "ATOM " << fio::fmt_i(st.params.NATOM + m + 1, 6) << "  " << ptext::pad(h.name, 5) << " "
        << ptext::pad(x.RESNAM, 3) << fio::fmt_i(x.NRES, 5) << fio::fmt_f(h.xyz[0], 10, 6) << fio::fmt_f(h.xyz[1], 10, 6)
        << fio::fmt_f(h.xyz[2], 10, 6) << " " << fio::fmt_f(x.OCC, 7, 4)
        << fio::fmt_i(static_cast<long long>(std::trunc(x.MULT)), 2) << " " << "H   " << "\n";
    out << fio::free_line({" XY  ", ptext::pad(x.NAME, 5), "  ", ptext::pad(atom_rec(st, h.axis_atom).NAME, 5),
                           "  MON    ", token, "   V_0   M_0   Q_0"})
        << "\n";
    out << "UISO   0. \n";
    out << "  1.    0.   \n";
  }
  if (!held.empty()) {
    out << "\n";
    copy(held);
    for (; k < input.size(); ++k) copy(input[k]);
  }
  out.close();
  L("");
  L("Stopping program after H atoms addition:");
  L("");
  L("  please continue using resulting molecular .par file");
  L("");
  L("next steps to position H at correct H-X distance are:");
  for (const char* s : {"* check the generated hydrogated structure", "* PREP CONS DIST", "* PREP CONS ANGL",
                        "* CONS DIST", "* CONS ANGL"})
    L(fio::free_line({s}));
  st.io.to_check(fio::free_line({"Done Subroutine ADAT_HYDROGEN", t}));
  checkstop(st);
}

}  // namespace zerna
