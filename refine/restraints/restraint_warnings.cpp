// Numbered restraint warnings: a restraint line that cannot be applied
// costs only that line, and the reason goes to "RESTRAIN.log".
#include <array>

#include "Lib/fortran_io.h"
#include "model/line_tools.h"
#include "restraints/restraints.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// One entry per number; '\n' separates the lines of an entry.
const std::array<const char*, 29> kCatalogue = {
    "#### WARNING !!!!!!! *restrain ignored*",
    "#### WARNING: parameter not varied. *restrain ignored*",
    "#### WARNING: sigma value is zero  *restrain ignored*",
    "#### WARNING: invalid kappa set. *restrain ignored*",
    "#### WARNING: invalid weight value. *restrain ignored*",
    "#### WARNING: an atom defined does not exist    *restrain ignored*",
    "#### WARNING: anisotropic atom instead of isotropic. *restrain ignored*",
    "#### WARNING: non hydrogen atom. *restrain ignored*",
    "#### WARNING: both atoms are hydrogen.  *restrain ignored*",
    "#### WARNING: isotropic atom instead of anisotropic. *restrain ignored*",
    "#### WARNING: identical atoms.  *restrain ignored*",
    "#### WARNING: too few atoms for a plane. *restrain ignored*",
    "#### WARNING: last word (=sigma)  is not a number   *restrain ignored*",
    "#### WARNING: solvent parameters without solvent file",
    "#### WARNING: cannot read RESIDUE & ATOMs",
    "#### WARNING: invalid  Target value ",
    "#### WARNING: expecting two sigmas *restraint ignored*",
    "#### WARNING: cannot apply following RESVAL   *restraint ignored*\n"
    "WITH \"CG\" CONJUGATE GRADIENT REFINEMENT\n"
    "Pval OF THIS ATOM IS FIXED  DUE TO ELECTRONEUTRALITY CONSTRAINT\n"
    "USE \"LS\" REFINEMENT  OR  CHANGE ORDER OF ATOMS IN MOLECULAR PARAMETER FILE ",
    "#### WARNING: UIJRES RESTRAINT APPLIED ON ISOTROPIC ATOM:",
    "#### WARNING: Applying SIMVAL RESTRAINt to a CONVAL CONSTRAINed atom ",
    "#### WARNING: Applying SIMPLM RESTRAINt to a CONPLM CONSTRAINed atom ",
    "#### WARNING: Applying SIMPVM RESTRAINt to a CONPLM/CONVAL CONSTRAINed atom",
    "#### WARNING: Applying SIMKAP/KP1/KP2 RESTRAINt to only one Kappa value\n"
    "Check if the atoms have the same Kappa number",
    "#### WARNING: cannot read sigma value  *restrain ignored*",
    "#### WARNING: on LINEAR restraint (however still applied) ",
    "#### WARNING: UIJREScannot read properly Uiso_target and sigmaUiso  ",
    "#### WARNING: UIJREScannot read properly Uaniso_target and sigmaUaniso  ",
    "#### WARNING: PLANARnumber of declared atoms is incorrect  ",
    "#### WARNING: PLANAR",
};

}  // namespace

// Does nothing while the log is closed, so callers need no check of their own;
// `measure_restraints` relies on this to keep its pass silent.
void rest_log(ZernaState& st, const std::string& text) {
  if (st.logs.restraints.is_open()) st.logs.restraints << ptext::rtrim(text) << '\n';
}

// `number` is the zero-based position in `kCatalogue`, so entries must not be reordered without
// changing the callers. A number outside the table prints no catalogue text, only the two free
// texts.
void rwarn(ZernaState& st, int number, const std::string& text1, const std::string& text2) {
  // Counted before the log is tested, so a warning counts even when nothing can be written. This
  // is why `measure_restraints` saves and restores `warnmodule`.
  ++st.warnmodule.restraints;
  std::ofstream& log = st.logs.restraints;
  if (!log.is_open()) return;
  if (number >= 0 && number < static_cast<int>(kCatalogue.size())) {
    log << '\n';
    std::string entry = kCatalogue[static_cast<size_t>(number)];
    size_t b = 0;
    // Writes the entry piece by piece. Entry 22 has one break: the first pass writes the text
    // before it and moves `b` past it, the second finds no further break, writes the rest and
    // leaves the loop. An entry without a break takes one pass.
    for (size_t e = entry.find('\n'); ; e = entry.find('\n', b)) {
      log << entry.substr(b, e == std::string::npos ? std::string::npos : e - b) << '\n';
      if (e == std::string::npos) break;
      b = e + 1;
    }
  }
  // Texts that are empty after trimming are skipped, so a caller with one text can pass an empty
  // second one without leaving a blank line.
  for (const std::string* t : {&text1, &text2}) {
    const std::string r = ptext::rtrim(*t);
    if (!r.empty()) log << ' ' << r << '\n';
  }
  // Flushed at each warning so that the reason has left the stream's buffer if the run stops soon
  // after.
  log.flush();
}

}  // namespace zerna
