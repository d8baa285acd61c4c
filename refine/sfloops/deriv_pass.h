// The reflection pass with derivatives that the general, centrosymmetric,
// Gaussian-scatterer and neutron loops share: structure factors and their
// derivatives block by block of reflections (atom_sum.h), the derivatives
// of the observable folded with the constraints, and the normal equations.
//
// Where the normal matrix has room for them (a few hundred variables), the
// reflections are cut into fixed parts, each formed and added to a matrix
// of its own by one task of a thread team, the parts summed in order at
// the end (NormalAccumulator::part_count). Otherwise they are cut into
// fixed chunks, and a chunk into fixed blocks of kLanes reflections: the
// blocks of a chunk are the tasks, and the chunk's rows are added to the
// normal matrix in fixed tiles (normal_accum.h). Counts, sums and kept
// rows go in reflection order. Nothing depends on the number of threads,
// so the results are the same, bit for bit, for any number.
#pragma once

#include <cstdint>
#include <vector>

#include "sfloops/atom_sum.h"
#include "sfloops/loop_frame.h"

namespace zerna {

struct ZernaState;

namespace sf {

// The scatterers of a pass.
enum class AtomKind { multipolar, gaussian, neutron };

struct DerivPass {
  AtomKind kind = AtomKind::multipolar;
  bool centro = false;        // the centrosymmetric form of the sums
  Model model;
  Frame frame;
  Switches sw;
  // Weight of an atom from its occupancy held at a magnitude of at least
  // 1e-5 (else the occupancy itself; the divisor of the occupancy
  // derivative is always the held value).
  bool held_weight = false;
  // Constraint folds on the derivatives of the observable.
  bool cg_fold = false;       // electroneutrality
  bool def_links = false;     // valence and multipole links
  bool occ_fold = false;      // occupancy links
  bool point_fold = false;    // special-position records
  bool gramc = false;         // Gram-Charlier relations
  std::vector<float> blen;    // neutron: scattering length of each atom
};

// One pass over the reflections of the state with derivatives into the
// normal equations of tg (targets_begin done by the caller). Counts the
// rejections in data, leaves the sums of Yobs and Ycalc in p.frame, and
// adds the collected rows to the matrix before it returns.
void derivative_pass(ZernaState& st, DerivPass& p, const Targets& tg);

}  // namespace sf
}  // namespace zerna
