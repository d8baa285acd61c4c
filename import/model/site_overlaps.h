// Atoms that sit on one another or on a symmetry image of one another
// (itself included) closer than any real structure allows: the mark of a
// wrong space group or origin, a mistyped coordinate or a molecule doubled
// across a symmetry element. The model would still refine, so the import
// only warns.
#pragma once

#include <string>
#include <vector>

namespace zerna {
struct ZernaState;
}

namespace zimport {

struct ImportState;

// Shortest distance two atoms may have: half their covalent radii sum, and
// never less than 0.5 A. The shortest real contacts stay above it: H2
// 0.74 A, an X-ray O-H near 0.7 A, a Cr-Cr quintuple bond at 0.65 of its
// radii sum.
float overlap_limit(const std::string& chem_a, const std::string& chem_b);

// One pair too close: atoms i <= j (1-based), the code of j's image, the
// distance and the limit it broke.
struct SiteOverlap {
  int i = 0, j = 0;
  std::string code;
  float d = 0.0f, limit = 0.0f;
};

// The pairs of the model closer than their limit under some operator,
// centring, inversion and cell shift, each pair once at its shortest.
// `disorder` holds each atom's disorder part (0 none; a negative part is
// disordered across a symmetry element and meets no image of its own
// kind). Not counted: an atom's images on its own special position
// (within 0.01 A, as the site order counts them), atoms of two different
// parts, pairs whose occupancies sum to 1 or less (an atom disordered over
// a symmetry element), bond charges and lone pairs, core parts.
std::vector<SiteOverlap> site_overlaps(zerna::ZernaState& zs, const std::vector<int>& disorder);

// Atoms sharing one site (a mixed site: two elements within 0.05 A of each
// other or of a symmetry image of each other, their occupancies summing to
// 1 at most, not of two disorder parts):
// element [a-1] is the atom that holds atom a's site, the one of the
// larger occupancy, else the lower number; 0 where a holds its own site.
std::vector<int> site_holders(zerna::ZernaState& zs, const std::vector<int>& disorder);

// The overlaps as warnings on the log and the console.
void warn_site_overlaps(ImportState& st, zerna::ZernaState& zs, const std::vector<int>& disorder);

}  // namespace zimport
