// The electrostatic potential of the multipolar model: the radial potential
// tables of the species (deformation levels, neutral spherical atoms), the
// set-up of one contributing list and the potential at a point for every
// potential type. The angular part of every copy is the density's own
// multipole polynomial turned into the calculation frame, so the potential
// is that of the density the program evaluates (Poisson holds term by term).
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "properties/model/contrib.h"
#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;

// A radial table on an even grid read by the quadratic through three
// neighbouring points; each interval keeps its centre value and the two
// coefficients of the quadratic in (x - centre).
struct QuadTable {
  double x0 = 0.0, h = 0.1;  // radius of point 0 and the step
  double inv_h = 10.0;       // 1 / h, for the readers
  int kmin = 0, kmax = 0;    // centres used (0-based)
  std::vector<double> c;     // per centre: y, slope, curvature
  void build(const double* y, int n, double x0_, double h_, int kmin_, int kmax_);
  double operator()(int k, double x) const {
    const double* q = &c[3 * static_cast<size_t>(k)];
    const double t = x - (x0 + h * k);
    return q[0] + t * (q[1] + t * q[2]);
  }
  // A table stepping in u = sqrt(x) from x = 0, read at x about its
  // nearest node.
  double at_root(double x) const { return at_u(std::sqrt(x)); }
  double at_u(double u) const {
    int k = static_cast<int>(u * inv_h + 0.5);
    k = k < kmin ? kmin : k > kmax ? kmax : k;
    return (*this)(k, u);
  }
};

// What one potential type sums.
struct PotTypeParts {
  bool unit = false;        // 1.0 everywhere (UNI, CRY, unknown words)
  bool coulomb = false;     // COU: occ Pval / r
  double nuc = 0.0;         // factor of Z / r
  double core = 0.0;        // factor of the core electrons
  double pval = 0.0;        // factor of kappa Pval val(kappa r)
  double nval = 0.0;        // factor of Nval val(r)
  int lmin = 0, lmax = -1;  // deformation levels l summed (0 = P00)
  bool own_levels = false;  // limited to the atom's own levels
};
PotTypeParts pot_type_parts(const std::string& pottype);

// Per-atom part of the evaluator for one type.
struct AtomPotential {
  double z = 0.0;           // Z w nuc
  double q = 0.0;           // COU point charge times w
  int core = -1, valk = -1, valn = -1;  // piam tables (species, column) or -1
  double fcore = 0.0, fvalk = 0.0, kappa = 1.0, fvaln = 0.0;
  // Core and neutral valence read at the same radius, weighted and summed
  // into one table of the model (the interpolation is linear in the values).
  int sph = -1;
  struct Level {
    int l = 0;
    double kp = 1.0;        // kappa'
    double root_kp = 1.0;   // its square root, to read the tables in sqrt(kappa' r)
    int table = -1;         // rval table
  };
  std::vector<Level> levels;
  // Level polynomials in the local frame: 4 pi kappa' w sum P d(u).
  std::vector<std::array<double, 28>> local;
};

struct CopyPotential {
  Vec3 pos{};
  int atom = 0;
  size_t poly = 0;  // level polynomials of the copy in the frame, in the pool
  // The nucleus the copy shares with the other copies of its atom on one
  // site (its own position when alone), and the squared radius within
  // which a point is on it: the inner limit plus the spread of those
  // copies, which the rounding of stored coordinates sets apart.
  Vec3 site{};
  double on_site2 = 0.0;
};

struct PotentialModel {
  std::string type;          // the potential type it was built for
  PotTypeParts parts;
  std::vector<AtomPotential> atoms;
  std::vector<CopyPotential> copies;
  std::vector<double> pool;
  std::vector<QuadTable> sph_tables;
  int lmax = 0;
  const std::vector<QuadTable>* piam = nullptr;  // species * 2 + column
  const std::vector<QuadTable>* rval = nullptr;  // species * 7 + l
  bool taper = true;
  // The list holds whole copies chosen by the crystal's sphere: the 35 A
  // window would cut them into charged pieces, so every copy counts at any
  // distance, its radial terms beyond the tables in their exterior form.
  bool whole_copies = false;
  // What a sphere of whole copies adds to the periodic (tin-foil) sum: the
  // copies' second moments about their centres and the potential of their
  // dipoles over the sphere, taken off at every point as
  // shift + field . u + u . curv u, u = x - centre.
  double sphere_shift = 0.0;
  Vec3 sphere_field{};
  Mat3 sphere_curv{};
  Vec3 sphere_centre{};
};

