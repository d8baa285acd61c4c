// The questions every map command asks around its grid (grid kind, output
// of a plane stack), the naming and opening of the grid file, and the
// progress lines of a grid loop that the viewer turns into a progress bar.
#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "properties/core/errors.h"
#include "properties/core/outputs.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

void menu_output_format(VZernaState& st) {
  chk_free(st, {" start MENU_OUTPUT_FORMAT"});
  if (!st.filemodule.inpexist) {
    con(st, "");
    con(st, " output format for 3D map ?");
    con(st, "  Gaussian cube  (CU) ");
    con(st, "  Grid Planes    [PL] ");
  }
  askanswer_char(st, st.calcul_option.grdmode, 2, "PL", true, "  Your choice [PL] : ", "  output format : ", 2,
                 {"CU", "PL"});
  chk_free(st, {" stop MENU_OUTPUT_FORMAT"});
}

void menu_dimap(VZernaState& st, const std::string& kind_in) {
  const std::string kind = vt::pad(kind_in, 4);
  chk_free(st, {" start menu_dimap"});
  if (!st.filemodule.inpexist) {
    con(st, "");
    con(st, "  Write  3D MAP in  XPLOR  FORMAT  (XP) ");
    con(st, "                    in  XD FORMAT  (XD) ");
    con(st, "         in  Gaussian cube FORMAT  (CU) ");
    if (kind == "STAT") con(st, "         3D MAP binary for pgme Integrity (IN) ");
    con(st, std::string(12, ' ') + "or in    PLANE  ?              [PL] ");
  }
  std::vector<std::string> allowed{"PL", "XP", "CU", "GR", "XD", "IN"};
  if (kind != "ELEC" && kind != "STAT") allowed[5] = "PL";
  askanswer_char(st, st.calcul_option.grdmode, 2, "PL", true, "  Your choice [PL] : ", "  Compute Map in : ", 2,
                 allowed);
}

void chooseoutputfile(VZernaState& st) {
  FileModule& fm = st.filemodule;
  GridModule& g = st.gridmodule;
  std::string question = "---> Grid File Name ? : ";
  if (vt::pad(st.calcul_option.grdmode, 2) == "IN") {
    prt(st, "");
    prt(st, "output file names for Integrity will be:");
    prt_free(st, {"generic.in    (contains list of atoms)"});
    prt_free(st, {"generic-VAL.data  or  generic-TOT.data"});
    // Whatever name is given, the binary grid is named after the parameter file.
    prt(st, " binary grid file of this map : " +
                integrity_grid_name(st.filemodule.paramfilsav, st.calcul_option.denstype) +
                "  (named after the parameter file)");
    question = "--> generic file name  for Integrity ? :";
  }
  askopenfile(st, 31, g.unit31, fm.gridfile, question, "new", true);
  std::string name = vt::trim(fm.gridfile);
  if (fm.appended_from >= 0) {
    // A grid file is always written whole: appending would leave a file no
    // reader takes. The existing file is left as it was and the grid goes
    // to a new name.
    discard_output(st, g.unit31, name);
    const std::string newname = free_dated_name(name);
    prt(st, " a grid file cannot be appended to: " + name + " is kept as it was");
    prt(st, " the new grid is written to : " + newname);
    name = newname;
    fm.gridfile = name;
    fm.appended_from = -1;
    if (!open_output(st, g.unit31, name))
      errorw(st, 0, "vzerna program cannot open the grid file: ", name, output_refusal(st));
  }
  fm.ios = 0;
  con_free(st, {"opening grid file: ", name});
  std::string shown = name, folder;
  zlib::dirget(shown, folder);
  fm.gridfilesave = vt::trim(folder) == vt::trim(fm.dirfile) ? vt::trim(shown) : name;
  if (fm.inpexist) {
    lst(st, "");
    lst(st, "opened  grid file : " + vt::ltrim(fm.gridfilesave));
  } else {
    con(st, "");
    con(st, "  opened  grid file : " + vt::ltrim(fm.gridfilesave));
  }
  chk(st, "opened  grid file : " + name);
  flush_all(st);
}

void close_grid_file(VZernaState& st) { keep_output(st, st.gridmodule.unit31, st.filemodule.gridfile); }

void loopnnz(VZernaState& st, int k) {
  const GridModule& g = st.gridmodule;
  const double z = (k - 1) * g.duz + g.uuvvww[2];
  if (!(k % 10 == 0 || k == g.nnz || k == 1 || k == 2)) return;
  if (g.nnz == 1)
    con(st, fio::fmt("(2(A,I6),A,F9.4)", {" computing plane ", k, "/", g.nnz}));
  else
    con(st, fio::fmt("(2(A,I6),A,F9.4)", {" computing plane ", k, "/", g.nnz, "     Z =  ", z}));
}

}  // namespace vzerna
