// Records of the refinement set-up and of the normal-matrix store.
//
// Index base: arrays are stored 0-based. Element k of the matrix store
// (k = 1..NSPA) is COL[k-1], LIN[k-1], CGAM[k-1]; variable v (1..nvar) is
// VDFOC[v-1], DIAG[v-1], IKREF[v-1]; position p of the parameter vector is
// KIATO[p-1]. Variable numbers and positions held INSIDE the arrays keep
// their 1-based values (0 = none). KILAB keeps its entry 0 (blank) so that
// KILAB[KIREF(p)] is blank for a fixed parameter.
//
// Options and status values that other records already hold are read from
// there, not copied:
//   refi_method      -> options.METHOD         refi_ncycles  -> options.REFNCYCLES
//   block_diag_mode  -> options.BLODPOS        sparse_mode   -> options.SPARSEPOS
//   gauss_spherical  -> options.GAUSS          conv_criterion-> refine_request.CONVCRIT
//   filter_on        -> options.FILTDIAG       filter_cutoff -> options.FILTCUT
//   eigen_cutoff     -> options.EIGENCUT       eigen_normalised -> options.NORMCORR
//   correlation_cutoff -> options.CORRCUT      cg_monitor    -> options.CGMONITOR
//   nvar             -> refinement.NVAR        goodness_of_fit -> stats.gof
//   para_loaded      -> currentstatus.IPARREAD
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/work_memory.h"

namespace zerna {

// O(1) look-up of a stored pair (line = larger, column = smaller variable).
// Full and diagonal storage are found by formula; every other element
// (distance or block storage, merged restraint elements) through an
// open-addressing hash table keyed by the ordered pair.
class PairIndex {
 public:
  enum class Layout { none, full, diagonal, listed };

  void clear();
  // Layout of the first `base` elements; elements after them are hashed.
  void set_layout(Layout layout, int32_t nvar, int64_t base);
  // Room for n hashed elements without rehashing.
  void reserve(int64_t n);
  // Adds element k (1-based) for the pair (line >= column).
  void insert(int32_t line, int32_t column, int64_t k);
  // Element (1-based) holding the pair, 0 when it is not stored.
  int64_t find(int32_t line, int32_t column) const;
  Layout layout() const { return layout_; }

 private:
  static uint64_t key(int32_t line, int32_t column) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(line)) << 32) |
           static_cast<uint32_t>(column);
  }
  void grow();
  Layout layout_ = Layout::none;
  int32_t nvar_ = 0;
  int64_t base_ = 0;
  std::vector<uint64_t> keys_;  // 0 = empty slot (pair (0,0) never stored)
  std::vector<int64_t> slots_;
  int64_t used_ = 0;
};

// `normal_matrix`: the normal equations of the current refinement.
struct NormalMatrix {
  int64_t NSPA = 0;             // stored elements of the main storage
  std::vector<int32_t> COL;     // smaller variable of each element
  std::vector<int32_t> LIN;     // larger variable of each element
  std::vector<float> CGAM;      // element values
  std::vector<float> VDFOC;     // right-hand side, one per variable
  std::vector<float> DIAG;      // diagonal, one per variable
  // Restraint store of sparse mode: pairs absent from the main storage.
  // Every element is held as (line = larger, column = smaller), once.
  std::vector<float> CGSP;
  std::vector<int32_t> LINSP;
  std::vector<int32_t> COLSP;
  int64_t Nsupl = 1;            // next free position (elements + 1)
  int64_t Nsupl_max = 0;        // capacity
  // Ties of the diagonal filter: variable followed (0 none) and shift ratio.
  std::vector<int32_t> NFILTER;
  std::vector<float> RFILTER;
  // Look-up of the main storage and of the restraint store.
  PairIndex index;
  PairIndex index_sp;
  // Work memory of the full-matrix inversion, kept from cycle to cycle.
  ScratchArray<double> dense_work;
};

// Refined variables of the current refinement (the refinement module's
// fields beside KIREF01 / KIREF / NVAR of `refinement`).
struct RefineVars {
  std::vector<int32_t> IKREF;   // position of each variable
  std::vector<int32_t> KIATO;   // atom of each position (0 none)
  int64_t npacked = 0;          // nvar (nvar + 1) / 2
  int32_t nvar_independent = 0; // variables left free by the diagonal filter
  int32_t ref_atom = 0;         // electroneutrality reference: +j Pval, -j P00
  int32_t ref_param = 0;        // its position
  // Refined positions per class, counted by SELE.
  int32_t nref_scale = 0, nref_xyz = 0, nref_occ = 0, nref_uij = 0;
  int32_t nref_kappa = 0, nref_kappa1 = 0, nref_kappa2 = 0;
  int32_t nref_pval = 0, nref_p00 = 0, nref_plm = 0, nref_anhar = 0;
};

// `labelref`: 8-character label of each variable, entry 0 blank.
struct LabelRef {
  std::vector<std::string> KILAB;
};

// Options of the last REFI line that no other record holds.
struct RefiOptions {
  int32_t diag_mode = 0;        // position of DIAG in the line, 0 absent
  float sparse_cutoff = 0.0f;   // distance cut-off of sparse storage (A)
  float shift_damping = 0.0f;   // factor applied to the shifts
};

// Status counters of the refinement set-up and the copies taken by setold.
// The other current values live in their own records (see setold).
struct SetupStatus {
  int32_t sele_count = 0;       // SELE commands
  int32_t refi_count = 0;       // refinements run
  int32_t last_pass = 0;        // > 0: a structure-factor pass after the cycles
  int32_t data_count_old = 0, para_loaded_old = 0, solv_count_old = 0;
  int32_t sele_count_old = 0, refi_count_old = 0, cell_count_old = 0;
  int32_t symm_count_old = 0, wght_count_old = 0;
  std::string sele_file;        // selection file of the last FILE SELE (299)
};

}  // namespace zerna