// `electros2` and the potential evaluator of the last set-up.
struct PotentialModule {
  // rval(k, col) at k + n col, n points: r = (0.002 k)^2, col = 7 (s - 1) + l.
  std::vector<double> rval;
  int rval_cols = 0;
  // piam(i, s, c) at i + n (s + nchem c), n points: r = (0.002 i)^2.
  std::vector<double> piam;
  int piam_nchem = 0;
  std::vector<QuadTable> rval_q, piam_q;
  PotentialModel model;
  PotentialModel atom_model;  // the terms of single entries (no window, no taper)
  Mat3 frame{};             // fractional to frame matrix of the contributing list
  bool whole_copies = false;  // the list of the last set-up is whole copies (PotentialModel)
  Vec3 sphere_centre{};       // fractional centre of the sphere of those copies
  std::string cry_type = "DEF";  // periodic potential type of the reflection file in memory
  bool ready = false;
};

// Closed forms of the radial integrals.
double en(int m, double x);
double rexp(int flag, int m, double zeta, double r);
double prad(double coef, int n, double zeta, int l, double r);
// The quadratic through three points; a singular set stops the run.
double interpol3(VZernaState& st, double x1, double x2, double x3, double y1, double y2, double y3, double x);

// Tables of the species of the current library.
void eleradial(VZernaState& st);
void eleiampot(VZernaState& st);

// Set-up for a contributing list in the frame of the current grid;
// whole_copies: the list is the whole copies of a crystal's sphere.
void potentials_setup(VZernaState& st, const ContribList& contrib, int nat, bool whole_copies = false);
// Builds the evaluator of a type on the contributing list of the last set-up
// (whole copies or not as that set-up was).
void build_potential_model(VZernaState& st, const std::string& type, PotentialModel& pm, bool taper);
// Potential (e/A) of the current type at a point of the set-up's frame.
double potentials(VZernaState& st, const Vec3& xyz);
// The evaluator alone (thread-safe).
double eval_potential(const PotentialModel& pm, const Vec3& xyz);
// What the surface of a sphere of whole copies adds to their sum at a point
// (shift + field . u + u . curv u), with its gradient when asked.
double sphere_correction(const PotentialModel& pm, const Vec3& xyz, Vec3* grad = nullptr);
// The energy (e^2/A) in that added potential of a charge q, dipole mu and
// traceless (Buckingham) quadrupole theta at pos; 0 unless the model is such
// a sphere.
double sphere_correction_energy(const PotentialModel& pm, const Vec3& pos, double q, const Vec3& mu,
                                const std::array<double, 9>& theta);
// Warns, on the listing and the console, when the copies a crystal's
// sphere sums carry a net charge q (e) each: the sum of charged copies grows
// with the sphere, and their crystal has no potential nor lattice energy.
// `point_charges`: the charges are Pval, as point charges.
void warn_charged_copies(VZernaState& st, double q, bool point_charges);
// Term of one entry of the contributing list, without window nor taper.
double atom_potential(VZernaState& st, const Vec3& xyz, int ic, const std::string& type);
// The nucleus inside that term: its charge (Z times the site weight; 0 when
// the type carries no nucleus) and its position.
double atom_nucleus(VZernaState& st, int ic, const std::string& type, Vec3& pos);
// Spherical part of one atom.
double potentialspheric(VZernaState& st, double r, int s, double kappa, double p, double occ, const std::string& type);
double potrd(const PotentialModule& pm, double r, int col);

// The potential of the last set-up as a field of the map and search code
// (value only; derivatives by the stencils).
struct PointField;
PointField potential_field(VZernaState& st);

// The potential-type question.
void menuelec(VZernaState& st, std::string& type, bool short_menu);
// The crystal potential (CRY) exists only as the grid of ELEC: a command
// that evaluates the potential at points (CRIT, GRAD) stops on it, naming
// the types it accepts.
void require_point_potential(VZernaState& st, const std::string& command);
// The contributing list of the potential of a map: with AUTO or XTAL the
// whole copies within kCopyRadius of the grid centre (the kept set becomes
// those copies), otherwise every copy of the kept set.
// True when the list is such whole copies.
bool potential_copies_about_grid(VZernaState& st, ContribList& list, int& n);
// The same about the centre of the molecule of the identity copy, or about
// the grid centre when its copies join through the crystal.
bool potential_copies_about_molecule(VZernaState& st, ContribList& list, int& n);
// Symmetry, grid, contributing atoms and tables for a command keyword.
void elec_prepar(VZernaState& st, const std::string& keyword);
// The ELEC command.
void proelect(VZernaState& st);
void ele3d(VZernaState& st);
void ele2d(VZernaState& st);
void elexp(VZernaState& st);
void elegrasp(VZernaState& st);
// Plane k (0-based) of the current grid set to (or, with add, increased by)
// the potential of the current type; rows shared out to threads.
void potential_grid_plane(VZernaState& st, int k, double u0, double v0, bool add);
void blockprint(VZernaState& st, const std::string& type, int plane, double& scale);
// The crystal potential on the current grid.
void elecrystal(VZernaState& st, std::string& type);

}  // namespace vzerna
