// Command words of the properties program: the table of words, the
// dispatcher, the main menu and the SELE command.
#include "properties/core/dispatcher.h"

#include <cstdlib>
#include <functional>
#include <vector>

#include "Lib/fortran_io.h"
#include "properties/core/errors.h"
#include "properties/core/init_settings.h"
#include "properties/core/outputs.h"
#include "properties/core/run_io.h"
#include "properties/core/selection.h"
#include "properties/core/vtext.h"
#include "properties/grids/fourier_maps.h"
#include "properties/integration/integration.h"
#include "properties/maps/contour.h"
#include "properties/maps/gridmanip.h"
#include "properties/maps/vdw_mask.h"
#include "properties/density/critical.h"
#include "properties/density/density_maps.h"
#include "properties/model/param_reader.h"
#include "properties/potential/energy.h"
#include "properties/potential/moments.h"
#include "properties/potential/potential.h"
#include "properties/model/xyz_writer.h"

namespace vzerna {

namespace {

enum class Rec { no, yes, whole_line };

// One row of the command table. An empty action marks a command whose
// subsystem is not part of this build (it ends the run with a fatal error
// that says so).
struct Row {
  std::vector<std::string> words;  // four characters each
  Rec recorded;
  std::string listing;             // listing line, "" for none
  bool model;                      // needs a parameter file
  std::function<void(VZernaState&, const std::string& word, const std::string& line)> action;
  const char* owner = "";          // what the missing action belongs to
};

void run_shell(VZernaState& st, const std::string& cmd) {
  flush_all(st);
  if (std::system(cmd.c_str()) != 0) {
    // Success of a shell command is neither tested nor reported.
  }
}

void orderly_stop(VZernaState& st) {
  clearallocation(st);
  lst(st, "  end of vzerna software ");
  chk(st, "  end of vzerna software ");
  con(st, "  end of VZerna ...");
  finish_run(st);
  if (st.run.pause) st.run.pause(1);
  throw RunEnd();
}

void sele_command(VZernaState& st) {
  Molecule& m = st.params.dens_molecul;
  std::vector<int> masksele(static_cast<size_t>(m.natm)), maskdum(static_cast<size_t>(m.ndum));
  for (int i = 0; i < m.natm; ++i) masksele[static_cast<size_t>(i)] = m.maskatom[static_cast<size_t>(i)] ? 1 : 0;
  for (int i = 0; i < m.ndum; ++i) maskdum[static_cast<size_t>(i)] = m.maskdum[static_cast<size_t>(i)] ? 1 : 0;
  int nsel = 0, ndsel = 0;
  selection(st, nsel, ndsel, masksele, maskdum);
  for (int i = 0; i < m.natm; ++i) m.maskatom[static_cast<size_t>(i)] = masksele[static_cast<size_t>(i)] == 1;
  for (int i = 0; i < m.ndum; ++i) m.maskdum[static_cast<size_t>(i)] = maskdum[static_cast<size_t>(i)] == 1;
  lst(st, " selected atoms : ");
  for (int i = 0; i < m.natm; ++i) {
    if (!m.maskatom[static_cast<size_t>(i)]) continue;
    const AtomType& a = m.atom[static_cast<size_t>(i)];
    lst(st, vt::pad(a.atom, 5) + "  " + vt::pad(a.amino, 3) + fio::fmt_i(a.nres, 5));
  }
  for (int i = 0; i < m.ndum; ++i)
    if (m.maskdum[static_cast<size_t>(i)]) lst(st, vt::pad(m.dummy[static_cast<size_t>(i)].name, 5));
}

const std::vector<Row>& table() {
  static const std::vector<Row> t = {
      {{"STOP", "QUIT", "END ", "FINI", "EXIT"}, Rec::yes, "", false,
       [](VZernaState& st, const std::string&, const std::string&) { orderly_stop(st); }},
      {{"STAT"}, Rec::yes, " Static Electron Density ", true,
       [](VZernaState& st, const std::string&, const std::string&) { prostatdens(st); }},
      {{"GRAN", "GRAD"}, Rec::yes, " electron density gradient ", true,
       [](VZernaState& st, const std::string&, const std::string&) { progradens(st); }},
      {{"LAPL"}, Rec::yes, " Laplacien of Electron Density ", true,
       [](VZernaState& st, const std::string& w, const std::string&) { prolaplac(st, w); }},
      {{"LAPF"}, Rec::yes, fio::free_line({"Fast Laplacien of Electron Density"}), true,
       [](VZernaState& st, const std::string& w, const std::string&) { prolaplac(st, w); }},
      {{"LMIN", "LMAX", "LMED"}, Rec::yes, " Hessian Eigenvalues ", true,
       [](VZernaState& st, const std::string& w, const std::string&) { prolaplac(st, w); }},
      {{"NCI "}, Rec::yes, "", true,
       [](VZernaState& st, const std::string& w, const std::string&) { prolaplac(st, w); }},
      {{"ELEC"}, Rec::yes, " Electrostatic Potential ", true,
       [](VZernaState& st, const std::string&, const std::string&) { proelect(st); }},
      {{"FOUR"}, Rec::yes, " FOURIER Transform ", true,
       [](VZernaState& st, const std::string&, const std::string&) { profourier(st); }},
      {{"SVDW", "MASK"}, Rec::yes, " Mask around van der Waals Surface  or around atoms ", true,
       [](VZernaState& st, const std::string&, const std::string&) { pro_vdw_surf(st); }},
      {{"ENER"}, Rec::yes, " preparation for the energy calculation", true,
       [](VZernaState& st, const std::string&, const std::string&) { proenergy(st); }},
      {{"INTE"}, Rec::yes, " preparation for property integration ", true,
       [](VZernaState& st, const std::string&, const std::string&) { pro_integr(st); }},
      {{"CRIT"}, Rec::yes, "", true, [](VZernaState& st, const std::string&, const std::string&) { procrit(st); }},
      {{"SELE"}, Rec::yes, " Atoms selections ", true,
       [](VZernaState& st, const std::string&, const std::string&) { sele_command(st); }},
      {{"LS  "}, Rec::no, " ls UNIX-command ", false,
       [](VZernaState& st, const std::string&, const std::string&) { run_shell(st, "ls -l"); }},
      {{"DIR "}, Rec::no, " DIR DOS -command ", false,
       [](VZernaState& st, const std::string&, const std::string&) { run_shell(st, "DIR  "); }},
      {{"SYST"}, Rec::whole_line, "", false,
       [](VZernaState& st, const std::string&, const std::string& line) {
         const std::string cmd = vt::trim(vt::from(line, 6));
         lst(st, " CALLING SYSTEM : ");
         lst(st, cmd);
         run_shell(st, cmd);
       }},
      {{"?   ", "HELP"}, Rec::no, "", false,
       [](VZernaState& st, const std::string&, const std::string&) { mainmenu(st); }},
      {{"PARA"}, Rec::yes, " Read a (new) Params File ", false,
       [](VZernaState& st, const std::string&, const std::string&) { readpar(st, true); }},
      {{"AXYZ"}, Rec::yes, " write file.xyz ", true,
       [](VZernaState& st, const std::string&, const std::string&) { writexyzfile(st); }},
      {{"WRIT"}, Rec::yes, "", true,
       [](VZernaState& st, const std::string&, const std::string&) { write_property(st); }},
      {{"CONT"}, Rec::yes, "", false,
       [](VZernaState& st, const std::string&, const std::string&) { sel_cont(st); }},
      {{"GRID"}, Rec::yes, "", false,
       [](VZernaState& st, const std::string&, const std::string&) { gridmanip(st); }},
      {{"PLOT"}, Rec::yes, " plot from a grid ", false,
       [](VZernaState& st, const std::string&, const std::string&) { plot_command(st); }},
      {{"INIT"}, Rec::yes, "", false,
       [](VZernaState& st, const std::string&, const std::string&) { librvzerna(st); }},
      {{"MAPR"}, Rec::yes, "", true, [](VZernaState& st, const std::string&, const std::string&) { maper(st); }},
  };
  return t;
}

const Row* find_row(const std::string& word) {
  for (const Row& r : table())
    for (const std::string& w : r.words)
      if (w == word) return &r;
  return nullptr;
}

// The informative lines some words write before their action.
void extra_lines(VZernaState& st, const std::string& word) {
  const bool interactive = !st.filemodule.inpexist;
  if (word == "FOUR" && interactive) {
    con(st, "");
    con(st, " FOURIER Transform    ");
  } else if ((word == "SVDW" || word == "MASK") && interactive) {
    con(st, "");
    con(st, " Mask around van der Waals Surface  or around atoms ");
    con_free(st, {"A mask can be applied to a grid of values"});
    con_free(st, {"with   GRID STAT   or  GRID MULT commands "});
  } else if (word == "NCI ") {
    for (const char* l : {"Non Covalent Interactions ", "nci= k * |grad(rho)| / rho**(4/3) ",
                          "with k = 1 / [ 2 * (3*Pi*Pi)**(1/3) ] "}) {
      con_free(st, {l});
      lst_free(st, {l});
    }
    con(st, "");
    con(st, std::string(" NCI isocontour surface may be coloured ") + " according to sign of lambda2 (LMED in vzerna)");
    lst_free(st, {"J. Am. Chem. Soc. 2010, 132, 6498"});
  }
}

}  // namespace

bool command_unavailable(const std::string& word) {
  const Row* r = find_row(vt::pad(word, 4));
  return r && !r->action;
}

void clearallocation(VZernaState& st) {
  // The grid values and the contributing lists and radial tables of the
  // last calculation; the critical points of the last search stay for the
  // plane drawings of later commands.
  std::vector<double>().swap(st.gridmodule.gridvalue);
  const int nbcrit = st.atom_contrib.nbcrit;
  ContribList crit = std::move(st.atom_contrib.contrib_crit);
  st.atom_contrib = AtomContribModule();
  st.atom_contrib.nbcrit = nbcrit;
  st.atom_contrib.contrib_crit = std::move(crit);
}

void select(VZernaState& st, const std::string& command_in) {
  const std::string command = vt::pad(command_in, 40);
  const bool interactive = !st.filemodule.inpexist;
  flush_all(st);
  const std::string word = command.substr(0, 4);
  if (!vt::blank(word)) {
    const Row* row = find_row(word);
    if (!row) {
      con(st, " command not known: " + command);
      if (!interactive) errorw2(st, 0, " This command does not exist : ", command, "", Stream::listing);
    } else {
      if (interactive && row->recorded == Rec::yes) record(st, vt::trim(word));
      if (interactive && row->recorded == Rec::whole_line) record(st, vt::trim(command));
      if (word == "STAT" || word == "GRAN" || word == "GRAD" || word == "LAPL" || word == "LAPF" ||
          word == "LMIN" || word == "LMAX" || word == "LMED" || word == "NCI " || word == "ELEC" ||
          word == "FOUR" || word == "SVDW" || word == "MASK" || word == "ENER" || word == "INTE" || word == "CRIT")
        extra_lines(st, word);
      if (!row->listing.empty()) lst(st, row->listing);
      if (!row->action)
        errorw(st, 0, " COMMAND NOT AVAILABLE IN THIS BUILD OF VZerna :", vt::trim(command),
               std::string(" the ") + row->owner + " are not part of this build");
      if (row->model && !st.filemodule.paramread) readpar(st, true);
      row->action(st, word, command);
      settle_outputs(st);
    }
  }
  if (interactive && word != "DIR " && word != "LS  " && word != "SYST") con(st, " <return> to obtain main menu");
  if (interactive && st.run.recorded.is_open()) st.run.recorded.flush();
}

void mainmenu(VZernaState& st) {
  chk(st, " mainmenu ");
  static const char* const kLines[] = {
      " vzerna interactive > available commands:",
      " STAT   : STATic (deformation) electron density",
      " ELEC   : ELECtrostatic potential map ",
      " FOUR   : FOURier  m*Fo-n*Fc  electron density",
      " ENER   : ENERgy computations",
      "",
      " LAPL   : LAPLacian of total electron density ",
      " CRIT   : find  CRITical pointsvales ",
      " INTE   : Topological INTEgration of density or potential",
      " LAPF   : Fast LAPLacian calculation ",
      " LMIN LMED LMAX : Hessian eigenvalues",
      " NCI    : Non Covalent Interactions analysis ",
      " GRAN   : GRAdient Norm  of  electron density  or electrostatic potential",
      "",
      " MASK   : create a mask around van der Waals surface or atoms nuclei",
      " SELE   : define atoms SELEction for  property calculation ",
      " WRIT   : DIPOle & QUADrupole moment ",
      " PARA   : read new Zerna  molecular parameters file ",
      " INIT   : initialize VZerna Library  & Graphics Display",
      " PLOT   : create & PLOT postscript image from 2D grid ",
      " GRID   : GRIDs handling   ",
      " CONT   : set Gradient / Basin / IsoCONTour lines options",
      "",
      " SYST command : call system to apply a command  e.g.:  SYST ls     SYST dir  ",
      " HELP ?  : help, list of commands  ",
      " QUIT   EXIT   STOP    END ",
      " vzerna >  ",
  };
  for (const char* l : kLines) con(st, l);
}

}  // namespace vzerna
