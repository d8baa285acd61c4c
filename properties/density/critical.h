// Critical points of a scalar field: the CRIT command, the search plan and
// its dialogue, the search engines (between two positions, function
// extrema, around a given position), bond paths, the critical-point table
// with its listings and files, and the geometry of hydrogen bonds in
// helices.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "properties/density/density.h"
#include "properties/density/derivatives.h"

namespace vzerna {

struct VZernaState;


// One candidate returned by a search engine.
struct CritCandidate {
  double d12 = 0.0, d1cp = 0.0, d2cp = 0.0, dmid = 0.0;
  Vec3 pos{};          // working frame, A
  Vec3 frac{};         // fractional
  double lapl = 0.0, value = 0.0;
  Hessian hess{};
  std::array<double, 3> eig{};
  Hessian vec{};       // row k: eigenvector k
  double ellip = 0.0;
  double gnorm = 0.0;
  // Converged by the Newton step to the point, |grad| above the limit.
  bool resolved = false;
  int status = 0;
};

// A Newton search from one start fraction of a pair's segment, made ahead
// of the engine (on the threads, for a field with analytic derivatives):
// the engine takes it instead of searching again from that start.
struct CritTrial {
  double t = 0.0;
  Vec3 X{};
  double g = 0.0;
  int steps = 0;
  bool ok = false;
  double value = 0.0;  // the field at X and its Hessian
  Hessian hess{};
};
// The engine's work for one call made ahead: its start fractions and the
// searches from some of them (the engine makes the others itself).
struct CritAhead {
  bool made = false;
  std::vector<double> starts;
  std::vector<CritTrial> trials;
};

void procrit(VZernaState& st);
// smax: for a Fourier synthesis, its largest sin(theta)/lambda (1/A), which
// bounds the detail it can hold; 0 for the other fields.
void criticalpoint(VZernaState& st, const std::string& crityp, const PointField& fonction, const std::string& denpot,
                   const ContribList& list, int natlist, double smax = 0.0);

// Engines. Pair atoms i, j are 1-based atoms of the model; positions are in
// the working frame.
void critfind(VZernaState& st, const PointField& f, const std::string& kind, int i, int j, const Vec3& P1,
              const Vec3& P2, double t0, char cpkind, int pass, CritCandidate& c, int print, const std::string& sym1,
              const std::string& sym2, int maxit, const std::vector<Vec3>& known,
              const CritAhead* ahead = nullptr);
// Whether critfind searches the pair at all (its chemistry and distance
// filters), without a word.
bool critfind_searches(const VZernaState& st, int i, int j, const Vec3& P1, const Vec3& P2, char cpkind, int pass);
// The start fractions critfind tries on a field with analytic derivatives,
// in order (the lowest density of the segment first for a density).
std::vector<double> critfind_starts(const PointField& f, const std::string& kind, const Vec3& P1, const Vec3& P2,
                                    double t0, int pass);
// The Newton search of critfind from fraction t (analytic derivatives),
// with the field's value and Hessian where it ends.
CritTrial critfind_trial(const PointField& f, const Vec3& P1, const Vec3& P2, double t, int maxit);
void crit_find_minima(VZernaState& st, const PointField& f, const std::string& kind, int i1, int i2, const Vec3& ref,
                      const Vec3& A, const Vec3& B, double r, char cpkind, int pass, CritCandidate& c, int natoms,
                      const std::string& sym1, const std::string& sym2, int maxit, bool minimise);
void crit_around_position(VZernaState& st, const PointField& f, const std::string& kind, Vec3& start,
                          CritCandidate& c);
double ellipticity(const std::array<double, 3>& eig);
// Newton and Levenberg-Marquardt steps from R to a zero of the gradient of
// a field with analytic derivatives: true when |grad| < 1e-10 e/bohr^4
// (gn gets |grad| at the end). Reads the field only: threads may share it.
bool converge_critical_point(const PointField& f, Vec3& R, int maxit, double& gn);
// The same for a field without derivatives (the Laplacian): difference
// Newton steps from R, true when the step to the zero of the gradient is
// below 1e-5 A. Reads the field only.
bool converge_by_differences(const PointField& f, const std::string& kind, Vec3& R, double& gn);
// The candidate at a converged point R (value, Hessian, eigen-analysis,
// fractional position; status 1, -2 for a low density, -1 unconverged).
void crit_candidate_at(VZernaState& st, const PointField& f, const std::string& kind, const Vec3& R, double gn,
                       CritCandidate& c);
// One branch of a gradient path from `start` (at most n points).
void bond_path_find(VZernaState& st, const PointField& f, const std::string& kind, char cpkind, int n, const Vec3& atom1,
                    const Vec3& atom2, const Vec3& start, std::vector<Vec3>& path);
// The same without its line on the check file: it reads the field only,
// threads may trace branches side by side.
void trace_bond_path(const PointField& f, const std::string& kind, char cpkind, int n, const Vec3& atom1, const Vec3& atom2,
                     const Vec3& start, std::vector<Vec3>& path);
void helix_criticalpoint(VZernaState& st, const std::string& name1, const std::string& name2, int i1, int i2,
                         double d_o_cp, double d_h_cp, const Vec3& cp, double rho, double lapl,
                         const std::array<double, 3>& eig, double gcp, double vcp, double d, const std::string& text,
                         bool energies = true);
float ang(const std::array<float, 3>& a, const std::array<float, 3>& b);
std::array<float, 3> crosu(const std::array<float, 3>& a, const std::array<float, 3>& b);

}  // namespace vzerna
