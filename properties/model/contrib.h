// Contributing-atom lists: the atoms that take part in one calculation, once
// per kept operator that places a copy where it matters, each entry with the
// copy's position in the calculation frame and the operator that made it, so
// that the density and potential loops read one record per atom and never
// decode symmetry codes.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "Lib/graph.h"
#include "properties/model/molecule.h"
#include "properties/model/symmetry.h"

namespace vzerna {

struct VZernaState;

// One contributing atom (`atomcontrib`).
struct AtomContrib {
  Vec3 atomuv{};         // position of the copy in the calculation frame, A
  int id_nsym = 0;       // index of the kept operator (1-based)
  Mat3 id_rot{};         // its rotation, inversion sign included
  Vec3 id_trans{};       // its full translation, cell fractions
  int id_nato = 0;       // atom number in the model
  int id_nchem = 0;      // chemical species of the atom's own type (core)
  int id_nchem_val = 0;  // species of its valence and multipole radial functions (kappa set's first atom)
  int id_itrans = 0;     // cell-shift index 1..125, 0 when none
  std::string id_transabci;  // centring suffix
  int id_nres = 0;       // not filled by any builder
  std::string id_ortep;  // 24: code of the copy
};

using ContribList = std::vector<AtomContrib>;

// The process-wide lists (`atom_contrib`). The counts are the builders'
// own and equal the list sizes after a build.
struct AtomContribModule {
  ContribList contrib_dens, contrib_elec, contrib_plan, contrib_dumy, contrib_crit;
  int natdens = 0, natelec = 0, natplan = 0, nbdum = 0, nbcrit = 0;
  std::vector<double> rfunc;  // natdens x 161 radial values, row per entry
  static constexpr double lim_dist = 8.0;  // A
  static constexpr double step = 0.05;     // A
};

void create_atomcontrib(ContribList& list, int natom);
void destroy_atomcontrib(ContribList& list);
// The list with its heading and closing lines; a crystal's thousands of
// copies are formatted on the run's threads, in the list's order.
void write_atomcontrib3(const VZernaState& st, const ContribList& list, const Molecule& mol, std::ostream& out,
                        const std::string& text);

// The calculation frame of the current map set-up: P maps fractional
// coordinates into the frame, t0 is its origin (fractional); the identity
// frame (P = fract2orth, t0 = 0) when no map is set up.
struct CalcFrame {
  Mat3 P{};
  Vec3 t0{};
};
CalcFrame cartesian_frame(const Molecule& mol);
// Fractional coordinates of a point given in a frame.
Vec3 fractional_point(VZernaState& st, const CalcFrame& frame, const Vec3& x);

// Two copies of one atom on a special position, reached by two operators,
// differ by the rounding of its coordinates (0.333333 and 1 - 0.666667,
// some 1e-5 A in a small cell): within kSameSite (A) they are one atom.
constexpr double kSameSite = 1e-3;
inline bool same_site(const Vec3& p, const Vec3& q) {
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return dx * dx + dy * dy + dz * dz < kSameSite * kSameSite;
}
// XTAL is the crystal without the molecule's own copy: the copies of the
// kept operator with code 55501 stay out.
bool left_out_by_xtal(const std::string& kwdsym, const std::string& code);
// CELL is the atoms of the unit cell: a copy at fractional f outside it
// stays out.
bool left_out_of_cell(const std::string& kwdsym, const Vec3& f);

// Builds a contributing-atom list from the kept operators: every atom (only
// the selected ones for "CONTRIB") times every kept operator, CELL keeping
// copies inside the cell, XTAL leaving out the copies of 55501.
void symopatome2(VZernaState& st, const KeptSet& kept, const Molecule& mol, ContribList& list, int& nbatomsym,
                 const std::string& task_viscon, const std::string& kwdsym, int dims,
                 const std::vector<char>& masksel, const CalcFrame& frame);

// Radius (A) of the crystal about a copy that a potential or an energy sums:
// the same about every copy, so that copies related by symmetry meet the
// same surroundings. Far enough that a larger one changes the printed
// energies and potentials of a neutral molecule's crystal by less than
// their last digits.
constexpr double kCopyRadius = 30.0;

// The copies of the crystal made by the operators of `kept` (those without
// a cell shift, each under every lattice translation) whose selected atoms'
// centre lies within `radius` plus the selection's own reach (the farthest
// selected atom from that centre) of `centre` (calculation frame, A), so
// that every copy with an atom within `radius` is among them: whole copies,
// each with the code of its operator and its shift, the identity first and
// then in the block's order (a along the slowest). `used`: the radius of
// the centres.
KeptSet crystal_copies_within(VZernaState& st, const KeptSet& kept, const Molecule& mol,
                              const std::vector<char>& masksel, const CalcFrame& frame, const Vec3& centre,
                              double radius, double& used);
// The copies of `kept` with a selected atom within `reach` (A) of the box
// M [lo, hi] of a map (M: grid axes to the calculation frame); the others
// add nothing to it. With `beyond_block`, also the lattice translates of
// kept's unshifted operators that are not in kept and come within reach,
// after kept's copies.
KeptSet copies_near_box(VZernaState& st, const KeptSet& kept, const Molecule& mol, const std::vector<char>& masksel,
                        const CalcFrame& frame, const Mat3& M, const Vec3& lo, const Vec3& hi, double reach,
                        bool beyond_block = false);
// The centre (calculation frame, A) of the selected atoms of every copy of
// `kept`; false when nothing is selected.
bool copies_centre(const KeptSet& kept, const Molecule& mol, const std::vector<char>& masksel, const CalcFrame& frame,
                   Vec3& centre);
// The centre (calculation frame, A) of the molecule of the identity copy:
// its selected atoms and every copy of the block joined to them by bonds,
// which the molecule's own symmetry keeps in place. False when that set
// runs through the crystal (a network) or nothing is selected.
bool reference_molecule_centre(const KeptSet& kept, const Molecule& mol, const std::vector<char>& masksel,
                               const CalcFrame& frame, Vec3& centre);
// The suite's bond rule on fractional positions x, y, z of the chemical
// types `types` (4 characters each) in the molecule's cell: each entry's
// bonded partners. Entries of two different disorder parts (`parts`, per
// entry, 0 for ordered atoms) are alternatives and are never bonded.
zlib::BondClusters bonds_of_positions(const Molecule& mol, const std::vector<std::string>& types,
                                      const std::vector<float>& x, const std::vector<float>& y,
                                      const std::vector<float>& z, const std::vector<int>& parts);

}  // namespace vzerna
