// Standard uncertainties of distances, bond angles and torsion angles from
// the inverted normal matrix of the last full-matrix ("LS") refinement.
// Each uncertainty is S sqrt(g^T V g), g the gradient of the quantity with
// respect to the refined coordinates (symmetry images carried back to
// their atoms), V their covariances and S the goodness of fit; distances
// and angles add a cell-error term in quadrature when the cell has
// uncertainties.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "geometry/geom_model.h"
#include "model/records.h"

namespace zerna {

struct ZernaState;
using zgeom::Mat3;
using zgeom::Vec3;

// True after a full-matrix refinement (inverted matrix available).
bool ls_available(const ZernaState& st);

// Refinement marks of an atom: w = 1 for a refined coordinate, 0 for a
// fixed one; mark "+" / "." per coordinate x, y, z.
void fill_vp_refi(const ZernaState& st, int atom, Vec3& w, std::string& mark);
// Number of refined coordinates of an atom (0..3).
int refined_coordinates(const ZernaState& st, int atom);
// True for an atom whose site symmetry leaves no coordinate free (an
// inversion centre, a -4 point...): its position is exact, not unknown.
bool pinned_by_site(const ZernaState& st, int atom);
// True for an atom whose x, y and z POINTS lines all hold (one atom held
// to fix a floating origin): exact by the constraint, as a pinned site.
bool held_by_points(const ZernaState& st, int atom);
// Whether a propagation over these atoms gives their quantity's s.u.: each
// atom has a refined coordinate or is pinned by its site or by POINTS
// lines, and one at least is refined. An atom left out of the refinement,
// or riding, has an uncertainty the matrix does not hold.
bool propagation_applies(const ZernaState& st, std::initializer_list<int> atoms);

// d = dist(a1, a2) always; sig 0 unless "LS" and propagation_applies.
void dist_sig(ZernaState& st, int a1, int a2, float& d, float& sig);
// The second atom under an ORTEP code.
void dist_sig_sym(ZernaState& st, int a1, int a2, const std::string& code, float& d, float& sig);
// For each of a, b, c, alpha, beta, gamma, the first of the parameters the
// lattice's symmetry makes equal to it (a = b of a tetragonal or hexagonal
// cell): tied parameters are one measured quantity.
void cell_parameter_ties(const SymmModule& sm, int tie[6]);
// Cell-error terms (A) of a distance and of a scalar product of fractional
// difference vectors: first-order propagation of the six cell uncertainties.
float get_dist_sig_zerr(const ZernaState& st, const Vec3& delta, float d);
float get_scalprod_sig_zerr(const ZernaState& st, const Vec3& u, const Vec3& w);

// Bond angle at a2, a3 optionally under `code`; angle and sig (degrees).
// sig 0 unless propagation_applies to the three atoms.
void get_sig_angl(ZernaState& st, int a1, int a2, int a3, const std::string& code, float& angle, float& sig);
// Both outer atoms under codes; sig computed as by get_sig_angl.
void get_sig_angl_2sym(ZernaState& st, int a1, int a2, int a3, const std::string& code1,
                       const std::string& code3, float& angle, float& sig);
// Uncertainty of the torsion a1-a2-a3-a4 (stored positions; tau given by
// the caller only for the check-file trace). No cell term.
void get_sig_dihe(ZernaState& st, int a1, int a2, int a3, int a4, float tau, float& sig);
// The same for images: atom k enters at fractional position xyz[k], the
// image of its stored position under an operator of rotation R[k].
void get_sig_dihe_images(ZernaState& st, const std::array<int, 4>& atoms, const std::array<Mat3, 4>& R,
                         const std::array<Vec3, 4>& xyz, float tau, float& sig);

// One point of a derived quantity: an atom, the rotation part of the code
// under which it enters (identity for the stored position) and the
// gradient of the quantity with respect to that image's fractional
// coordinates.
struct GradPoint {
  int atom = 0;
  Mat3 R{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Vec3 g{};
};
// sqrt(g^T V g) over the refined coordinates of the points (without S).
double propagate_sd(ZernaState& st, const std::vector<GradPoint>& points);
// sqrt(g^T V g) for coefficients of parameter positions (1-based positions
// of the parameter vector; fixed ones contribute nothing), without S.
double propagate_positions(ZernaState& st, const std::vector<std::pair<int, double>>& coefficients);
// The same for coefficients of refined variables (1-based), following the
// links by which the distance constraints write a variable through others.
double propagate_variables(const ZernaState& st, const std::vector<std::pair<int, double>>& coefficients);
// The goodness of fit that scales every uncertainty.
float goodness_of_fit(const ZernaState& st);

}  // namespace zerna
