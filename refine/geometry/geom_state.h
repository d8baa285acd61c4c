// The refinement program's side of the geometric primitives: the plain
// model view built from the program state (positions, metric, symmetry
// decoding, warnings and fatal errors through the program's own routines),
// and the primitives under their usual names taking the state.
#pragma once

#include <string>

#include "geometry/geom_primitives.h"

namespace zerna {

struct ZernaState;

using zgeom::Mat3;
using zgeom::Vec3;

// View of the current model; the extended atom list is left empty.
zgeom::GeomModel geom_model(ZernaState& st);
// The same with the extended atom list of the connectivity table, which is
// built first when it does not exist.
zgeom::GeomModel geom_model_ext(ZernaState& st);

float dist(ZernaState& st, int a, int b);
float dist_text(ZernaState& st, const std::string& text, int a, int b);
float dist_sym(ZernaState& st, int a, const std::string& code_a, int b, const std::string& code_b);
void distsym(ZernaState& st, int a, int b, const std::string& code_b, Vec3& v, float& d);
float dist_nowarn(ZernaState& st, int i, int j);
float angle(ZernaState& st, int a, int b, int c);
float angle_sym(ZernaState& st, int a, const std::string& code_a, int b, const std::string& code_b,
                int c, const std::string& code_c);
float angle_nowarn(ZernaState& st, int i, int j, int k);
void anglsym(ZernaState& st, int a, int b, int c, const std::string& code_c, Vec3& r1, Vec3& r2,
             float& ang);
void angl_2sym(ZernaState& st, int a, int b, int c, const std::string& code_a,
               const std::string& code_c, Vec3& r1, Vec3& r2, float& ang);
float ang_vec(const ZernaState& st, const Vec3& r1, const Vec3& r2);
float get_dihe(ZernaState& st, int a, int b, int c, int d);
float get_dihe_xyz(const ZernaState& st, const Vec3& x1, const Vec3& x2, const Vec3& x3,
                   const Vec3& x4);
using zgeom::crosuv;

}  // namespace zerna
