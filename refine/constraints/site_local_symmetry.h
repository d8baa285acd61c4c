// The local symmetry of an atom made to hold its crystallographic site: the
// chemistry proposes a symmetry for the local axes it chooses (PREP CONS
// SYMP, the import), and every operator of the space group that leaves the
// atom in place must be one of it, or the multipoles the site forbids stay
// free and the normal matrix loses them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "constraints/symplm_table.h"
#include "sitesymmetry/crystal_site.h"

namespace zerna {

struct AxesContext;
struct ZernaState;

struct SiteLocalSymmetry {
  std::string label;         // the keyword to use
  bool changed = false;      // not the proposed one
  bool expressible = true;   // false: no keyword holds the site in these axes
  int site_order = 1;        // operators of the site
  // A second keyword applied beside `label` (a SYMPLM line of its own):
  // the two together free what the site and the proposal allow where no
  // one keyword does (3z with 2y on a 32 site). Empty: none.
  std::string extra;
  // Multipoles (l = 1..4) that the site and the proposal both allow but
  // the keywords fix, with their names: no keyword frees them in these
  // axes (a -4 site).
  int lost = 0;
  std::string lost_names;
  // The site's point group ("-3"); empty off special positions.
  std::string site_group;
  // Multipoles (l = 1..4) the site allows that the keywords fix because
  // the proposal fixes them too (3min of an octahedron on a -3 site, whose
  // P43- stays zero), with their names: kept, the chemistry asked for them.
  // Hydrogen atoms are not counted.
  int stricter = 0;
  std::string stricter_names;
};

// The notice on `s.stricter`: "local symmetry 3min of its chemistry also
// fixes multipoles its crystallographic site -3 allows (P43-): ...";
// empty when there are none.
std::string stricter_notice(const SiteLocalSymmetry& s);

// For atom iat with the axes (bond-table entries iax1..iax3, axes type) and
// local symmetry `label` that its chemistry proposes: the label itself when
// every multipole it leaves free is unchanged by the site's operators in
// those axes; else the keyword that holds the site and forbids most of
// what the label forbids (3m on an inversion centre: 3min), and when none
// does, the one that keeps most of the label's and then the fewest others
// (the site's own group: in on a bare inversion centre). When that keyword
// fixes multipoles the site and the label both allow, two keywords whose
// zeros together are exactly the site's and the label's (label and
// extra), where two do; else `lost` counts what stays fixed. When no keyword
// holds the site in those axes (expressible false): the label when it
// fixes nothing the site allows, else the keyword of that kind that fixes
// most ("1" at least).
SiteLocalSymmetry site_local_symmetry(ZernaState& st, AxesContext& cx, int iat, int iax1, int iax2, int iax3,
                                      const std::string& type, const std::string& label);

// The same for the axes atom iat carries (its axes type, axis atoms and
// their codes).
SiteLocalSymmetry site_local_symmetry_own_axes(ZernaState& st, AxesContext& cx, int iat, const std::string& label);

// The same for axis atoms given as atom numbers (0: none; negative: the
// direction away from it) at their ORTEP codes ("" the atom itself), as a
// parameter file gives them: an axis atom of a neighbouring molecule need
// not be an entry of the bond table.
SiteLocalSymmetry site_local_symmetry_coded(ZernaState& st, AxesContext& cx, int iat, const std::array<int, 3>& atoms,
                                            const std::array<std::string, 3>& codes, const std::string& type,
                                            const std::string& label);

// Atom iat on a site whose operators exchange two of its partners while
// its chosen axes (iax1..iax3, type, the keyword `label` its chemistry
// gives, site result `site`) do not hold the site as proposed: the
// bisector of a pair the site does not exchange misses the site's axis.
// The identification runs again with each exchanged pair first in the
// partner list; the first run that keeps the keyword and holds the site
// better replaces the axes and `site`. Then, for a frame on one axis atom
// and a second that only turns it (" ZX", " XY"), a partner of the atom or
// of its first axis atom in place of the second, when the keyword then
// holds the site as proposed (both in the site's mirror). When no keyword
// holds the site that way and the site has a three-fold axis: "3ZX" axes on a triangle of
// partners the axis permutes, with the site's keyword in them. False:
// nothing changed.
bool site_exchanged_axes(ZernaState& st, AxesContext& cx, int iat, int& iax1, int& iax2, int& iax3, std::string& type,
                         const std::string& label, SiteLocalSymmetry& site, float tol_dist, float tol_angle,
                         float tol_vol);

// Atom iat on a site with symmetry elements along more than one direction
// (222, mmm, 4/mmm, -3m, 32 ...) whose chemistry's axes (iax1..iax3, type)
// hold no keyword, its partners giving no pair along those directions:
// " ZX" or " ZY" axes on the atom's own images one lattice row along two of
// them at right angles, with the keyword of the site in that frame. Of the
// frames, the one whose keyword frees most, then Z on the axis of highest
// order, then the one nearest the chemistry's axes. On a cubic site where
// none holds (23, whose keyword -43m wants X on a face diagonal): the
// second image along the diagonal of two alike axes normal to Z. False: no
// frame has a keyword that holds the site.
struct SiteAxesFrame {
  std::string type;                  // " ZX" or " ZY"
  std::array<std::string, 2> codes;  // ORTEP codes of the atom's images: towards Z, then X (Y)
  SiteLocalSymmetry site;            // the keyword, changed against `label`
};
bool site_axes_frame(ZernaState& st, AxesContext& cx, int iat, int iax1, int iax2, int iax3, const std::string& type,
                     const std::string& label, SiteAxesFrame& out);

// Atom iat on a special position in whose axes no keyword holds the site,
// and whose partners give no frame that does (an ion with no bonds): a
// frame on its nearest neighbours, symmetry images included, within
// kNeighbourReach A (the nearest kNeighbourShell of them), nearest pairs
// first: " ZX" on a neighbour on the site's axis and a second, or "bZX" on
// a pair the site exchanges, the first in which the site's own keyword
// holds it (changed against `label`). On a site of one axis of order three
// or more (-3, 6/m) the atom's own image one lattice row along the axis
// comes after the neighbours. False: none does.
constexpr float kNeighbourReach = 4.5f;
constexpr size_t kNeighbourShell = 24;
struct SiteNeighbourFrame {
  std::string type;                  // " ZX" or "bZX"
  std::array<int, 2> atoms{};        // atoms of the asymmetric unit
  std::array<std::string, 2> codes;  // their ORTEP codes ("" the atom itself)
  SiteLocalSymmetry site;
};
bool site_neighbour_frame(ZernaState& st, AxesContext& cx, int iat, const std::string& label, SiteNeighbourFrame& out);

// A frame on two neighbours that lies along no symmetry element of the
// site (the import's fallback for an atom whose partners stand in line
// with it: Sr among the 12 O of a perovskite): the first " ZX", else
// "bZX", frame on a pair of partners along the site's axes in which a
// keyword holds the site. False: none does, nothing changed.
bool site_frame_on_partners(ZernaState& st, AxesContext& cx, int iat, int& iax1, int& iax2, int& iax3,
                            std::string& type, SiteLocalSymmetry& site);

// True when every component of l = 1..4 that `flags` leaves free (1) is
// unchanged by each rotation (proper or improper, in the local frame).
bool flags_hold_site(const PlmFlags& flags, const std::vector<Mat3d>& rotations);

// True when no function of l = 1..4 that every rotation leaves unchanged
// has a part along a component that `flags` fixes (0): the keyword's
// operators are among the site's.
bool flags_keep_site(const PlmFlags& flags, const std::vector<Mat3d>& rotations);

}  // namespace zerna
