// The CONS command and the application of the whole constraints file.
#include "constraints/cons_command.h"

#include <fstream>
#include <memory>
#include <utility>

#include "Lib/fortran_io.h"
#include "constraints/cons_angles.h"
#include "constraints/cons_displacement.h"
#include "constraints/cons_distance.h"
#include "constraints/cons_equiv.h"
#include "constraints/cons_file.h"
#include "constraints/cons_kappa.h"
#include "constraints/cons_line_plane.h"
#include "constraints/cons_occupancy.h"
#include "constraints/cons_points.h"
#include "constraints/cons_symplm.h"
#include "core/errors.h"
#include "core/run_inputs.h"
#include "model/line_tools.h"
#include "model/model_services.h"
#include "restraints/reader_support.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;

// Runs the constraints of the CONS command, either the whole file at once or one kind named by the
// user. apply_constraints_file calls the passes in a fixed order inside a WholeFile, which shares
// the file's lines and the atom index among them and holds back the parameter file until done.
// constrainappl looks for keywords in the command, sets the matching switch and, if parameters
// have been read, usually applies that kind and then writes the parameter file. The switches live
// in the state, so a choice made by one command still holds when the file is applied later.
void cons_kind_not_built(ZernaState& st, const std::string& keyword) {
  if (st.runstatus.NCONSFILE == 0) return;
  const std::unique_ptr<std::istream> in = open_input(st, rtrim(st.filenames.CONSFILE));
  if (!*in) return;
  std::string raw;
  int n = 0;
  while (std::getline(*in, raw)) {
    // Only the first 400 characters of a line are looked at.
    const std::string l = ptext::clean_left(raw.substr(0, std::min<size_t>(raw.size(), 400)));
    const std::string k = cons_key(l);
    // Keys are six characters wide, hence the blanks after STOP and EXIT. Lines behind such a key
    // are not counted.
    if (k == "STOP  " || k == "EXIT  " || k == "FINISH") break;
    // The comparison is by prefix, so a shorter keyword takes in several keys: "CONA" would also
    // count a CONANH line.
    if (k.compare(0, keyword.size(), keyword) == 0) ++n;
  }
  if (n > 0)
    warning(st, UNIT_LISTING, "", keyword + " constraints are not applied by this build of Zerna",
            fio::fmt_i(n, 5) + " line(s) of " + consfile_short(st) + " ignored");
}

namespace {

// The whole file applied at once: the passes take its lines as read and
// cleaned once, the readers share one index of the atoms (no pass renames
// one), and the parameter file the passes rewrite is written once, after
// the last of them.
class WholeFile {
 public:
  // An index that is already there is used as it is. own_index_ records which case applies, so
  // that the destructor does not drop an index set up by a caller.
  explicit WholeFile(ZernaState& st) : st_(st), own_index_(!st.atomread.run_index) {
    if (own_index_) st.atomread.run_index = std::make_shared<AtomListIndex>(st);
    st.cons.printpar_deferred = true;
    st.cons.printpar_pending = false;
    if (st.runstatus.NCONSFILE > 0) {
      const std::unique_ptr<std::istream> in = open_input(st, rtrim(st.filenames.CONSFILE));
      // If the file cannot be opened, whole_file is left as it was and no error is raised here.
      if (*in) {
        auto lines = std::make_shared<ConsLines>();
        for (std::string l; std::getline(*in, l);) lines->raw.add(l);
        st.cons.whole_file = std::move(lines);
      }
    }
  }
  // Also runs when a pass throws. It then ends the sharing and the deferral without writing the
  // parameter file, which is left to done().
  ~WholeFile() {
    st_.cons.printpar_deferred = false;
    st_.cons.whole_file.reset();
    if (own_index_) st_.atomread.run_index.reset();
  }
  // To be called after the last pass. The deferral is lifted before cons_printpar is called, and
  // the exchange clears the request, so a second call writes nothing.
  void done() {
    st_.cons.printpar_deferred = false;
    if (std::exchange(st_.cons.printpar_pending, false)) cons_printpar(st_);
  }

 private:
  ZernaState& st_;
  bool own_index_;
};

}  // namespace

