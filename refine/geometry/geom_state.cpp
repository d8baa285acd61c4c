// The model view of the geometric primitives built from the refinement
// program's state, and the primitives under their names taking the state.
#include "geometry/geom_state.h"

#include "core/errors.h"
#include "geometry/connectivity.h"
#include "model/symmetry.h"
#include "state/zerna_state.h"

namespace zerna {

// The metric and the counts are copied when the view is built, while positions are read from the
// state at each call. A view must therefore be rebuilt after the cell or the number of atoms
// changes, and must not outlive the state.
zgeom::GeomModel geom_model(ZernaState& st) {
  zgeom::GeomModel m;
  m.G = st.cellmodule.GDIRECT;
  m.natoms = st.params.NATOM;
  m.ndummy = st.params.NDUM;
  // The callbacks capture this pointer by value, so they stay valid when the view is returned.
  ZernaState* s = &st;
  // Dummy records follow the atoms in the table and hold their positions.
  m.position = [s](int i) -> Vec3 { return s->params.ATOME[static_cast<size_t>(i - 1)].XYZ; };
  m.decode = [s](const std::string& code, Mat3& R, Vec3& t) {
    int status = 0;
    decodesym(*s, code, R, t, status);
  };
  // Warnings from the primitives go to the listing, with the code as key and the text as first
  // argument.
  m.warn = [s](const std::string& code, const std::string& text) {
    warning(*s, UNIT_LISTING, code, text);
  };
  m.fatal = [s](int n, const std::string& t1, const std::string& t2) { errorw(*s, n, "", t1, t2); };
  return m;
}

// The two pointers look into the connectivity table's own vectors and are valid only until those
// are resized or replaced; take a new view instead of keeping one across a rebuild.
zgeom::GeomModel geom_model_ext(ZernaState& st) {
  zgeom::GeomModel m = geom_model(st);
  const Connectivity& c = molec(st);
  m.natoms_ext = c.natoms_ext;
  m.equiv = c.equiv.data();
  m.ibcent = c.ibcent.data();
  return m;
}

// These wrappers build a new view at each call, callbacks included. Loops over many pairs should
// build one view and call the zgeom routines directly, as the hydrogen-bond search does.
float dist(ZernaState& st, int a, int b) { return zgeom::dist(geom_model(st), a, b); }
float dist_text(ZernaState& st, const std::string& text, int a, int b) {
  return zgeom::dist_text(geom_model(st), text, a, b);
}
float dist_sym(ZernaState& st, int a, const std::string& code_a, int b, const std::string& code_b) {
  return zgeom::dist_sym(geom_model(st), a, code_a, b, code_b);
}
void distsym(ZernaState& st, int a, int b, const std::string& code_b, Vec3& v, float& d) {
  zgeom::distsym(geom_model(st), a, b, code_b, v, d);
}
// The arguments are entries of the extended list, not atom numbers, hence the extended view.
float dist_nowarn(ZernaState& st, int i, int j) { return zgeom::dist_nowarn(geom_model_ext(st), i, j); }
float angle(ZernaState& st, int a, int b, int c) { return zgeom::angle(geom_model(st), a, b, c); }
float angle_sym(ZernaState& st, int a, const std::string& code_a, int b, const std::string& code_b,
                int c, const std::string& code_c) {
  return zgeom::angle_sym(geom_model(st), a, code_a, b, code_b, c, code_c);
}
// Entries again, so symmetry-generated neighbours can be named without a code.
float angle_nowarn(ZernaState& st, int i, int j, int k) {
  return zgeom::angle_nowarn(geom_model_ext(st), i, j, k);
}
void anglsym(ZernaState& st, int a, int b, int c, const std::string& code_c, Vec3& r1, Vec3& r2,
             float& ang) {
  zgeom::anglsym(geom_model(st), a, b, c, code_c, r1, r2, ang);
}
void angl_2sym(ZernaState& st, int a, int b, int c, const std::string& code_a,
               const std::string& code_c, Vec3& r1, Vec3& r2, float& ang) {
  zgeom::angl_2sym(geom_model(st), a, b, c, code_a, code_c, r1, r2, ang);
}
// Vectors and the metric are enough here, so no view is built and a const state will do.
float ang_vec(const ZernaState& st, const Vec3& r1, const Vec3& r2) {
  return zgeom::ang_vec(st.cellmodule.GDIRECT, r1, r2);
}
float get_dihe(ZernaState& st, int a, int b, int c, int d) {
  return zgeom::get_dihe(geom_model(st), a, b, c, d);
}
float get_dihe_xyz(const ZernaState& st, const Vec3& x1, const Vec3& x2, const Vec3& x3,
                   const Vec3& x4) {
  return zgeom::get_dihe_xyz(st.cellmodule.GDIRECT, x1, x2, x3, x4);
}

}  // namespace zerna
