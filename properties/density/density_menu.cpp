// The density-type question that every density command asks, with a menu
// adapted to the command, and the preparations of the point functions.
#include "Lib/fortran_io.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/density/density.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

// Asks which density type the next calculation sums and leaves its code in the answer. The two
// preparation functions first record the kind of calculation in the shared options. The menu
// function then reads that record to choose the title, the choices shown and the default. The
// accepted code goes back into the same options, where the density set-up later finds it. Menu
// text and the confirmation pass through the run's output helpers, so a run driven by an input
// file takes the same path as an interactive one.
void menudens(VZernaState& st, std::string& answer) {
  const CalculOption& co = st.calcul_option;
  const std::string calc = vt::trim(co.calctyp), prop = vt::trim(co.cal_typ_prop);
  // A blank contgrad counts the same as "I", so options that were never set behave as an
  // isocontour request.
  const bool contour_iso = vt::trim(co.contgrad) == "I" || vt::blank(co.contgrad);
  auto menu = [&](const std::string& l) {
    if (st.filemodule.inpexist)
      chk(st, l);
    else
      con(st, l);
  };
  std::string def = "DEF";
  if (!contour_iso || calc == "G" || prop == "C" || prop == "I" || calc == "L") def = "TOT";
  menu("");
  if (calc == "L") {
    menu("  Laplacian of electron density ");
    menu("  Which type of  electron density ? ");
  } else if (calc == "E") {
    menu("  Which type of static charge density ? ");
  } else {
    menu("  Which type of static electron density? ");
  }
  menu("");
  // This condition is not the exact opposite of the one for the default: with property "I" the
  // deformation list is still shown although the default is TOT.
  if (contour_iso && calc != "G" && calc != "L" && prop != "C") {
    for (const char* l : {"DEF : deformation all ", "DFS : deformation spherical Pval & P00",
                          "SPH : spherical electron density", "DPS : deformation spherical + dipoles ",
                          "MUL : deformation multipolar excluding monopoles Pval & P00",
                          "P00 : deformation with only P00 monopole", "DIP : deformation with only dipoles",
                          "QUA : deformation with only quadripoles", "OCT : deformation with only octupoles",
                          "HEX : deformation with only hexadecapoles", "32P : deformation with only 32poles",
                          "64P : deformation with only 64poles", "VAL : valence electron density ( Pval & P00 & Plm )",
                          "COR : core electron density only", "NVA : neutral spherical valence electron density Nval"})
      menu(std::string("  ") + l);
  }
  menu("");
  if (calc == "D") {
    menu("  SPH : spherical electron density ( Cor & Pval & P00 )");
    menu("  NEU : neutral spherical electron density ( Cor & Nval )");
    menu("  TOT : total electron density (Cor & Pval & P00 & Plm )");
  } else if (calc == "E") {
    menu("  NUC : nuclei only   ");
    menu("  C+N : core & nuclei charge density ");
    menu("  SPH : spherical charge density ( Nuc & Cor & Pval & P00 )");
    menu("  NEU : neutral spherical charge density ( Nuc & Cor & Nval )");
    menu("");
  }
  // The accepted codes do not depend on which menu was printed: UNI, DFV and NCV pass here
  // although no menu line shows them. A new code needs an entry here and one in kLines, or it is
  // taken without its description being echoed.
  static const std::vector<std::string> kCodes = {"P00", "DIP", "QUA", "OCT", "HEX", "MUL", "TOT", "C+N",
                                                  "DEF", "NEU", "VAL", "COR", "SPH", "UNI", "NUC", "NVA",
                                                  "DFV", "DFS", "NCV", "DPS", "32P", "64P"};
  std::string a;
  askanswer_char(st, a, 3, def, true, "  Your choice [" + def + "] : ", "  Static Map Type : ", 3, kCodes);
  // The stored code is four characters wide, "TOT" becoming "TOT ", so code that compares it has
  // to trim it first, as the loop below does.
  answer = vt::pad(vt::trim(a), 4);
  static const std::pair<const char*, const char*> kLines[] = {
      {"P00", " P00 MONOPOLES ONLY DEFORMATION MAP"},
      {"DIP", " DIPOLES ONLY DEFORMATION MAP"},
      {"QUA", " QUADRUPOLES ONLY DEFORMATION MAP"},
      {"OCT", " OCTAPOLES ONLY DEFORMATION MAP"},
      {"HEX", " HEXADECAPOLE ONLY DEFORMATION MAP"},
      {"32P", " 32POLE ONLY DEFORMATION MAP"},
      {"64P", " 64POLE ONLY DEFORMATION MAP"},
      {"MUL", " MULTIPOLAR DEFORMATION DENSITY ,  NO MONOPOLES"},
      {"SPH", " SPHERICAL DENSITY ( COR + VAL )"},
      {"NEU", " spherical neutral part of density ( cor + Nval )"},
      {"DEF", " ALL DEFORMATION DENSITY"},
      {"TOT", " COMPLETE PSEUDOATOM ELECTRON DENSITY"},
      {"COR", " H-F CORE DENSITY ONLY"},
      {"VAL", " VALENCE DENSITY, CORES EXCLUDED"},
      {"UNI", " density = 1 in all grid points "},
      {"NUC", " Nucleus part of atoms "},
      {"C+N", " Core + nucleus part of density "},
      {"NVA", " spherical neutral valence part of density ( Nval )"},
      {"DFS", " deformation spherical electron density (Pval,K)-Nval & P00"},
      {"DPS", " deformation spherical + dipoles  "},
      {"DFV", " deformation spherical Pval electron density (Pval,K)-Nval "},
      {"NCV", " Core + NVal charge density only (no nucleus) "}};
  for (const auto& l : kLines)
    if (vt::trim(answer) == l.first) {
      chk(st, "");
      chk(st, l.second);
    }
  chk(st, "done menudens   DENSTYPE=" + answer);
}

void density_prev(VZernaState& st) {
  // Must be set before the call, since menudens picks its title, list and default from calctyp.
  st.calcul_option.calctyp = "D";
  menudens(st, st.calcul_option.denstype);
}

void laplacian_prev(VZernaState& st) {
  st.calcul_option.calctyp = "L";
  // The answer is written into the options that menudens is reading, but only after it has copied
  // calctyp and cal_typ_prop into its own strings.
  menudens(st, st.calcul_option.denstype);
}

}  // namespace vzerna
