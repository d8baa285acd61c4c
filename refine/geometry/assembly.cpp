// ASSB: connected molecule from a reference atom, first without symmetry
// (distances with whole cells removed), then through every code within
// three cell shifts, screened by bounding box.
#include "geometry/assembly.h"

#include <algorithm>

#include "Lib/fortran_io.h"
#include "geometry/connectivity.h"
#include "geometry/geom_common.h"
#include "geometry/geom_state.h"
#include "geometry/symmetry_search.h"
#include "model/atom_lookup.h"
#include "model/model_services.h"
#include "model/symmetry.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Grows one set of marked atoms outward from the first atom that has a bond. The bond table marks
// its direct partners, repeated distance scans spread the marks, and symmetry images then bring in
// what is left by overwriting coordinates. The marks and their count run through every stage: an
// atom already marked is not moved, and the loops end once the count reaches the number of atoms.
constexpr float kConnect = 1.7f;  // A
constexpr float kHydrogen = 0.5f; // allowance per hydrogen in the first stage

}  // namespace

void assemble_mol(ZernaState& st) {
  st.io.to_check(fio::free_line({"Starting Subroutine Assemble molecule "}));
  const Connectivity& c = molec(st);
  const int n = st.params.NATOM;
  std::vector<char> mark(static_cast<size_t>(n) + 1, 0);
  int marked = 0;
  auto L = [&st](const std::string& s) { st.io.to_listing(s); };
  auto set = [&](int a) {
    // Counting only the first marking keeps the count equal to the number of marks set, which the
    // tests against n rely on.
    if (!mark[static_cast<size_t>(a)]) ++marked;
    mark[static_cast<size_t>(a)] = 1;
  };
  int ref = 0;
  for (int a = 1; a <= n && !ref; ++a)
    if (c.nbonds[static_cast<size_t>(a - 1)] > 0) ref = a;
  if (ref == 0) {
    L(fio::free_line({"no atom has a bond: no reference atom, the model is left as it is"}));
    return;
  }
  set(ref);
  L(fio::free_line({"reference atom: ", fullatom(st, ref)}));
  for (int k = 0; k < c.nbonds[static_cast<size_t>(ref - 1)]; ++k) {
    // A partner that is an EQUIV copy stands for its asymmetric-unit atom.
    const int a = c.equiv[static_cast<size_t>(c.bond[static_cast<size_t>(ref - 1)][static_cast<size_t>(k)] - 1)];
    if (mark[static_cast<size_t>(a)]) continue;
    set(a);
    L(fio::free_line({fullatom(st, a), " atom is connected to refer. atom"}));
  }
  const zgeom::GeomModel gm = geom_model(st);
  auto hyd = [&](int a) { return is_hydrogen(st, a) ? kHydrogen : 0.0f; };
  // An atom marked with an index above i serves as a source later in the same pass, one below i
  // waits for the next pass, so a chain running down the numbering needs several.
  for (int pass = 1; pass <= 20 && marked < n; ++pass)
    for (int i = 1; i <= n && marked < n; ++i) {
      if (!mark[static_cast<size_t>(i)]) continue;
      for (int j = 1; j <= n; ++j) {
        if (mark[static_cast<size_t>(j)]) continue;
        // The allowance shortens the reach: 1.7 A between two other atoms, 1.2 A when one is a
        // hydrogen, 0.7 A when both are.
        if (zgeom::dist(gm, i, j) + hyd(i) + hyd(j) > kConnect) continue;
        set(j);
        L(fio::free_line({fullatom(st, j), " atom is connected to refer. atom"}));
      }
    }
  if (marked == n) {
    L(fio::free_line({"All atoms were already assembled in one molecule"}));
    return;
  }
  std::vector<int> all;
  for (int a = 1; a <= n; ++a) all.push_back(a);
  const std::vector<SymCode> codes = symmetry_codes(st, 3, 7);
  // A further sweep lets an atom placed under a late code draw in neighbours through the codes
  // before it.
  for (int sweep = 1; sweep <= 4 && marked < n; ++sweep) {
    for (const SymCode& sc : codes) {
      if (marked == n) break;
      // Candidates from the current positions; after a move the later
      // reference atoms (the moved one among them) are searched again.
      int from = 1;
      while (from <= n && marked < n) {
        const ImagePairs pairs(st, all, all, kConnect);
        std::vector<std::pair<int, int>> cand;
        pairs.find(sc.R, sc.t, cand);
        int moved_at = 0;
        for (const auto& [i, j] : cand) {
          if (i < from || !mark[static_cast<size_t>(i)] || mark[static_cast<size_t>(j)]) continue;
          // Once atom i has drawn a partner in, only its own further candidates are taken from
          // this list, so the pairs of one i must stand together. After a move at i = 5 the search
          // is repeated from 6.
          if (moved_at && i != moved_at) break;
          Vec3 v{};
          float d = 0.0f;
          zgeom::distsym(gm, i, j, sc.code, v, d);
          // The plain 1.7 A limit holds here, without the hydrogen allowance.
          if (d > kConnect) continue;
          Vec3 moved{};
          symatoxyz(st, sc.code, j, moved);
          st.params.ATOME[static_cast<size_t>(j - 1)].XYZ = moved;
          set(j);
          L(fio::free_line({fullatom(st, j), " atom: symmetry position ", ptext::pad(sc.code, 9)}));
          moved_at = i;
        }
        if (!moved_at) break;
        from = moved_at + 1;
      }
    }
  }
  // Both early returns skip this output, so IWRITTEN is set only after the symmetry stage, even if
  // that moved nothing.
  printpar(st);
  sbtoparm(st);
  st.currentstatus.IWRITTEN = 1;
  L(fio::free_line({marked, "/", n, " atoms were assembled"}));
}

}  // namespace zerna
