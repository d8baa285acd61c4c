// PREP REST SIMA and SIMD: similarity restraints that keep the hydrogen
// geometry of every hydrogen-carrying atom regular (equal angles at the
// atom, equal X-H bonds, equal 1-3 and H...H distances), grouped by the
// atom's numbers of bonds and hydrogens. Terms that would name a symmetry
// image are left out: the restraint lines name atoms of the asymmetric unit.
#include <cmath>
#include <vector>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "constraints/order_hyd.h"
#include "geometry/geom_state.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "restraints/bond_access.h"
#include "restraints/conres_files.h"
#include "restraints/generators.h"
#include "restraints/reader_support.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using ptext::rtrim;

std::string bare(const std::string& name) {
  const size_t p = name.find_last_of("/\\");
  return p == std::string::npos ? name : name.substr(p + 1);
}

// One hydrogen-carrying atom: its neighbours with the hydrogens last.
struct Centre {
  int i = 0;               // the atom
  int nb = 0, nh = 0;      // bonds, hydrogen partners
  std::vector<int32_t> L;  // partner entries, 1-based access through at()
  int at(int k) const { return L[static_cast<size_t>(k - 1)]; }
};

template <class F>
void for_centres(ZernaState& st, F f) {
  const int n = st.params.NATOM;
  for (int i = 1; i <= n; ++i) {
    if (zlib::is_hydrogen_isotope(st.params.ATOME[static_cast<size_t>(i - 1)].CHEM) || bond_h_count(st, i) == 0) continue;
    std::vector<int32_t> l;
    for (int k = 1; k <= bond_count(st, i); ++k) l.push_back(bond_entry(st, i, k));
    // Hydrogens on one site (H and D of a partly deuterated site) are one
    // hydrogen: each of them gets the lines of the single one. A carrier
    // with partners in two disorder parts has a geometry in each.
    for (const std::vector<int32_t>& own : part_views(st, i, l))
      for (const std::vector<int32_t>& v : site_variants(st, own)) {
        Centre c;
        c.i = i;
        c.nb = static_cast<int>(v.size());
        for (int32_t e : v) {
          const int u = unique_atom(st, e);
          c.nh += u >= 1 && zlib::is_hydrogen_isotope(st.params.ATOME[static_cast<size_t>(u - 1)].CHEM) ? 1 : 0;
        }
        c.L = v;
        order_hyd(st, c.L);
        f(c);
      }
  }
}

std::string chem_of(const ZernaState& st, int e_atom) {
  return e_atom >= 1 && e_atom <= st.params.NATOM ? ptext::pad(st.params.ATOME[static_cast<size_t>(e_atom - 1)].CHEM, 4)
                                                  : std::string(4, ' ');
}

// Label of an atom of the asymmetric unit: name and residue number.
std::string label(const ZernaState& st, int a) { return atom_nres(st, a); }

// Common frame of both generators: file, block, the centres, the end.
template <class Fill>
void generate(ZernaState& st, bool angles, Fill fill) {
  const char* name = angles ? "SIMANG" : "SIMDIS";
  st.io.to_check(fio::free_line({angles ? "Starting Subroutine PREP_REST_SIMANG " : "Starting Subroutine PREP_REST_SIMDIS "}));
  st.io.to_listing("");
  st.io.to_listing(angles ? " PREParing RESTraints of  ANGLE SIMilarity " : " PREParing RESTraints  of  DIStance SIMilarity ");
  st.io.to_listing("");
  ensure_bonds(st);
  generator_restfile(st, 'L');
  GeneratedBlock gb;
  const std::string& file = st.filenames.RESTFILE;
  gb.open(st, file, {name}, true);
  st.io.to_listing("");
  st.io.to_listing(std::string(" Writing Automatic ") + name + "  Restraints  in file " + bare(rtrim(file)));
  gb.begin(false, angles ? "! PREP REST SIMANG" : "! PREP REST SIMD");
  int nprepared = 0;
  for_centres(st, [&](const Centre& c) { nprepared += fill(c, gb); });
  if (gb.redundant() > 0)
    redundancy_warning(st, fio::fmt("(A,I4)", {"Number of redundancies : ", gb.redundant()}),
                       std::string(" ") + name + " restraints are already present in file",
                       angles ? " Please apply PREP REST ANGL only once" : " Please apply PREP REST SIMD only once");
  if (nprepared > 0) {
    st.io.to_listing(fio::free_line({std::string("number of ") + name + " restraints prepared: ", nprepared}));
    gb.add_plain("");
  }
  gb.write(st);
  st.io.to_check(fio::free_line({angles ? "Done Subroutine PREP_REST_SIMANG  " : "Done Subroutine PREP_REST_SIMDIS  "}));
}

}  // namespace

