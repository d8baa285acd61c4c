// Restraints: the restraint run of each refinement cycle, its dispatch of
// the restraint file's lines, the numbered warnings, and the restraint
// kinds that add their terms to the normal equations.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// ---- run and file -----------------------------------------------------------

// The restraint run of one refinement cycle (`step`: the REFI step number).
void restrain(ZernaState& st, int step);
// The restraints of the current model as a cycle would count them: their
// number and the sum of their squared weighted residuals. The normal
// equations, the logs, the check file and the restraint state are left as
// they were.
struct RestraintMeasure {
  int count = 0;
  int applied = 0;  // counted under a non-zero overall weight
  float sumsq = 0.0f;
};
RestraintMeasure measure_restraints(ZernaState& st, int step);
// A WEIGHT line with "B>" or "B<": the minimum Beq of one kind.
void restrainbmin(ZernaState& st, const std::string& line);

// ---- dispatch ---------------------------------------------------------------

void restraincases(ZernaState& st, const std::string& line);
void restraincasim(ZernaState& st, const std::string& line);

// ---- warnings and log -------------------------------------------------------

// Restraint warning `number` (0..28) with two texts, counted for the end of
// the run; written to "RESTRAIN.log" when it is open.
void rwarn(ZernaState& st, int number, const std::string& text1 = "", const std::string& text2 = "");
// One line of "RESTRAIN.log" (nothing when the log is not open).
void rest_log(ZernaState& st, const std::string& text);
// Opens "RESTRAIN.log" and writes its header, once per program run.
void open_restraint_log(ZernaState& st);

// ---- kinds ------------------------------------------------------------------

// Distances and positions.
void res_dis(ZernaState& st, float target, float& sigma, int a1, int a2, const std::string& line,
             const std::string& symcode, const std::string& status);
void res_xyz(ZernaState& st, int atom, const float target[3], const float sigma[3], const std::string& line);
// Angles and linearity.
void res_ang(ZernaState& st, float target, float sigma, int a1, int a2, int a3, const std::string& line,
             const std::string& status);
void res_linear(ZernaState& st, float sigma, int a1, int a2, int a3, const std::string& line,
                const std::string& status);
// Planes and chiral volumes.
void res_pla(ZernaState& st, int n, float& sigma, const int* atoms, const std::string& line);
void res_chiv(ZernaState& st, float target, float sigma, int a1, int a2, int a3, int a4, const std::string& line,
              const std::string& status);
// Rigid bonds (the pair list of `atomread`).
void res_rb(ZernaState& st, float& target, float& sigma, const std::string& line, const std::string& symcode);
void res_rigu(ZernaState& st, float& sigma, const std::string& line, const std::string& symcode);
// Displacement tensors.
void res_iso(ZernaState& st, float sigma, int atom, const std::string& line);
void res_uij(ZernaState& st, const float target[6], const float sigma[6], int atom, const std::string& line);
void res_uijplus(ZernaState& st, float urb, float uiso, float sigma, int a1, int a2, const std::string& line);
void res_bijmin(ZernaState& st, float bmin, float sigma, int atom, const std::string& line);
// Displacement ratios.
void res_urat(ZernaState& st, float ratio, float sigma, int a1, int a2, const std::string& line);
void res_uijrat(ZernaState& st, float ratio, float sigma, int a1, int a2, const std::string& line);
// Populations and kappa values.
void res_val(ZernaState& st, int atom, float target, float sigma, const std::string& line);
void res_k1(ZernaState& st, float target, float sigma, int atom, const std::string& line, int k);
void res_k2(ZernaState& st, float target, float sigma, int atom, const std::string& line, int k);
void res_rp0val(ZernaState& st, const std::string& line);
// Kappa-charge correlations.
void res_kapval(ZernaState& st, const std::string& line);
void res_valkap(ZernaState& st, const std::string& line);
// Local symmetry of the multipoles.
void res_symul(ZernaState& st, int atom, float sigma, const std::string& line);
// Similarities (the lists of `atomread`).
void res_simdis(ZernaState& st, float sigma, const std::string& line, const std::string& status);
void res_simang(ZernaState& st, float sigma, const std::string& line, const std::string& status);
void res_simuij(ZernaState& st, float sigma, const std::string& line);
void res_simplm(ZernaState& st, float sigma, int mode, const std::string& line);
void res_simkp1(ZernaState& st, float sigma, const std::string& line);
void res_simkp2(ZernaState& st, float sigma, const std::string& line);
void res_simk12(ZernaState& st, float sigma, int atom, const std::string& line, int e);

}  // namespace zerna