// The order is occupancies, kappas, multipole equivalences and symmetries, then distances, angles,
// planes, linearity, thermal parameters and the rest. The equivalences run if either the general
// or the hydrogen switch is on.
void apply_constraints_file(ZernaState& st) {
  WholeFile whole(st);
  conoccup(st, "AUTO");
  con_kap(st);
  if (st.constraint.conp_switch != 0 || st.constraint.conp_h_switch != 0) conpvplm(st, 0);
  consymplm(st, 1);
  cond(st, "AUTO");
  cona(st, "AUTO");
  conpl(st, "AUTO");
  conl(st, "AUTO");
  conu(st, "AUTO");
  con_mu(st, "AUTO");
  conpoint(st, "APPL");
  con_symanh(st, 0);
  whole.done();
}

// The tests form one chain and the first match wins, so their order matters: the NO forms of CONP
// and SYMP stand ahead of the forms that apply them.
void constrainappl(ZernaState& st, std::string text) {
  st.io.to_check("Starting Subroutine CONSTRAINAPPL " + rtrim(text));
  text = ptext::upper(text);
  auto has = [&text](const char* w) { return text.find(w) != std::string::npos; };
  // The blank belongs to the word: "NO CONP" switches off, while "NOH" alone does not count as NO.
  const bool no = has("NO "), para = st.currentstatus.IPARREAD > 0;
  const bool hyd = has("HYD");
  const std::string mode = hyd ? " HYDrogen           " : " ALL                ";
  ConstraintSwitches& cs = st.constraint;
  Params& pm = st.params;
  auto lst = [&st](const std::string& s) { st.io.to_listing(s); };
  const std::string tail = rtrim(text);

  // Reached only by branches that do not return early. CURPARFILE is moved to the file just
  // written, so that it names the current model.
  auto finish = [&]() {
    if (para) {
      st.currentstatus.IWRITTEN = 1;
      printpar(st);
      st.runfiles.CURPARFILE = st.filenames.PARNEXT;
    }
    st.io.to_check(fio::free_line({"APPLY CONP & CONP_DIS ", cs.conp_switch, cs.conp_dis_switch}));
    st.io.to_check("Done Subroutine CONSTRAINAPPL");
  };
  // With disordered_only, atoms with an occupancy of 0.95 or more keep their links: one at 0.90 is
  // released, one at 1.00 is not. The full form also resets the constraint labels and the
  // reference valence entry of each atom.
  auto unlink = [&](bool disordered_only) {
    for (int a = 0; a < pm.NATOM && static_cast<size_t>(a) < pm.ATOME.size(); ++a) {
      AtomRec& at = pm.ATOME[static_cast<size_t>(a)];
      if (disordered_only && at.OCC >= 0.95f) continue;
      at.VLINK = 0;
      at.MLINK = 0;
      if (!disordered_only) {
        if (static_cast<size_t>(a) < pm.CONMUL.size()) pm.CONMUL[static_cast<size_t>(a)] = "M0";
        if (static_cast<size_t>(a) < pm.CONPVA.size()) pm.CONPVA[static_cast<size_t>(a)] = "V0";
        if (static_cast<size_t>(a) < st.param_ref.PVALCON.size()) st.param_ref.PVALCON[static_cast<size_t>(a)] = 1.0f;
      }
    }
    sbtoparm(st);
  };

  const bool conp = has("CONP") || has("EQUI");
  // The disordered case has to be tested before the plain one, which would match the same command
  // and release all atoms.
  if (conp && no && (has("DISO") || has("DIS "))) {
    cs.conp_dis_switch = 0;
    lst("removing all  ATOMS EQUIVALENCE  CONSTRAINts");
    lst(" AVEPLM CONPLM AVEVAL CONVAL ");
    lst(" for DISordered atoms Q<0.95");
    if (!para) return;
    unlink(true);
  } else if (conp && no) {
    cs.conp_switch = 0;
    // "NO CONP NOH" leaves the hydrogen switch as it was.
    if (!has("NOH")) cs.conp_h_switch = 0;
    lst("removing" + mode + "ATOMS EQUIVALENCE  CONSTRAINts");
    lst(" AVEPLM CONPLM AVEVAL CONVAL ");
    // The switch is already set at this point, so the command has its effect on later passes even
    // before any parameters are read.
    if (!para) return;
    unlink(false);
  } else if (has("SYMP") && no) {
    cs.symplm_switch = 0;
    lst("removing all SYMPLM SYMMETRY CONSTRAINts");
    return;
  } else if (has("DIST")) {
    if (no) {
      cs.dist_switch = 0;
      lst("DO NOT APPLY Distance CONSTRAINts  ");
      return;
    }
    cs.dist_switch = 1;
    lst(" CONSTRAIN  H-X Bond Distances :  " + tail);
    if (para) cond(st, text);
  } else if (has("LINR")) {
    // NO turns the kind off and applies nothing.
    cs.linr_switch = no ? 0 : 1;
    if (no) return;
    lst(" CONSTRAIN  LINEARITY :  " + tail);
    if (para) conl(st, text);
  } else if (has("MIDU")) {
    cs.midu_switch = no ? 0 : 1;
    if (no) return;
    lst(" CONSTRAIN  MIDUIJ :  " + tail);
    if (para) con_mu(st, text);
  } else if (has("ANGL")) {
    if (no) {
      cs.angl_switch = 0;
      lst("DO NOT APPLY  ANGLE  CONSTRAINts  ");
      return;
    }
    cs.angl_switch = 1;
    lst(" CONSTRAIN ANGLES concerning Hydrogen Atoms:  " + tail);
    if (para) cona(st, text);
  } else if (has("PLAN")) {
    if (no) {
      // Planes are switched off with -1, where the other kinds use 0.
      cs.plan_switch = -1;
      if (!has("NOH")) cs.plan_h_switch = -1;
      lst("DO NOT APPLY  PLANE  CONSTRAINts ");
      return;
    }
    // HYD turns on the hydrogen switch alone; without it both are turned on.
    if (hyd) {
      cs.plan_h_switch = 1;
    } else {
      cs.plan_switch = 1;
      cs.plan_h_switch = 1;
    }
    lst(" CONSTRAIN PLANES   " + tail);
    if (hyd) lst(" moving hydrogen atoms only ");
    if (para) conpl(st, text);
  } else if (has("URAT")) {
    if (no) {
      cs.urat_switch = 0;
      lst("DO NOT APPLY URATIO  CONSTRAINts");
      return;
    }
    cs.urat_switch = 1;
    lst(" CONSTRAIN  Hydrogen Thermal Parameters   Uiso(H) = k*Ueq    " + tail);
    if (para) conu(st, text);
  } else if (conp && (has("DISO") || has("DIS "))) {
    cs.conp_dis_switch = 1;
    lst(" Apply  DISOrdered atoms equivalence multipole constraints");
    if (!para) return;
    conpvplm(st, 1);
  } else if (conp) {
    // Unlike planes and kappas, exactly one switch is set here, and the other keeps its value.
    if (hyd) cs.conp_h_switch = 1;
    else cs.conp_switch = 1;
    lst(" Apply  " + ptext::trim(mode) + "  atoms equivalence  multipole constraints");
    if (!para) return;
    conpvplm(st, 1);
  } else if (has("SYMP")) {
    // Here the return comes before the switch is set, so without parameters the command changes
    // nothing.
    if (!para) return;
    cs.symplm_switch = 1;
    lst(" Apply multipole symmetry constraints");
    consymplm(st, 0);
  } else if (has("KAP")) {
    if (!para) errkwd(st, "PARA");
    if (no) {
      cs.conkap_switch = 0;
      if (!has("NOH")) cs.conkap_h_switch = 0;
      // With at least as many kappa sets as atoms, there is nothing left to split.
      if (pm.NKAPPA >= pm.NATOM) {
        lst(" KAPPAs ARE ALREADY DE-CONSTRAINED ");
        return;
      }
      deconkap(st, text);
    } else {
      if (hyd) {
        cs.conkap_h_switch = 1;
      } else {
        cs.conkap_switch = 1;
        cs.conkap_h_switch = 1;
      }
      lst(ptext::pad("Now Constraining Kappas of" + mode + "atoms", 51));
      int neff = -1, nnew = 0;
      con_kap(st, neff, nnew);
      st.io.to_check("");
      st.io.to_check(fio::fmt_i(neff, 4) + " Effective Kappa Equivalence Constraints were Read  ");
      st.io.to_check(fio::fmt_i(nnew, 4) + " NEW  Kappa Equivalence Constraints were applied ");
    }
  } else if (has("OCC")) {
    conoccup(st, text.substr(0, 4));
  } else {
    // Each kind is applied by its own word: a CONS that names none applies
    // nothing, which a user who meant the whole file should hear.
    for (int unit : {UNIT_LISTING, UNIT_CONSOLE})
      warning(st, unit, "", "CONS " + ptext::trim(tail.size() > 4 ? tail.substr(4) : std::string()) +
                                ": no constraint kind named, nothing applied",
              " name the kind: CONS OCC, CONS URAT, CONS DIST, CONS ANGL, ...");
  }
  finish();
}

}  // namespace zerna