void prep_rest_simang(ZernaState& st) {
  const int n = st.params.NATOM;
  generate(st, true, [&](const Centre& c, GeneratedBlock& gb) {
    std::vector<std::string> buf;
    auto in = [&](int k) { return c.at(k) <= n; };
    auto term = [&](int k, int m) { return " " + label(st, c.at(k)) + " " + label(st, c.i) + " " + label(st, c.at(m)); };
    const std::string t1 = chem_of(st, unique_atom(st, c.at(1)));
    if (c.nb == 4 && c.nh == 3) {
      std::string b1 = "SIMANG", b2 = "SIMANG";
      for (int k = 2; k <= 4; ++k)
        if (in(1) && in(k)) b1 += term(1, k);
      for (int k = 2; k <= 3; ++k)
        for (int m = k + 1; m <= 4; ++m)
          if (in(k) && in(m)) b2 += term(k, m);
      buf = {b1, b2};
    } else if (c.nb == 4 && c.nh == 2) {
      const bool same = t1 == chem_of(st, unique_atom(st, c.at(2)));
      std::string b1 = "SIMANG", b2 = "SIMANG";
      for (int k = 1; k <= 2; ++k)
        for (int m = 3; m <= 4; ++m)
          if (in(k) && in(m)) (same || k == 1 ? b1 : b2) += term(k, m);
      buf = same ? std::vector<std::string>{b1} : std::vector<std::string>{b1, b2};
    } else if (c.nb == 4 && c.nh == 1) {
      if (t1 == chem_of(st, unique_atom(st, c.at(2))) && t1 == chem_of(st, unique_atom(st, c.at(3)))) {
        std::string b1 = "SIMANG";
        for (int k = 1; k <= 3; ++k)
          if (in(k) && in(4)) b1 += term(k, 4);
        buf = {b1};
      }
    } else if (c.nb == 3 && c.nh == 1) {
      std::string b1 = "SIMANG";
      for (int k = 1; k <= 2; ++k)
        if (in(k) && in(3)) b1 += term(k, 3);
      buf = {b1};
    }
    for (std::string b : buf) {
      b = rtrim(b) + "  0.2 ";
      zlib::multiblanks_remove(b);
      // A line compares at least two angles.
      if (zlib::nbwords(b) >= 14) gb.add(rtrim(b));
    }
    return static_cast<int>(buf.size());
  });
}

