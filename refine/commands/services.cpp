// The table of routines of other subsystems used by the command interpreter.
#include "commands/services.h"

#include <map>

#include "commands/cmd_text.h"
#include "constraints/cons_angles.h"
#include "constraints/cons_autogen.h"
#include "constraints/cons_command.h"
#include "constraints/cons_displacement.h"
#include "constraints/cons_distance.h"
#include "constraints/cons_equiv.h"
#include "constraints/cons_kappa.h"
#include "constraints/cons_occupancy.h"
#include "constraints/cons_generators.h"
#include "constraints/cons_line_plane.h"
#include "constraints/cons_refine.h"
#include "constraints/cons_points.h"
#include "constraints/cons_symplm.h"
#include "cycle/cycle.h"
#include "databank/databank.h"
#include "exports/exports.h"
#include "geometry/assembly.h"
#include "geometry/chiral.h"
#include "geometry/connectivity.h"
#include "geometry/contacts.h"
#include "geometry/dipoles.h"
#include "geometry/displacement_analysis.h"
#include "geometry/dorbitals.h"
#include "geometry/geom_listings.h"
#include "geometry/hbonds.h"
#include "geometry/hydrogens.h"
#include "geometry/planes.h"
#include "geometry/rigid_listings.h"
#include "geometry/rings.h"
#include "geometry/virtual_atoms.h"
#include "model/electroneutrality.h"
#include "model/model_services.h"
#include "model/orth_writer.h"
#include "model/param_reader.h"
#include "model/symmetry_print.h"
#include "model/versions.h"
#include "reflections/reflections.h"
#include "restraints/conres_files.h"
#include "restraints/generators.h"
#include "reflections/delta_y.h"
#include "scattering/atomic_tables.h"
#include "sfloops/sfloops.h"
#include "solvers/sele_command.h"
#include "core/errors.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// name -> routine; nullptr: the owning subsystem is not in this build.
const std::map<std::string, ServiceFn>& table() {
  static const std::map<std::string, ServiceFn> t = {
      // Model and parameter file.
      {"preppar", [](ZernaState& st, const ServiceArgs& a) { file_para(st, a.word); }},           // FILE PARA: read and prepare the parameter file
      {"savepara", [](ZernaState& st, const ServiceArgs& a) { savepara(st, a.line); }},          // WRIT PARA
      {"writeparorth", [](ZernaState& st, const ServiceArgs& a) { writeparorth(st, a.line); }},      // WRIT ORTH
      {"writeref", [](ZernaState& st, const ServiceArgs& a) { writeref(st, a.line); }},          // WRIT REFI
      {"write_symm_zone", [](ZernaState& st, const ServiceArgs& a) { write_symm_zone(st, a.line); }},   // WRIT SYM / SYMM
      {"printpar", [](ZernaState& st, const ServiceArgs&) { printpar(st); }},          // write the next parameter-file version
      {"sbtoparm", [](ZernaState& st, const ServiceArgs&) { sbtoparm(st); }},          // parameter vector from the atom table
      {"repreppar", [](ZernaState& st, const ServiceArgs&) { repreppar(st); }},         // parameter bookkeeping after count changes
      {"checkvalence", [](ZernaState& st, const ServiceArgs&) { checkvalence(st); }},      // electroneutrality report
      {"readparprt", [](ZernaState& st, const ServiceArgs& a) { readparprt(st, a.word); }},        // parameter listing (word: option)
      // Scattering tables.
      {"readtab", [](ZernaState& st, const ServiceArgs&) { readtab(st); }},
      // Structure-factor loops.
      {"select_loof", [](ZernaState& st, const ServiceArgs& a) { select_loof(st, a.number != 0); }},       // number: structure-factor-only flag
      {"l_loof_scale_min", [](ZernaState& st, const ServiceArgs&) { l_loof_scale_min(st); }},
      {"l_loof", [](ZernaState& st, const ServiceArgs&) { l_loof(st); }},
      {"l_loof_gausph", [](ZernaState& st, const ServiceArgs&) { l_loof_gausph(st); }},
      {"l_loof_grid", [](ZernaState& st, const ServiceArgs& a) { l_loof_grid(st, a.number, st.solvant.fmodel); }},
      // Refinement set-up and cycle.
      {"selevar", [](ZernaState& st, const ServiceArgs& a) { selevar_command(st, a.line); }},
      {"refine", [](ZernaState& st, const ServiceArgs& a) { refine(st, a.line); }},
      // Reflection data and statistics.
      {"hklpro", [](ZernaState& st, const ServiceArgs&) { hklpro(st); }},
      {"genfreehkl", [](ZernaState& st, const ServiceArgs& a) { genfreehkl(st, a.line, a.word, a.number); }},
      {"hkl_resol", [](ZernaState& st, const ServiceArgs& a) { hkl_resol(st, a.word, a.line); }},         // word: first command word
      {"hkl_min_ycalc", [](ZernaState& st, const ServiceArgs& a) { hkl_min_ycalc(st, a.line); }},
      {"weight_read", [](ZernaState& st, const ServiceArgs& a) { weight_read(st, a.line); }},
      {"weight_set", [](ZernaState& st, const ServiceArgs&) { weight_set(st); }},
      {"prepdata", [](ZernaState& st, const ServiceArgs&) { prepdata(st); }},
      {"rfactorw", [](ZernaState& st, const ServiceArgs& a) { rfactorw(st, a.number); }},          // number: mode 1 or 2
      {"readdata_zer", [](ZernaState& st, const ServiceArgs&) { readdata_zer(st); }},
      {"solgrid", [](ZernaState& st, const ServiceArgs& a) { solgrid(st, a.line); }},
      {"hkl_dely", [](ZernaState& st, const ServiceArgs&) { hkl_dely(st); }},              // RADI DELY
      {"hkl_print_dely", [](ZernaState& st, const ServiceArgs&) { hkl_print_dely(st); }},  // per cycle in DELY mode
      {"hkl_merge", [](ZernaState& st, const ServiceArgs& a) {
         std::string l = a.line;
         hkl_merge(st, l);
       }},
      {"writwilson", [](ZernaState& st, const ServiceArgs&) { writwilson(st); }},
      {"write_scale", [](ZernaState& st, const ServiceArgs&) { write_scale(st); }},
      {"rfactorw_flack", [](ZernaState& st, const ServiceArgs&) { rfactorw_flack(st); }},
      {"write_free_rfac", [](ZernaState& st, const ServiceArgs&) { write_free_rfac(st); }},
      // Constraints.
      {"constrainappl", [](ZernaState& st, const ServiceArgs& a) { constrainappl(st, a.line); }},  // CONS
      {"openconres", [](ZernaState& st, const ServiceArgs& a) {  // word: CONS or REST
         std::string& name = a.word == "CONS" ? st.filenames.CONSFILE : st.filenames.RESTFILE;
         openconres(st, a.line, a.word, name);
       }},
      {"conoccup", [](ZernaState& st, const ServiceArgs& a) { conoccup(st, a.word); }},  // word: AUTO or CONS
      {"con_kap", [](ZernaState& st, const ServiceArgs&) { con_kap(st); }},
      {"conpvplm", [](ZernaState& st, const ServiceArgs& a) { conpvplm(st, a.number); }},  // number: report to the listing
      {"consymplm", [](ZernaState& st, const ServiceArgs& a) { consymplm(st, a.number); }},  // number: 1 report on check file
      {"cond", [](ZernaState& st, const ServiceArgs& a) { cond(st, a.line); }},  // COND, CONS DIST, after shifts
      {"cona", [](ZernaState& st, const ServiceArgs& a) { cona(st, a.line); }},
      {"conpl", [](ZernaState& st, const ServiceArgs& a) { conpl(st, a.line); }},
      {"conl", [](ZernaState& st, const ServiceArgs& a) { conl(st, a.line); }},
      {"conu", [](ZernaState& st, const ServiceArgs& a) { conu(st, a.line); }},
      {"con_mu", [](ZernaState& st, const ServiceArgs& a) { con_mu(st, a.line); }},
      {"conadrefi", [](ZernaState& st, const ServiceArgs&) { conadrefi(st); }},  // REFI, before numbering
      {"cond_nul", [](ZernaState& st, const ServiceArgs& a) { cond_nul(st, a.word); }},  // word: "" or APPL
      {"cond_nonul", [](ZernaState& st, const ServiceArgs&) { cond_nonul(st); }},
      {"conpoint", [](ZernaState& st, const ServiceArgs& a) { conpoint(st, a.word); }},  // word: APPL, FIXD or FILT
      {"con_symanh", [](ZernaState& st, const ServiceArgs& a) { con_symanh(st, a.number); }},
      {"opendfile_kapval", [](ZernaState& st, const ServiceArgs&) { opendfile_kapval(st); }},  // adds KAPVAL when absent
      {"autosymmetries", [](ZernaState& st, const ServiceArgs& a) { autosymmetries(st, a.line); }},  // PREP CONS SYMP
      {"autopvmequivalences", [](ZernaState& st, const ServiceArgs& a) { autopvmequivalences(st, a.line); }},
      {"autokappaequivalences", [](ZernaState& st, const ServiceArgs& a) { autokappaequivalences(st, a.line); }},
      {"prep_cons_dist", [](ZernaState& st, const ServiceArgs&) { prep_cons_dist(st, false); }},
      {"prep_cons_dist_xray", [](ZernaState& st, const ServiceArgs&) { prep_cons_dist(st, true); }},
      {"prep_cons_angl", [](ZernaState& st, const ServiceArgs&) { prep_cons_angl(st); }},
      {"prep_cons_urat", [](ZernaState& st, const ServiceArgs&) { prep_cons_urat(st); }},
      {"prep_cons_fixyz", [](ZernaState& st, const ServiceArgs&) { prep_cons_fixyz(st); }},
      {"prep_cons_occ", [](ZernaState& st, const ServiceArgs&) { prep_cons_occ(st); }},
      // Restraints.
      {"prep_rest_dist", [](ZernaState& st, const ServiceArgs&) { prep_rest_dist(st, false); }},
      {"prep_rest_dist_xray", [](ZernaState& st, const ServiceArgs&) { prep_rest_dist(st, true); }},
      {"prep_rest_rigidb", [](ZernaState& st, const ServiceArgs& a) { prep_rest_rigidb(st, a.line); }},
      {"prep_rest_simang", [](ZernaState& st, const ServiceArgs&) { prep_rest_simang(st); }},
      {"prep_rest_simdis", [](ZernaState& st, const ServiceArgs&) { prep_rest_simdis(st); }},
      {"prep_rest_urat", [](ZernaState& st, const ServiceArgs&) { prep_rest_urat(st); }},
      {"prep_rest_uplu", [](ZernaState& st, const ServiceArgs&) { prep_rest_uplu(st); }},
      {"prep_rest_symp", [](ZernaState& st, const ServiceArgs& a) { prep_rest_symp(st, a.line); }},
      {"prep_rest_equi", [](ZernaState& st, const ServiceArgs& a) { prep_rest_equi(st, a.line); }},
      {"prep_rest_kap", [](ZernaState& st, const ServiceArgs& a) { prep_rest_kap(st, a.line); }},
      // Local axes.
      {"coordsys_zerna", [](ZernaState& st, const ServiceArgs&) { coordsys_zerna(st); }},  // WRIT AXES
      // Databank.
      {"read_torva2", [](ZernaState& st, const ServiceArgs&) { read_torva2(st); }},                // first TRDB of a run
      {"trans_torva2", [](ZernaState& st, const ServiceArgs& a) { trans_torva2(st, a.line); }},    // TRDB
      {"writebank", [](ZernaState& st, const ServiceArgs& a) { writebank(st, a.line); }},          // WRIT BANK
      {"writeplms", [](ZernaState& st, const ServiceArgs& a) { writeplms(st, a.line); }},          // WRIT PLMS
      // Geometry and molecular properties.
      {"adatvirt", [](ZernaState& st, const ServiceArgs&) { adatvirt(st); }},                // ADAT VIR
      {"adat_hydrogen", [](ZernaState& st, const ServiceArgs&) { adat_hydrogen(st); }},      // ADAT HYD: ends the run
      {"assemble_mol", [](ZernaState& st, const ServiceArgs&) { assemble_mol(st); }},        // ASSB
      {"bonds", [](ZernaState& st, const ServiceArgs&) { molec(st); }},                      // connectivity, built on first use
      {"eigenuij", [](ZernaState& st, const ServiceArgs&) { eigenuij(st); }},                // WRIT UIJ
      {"showangl", [](ZernaState& st, const ServiceArgs& a) {                                // WRIT / SHOW ANGL
         float angle = 0.0f, sigma = 0.0f;
         showangl(st, a.line, angle, sigma, a.number);
       }},
      {"showcontact", [](ZernaState& st, const ServiceArgs& a) { showcontact(st, a.line); }},  // WRIT / SHOW CONT
      {"showcycl", [](ZernaState& st, const ServiceArgs&) { showcycl(st); }},                // WRIT CYCL
      {"showdipo", [](ZernaState& st, const ServiceArgs& a) { showdipo(st, a.line); }},      // WRIT / SHOW DIPO
      {"showdist", [](ZernaState& st, const ServiceArgs& a) { showdist(st, a.line); }},      // WRIT / SHOW DIST
      {"showplan", [](ZernaState& st, const ServiceArgs& a) { showplan(st, a.line); }},      // WRIT / SHOW PLAN
      {"showrigidb", [](ZernaState& st, const ServiceArgs& a) { showrigidb(st, a.line); }},  // WRIT RIGB, SHOW RIGB / RIGD
      {"showrigidu", [](ZernaState& st, const ServiceArgs& a) { showrigidu(st, a.line); }},  // WRIT RIGU
      {"write_chiv", [](ZernaState& st, const ServiceArgs& a) { write_chiv(st, a.line); }},  // WRIT CHIV
      {"write_dihe", [](ZernaState& st, const ServiceArgs& a) { write_dihe(st, a.line, 7); }},  // WRIT DIHE
      {"write_dorb", [](ZernaState& st, const ServiceArgs& a) { write_dorb(st, a.line); }},  // WRIT DORB
      {"writehbon", [](ZernaState& st, const ServiceArgs& a) { writehbon(st, 7, a.line); }},  // WRIT HBON, SHOW HBON
      // Export writers.
      {"diffour", [](ZernaState& st, const ServiceArgs& a) { diffour(st, a.line); }},
      {"write_crystal", [](ZernaState& st, const ServiceArgs& a) { write_crystal(st, a.line); }},
      {"write_dely", [](ZernaState& st, const ServiceArgs&) { write_dely(st); }},
      {"write_hkl", [](ZernaState& st, const ServiceArgs& a) { write_hkl(st, a.line); }},
      {"write_miss_hkl", [](ZernaState& st, const ServiceArgs&) { write_miss_hkl(st); }},
      {"write_quantum_espresso", [](ZernaState& st, const ServiceArgs& a) { write_quantum_espresso(st, a.line); }},
      {"write_xd", [](ZernaState& st, const ServiceArgs&) { write_xd(st); }},
      {"writecif", [](ZernaState& st, const ServiceArgs& a) { writecif(st, a.line, a.word); }},  // word: "CIF" or "CIFM"
      {"writefcal", [](ZernaState& st, const ServiceArgs& a) { writefcal(st, a.word, a.line); }},
      {"writefcf", [](ZernaState& st, const ServiceArgs& a) { writefcf(st, a.number, a.line); }},
      {"writefcfw", [](ZernaState& st, const ServiceArgs& a) { writefcfw(st, a.line); }},
      {"writefdef", [](ZernaState& st, const ServiceArgs& a) { writefdef(st, a.word, a.line); }},
      {"writefou", [](ZernaState& st, const ServiceArgs& a) { writefou(st, a.word, a.line); }},
      {"writelist", [](ZernaState& st, const ServiceArgs& a) { writelist(st, a.line); }},
      {"writematrix", [](ZernaState& st, const ServiceArgs&) { writematrix(st); }},
      {"writemolly", [](ZernaState& st, const ServiceArgs& a) { writemolly(st, a.line); }},
      {"writepdb", [](ZernaState& st, const ServiceArgs& a) { writepdb(st, a.line); }},
      {"writeshelx", [](ZernaState& st, const ServiceArgs& a) { writeshelx(st, a.line); }},
      {"writevasp", [](ZernaState& st, const ServiceArgs& a) { writevasp(st, a.line); }},
      {"writexyz", [](ZernaState& st, const ServiceArgs& a) { writexyz(st, a.line); }},
  };
  return t;
}

ServiceFn find(const std::string& name) {
  auto it = table().find(name);
  return it == table().end() ? nullptr : it->second;
}

}  // namespace

bool service_available(const std::string& name) { return find(name) != nullptr; }

[[noreturn]] void service_not_available(ZernaState& st, const std::string& name, const std::string& line) {
  std::string what = cmdtext::is_blank(line) ? std::string("(internal call)") : cmdtext::rtrim(line);
  errorw(st, 0, " COMMAND NOT AVAILABLE IN THIS BUILD OF Zerna :", what,
         " the routine " + name + " is not part of this build");
}

void call_service(ZernaState& st, const std::string& name, const ServiceArgs& args) {
  ServiceFn fn = find(name);
  if (!fn) service_not_available(st, name, args.line);
  fn(st, args);
}

void call_optional_service(ZernaState& st, const std::string& name, const ServiceArgs& args) {
  if (ServiceFn fn = find(name)) fn(st, args);
}

void svc_checkvalence(ZernaState& st) { call_service(st, "checkvalence"); }

}  // namespace zerna
