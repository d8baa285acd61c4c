// AUTO REFI: a standard multipolar refinement strategy run as a script of
// ordinary command lines.
#include <vector>

#include "commands/cmd_text.h"
#include "commands/command_io.h"
#include "core/errors.h"
#include "commands/handlers.h"
#include "commands/services.h"
#include "constraints/cons_generators.h"

namespace zerna {

using namespace cmdtext;

namespace {

using Script = std::vector<std::string>;

// The hydrogen kappa' is left at its value (the data hardly tell it from
// the bond dipole) unless the hydrogen word `hyd` is blank (option HYD).
Script table_a(const std::string& hyd) {
  return {"RESO  0.25  0.7", "SELE  UIJ  NOH", "REFI  LS 1", "SELE  XYZ  NOH",
          "REFI  LS 1",      "RESO  0.25  99.", "SELE  SCA  XYZ UIJ HYD", "REFI  LS 1",
          "SELE  VAL",       "REFI  LS 1",      "SELE  PLM", "REFI  LS 1",
          "SELE  KP2  " + hyd, "REFI  LS 1  DAMP 0.8", "SELE  KP1", "REFI  LS 1  DAMP 0.5"};
}

// The multipolar line of the block-diagonal script: KP2 in a group of its
// own, so that its hydrogen word leaves the other groups as they are.
std::string blod_multipoles(const std::string& hyd) { return "SELE  SCA XYZ UIJ HYD + VAL PLM KP1 + KP2  " + hyd; }

Script table_b(const std::string& hyd) {
  return {"RESO  0.25  0.7", "SELE  XYZ UIJ ANH  NOH", "REFI  CG 1   DAMP 0.8   BLOD",
          "RESO  0.25  99.", blod_multipoles(hyd), "REFI  CG 1   DAMP 0.5   BLOD"};
}

// Table A', for models with anharmonic atoms.
Script table_anh(const std::string& hyd) {
  const Script a = table_a(hyd);
  Script t(a.begin(), a.begin() + 5);
  t.push_back("SELE  ANH");
  t.push_back("REFI  LS 1");
  t.insert(t.end(), a.begin() + 5, a.end());
  return t;
}

void send(ZernaState& st, const std::string& line) { command(st, line); }

void run_table(ZernaState& st, const Script& t, int times) {
  for (int k = 0; k < times; ++k)
    for (const auto& l : t) send(st, l);
}

void step_pair(ZernaState& st, const std::string& a, const std::string& b) {
  lst(st, "");
  lst(st, a);
  lst(st, b);
  lst(st, "");
}

void step(ZernaState& st, const std::string& a) {
  lst(st, "");
  lst(st, a);
  lst(st, "");
}

// The stages that lift the equivalence, kappa and symmetry constraints one
// after the other, numbered from `first`; both scripts share them.
void remove_constraints(ZernaState& st, const Script& table, int first, bool symp, bool equi, bool kap,
                        const std::string& hyd) {
  auto name = [first](int k) { return "step #" + std::to_string(first + k) + " :: Multipolar atom refinement,"; };
  if (!equi) {
    step_pair(st, name(0), " removal of Multipoles Equivalence Constraints ");
    send(st, "CONS  NO EQUI  " + hyd);
    run_table(st, table, kap ? 3 : 2);
    send(st, "WRIT  PARA");
    send(st, "WRIT  RFAC");
  }
  if (!kap) {
    step_pair(st, name(1), " removal of Kappa Equivalence Constraints ");
    send(st, "CONS  NO KAPP  " + hyd);
    run_table(st, table, symp ? 3 : 2);
    send(st, "WRIT  PARA");
    send(st, "WRIT  RFAC");
  }
  if (!symp) {
    step_pair(st, name(2), " removal of Multipoles Symmetry Constraints ");
    send(st, "CONS  NO SYMP");
    run_table(st, table, 3);
    for (const char* l : {"WRIT  PARA", "WRIT  RFAC", "WRIT  PLMS"}) send(st, l);
  }
}

// The largest s of the reflections kept (the spherical step's RESO read
// them again).
void require_resolution(ZernaState& st) {
  const float smax = st.data.smax_used;
  if (smax < 0.8f)
    errorw(st, 0, "SinTheta/Lambda=" + fio::fmt_f(smax, 8, 3), "sinTheta/Lambda > 0.8 A^-1 required for ",
           "automatic charge density refinement ");
}

void autorefine_blodiag(ZernaState& st, bool symp, bool equi, bool kap, const std::string& hyd) {
  lst(st, "Refinement of structural parameters");
  for (const char* l : {"SELE  SCA XYZ  UIJ ANH   BLOD", "REFI  CG  5", "RESO  0.25  99.", "SELE  PLM", "REFI  LS  1"})
    send(st, l);
  const Script table = table_b(hyd);
  run_table(st, table, equi ? 3 : 2);
  for (const char* l : {"WRIT  RFAC", "WRIT  PLMS", "WRIT  PARA"}) send(st, l);
  remove_constraints(st, table, 7, symp, equi, kap, hyd);
  step(st, "step #10 :: AUTO REFI BLOD Final refinement");
  send(st, "RESO  0.25  99.");
  send(st, blod_multipoles(hyd));
  for (const char* l : {"REFI  CG 10   BLOD    DAMP 0.5   CONV 0.03", "WRIT  PARA", "WRIT  RFAC", "WRIT  PLMS"})
    send(st, l);
}

}  // namespace

void autorefine(ZernaState& st, const std::string& text) {
  const std::string line = head(text, 199);
  const std::string u = upper(line);
  chk(st, " Entering autorefine:  " + line);
  lst(st, "");
  lst(st, line);
  lst(st, " :: Automatic Multipolar Refinement using a Standard Strategy");
  lst(st, "");
  if (st.params.NATOM > 300)
    errorw(st, st.params.NATOM, " Number of Atoms too large :", " automatic refinement not allowed for NA>300", "");

  const bool blod = has(u, "BLOD"), kap = has(u, "KAP"), symp = has(u, "SYMP"), equi = has(u, "EQUI"),
             hydopt = has(u, "HYD"), nopr = has(u, "NOPR");
  const std::string hyd = hydopt ? "   " : "NOH";
  lst(st, blod ? "Block diagonal automatic refinement will be performed"
               : "Different variables will be refined successively");
  if (kap) lst(st, "CONKAP constraints will be kept at the end of refinement");
  if (symp) lst(st, "SYMPLM constraints will be kept at the end of refinement");
  if (equi) {
    lst(st, " AVEPLM AVEVAL equivalence constraints ");
    lst(st, "    will be kept at the end of refinement");
  }
  if (hydopt) lst(st, "HYDrogen atoms will also be de-constrained at the end of the refinement");
  if (nopr) lst(st, "Preparation of Restraints/Constraints will be skipped");
  if (equi && kap && symp && hydopt) {
    lst(st, "");
    lst(st, " HYD has no effect here as  EQUI KAPP SYMP   constraints are all kept");
  }

  if (st.runstatus.NDATAFILE == 0) errkwd(st, "DATA");
  if (st.checkpars.SBULK == 1 && st.currentstatus.NSOLVFILE == 0) errkwd(st, "FILENV");
  if (st.currentstatus.NTABREAD == 0) call_service(st, "readtab", line);

  send(st, "SCAL 1");
  if (!nopr) {
    step(st, "step #1 :    preparation of constraints");
    for (const char* l : {"PREP CONS  SYMP", "PREP CONS  KAPP", "PREP CONS  EQUI"}) send(st, l);
    // The restraints generated below need not respect a site's symmetry
    // (a C...H distance set equal to one of its image): without its
    // relations an atom on a special position is pulled off it.
    if (const int n = atoms_lacking_site_relations(st); n > 0) {
      lst(st, "");
      lst(st, fio::free_line({n, "atoms on special positions without their site relations:",
                              " they are generated (PREP CONS FIXY)"}));
      send(st, "PREP CONS  FIXY");
    }
    step(st, "step #2 :    preparation of restraints");
    for (const char* l : {"PREP REST  DIST", "PREP REST  SIMD", "PREP REST  URAT"}) send(st, l);
    // Appends "KAPVAL   C N O F S P   0.01" when the restraints file has none.
    call_service(st, "opendfile_kapval", line);
  }
  step(st, "step #3 :    application of constraints");
  for (const char* l : {"CONS  SYMP", "CONS  KAPP", "CONS  EQUI", "FILT", "VERB SHIFT 5."}) send(st, l);
  step(st, "VERB SHIFT 5  =>  to limit size of zerna.out");
  step(st, "step #4  AUTO REFI :: Spherical atom refinement");
  for (const char* l : {"RESO  0.25  99.", "SELE  SC1", "REFI  LS  1", "SELE  SCA", "REFI  LS  2"}) send(st, l);

  if (blod) {
    // Its first step refines on the reflections beyond 0.714 A^-1 alone;
    // with none there it would stop on "zero reflections" instead.
    require_resolution(st);
    autorefine_blodiag(st, symp, equi, kap, hyd);
    return;
  }
  const bool anh = st.param_anh.NANH > 0;
  for (int k = 0; k < 4; ++k) {
    for (const char* l : {"SELE  SCA XYZ", "REFI  LS  1", "SELE  SCA UIJ", "REFI  LS  1"}) send(st, l);
    if (anh) {
      send(st, "SELE  ANH");
      send(st, "REFI  LS  1");
    }
  }
  step(st, "step #5 :: Multipolar atom refinement,   KAPP EQUI SYMP Constrained ");
  require_resolution(st);
  const Script table = anh ? table_anh(hyd) : table_a(hyd);
  const size_t n = table.size();
  for (size_t p = 1; p <= (n - 4) / 2; ++p)
    for (size_t i = 0; i < 4 + 2 * p; ++i) send(st, table[i]);
  run_table(st, table, equi ? 3 : 2);
  send(st, "WRIT  RFAC");
  send(st, "WRIT  PLMS");
  remove_constraints(st, table, 6, symp, equi, kap, hyd);
  step(st, "step #9 :: AUTO REFI  Final refinement");
  run_table(st, table, 3);
  for (const char* l : {"WRIT  PARA", "WRIT  RFAC", "WRIT  PLMS"}) send(st, l);
}

}  // namespace zerna
