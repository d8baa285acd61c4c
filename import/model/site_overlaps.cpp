// Atoms on top of one another or of a symmetry image of one another.
#include "model/site_overlaps.h"

#include <cmath>
#include <map>
#include <utility>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/shared_sites.h"
#include "core/text_tools.h"
#include "geometry/symmetry_search.h"
#include "model/bond_list.h"
#include "model/symmetry_ops.h"
#include "state/import_state.h"
#include "state/zerna_state.h"

namespace zimport {

namespace {

constexpr float kFloor = 0.5f;        // A, whatever the elements
constexpr float kRadiiShare = 0.5f;   // of the covalent radii sum
constexpr double kSiteTol = 0.01;     // A, an atom's own image on its special position
constexpr double kOccTol = 1e-3;      // occupancies summing to 1 within it do not overlap

// The padding lets a one-letter type be looked up as two characters, and the cut drops whatever
// follows them, so "Na+" is looked up as "Na".
int atomic_number(const std::string& chem) { return zlib::zatomic(pad(chem, 2).substr(0, 2)); }

// The range test guards the table index: a type that is no element, or one past the table's end,
// gets radius 0 and adds nothing to a limit.
float radius(int z) {
  return z >= 1 && z <= zlib::MendelModule::nchem ? zlib::mendelmodule.coval_radii[static_cast<size_t>(z)] : 0.0f;
}

// Bond charges and lone pairs (no element) and core parts of split atoms
// (at their valence part's place) are no atoms of their own here.
bool counted(const std::string& chem) { return atomic_number(chem) >= 1 && chem.find("_c") == std::string::npos; }

// Each pair i <= j of counted atoms (0-based) and the image of j under each
// operator of the group (centrings and inversion, no cell shift) brought
// nearest to i by a cell shift: visit(i, j, operator, shift, distance) for
// the images nearer than `reach`.
template <class Visit>
void near_images(zerna::ZernaState& zs, double reach, Visit&& visit) {
  const auto& at = zs.params.ATOME;
  // The smaller of the stored count and the array's size bounds the loops, so neither can lead
  // past the records.
  const int n = std::min(zs.params.NATOM, static_cast<int>(at.size()));
  if (n <= 0) return;
  std::array<double, 6> cell{};
  for (size_t k = 0; k < 6; ++k) cell[k] = zs.cellmodule.CELLPAR[k];
  const auto G = metric(cell);
  for (const zerna::SymCode& c : zerna::symmetry_codes(zs, 0, 0, true))
    for (int j = 0; j < n; ++j) {
      const zerna::AtomRec& b = at[static_cast<size_t>(j)];
      if (!counted(b.CHEM)) continue;
      // The image of b in fractional coordinates, R x + t, before a cell shift is chosen.
      double y[3];
      for (size_t r = 0; r < 3; ++r) {
        y[r] = c.t[r];
        for (size_t k = 0; k < 3; ++k) y[r] += c.R[r][k] * b.XYZ[k];
      }
      // Stopping at j visits a pair once per operator, and i == j stays in so that an atom meets
      // its own images.
      for (int i = 0; i <= j; ++i) {
        const zerna::AtomRec& a = at[static_cast<size_t>(i)];
        if (!counted(a.CHEM)) continue;
        double f[3];
        int shift[3];
        bool near_cell = true;
        for (size_t r = 0; r < 3; ++r) {
          const double v = y[r] - a.XYZ[r];
          near_cell = near_cell && std::fabs(v) < 1e6;
          // Rounding brings each fractional difference into -0.5 to 0.5: v = 0.97 gives shift -1
          // and f = -0.03. The 1e6 bound is tested first because converting a huge value or a NaN
          // to int is undefined. Once one axis fails, near_cell stays false and the image is
          // dropped below.
          shift[r] = near_cell ? static_cast<int>(-std::round(v)) : 0;
          f[r] = v + shift[r];
        }
        if (!near_cell) continue;  // a coordinate no cell shift can be written for
        double s = 0.0;
        // The metric turns the fractional difference into a squared length in A^2, so the root is
        // taken just for images within reach.
        for (size_t r = 0; r < 3; ++r)
          for (size_t k = 0; k < 3; ++k) s += f[r] * G[r][k] * f[k];
        if (s >= reach * reach) continue;
        visit(i, j, c, shift, std::sqrt(s));
      }
    }
}

}  // namespace

float overlap_limit(const std::string& chem_a, const std::string& chem_b) {
  // Radii of 0.7 and 0.7 give a limit of 0.7 A; radii of 0.3 and 0.3 would give 0.3, so the floor
  // of 0.5 A holds.
  return std::max(kFloor, kRadiiShare * (radius(atomic_number(chem_a)) + radius(atomic_number(chem_b))));
}

std::vector<SiteOverlap> site_overlaps(zerna::ZernaState& zs, const std::vector<int>& disorder) {
  std::vector<SiteOverlap> out;
  const auto& at = zs.params.ATOME;
  const int n = std::min(zs.params.NATOM, static_cast<int>(at.size()));
  if (n <= 0) return out;
  // An atom past the end of the list counts as part 0, so a short or empty list is accepted.
  auto part = [&](int i) { return static_cast<size_t>(i) < disorder.size() ? disorder[static_cast<size_t>(i)] : 0; };
  float rmax = 0.0f;
  for (int i = 0; i < n; ++i) rmax = std::max(rmax, radius(atomic_number(at[static_cast<size_t>(i)].CHEM)));
  // Two atoms of the largest radius have the largest limit a pair can reach, so this search radius
  // misses no pair; each pair's own limit is applied in the visitor.
  const float widest = std::max(kFloor, kRadiiShare * 2.0f * rmax);
  std::map<std::pair<int, int>, SiteOverlap> shortest;
  near_images(zs, widest, [&](int i, int j, const zerna::SymCode& c, const int* shift, double d) {
    // The length test matters: a longer code that starts with the same five characters is another
    // operator.
    const bool identity = c.code.substr(0, 5) == "55501" && c.code.size() == 5;
    if (identity && i == j) return;
    if (i == j && d < kSiteTol) return;
    const zerna::AtomRec& a = at[static_cast<size_t>(i)];
    const zerna::AtomRec& b = at[static_cast<size_t>(j)];
    const float lim = overlap_limit(a.CHEM, b.CHEM);
    if (d >= lim) return;
    const int pi = part(i), pj = part(j);
    // Part 0 is present beside every part, so a pair is passed over just when both parts are set
    // and differ.
    if (pi != pj && pi != 0 && pj != 0) return;
    const bool moved = !identity || shift[0] != 0 || shift[1] != 0 || shift[2] != 0;
    if (moved && pi == pj && pi < 0) return;
    // Occupancies 0.5 and 0.5 can take turns on one site and pass; 0.6 and 0.5 sum to 1.1 and are
    // reported. For i == j the atom's own occupancy counts twice.
    if (static_cast<double>(a.OCC) + b.OCC <= 1.0 + kOccTol) return;
    std::string code = c.code;
    bool in_digits = true;
    for (size_t r = 0; r < 3; ++r) {
      in_digits = in_digits && shift[r] >= -4 && shift[r] <= 4;
      // The first three characters hold the cell shifts with 5 as zero, so shift (1, 0, -1) turns
      // 55501 into 65401. One digit covers -4 to 4; a larger shift is spelled out instead.
      code[r] = static_cast<char>('5' + shift[r]);
    }
    if (!in_digits)
      code = c.code + " shifted by (" + std::to_string(shift[0]) + "," + std::to_string(shift[1]) + "," +
             std::to_string(shift[2]) + ")";
    // The map keeps one entry per pair and returns them ordered by i, then j. On equal distances
    // the image found first stays.
    auto it = shortest.find({i, j});
    if (it == shortest.end() || d < it->second.d)
      shortest[{i, j}] = SiteOverlap{i + 1, j + 1, code, static_cast<float>(d), lim};
  });
  for (auto& [key, o] : shortest) out.push_back(o);
  return out;
}

std::vector<int> site_holders(zerna::ZernaState& zs, const std::vector<int>& disorder) {
  const auto& at = zs.params.ATOME;
  const int n = std::min(zs.params.NATOM, static_cast<int>(at.size()));
  std::vector<int> holder(static_cast<size_t>(std::max(n, 0)), 0);
  if (n <= 1) return holder;
  std::vector<zlib::SiteAtom> atoms(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const zerna::AtomRec& a = at[static_cast<size_t>(i)];
    zlib::SiteAtom& s = atoms[static_cast<size_t>(i)];
    for (size_t k = 0; k < 3; ++k) s.xyz[k] = a.XYZ[k];
    s.occ = a.OCC;
    s.part = static_cast<size_t>(i) < disorder.size() ? disorder[static_cast<size_t>(i)] : 0;
    s.counted = counted(a.CHEM);
  }
  std::vector<zlib::SiteOp> ops;
  for (const zerna::SymCode& c : zerna::symmetry_codes(zs, 0, 0, true)) {
    zlib::SiteOp g;
    for (size_t r = 0; r < 3; ++r) {
      g.t[r] = c.t[r];
      for (size_t k = 0; k < 3; ++k) g.R[r][k] = c.R[r][k];
    }
    ops.push_back(g);
  }
  std::array<double, 6> cell{};
  for (size_t k = 0; k < 6; ++k) cell[k] = zs.cellmodule.CELLPAR[k];
  // The result is 0-based and names the atom itself where it holds its own site; adding 1 below
  // frees 0 to mean that.
  const std::vector<int> best = zlib::shared_site_holders(atoms, ops, metric(cell));
  for (int i = 0; i < n; ++i)
    if (best[static_cast<size_t>(i)] != i) holder[static_cast<size_t>(i)] = best[static_cast<size_t>(i)] + 1;
  return holder;
}

void warn_site_overlaps(ImportState& st, zerna::ZernaState& zs, const std::vector<int>& disorder) {
  const auto& at = zs.params.ATOME;
  for (const SiteOverlap& o : site_overlaps(zs, disorder)) {
    const std::string l = " WARNING: atoms " + rtrim(at[static_cast<size_t>(o.i - 1)].NAME) + " and " +
                          rtrim(at[static_cast<size_t>(o.j - 1)].NAME) + " " + o.code + " are " +
                          trim(fio::fmt_f(o.d, 8, 3)) + " A apart, closer than two atoms can be (" +
                          trim(fio::fmt_f(o.limit, 8, 2)) + " A): check the space group, origin and coordinates, or mark the disorder";
    st.io.to_log(l);
    st.io.to_console(l);
    ++st.options.warnings;
  }
}

}  // namespace zimport
