// Choice of the reflection loop of one pass.
#include <string>
#include <utility>
#include <vector>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "core/run_threads.h"
#include "model/cell.h"
#include "scattering/extinction.h"
#include "sfloops/loop_frame.h"
#include "sfloops/sfloops.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// The built-in Gaussian scatterers are fitted to the Hartree-Fock f(s) up to
// 2 A^-1 only; beyond, their error grows to several per cent by 3 A^-1.
constexpr float kGaussFitSmax = 2.0f;

void gauss_range_note(ZernaState& st) {
  Data& d = st.data;
  if (d.smax_used <= kGaussFitSmax || d.smax_used == d.gauss_range_told) return;
  d.gauss_range_told = d.smax_used;
  warning(st, UNIT_LISTING, "",
          "SCAT GAUSS: reflections up to s = " + fio::fmt_f(d.smax_used, 6, 3) +
              " A^-1, the Gaussian scattering factors are fitted up to s = " + fio::fmt_f(kGaussFitSmax, 5, 3) +
              " A^-1 only",
          "beyond, prefer the atomic tables (no SCAT GAUSS) or limit the data with SINT/RESO");
}

}  // namespace

// A type without built-in Gaussian coefficients would scatter nothing:
// every pass under SCAT GAUSS, with or without derivatives, stops by name.
void refuse_missing_gauss(ZernaState& st) {
  const RunStatus& rs = st.runstatus;
  if (rs.GAUSSMISSING.find_first_not_of(' ') != std::string::npos) {
    st.io.to_listing("");
    for (const char* l : {"GAUSS option : scattering factors are  sum of Gaussian functions",
                          "list of GAUSS elements coded within the program:", "H He   Li Be B C N O F Ne ",
                          "Na Mg Al Si P S Cl Ar ", "K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge As Se Br Kr",
                          "Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe", "Q Cl- Ca2+ Ca++"})
      st.io.to_listing(l);
    std::string name = rs.GAUSSMISSING.substr(0, 4);
    name.resize(4, ' ');
    errorw(st, 0, name + "  Gaussian Scatterer is NOT defined within program", "  CANNOT run  GAUSS  option ",
           "");
  }
}

int select_loof(ZernaState& st, bool centro, int gauss, bool neutron, bool last) {
  st.io.to_check(fio::free_line({"start select_loof "}));
  refuse_orthogonal_atoms(st, "structure factors");
  st.io.to_check(fio::free_line({"centro: ", centro, "   gauss:", gauss, "   neutron: ", neutron, "  last: ", last}));
  st.io.to_check(" threads of the pass: " + std::to_string(run_threads(st)));
  RunStatus& rs = st.runstatus;
  if (sf::extinction_wanted(st)) extin_check_directions(st);
  if (neutron) {
    if (last) {
      // The neutron loop builds the normal equations with the values; a
      // values-only pass keeps the inverse of the last refinement, which
      // the uncertainties of distances and angles are read from.
      NormalMatrix& nm = st.normal_matrix;
      std::vector<float> cgam = nm.CGAM, vdfoc = nm.VDFOC, dv = st.derivmodule.dv;
      loof_neutron(st);
      nm.CGAM = std::move(cgam);
      nm.VDFOC = std::move(vdfoc);
      st.derivmodule.dv = std::move(dv);
    } else {
      loof_neutron(st);
    }
    rs.LOOPMODE = 3;
    return 0;
  }
  if (st.options.DELY != 0) {
    st.io.to_listing(fio::free_line({"Data obtained under external electric field ", " applied to the crystal"}));
    st.io.to_listing(fio::free_line({"Yobs data are actually (Yop-Yom)/(Yop+Yom)+1. "}));
    st.io.to_listing(fio::free_line({"Use as starting molecular parameters file ", "the unperturbed structure "}));
    st.io.to_listing(fio::free_line({"Then one or several refinements cycles ", "may be applied."}));
  }
  if (gauss != 0) gauss_range_note(st);
  if (last) {
    if (gauss != 0)
      l_loof_gausph(st);
    else
      l_loof(st);
    rs.LOOPMODE = 3;
  } else if (gauss != 0) {
    refuse_missing_gauss(st);
    loof_gausph(st);
    rs.LOOPMODE = 2;
  } else if (centro) {
    loof_cent(st);
    rs.LOOPMODE = 2;
  } else {
    loof(st);
    rs.LOOPMODE = 2;
  }
  st.io.to_check(fio::free_line({"done  select_loof "}));
  return 0;
}

int select_loof(ZernaState& st, bool last) {
  return select_loof(st, st.symmmodule.CENTRO != 0, st.options.GAUSS, st.options.NEUTRON != 0, last);
}

}  // namespace zerna
