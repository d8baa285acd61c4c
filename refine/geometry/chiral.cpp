// WRIT CHIV: chiral volumes of the centres with three or more partners.
#include "geometry/chiral.h"

#include <algorithm>

#include "Lib/fortran_io.h"
#include "Lib/matrix3.h"
#include "core/errors.h"
#include "geometry/atom_words.h"
#include "geometry/connectivity.h"
#include "geometry/geom_common.h"
#include "geometry/geom_state.h"
#include "model/atom_lookup.h"
#include "state/zerna_state.h"

namespace zerna {

// Computes signed volumes from fractional difference vectors and lists them, either for atom
// quadruples named on the line or for every centre in the bond table. The determinant of three
// fractional vectors is a fraction of the cell, so the cell volume turns it into A^3: 0.1 along
// each axis of a 1000 A^3 cell gives 0.001 * 1000 = 1. Exchanging two vectors flips the sign, so
// the order of the partners matters.
float chiral_volume(const ZernaState& st, const Vec3& d1, const Vec3& d2, const Vec3& d3) {
  // By columns: the rows of D are d1, d2, d3.
  const float m[9] = {d1[0], d2[0], d3[0], d1[1], d2[1], d3[1], d1[2], d2[2], d3[2]};
  return zlib::determ_n_real(3, m) * st.cellmodule.VOLUME;
}

void write_chiv(ZernaState& st, const std::string& line) {
  st.io.to_check(fio::free_line({"Starting Subrourine WRITE_CHIV "}));
  const Connectivity& c = molec(st);
  auto L = [&st](const std::string& s) { st.io.to_listing(s); };
  L("");
  L(std::string(47, '-'));
  L("");
  L("");
  L("ANALYSIS OF  CHIRAL VOLUMES  (A^3) ");
  L("");
  L("RESIDUE ATOM        ATOM1       ATOM2       ATOM3     CHIRAL_VOLUME D1*D2*D3 ratio");
  const int nw = ptext::nbwords(line);
  const zgeom::GeomModel gm = geom_model(st);
  auto diff = [](const Vec3& a, const Vec3& b) { return Vec3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
  // Name and residue apart also for a 5-character name and residue 1000.
  auto atom_field = [&](int a) { return atom_nres(st, a) + "  "; };
  // The shortest usable list has seven words: two for the command, a residue word and four names.
  // Three to six words only give a warning, and fewer select the full scan.
  if (nw >= 3 && nw <= 6) {
    warning(st, UNIT_LISTING, "", "Cannot read 4 atoms in line", ptext::rtrim(line));
  } else if (nw >= 7) {
    for (const auto& q : read_quads(st, line, 2)) {
      // A quadruple with a name that was not found (0) is passed over, since 0 is no valid atom
      // number.
      if (std::any_of(q.begin(), q.end(), [](int a) { return a == 0; })) continue;
      // The first atom named is the centre, and the other three are taken in the order given.
      const Vec3 x0 = atom_rec(st, q[0]).XYZ;
      const float v = chiral_volume(st, diff(atom_rec(st, q[1]).XYZ, x0), diff(atom_rec(st, q[2]).XYZ, x0),
                                    diff(atom_rec(st, q[3]).XYZ, x0));
      L(ptext::pad(atom_rec(st, q[0]).RESNAM, 3) + "     " + atom_field(q[0]) + atom_field(q[1]) + atom_field(q[2]) +
        atom_field(q[3]) + fio::fmt_f(v, 8, 4));
    }
  } else {
    for (int ctr = 1; ctr <= st.params.NATOM; ++ctr) {
      const int n = c.nbonds[static_cast<size_t>(ctr - 1)];
      if (n <= 2) continue;
      const BondSlots& b = c.bond[static_cast<size_t>(ctr - 1)];
      const Vec3 x0 = atom_rec(st, ctr).XYZ;
      auto atom = [&](int slot) { return c.equiv[static_cast<size_t>(b[static_cast<size_t>(slot)] - 1)]; };
      auto code = [&](int slot) { return visible_code(c.ibcent[static_cast<size_t>(b[static_cast<size_t>(slot)] - 1)], 8); };
      // A partner may be a symmetry copy, so its position is the image under its code, while names
      // and conformation tests use the asymmetric-unit atom.
      auto pos = [&](int slot) { return zgeom::image(gm, atom(slot), code(slot)); };
      // With j < k < l each choice of three partners comes once: four partners give 4 volumes,
      // five give 10. The sign follows their order in the bond table.
      for (int j = 0; j < n - 2; ++j) {
        const int a = atom(j);
        if (!same_conformation(st, a, ctr)) continue;
        for (int k = j + 1; k < n - 1; ++k) {
          const int bb = atom(k);
          if (!same_conformation(st, bb, ctr) || !same_conformation(st, bb, a)) continue;
          for (int l = k + 1; l < n; ++l) {
            const int e = atom(l);
            // Together with the tests above, this makes all six pairs among the centre and its
            // three partners agree in conformation, so alternative positions are not mixed in one
            // volume.
            if (!same_conformation(st, e, ctr) || !same_conformation(st, e, a) || !same_conformation(st, e, bb)) continue;
            const Vec3 d1 = diff(pos(j), x0), d2 = diff(pos(k), x0), d3 = diff(pos(l), x0);
            const float v = chiral_volume(st, d1, d2, d3);
            // The lengths use the cell metric because the vectors are fractional.
            const float p = zgeom::normeg(gm.G, d1) * zgeom::normeg(gm.G, d2) * zgeom::normeg(gm.G, d3);
            L("");
            L(ptext::pad(atom_rec(st, ctr).RESNAM, 3) + "     " + atom_field(ctr) + atom_field(a) + atom_field(bb) +
              atom_field(e) + fio::fmt_f(v, 8, 4) + fio::fmt_f(p, 10, 4) + fio::fmt_f(std::fabs(v) / std::max(p, 0.001f), 8, 3));
            if (!ptext::is_blank(code(j)) || !ptext::is_blank(code(k)) || !ptext::is_blank(code(l)))
              L("sym" + std::string(17, ' ') + code(j) + "    " + code(k) + "    " + code(l) + "    ");
          }
        }
      }
    }
  }
  st.io.to_check(fio::free_line({"Done  Subroutine WRITE_CHIV "}));
}

}  // namespace zerna