void prep_rest_simdis(ZernaState& st) {
  const int n = st.params.NATOM;
  const float tol = 0.02f;
  generate(st, false, [&](const Centre& c, GeneratedBlock& gb) {
    std::vector<std::string> buf;
    auto in = [&](int k) { return c.at(k) >= 1 && c.at(k) <= n; };
    auto lab = [&](int e) { return label(st, e); };
    auto term = [&](int a, int b) { return " " + lab(a) + " " + lab(b); };
    auto say = [&](const char* name) { st.io.to_listing(std::string(name) + lab(c.i)); };
    const std::string t1 = c.nb >= 1 ? chem_of(st, unique_atom(st, c.at(1))) : std::string();
    const std::string t2 = c.nb >= 2 ? chem_of(st, unique_atom(st, c.at(2))) : std::string();
    float d[4] = {0, 0, 0, 0};
    for (int k = 1; k <= std::min(3, c.nb); ++k) d[k] = dist(st, c.i, unique_atom(st, c.at(k)));
    if (c.nb == 4 && c.nh == 3) {
      say("AXHHH case: ");
      std::string b1 = "SIMDIS ", b2 = "SIMDIS ", b3 = "SIMDIS ";
      for (int k = 2; k <= 4; ++k)
        if (in(k)) {
          b1 += term(c.i, c.at(k));
          if (in(1)) b2 += term(c.at(1), c.at(k));
        }
      buf = {b1, b2};
      if (in(2) && in(3) && in(4)) {
        for (int k = 2; k <= 3; ++k)
          for (int m = k + 1; m <= 4; ++m) b3 += term(c.at(k), c.at(m));
        buf.push_back(b3);
      }
    } else if (c.nb == 4 && c.nh == 2) {
      const bool same = t1 == t2 && std::fabs(d[1] - d[2]) < tol;
      std::string b1 = "SIMDIS ", b2 = "SIMDIS ", b3 = "SIMDIS ";
      for (int k = 3; k <= 4; ++k)
        if (in(k)) b1 += term(c.i, c.at(k));
      if (same) {
        say("AXXHH case: ");
        for (int v = 1; v <= 2; ++v)
          for (int k = 3; k <= 4; ++k)
            if (in(v) && in(k)) b2 += term(c.at(v), c.at(k));
        buf = {b1, b2};
      } else {
        for (int k = 3; k <= 4; ++k) {
          if (in(1) && in(k)) b2 += term(c.at(1), c.at(k));
          if (in(2) && in(k)) b3 += term(c.at(2), c.at(k));
        }
        buf = {b1, b2, b3};
      }
    } else if (c.nb == 4 && c.nh == 1) {
      say("AXYZH case: ");
      const bool e12 = std::fabs(d[1] - d[2]) < tol, e13 = std::fabs(d[1] - d[3]) < tol,
                 e23 = std::fabs(d[2] - d[3]) < tol;
      std::vector<int> ks;
      if (e12 && e13 && e23) ks = {1, 2, 3};
      else if (e12) ks = {1, 2};
      else if (e23) ks = {2, 3};
      else if (e13) ks = {1, 3};
      if (!ks.empty()) {
        std::string b1 = "SIMDIS ";
        for (int k : ks)
          if (in(k) && in(4)) b1 += term(c.at(k), c.at(4));
        buf = {b1};
      }
    } else if (c.nb == 3 && c.nh == 1) {
      if (t1 == t2) {
        say("AXXH case: ");
        if (std::fabs(d[1] - d[2]) <= tol) {
          std::string b1 = "SIMDIS ";
          for (int k = 1; k <= 2; ++k)
            if (in(k) && in(3)) b1 += term(c.at(k), c.at(3));
          buf = {b1};
        } else {
          st.io.to_listing("      not applying D(A,X1) /= D(A,X2)");
        }
      }
    } else if (c.nb == 2 && c.nh == 2) {
      say("AHH case: ");
      if (in(1) && in(2)) buf = {"SIMDIS " + term(c.i, c.at(1)) + term(c.i, c.at(2))};
    } else if (c.nb == 3 && c.nh == 2) {
      say("AXHH case: ");
      if (in(2) && in(3)) buf.push_back("SIMDIS " + term(c.i, c.at(2)) + term(c.i, c.at(3)));
      if (in(1) && in(2) && in(3)) buf.push_back("SIMDIS " + term(c.at(1), c.at(2)) + term(c.at(1), c.at(3)));
    }
    for (std::string b : buf) {
      std::vector<std::string> w = ptext::words(b);
      const int m = std::max(static_cast<int>(w.size()) - 1, 0) / 2;
      // A line compares at least two distances (two labels each): a
      // buffer left with one, its other terms symmetry images, gives none.
      if (m < 4) continue;
      std::vector<std::string> names;
      bool same_res = true;
      int res0 = 0;
      for (int k = 0; k < m; ++k) {
        int r = 0;
        SeqRead rd(w[static_cast<size_t>(2 + 2 * k)]);
        rd.integer(r);
        if (k == 0) res0 = r;
        same_res = same_res && rd && r == res0;
        names.push_back(w[static_cast<size_t>(1 + 2 * k)].substr(0, 6));
      }
      if (same_res) {
        b = "SIMDIS" + fio::fmt_i(res0, 5) + "  ";
        for (const std::string& nm : names) b += nm + " ";
      }
      b = rtrim(b) + "  0.01";
      zlib::multiblanks_remove(b);
      gb.add(rtrim(b));
    }
    return static_cast<int>(buf.size());
  });
}

}  // namespace zerna
