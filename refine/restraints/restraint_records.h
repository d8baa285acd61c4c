// Records of the restraints: the atom lists that the atom-list readers hand
// to the restraint kinds and constraint readers (`atomread`), and the state
// of the restraint runs (`restr`): weights, limits, class counters, totals.
//
// Index base: atom numbers inside the tables keep their 1-based values
// (0 = none); group g (1..ngroup), position k (1..natgroup) of `atgroup` is
// element (g-1)*natgroup + (k-1), reached through at().
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/input_checks.h"

namespace zerna {

struct AtomListIndex;

// `atomread`: the result of the last atom-list reading. `nat_list`,
// `nat_set` and `atom_list` of the restraint kinds are ngroup, natgroup and
// atgroup.
struct AtomRead {
  int32_t ngroup = 0;             // groups found by the last reader
  int32_t natgroup = 0;           // atoms per group
  std::vector<int32_t> atgroup;   // ngroup x natgroup, row by row
  bool allocated = false;         // a group table exists
  int32_t nidlist = 0;            // atoms of the identity list
  std::vector<int32_t> idlist;    // ascending atom numbers, each once
  // Atoms indexed by residue and name for the readers, built once per
  // restraint run (empty outside a run: each reader then builds its own).
  std::shared_ptr<const AtomListIndex> run_index;
  // Values the last reading took from the line into its target and sigma
  // (plain and pattern forms); -1 for a form that reads none there.
  int32_t nvalues = -1;
  // The file line being read by a constraint pass or a restraint run.
  NumberSource source;
  // Atoms the last plain or set reading named and did not find ("name
  // residue", or the name within a residue name), in line order.
  std::vector<std::string> missing;
  // Why the last reading could not take the line's atoms at all (its form:
  // the atom count unread or not the line's, a similarity of one term),
  // empty when it could.
  std::string unread;

  int32_t& at(int g, int k) {
    return atgroup[static_cast<size_t>(g - 1) * static_cast<size_t>(natgroup) + static_cast<size_t>(k - 1)];
  }
  int32_t at(int g, int k) const {
    return atgroup[static_cast<size_t>(g - 1) * static_cast<size_t>(natgroup) + static_cast<size_t>(k - 1)];
  }
  // Releases the group table (ngroup 0); natgroup is kept.
  void release() {
    atgroup.clear();
    allocated = false;
    ngroup = 0;
  }
  // A new, empty table of groups of natgroup atoms.
  void allocate(int rows) {
    atgroup.assign(static_cast<size_t>(rows > 0 ? rows : 0) * static_cast<size_t>(natgroup > 0 ? natgroup : 0), 0);
    allocated = true;
    ngroup = 0;
  }
  // Appends one group of natgroup atoms.
  void append(const int32_t* group) {
    const size_t need = static_cast<size_t>(ngroup + 1) * static_cast<size_t>(natgroup);
    if (atgroup.size() < need) atgroup.resize(std::max(need, 2 * atgroup.size()), 0);
    std::copy(group, group + natgroup, atgroup.begin() + static_cast<std::ptrdiff_t>(need - static_cast<size_t>(natgroup)));
    ++ngroup;
    allocated = true;
  }
};

// Restraint classes: every accepted restraint adds to the counter and sum
// of its class.
enum RestClass : int {
  RC_ANGLE = 0,     // ANGLER, LINEAR, SIMANG
  RC_DISTANCE,      // DISTAN, SIMDIS
  RC_PLANE,         // PLANAR
  RC_SIMPLM,        // SIMPLM, SIMVAL, SIMPVM
  RC_CHIVOL,        // CHIVOL
  RC_KAPVAL,        // KAPVAL
  RC_VALKAP,        // VALKAP
  RC_RIGID,         // RIGIDB, RIGUIJ
  RC_ISOTRO,        // ISOTRO
  RC_UIJ,           // UIJRES, UIJALL
  RC_URATIO,        // URATIO
  RC_UIJRAT,        // UIJRAT
  RC_UIJPLU,        // UIJPLU
  RC_XYZ,           // XYZRES
  RC_VALRES,        // VALRES
  RC_RSYMUL,        // RSYMUL
  RC_SIMUIJ,        // SIMUIJ
  RC_SIMKAP,        // SIMKAP, SIMKP1, SIMKP2
  RC_BIJMIN,        // BIJMIN
  RC_COUNT
};

// Kinds that may carry a minimum equivalent B (WEIGHT kind B>value), in the
// order of `bmin_kind`.
enum BminKind : int {
  BK_DISTAN = 0, BK_ANGLER, BK_PLANAR, BK_ISOTRO, BK_RIGIDB,
  BK_SIMPLM, BK_SIMVAL, BK_SIMUIJ, BK_UIJRAT, BK_URATIO, BK_COUNT
};

// `restr`: state of the restraint runs (single precision as the normal
// equations they feed).
struct Restr {
  int32_t nrest_total = 0;  // restraints counted in the last run (observations beside the reflections)
  int32_t nrest_applied = 0;  // of them, those read under a non-zero overall weight
  int32_t rest_run = 0;     // restraint runs so far
  float wght = 1.0f;        // overall weight W (WEIGHT w)
  float wght_dis = 1.0f;    // disorder factor (WEIGHT DIS d)
  // Weights set by REST WGHT.
  float wght_rsymul = 1.0f;  // RSYMUL, RSYPLM
  float wght_simkap = 1.0f;  // SIMKAP
  float wght_simplm = 1.0f;  // SIMPLM, SIMPVM
  float wght_simval = 1.0f;  // SIMVAL, SIMPVM
  std::string rest_tag = std::string(12, ' ');  // echoed after a line in the check file (first run)
  // Lines (file and text) whose atoms were read and not found in the model:
  // told once a run, though every cycle reads them again.
  std::set<std::string> unmatched_told;
  float dis_delsig_cut = 0.0f, dis_delsig_coef = 1.0f;  // WEIGHT DISTAN cutoff coef
  float dis_beq_cut = 0.0f, dis_beq_coef = 1.0f;        // WEIGHT DISTAN B>bvalue coef
  std::array<float, BK_COUNT> bmin_kind{};               // minimum Beq per kind, 0 none
  std::array<int32_t, RC_COUNT> nrest_class{};
  std::array<float, RC_COUNT> sumsq_class{};
  float gof_rest = 0.0f;    // restraint goodness of fit of the last run
  // Per variable (at [v-1]) of the last run: 1 when a restraint between
  // atoms (not one to given values) acted on it; the CIF flags those sites.
  std::vector<uint8_t> restrained_var;
  std::string rest_line;    // line being processed (300)
  bool log_header = false;  // "RESTRAIN.log" opened and headed
  bool in_run = false;      // a restraint run is under way (readers warn in its log)
  bool restfile_defaulted = false;  // a generator gave the restraints file its default name
  // A measuring pass (measure_restraints): nothing is added to the normal
  // equations and nothing is written.
  bool measuring = false;
  // The restraints of the model the last refinement step wrote, measured
  // after its last shift: the restrained goodness of fit counts these.
  float model_sumsq = 0.0f;

  // Dispatcher state kept for the whole program run.
  int32_t unknown_cases = 0;  // unknown keywords of the plain dispatcher
  int32_t unknown_sim = 0;    // unknown keywords of the similarity dispatcher
};

}  // namespace zerna
