// Summary of one refinement step in the listing, written just before its
// first cycle. It also makes the reflection weights current and decides
// whether the restraints take part in the cycles.
#include <fstream>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "core/run_inputs.h"
#include "cycle/cycle.h"
#include "reflections/weighting.h"
#include "model/line_tools.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using ptext::trim;

}  // namespace

// Prints the settings and counts of a refinement step in one straight pass, reading values that
// other code must already have placed in the state: reflection counts, the number of variables,
// the matrix element count and the damping factor. Most of it only reports. Two steps act on the
// state that the cycles use: the call to weight_set and the value stored in cycle.restr_apply. The
// warnings and advice about size change no option.
void refineprt1(ZernaState& st) {
  st.io.to_check(" Starting Subroutine REFINEPRT1");
  auto lst = [&st](const std::string& s) { st.io.to_listing(s); };
  const Options& o = st.options;
  const int nvar = st.refinement.NVAR;
  // Elements in one triangle of a symmetric matrix, diagonal included: 3 variables give 3 * 4 / 2
  // = 6. The cast comes before the product because a 32-bit int would overflow from 46341
  // variables on.
  const long long full = static_cast<long long>(nvar) * (nvar + 1) / 2;

  lst("");
  lst(std::string(56, '='));
  lst(fio::fmt("(A,I4)", {"================== Refinement Step No :", st.setup_status.refi_count}));
  lst(std::string(56, '='));
  lst("");
  lst("---> Step options summary");
  const std::string& sel = st.runstatus.SELECTLINE;
  // A selection shorter than five characters simply fails the comparison, so substr(5) is reached
  // only when it is valid. "FILE " followed by blanks alone prints nothing.
  if (sel.compare(0, 5, "FILE ") == 0 && !trim(sel.substr(5)).empty())
    lst(" Parameters to refine selection from file   : " + fio::fmt_a(trim(sel.substr(5)), 30));
  if (o.METHOD == "CG") {
    lst(fio::fmt("(A,I9)", {" No. Cycle(s) of conj. gradients refinement : ", o.REFNCYCLES}));
    lst(fio::fmt("(A,I9)", {" Number of variables                        : ", nvar}));
  } else {
    lst(fio::fmt("(A,I8)", {" No. Cycle(s) of least squares refinement   : ", o.REFNCYCLES}));
    lst(fio::fmt("(A,I8)", {" Number of variables                        : ", nvar}));
  }
  lst(std::string(" Refinement against (I/F)                   :") + "      " + (o.NREFMODE == 2 ? "I" : "F"));
  const Data& d = st.data;
  lst(fio::fmt("(A,F6.3,A,F5.3)", {" Working sinTheta/Lambda range Angstrom^-1  :", d.smin_used, " - ", d.smax_used}));
  lst(fio::fmt("(A,F8.1)", {" I/sigmaI cutoff                            : ", o.SIGCUT}));
  lst(fio::fmt("(A,I7)", {" number of reflections cut by I/sigmaI      : ", d.nrej_isig}));
  if (d.nrej_latt > 0) lst(fio::fmt("(A,I7)", {" number of reflections absent by centring   : ", d.nrej_latt}));
  if (d.nycalc_low > 0) lst(fio::fmt("(A,I7)", {" number of reflections cut by Ycalc<Ymin    : ", d.nycalc_low}));
  lst(fio::fmt("(A,I8)", {" Number of hkl reflections used  (prior to DELF deletions): ", d.nobs}));
  // Both counts become float before dividing, so 5000 reflections over 300 variables give 16.67
  // and not 16. With no variables the divisor is 1 and the line shows the reflection count itself.
  lst(fio::fmt("(A,F9.2)", {" number of reflections / variables ratio    : ",
                            static_cast<float>(d.nobs) / static_cast<float>(std::max(nvar, 1))}));
  if (st.hklsettings.NOMIT > 0) lst(fio::fmt("(A,I8)", {" Number of omitted reflections              : ", st.hklsettings.NOMIT}));
  lst(fio::fmt("(A,I8)", {" Number of free    reflections              : ", d.nfree}));
  lst(fio::fmt("(A,F9.3)", {" Damping shifts by a factor" + std::string(17, ' ') + ":", st.refi_options.shift_damping}));
  if (nvar > 2000 && o.METHOD == "LS")
    warning(st, UNIT_LISTING, "large number of variables ", " the LS  matrix inversion may take a long time ",
            "Conjugate_Gradients  option may be recommended ");

  const long long nspa = static_cast<long long>(st.normal_matrix.NSPA);
  // The order of these tests sets the precedence: diagonal mode hides a sparse or block setting,
  // and sparse hides block. The full matrix is reported when none of the three is positive.
  if (st.refi_options.diag_mode > 0) {
    lst(" Applying  Normal Matrix mode               :  DIAG ");
    lst(fio::fmt("(A,I10)", {" number of diagonal  normal matrix elements :", nvar}));
    lst(fio::fmt("(A,I10)", {"(number of   full    normal matrix elements):", full}));
  } else if (o.SPARSEPOS > 0) {
    lst(fio::fmt("(A,F8.1,A)", {" Using sparse matrix with distance cutoff   :", st.refi_options.sparse_cutoff, " Angstroms "}));
    lst(fio::fmt("(A,I10)", {" number of sparse normal matrix elements    :", nspa}));
    lst(fio::fmt("(A,I10)", {"(number of  full  normal matrix elements)   :", full}));
  } else if (o.BLODPOS > 0) {
    lst(" Applying   Block Diagonal  Normal Matrix mode ");
    lst(fio::fmt("(A,I10)", {" number of block diagonal   matrix elements :", nspa}));
    lst(fio::fmt("(A,I10)", {"(number of   full    normal matrix elements):", full}));
  } else {
    lst(" LS : Apply  Full Normal Matrix Inversion   : ");
    lst(fio::fmt("(A,I10)", {" number of diagonal  normal matrix elements :", nvar}));
    lst(fio::fmt("(A,I10)", {" number of   full    normal matrix elements :", full}));
    // Reached only in full-matrix mode. With METHOD "LS" and 3500 variables, this warning follows
    // the one already given above 2000.
    if (nvar > 3000) {
      lst("");
      lst(std::string(39, '!'));
      lst("normal matrix will be large !!!!!!");
      lst("The job may take a long time ");
      lst("");
      lst("A recommanded refinement command is: ");
      lst("REFI CG  n_cycles SPARSE 3. ");
      warning(st, UNIT_LISTING, "large number of variables ", " SPARSE option may be recommended");
    }
  }
  if (o.GAUSS == 0)
    lst(" Scattering Factors derived from" + std::string(12, ' ') + ":  zerna.tab");
  else
    lst(" Gaussian Scattering Factors & SPHerical Atoms : GAUSS");
  // A nonzero flag keeps the existing weights, so code that makes them stale has to clear it
  // before this call.
  if (st.wsig.weights_set == 0) weight_set(st);

  st.io.to_check("Restrains step ");
  std::string line = " Application of RESTRAINts                  : ";
  if (st.runstatus.IRESTR == -1) line += " NO  , as asked ";
  CycleRecords& cy = st.cycle;
  const std::string rest = trim(st.runfiles.RESTFILE_DECL);
  if (rest.empty()) {
    // restr_apply takes three values here: 3 when no file is declared, 1 when the declared file
    // exists, 0 when it is declared but absent.
    cy.restr_apply = 3;
    line += " RESTRAINts file NOT declared";
  } else {
    // The declaration completed the name with the working folder.
    const bool ok = input_exists(st, ptext::rtrim(st.filenames.RESTFILE));
    // The check file uses the reverse sense of restr_apply: 0 means the file was found.
    st.io.to_check(fio::free_line({"check if RESTRAIN file exists: (yes=0) ", rest, ok ? 0 : 1}));
    cy.restr_apply = ok ? 1 : 0;
    line += ok ? " YES , as asked (Default) " : " NO & RESTRAIN file absent";
  }
  lst(line);
  const std::string cons = trim(st.runfiles.CONSFILE_BARE);
  lst(" Application of CONSTRAINts" + std::string(17, ' ') + ":  " +
      (st.runstatus.NCONSFILE > 0 && !cons.empty() ? cons : std::string("NONE")));
  lst(fio::fmt("(A,I8)", {" Number of resolution shells                : ", o.NSHELL}));
  // In parshprt this threshold filters the kappa and atom lines, while scale factors, global
  // parameters and Gram-Charlier terms are listed whatever their ratio.
  lst(fio::fmt("(A,F8.1)", {" Parameters shifts printed if (shift/s.u.)  > ", o.SHIFTCUT}));
  st.io.to_check(" Done     Subroutine REFINEPRT1");
}

}  // namespace zerna
