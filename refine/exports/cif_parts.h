// The blocks the CIF writer assembles: reflection statistics and
// completeness, the refinement section, and the geometry loops.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;
class ExportFile;

// Sigma ratio, index limits, theta range and reflection counts; returns
// R(F) over the reflections above 2 sigma.
float cif_reflection_stats(ZernaState& st, ExportFile& f);
// Completeness by shell and theta_full (may read the reflections again with
// a lower cut-off; the run's cut-off is restored).
void cif_completeness(ZernaState& st, ExportFile& f);
// Computing items, refinement instructions, least-squares description,
// counts, R factors, goodness of fit and shift/su.
void cif_refinement_section(ZernaState& st, ExportFile& f, float r_gt, const std::string& h_treatment);

// Site-symmetry text of an ORTEP code: " ." for the stored position, else
// the row number of the CIF's symmetry loop, "_" and the three translation
// digits relative to that row's operator ("3_565"); 9 characters.
std::string sym_for_cif(const ZernaState& st, const std::string& code);

// Items of the geometry: special details, then the bond, angle, torsion and
// hydrogen-bond loops (a loop without rows is left out).
void cif_geometry_loops(ZernaState& st, ExportFile& f);

// Analyses of the summary file: principal axes of the displacement tensors
// and the rigid-bond test.
void list_analyses(ZernaState& st, ExportFile& f);

}  // namespace zerna
