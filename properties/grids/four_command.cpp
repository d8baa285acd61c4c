// The FOUR command: one reflection preparation, then Fourier maps by direct
// summation on any grid or by FFT over the whole cell, each written as the
// grid kind asks, further 3D maps offered from the same reflections.
#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/fourier_maps.h"
#include "properties/grids/grids.h"
#include "properties/maps/contour.h"
#include "properties/model/symmetry.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// An FFT map covers the whole cell: its atoms for a cube file are every
// copy of the selected atoms by every operator inside the cell.
void keep_whole_cell(VZernaState& st) {
  const Molecule& m = st.params.dens_molecul;
  if (m.nsym < 1 || m.nsym > 50) return;
  std::string codes;
  for (int s = 1; s <= m.nsym; ++s) codes += " 555" + std::string(s < 10 ? "0" : "") + std::to_string(s);
  sym_to_keep_defined(st, codes);
  st.symmmodule.kwdsym = "CELL";
}

}  // namespace

void plane_map_output(VZernaState& st) { plane_map_output(st, st.atom_contrib.contrib_dens, st.atom_contrib.natdens); }

void plane_map_output(VZernaState& st, const ContribList& list, int count) {
  CalculOption& co = st.calcul_option;
  GridModule& g = st.gridmodule;
  atominplane(st, list, count, st.params.dens_molecul.maskatom);
  if (vt::trim(g.txnbplan) == "S") {
    if (g.nny == 1 && g.nnz == 1)
      con_free(st, {" 1-dimensional grid generation"});
    else
      menu_output_format(st);
    if (vt::pad(co.grdmode, 2) == "CU") writegridpl2cu(st);
  }
  if (vt::pad(co.grdmode, 2) == "PL") {
    writegrid2d(st);
    display(st);
  }
}

void menu_dimap_fft(VZernaState& st) {
  chk(st, " start menu_dimap_fft");
  if (!st.filemodule.inpexist) {
    con(st, fio::fmt("(/A)", {"  Write 3-D MAP in  XPLOR FORMAT [XP] "}));
    con(st, "                in  XD    FORMAT (XD) ");
    con(st, "        in  Gaussian cube FORMAT (CU) ");
  }
  askanswer_char(st, st.calcul_option.grdmode, 2, "XP", true, "  Your choice [XP] : ", "  write Map in : ", 2,
                 {"XP", "CU", "XD"});
}

void profourier(VZernaState& st) {
  CalculOption& co = st.calcul_option;
  chk(st, fio::fmt("(2A)", {"start ProFourier subroutine ", co.sftfft}));
  co.calctyp = "F   ";
  co.cal_typ_prop = "M";
  std::string coef = "   ";
  four_prepar(st, "   ", coef);
  std::string again = "Y";
  while (vt::trim(again) == "Y") {
    if (vt::trim(co.sftfft) == "S") {
      charj1four(st, "FOUR");
      chk(st, zlib::printdatim());
      charj2four(st);
    } else {
      menu_dimap_fft(st);
      keep_whole_cell(st);
      charj2fft(st);
    }
    chk(st, zlib::printdatim());
    const std::string kind = vt::pad(co.grdmode, 2);
    if (kind == "PL") {
      plane_map_output(st);
      return;
    }
    if (kind == "XP" || kind == "XD")
      gridxp(st);
    else if (kind == "CU" || kind == "IN")
      gridcube(st);
    askanswer_char(st, again, 1, "N", true,
                   " Do you want to compute another Fourier map with same resolutions range, coefficients & reflections "
                   "file ? (Y)/[N] :",
                   " Other map : ", 1, {"Y", "N"});
  }
  chk(st, "  done  ProFourier subroutine ");
}

}  // namespace vzerna
