// Arrays of the normal equations for one refinement step, and the merge of
// restraint elements that found no place among the stored pairs.
#include <new>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "cycle/cycle.h"
#include "state/zerna_state.h"

namespace zerna {

// Sets up zeroed vectors for one least-squares step, then moves restraint elements gathered on the
// side into the main pair storage. Both functions work on the shared normal matrix state and rely
// on NSPA, the number of stored pairs. The first sizes CGAM from it, so it must be set beforehand;
// the second raises it, so that a later allocation already has room for the merged pairs.
void alloc_normal_matrix(ZernaState& st) {
  NormalMatrix& nm = st.normal_matrix;
  CycleRecords& cy = st.cycle;
  const int nvar = st.refinement.NVAR;
  // A negative count is clamped to zero, since the cast would turn it into a huge size.
  const size_t n = static_cast<size_t>(std::max(nvar, 0));
  try {
    nm.DIAG.assign(n, 0.0f);
  } catch (const std::bad_alloc&) {
    errw(st, nvar, "Fail to allocate DIAG(1:Nvar) vector");
  }
  try {
    nm.VDFOC.assign(n, 0.0f);
  } catch (const std::bad_alloc&) {
    errw(st, nvar, "Fail to allocate VDFOC l.s. vector");
  }
  // Variables are numbered from 1, so 0 in these ride tables means that the variable follows no
  // other.
  cy.NFILT_PTS.assign(n, 0);
  cy.RFILT_PTS.assign(n, 1.0f);
  st.io.to_check(fio::free_line({"allocating normal matrix CGAM:", static_cast<long long>(nm.NSPA), " element"}));
  try {
    nm.CGAM.assign(static_cast<size_t>(nm.NSPA), 0.0f);
  } catch (const std::bad_alloc&) {
    errorw(st, static_cast<int>(std::min<int64_t>(nm.NSPA, 2147483647)),
           "Fail to allocate normal matrix.   no. of elements=",
           "use SPARSE option  to diminish the number  of normal matrix elements",
           "or try unix command  'ulimit -s unlimited'");
  }
  cy.NRIDEVAR.assign(n, 0);
  cy.RRIDEVAR.assign(n, 0.0f);
  cy.NRIDEVAR2.assign(n, 0);
  cy.RRIDEVAR2.assign(n, 0.0f);
  cy.NRIDE_ATOM_DIST.assign(n, 0);
  cy.NRIDE_ATOM_ANH.assign(n, 0);
}

void modcgam(ZernaState& st) {
  st.io.to_check("start subroutine MODCGAM ");
  NormalMatrix& nm = st.normal_matrix;
  // Nsupl stands one past the last extra element: Nsupl = 4 means three to merge, if CGSP holds
  // that many.
  const int64_t nsup = std::min<int64_t>(nm.Nsupl - 1, static_cast<int64_t>(nm.CGSP.size()));
  if (nsup <= 0) return;
  if (nm.CGAM.empty() && nm.NSPA > 0) errorw(st, 0, " NORMAL MATRIX is NOT ALLOCATED");
  if (nm.LIN.size() < static_cast<size_t>(nm.NSPA)) errorw(st, 0, " LINES OF NORMAL MATRIX is NOT ALLOCATED");
  if (nm.COL.size() < static_cast<size_t>(nm.NSPA)) errorw(st, 0, " COLUMNS OF NORMAL MATRIX is NOT ALLOCATED");
  st.io.to_check("copying Normal Matrix in temporary array");
  st.io.to_check(fio::free_line({"reallocating larger Normal Matrix  Nsupl=", static_cast<long long>(nsup)}));
  const size_t base = static_cast<size_t>(nm.NSPA);
  const size_t total = base + static_cast<size_t>(nsup);
  try {
    // Unlike assign, resize keeps the sums already accumulated and appends the new places behind
    // them.
    nm.CGAM.resize(total, 0.0f);
    nm.LIN.resize(total, 0);
    nm.COL.resize(total, 0);
  } catch (const std::bad_alloc&) {
    errw(st, 0, " FAIL TO ALLOCATE MEMORY IN MODCGAM");
  }
  for (size_t m = 0; m < static_cast<size_t>(nsup); ++m) {
    nm.CGAM[base + m] = nm.CGSP[m];
    nm.LIN[base + m] = nm.LINSP[m];
    nm.COL[base + m] = nm.COLSP[m];
    // Later cycles find the pair among the stored ones.
    nm.index.insert(nm.LINSP[m], nm.COLSP[m], static_cast<int64_t>(base + m + 1));
  }
  nm.NSPA = static_cast<int64_t>(total);
  st.io.to_check("deallocating temp Matrices");
  nm.CGSP.clear();
  nm.LINSP.clear();
  nm.COLSP.clear();
  nm.index_sp.clear();
  // Back to the empty state, so a second call returns early instead of appending the same elements
  // twice.
  nm.Nsupl = 1;
  nm.Nsupl_max = 0;
  st.io.to_check(fio::fmt("(A,I6/)", {"done subroutine MODCGAM    NSPA=", static_cast<long long>(nm.NSPA)}));
}

}  // namespace zerna
