// Records of the constraints: the switches of the constraint kinds that the
// CONS command sets (`constraint`) and the run state of the reading passes,
// the normal-matrix eliminations and the generators (`cons`).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "constraints/cons_fold.h"

namespace zerna {

// `constraint`: one switch per kind, 1 (on) at the start of the run except
// plan_switch. Only the CONS command (constrainappl) and the kappa splitting
// write them; the kind passes read them.
struct ConstraintSwitches {
  int32_t symplm_switch = 1;    // SYMPLM lines applied
  int32_t conkap_switch = 1;    // CONKAP lines applied to every atom
  int32_t conp_switch = 1;      // population equivalences applied to all atoms
  int32_t conkap_h_switch = 1;  // CONKAP lines applied to hydrogen atoms
  int32_t conp_h_switch = 1;    // population equivalences applied to hydrogen atoms
  int32_t conp_dis_switch = 1;  // equivalences kept for disordered atoms
  int32_t angl_switch = 1;      // CONANG lines applied
  int32_t dist_switch = 1;      // CONDIS lines applied geometrically
  int32_t linr_switch = 1;      // COLINR lines applied
  int32_t plan_switch = 0;      // CONPLA may move every atom (>= 1); -1 after CONS NO PLAN
  int32_t plan_h_switch = 1;    // CONPLA may move hydrogen atoms (>= 1)
  int32_t midu_switch = 1;      // MIDUIJ lines applied
  int32_t urat_switch = 1;      // CONURA lines applied
};

// Tolerances of the local-axes identification that a generator hands on;
// each generator keeps its own for the whole run.
struct GenTolerances {
  float dist = 0.04f;   // A
  float angle = 4.0f;   // degrees
  float third = 0.1f;   // chirality-volume ratio
};

// Lines packed in one text (two allocations for a whole file, not one a
// line).
class PackedLines {
 public:
  void add(std::string_view line) {
    spans_.emplace_back(text_.size(), line.size());
    text_.append(line);
  }
  void reserve(size_t lines, size_t chars) {
    spans_.reserve(lines);
    text_.reserve(chars);
  }
  size_t chars() const { return text_.size(); }
  size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }
  std::string_view operator[](size_t k) const {
    return std::string_view(text_).substr(spans_[k].first, spans_[k].second);
  }

 private:
  std::string text_;
  std::vector<std::pair<size_t, size_t>> spans_;  // (start, length)
};

// The constraints file held while it is applied whole: its lines, and the
// cleaned lines of each line width a pass sees, made once.
struct ConsLines {
  PackedLines raw;
  std::map<size_t, PackedLines> cleaned;  // width -> lines
};

// `cons`: run state of the constraint passes.
struct ConsState {
  int32_t cons_found = 0;             // the last opencons left the file ready
  // While the whole file is applied at once, the parameter file that the
  // passes rewrite is written once, at the end (pending: a pass asked).
  bool printpar_deferred = false;
  bool printpar_pending = false;
  std::shared_ptr<ConsLines> whole_file;  // set while the file is applied whole
  int32_t cons_undeclared_count = 0;  // passes tried without a declared file (by 3)
  int32_t conkap_cons_flag = 0;       // a CONS KAPP was given: CONKAP reports always
  // Tolerances of the generators that call the local-axes identification.
  GenTolerances tol_cons_symp, tol_cons_equi, tol_cons_kapp;
  GenTolerances tol_rest_equi, tol_rest_kap, tol_rest_symp;
  // Parameter positions whose variable number an elimination cleared in the
  // current cycle; the shift step gives them their numbers back, so that the
  // next cycle eliminates the same variables again.
  // (position, variable) pairs.
  std::vector<std::pair<int32_t, int32_t>> cleared_positions;
  // Axis (0..2) of each hydrogen's eliminated coordinate in the non-zero
  // distance folds of one REFI, so that every cycle eliminates the same
  // variable; refi_axes_of names the REFI they belong to.
  std::map<int32_t, int32_t> dist_axis;
  // Hydrogens whose distance fold was refused in this REFI (told once).
  std::set<int32_t> dist_warned;
  // Lines (file and text) that named no atom of the model: told once a run,
  // though every pass reads them again.
  std::set<std::string> unmatched_told;
  // Multipole links (atom, reference) between mirror-image frames, told
  // once a run.
  std::set<std::pair<int32_t, int32_t>> mirror_told;
  int32_t refi_axes_of = -1;
  // Row lists and work row of the folds.
  FoldRows fold_rows;
  std::vector<float> fold_work;
  // Variables (at [v]) that a fold or pin of the current cycle left without
  // an equation of their own.
  std::vector<char> folded;
  // 1 once a POINTS relation between two parameters was met: every later
  // refinement cycle folds such relations into the normal equations.
  int32_t point_filter = 0;
  // What the lines of the constraints file read so far set: per parameter
  // (kind and atom label) the first line that set it and how. A second line
  // setting it otherwise is a contradiction in the file; the claims start
  // again when the file changes.
  struct Claim {
    int line = 0;
    std::string text, how;
  };
  std::map<std::string, Claim> claims;
  std::string claims_of;  // the file (name, size, time) the claims come from
  // Per atom (at [a-1]), from the last pass over the POINTS lines: bit 1 a
  // relation on its coordinates, bit 2 one on its Uij (anisotropic atoms);
  // bits 4, 8, 16 a relation setting its x, y, z.
  std::vector<uint8_t> points_site;
  // Per atom, from the last SYMPLM pass: its keyword that ties populations
  // ("3x" before an "in" line that leaves the atom's SITESYM "in").
  std::vector<std::string> plm_tied;
  // Per atom, from the last CONURA pass: 1 when its displacement was set
  // from its carrier's.
  std::vector<uint8_t> u_riding;
  // Per atom, from the last CONANG pass: 1 for a hydrogen placed on its
  // carrier's geometry.
  std::vector<uint8_t> h_placed;
  // Valence and multipole links counted by the last equivalence check.
  int32_t nconst_pvm = 0;
  // Mark of the last pair applied by a CONVAL/CONPLM line (kept between
  // lines, as a one-atom line shows it again).
  std::string conval_mark = " <- ";
};

}  // namespace zerna
