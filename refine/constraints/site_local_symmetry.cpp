// The local symmetry of an atom checked against its crystallographic site
// with the suite's own angular functions.
#include "constraints/site_local_symmetry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "Lib/elements.h"
#include "Lib/matrix3.h"
#include "Lib/ortep_code.h"
#include "core/errors.h"
#include "geometry/symmetry_search.h"
#include "localaxes/identification.h"
#include "localaxes/local_axes.h"
#include "localaxes/local_frames.h"
#include "modelview/connectivity.h"
#include "modelview/distances.h"
#include "modelview/model_view.h"
#include "scattering/deformation.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Components l = 1..4 of the multipole flags (dipoles to hexadecapoles).
constexpr int kComponents = 24;

const char* const kNames[kComponents] = {"P11+", "P11-", "P10",  "P20",  "P21+", "P21-", "P22+", "P22-",
                                         "P30",  "P31+", "P31-", "P32+", "P32-", "P33+", "P33-", "P40",
                                         "P41+", "P41-", "P42+", "P42-", "P43+", "P43-", "P44+", "P44-"};

// Directions spread over the sphere (a golden spiral): no symmetry of a
// point group maps them onto each other.
const std::vector<Vec3d>& directions() {
  static const std::vector<Vec3d> d = [] {
    std::vector<Vec3d> v;
    const int n = 30;
    const double golden = 2.399963229728653;
    for (int k = 0; k < n; ++k) {
      const double z = 1.0 - (2.0 * k + 1.0) / n, r = std::sqrt(1.0 - z * z), phi = golden * k + 0.3;
      v.push_back({r * std::cos(phi), r * std::sin(phi), z});
    }
    return v;
  }();
  return d;
}

const std::vector<float>& angular_table() {
  static const std::vector<float> t = [] {
    std::vector<float> a(kAngularTableSize);
    build_angular_table(a.data());
    return a;
  }();
  return t;
}

// Component `index` (0-based over l = 1..4) of the suite's angular
// functions at direction u.
double angular(int index, const Vec3d& u) {
  int l = 1, row = index;
  while (row >= 2 * l + 1) row -= 2 * l + 1, ++l;
  const float* c = angular_table().data() + kAngularOffset[l] + row * ((l + 1) * (l + 2) / 2);
  // Integer powers by products: the keyword search evaluates these some
  // million times for a site of high order, where pow took seconds.
  double px[5], py[5], pz[5];
  px[0] = py[0] = pz[0] = 1.0;
  for (int e = 1; e <= l; ++e) px[e] = px[e - 1] * u[0], py[e] = py[e - 1] * u[1], pz[e] = pz[e - 1] * u[2];
  double v = 0.0;
  int k = 0;
  for (int a = l; a >= 0; --a)
    for (int b = l - a; b >= 0; --b, ++k) v += c[k] * px[a] * py[b] * pz[l - a - b];
  return v;
}

// The keywords a choice is made from: the groups of the table and the
// mirrors and two-fold axes combined.
const char* const kCandidates[] = {"1",    "in",   "mx",   "my",   "mz",   "2x",   "2y",   "2z",   "mxmy", "mxmz",
                                   "mymz", "mx2x", "my2y", "mz2z", "mmm",  "222",  "3z",   "3x",   "3y",   "3m",
                                   "3zin", "3min", "mz3m", "4m",   "4mmz", "-43m", "cy",   "m-3m"};

PlmFlags flags_of(ZernaState& st, const std::string& keyword, int iat) {
  PlmFlags f;
  f.fill(1);
  sym_plm_nul(st, keyword, f, iat, UNIT_CHECK);
  return f;
}

int count_free(const PlmFlags& f) {
  int n = 0;
  for (int k = 0; k < kComponents; ++k) n += f[static_cast<size_t>(k)];
  return n;
}

int count_both(const PlmFlags& a, const PlmFlags& b) {
  int n = 0;
  for (int k = 0; k < kComponents; ++k) n += a[static_cast<size_t>(k)] & b[static_cast<size_t>(k)];
  return n;
}

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace

bool flags_hold_site(const PlmFlags& flags, const std::vector<Mat3d>& rotations) {
  for (int k = 0; k < kComponents; ++k) {
    if (flags[static_cast<size_t>(k)] == 0) continue;
    double size = 0.0;
    for (const Vec3d& u : directions()) size = std::max(size, std::fabs(angular(k, u)));
    for (const Mat3d& r : rotations)
      for (const Vec3d& u : directions()) {
        Vec3d q{};
        for (size_t i = 0; i < 3; ++i) q[i] = r[i][0] * u[0] + r[i][1] * u[1] + r[i][2] * u[2];
        // The axes come from atom positions: a few thousandths of slack.
        if (std::fabs(angular(k, q) - angular(k, u)) > 0.02 * size) return false;
      }
  }
  return true;
}

namespace {

// The site average of the functions of each order l = 1..4, as a matrix
// over that order's components (scaled to one at their largest over the
// directions): the projector onto what the site leaves unchanged. Empty
// when the fit fails.
std::vector<std::vector<double>> site_projectors(const std::vector<Mat3d>& rotations) {
  const std::vector<Vec3d>& dirs = directions();
  std::vector<std::vector<double>> out;
  int first = 0;
  for (int l = 1; l <= 4; first += 2 * l + 1, ++l) {
    const int n = 2 * l + 1;
    std::vector<double> scale(static_cast<size_t>(n), 0.0);
    for (int k = 0; k < n; ++k)
      for (const Vec3d& u : dirs)
        scale[static_cast<size_t>(k)] = std::max(scale[static_cast<size_t>(k)], std::fabs(angular(first + k, u)));
    auto value = [&](int k, const Vec3d& u) { return angular(first + k, u) / scale[static_cast<size_t>(k)]; };
    // The functions at the directions (d-major), then at their images.
    const size_t nd = dirs.size(), un = static_cast<size_t>(n);
    std::vector<double> at(nd * un), at_image(nd * un);
    for (size_t d = 0; d < nd; ++d)
      for (int i = 0; i < n; ++i) at[d * un + static_cast<size_t>(i)] = value(i, dirs[d]);
    // Normal matrix of the fit of functions of order l over the directions.
    std::vector<double> ata(static_cast<size_t>(n * n), 0.0);
    for (size_t d = 0; d < nd; ++d)
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          ata[static_cast<size_t>(i * n + j)] += at[d * un + static_cast<size_t>(i)] * at[d * un + static_cast<size_t>(j)];
    // Symmetric, so its inverse is the same by rows or by columns.
    double det = 0.0;
    zlib::minv(ata.data(), n, det);
    if (det == 0.0) return {};
    std::vector<double> proj(static_cast<size_t>(n * n), 0.0), b(static_cast<size_t>(n));
    for (const Mat3d& r : rotations) {
      for (size_t d = 0; d < nd; ++d) {
        const Vec3d& u = dirs[d];
        Vec3d q{};
        for (size_t i = 0; i < 3; ++i) q[i] = r[i][0] * u[0] + r[i][1] * u[1] + r[i][2] * u[2];
        for (int k = 0; k < n; ++k) at_image[d * un + static_cast<size_t>(k)] = value(k, q);
      }
      for (int k = 0; k < n; ++k) {
        std::fill(b.begin(), b.end(), 0.0);
        for (size_t d = 0; d < nd; ++d) {
          const double v = at_image[d * un + static_cast<size_t>(k)];
          for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] += at[d * un + static_cast<size_t>(i)] * v;
        }
        for (int i = 0; i < n; ++i) {
          double x = 0.0;
          for (int j = 0; j < n; ++j) x += ata[static_cast<size_t>(i * n + j)] * b[static_cast<size_t>(j)];
          proj[static_cast<size_t>(i * n + k)] += x / static_cast<double>(rotations.size());
        }
      }
    }
    out.push_back(std::move(proj));
  }
  return out;
}

// Rank of the rows x cols matrix m (row-major), by elimination.
int rank_of(std::vector<double> m, int rows, int cols) {
  int rank = 0;
  for (int c = 0; c < cols && rank < rows; ++c) {
    int pivot = rank;
    for (int r = rank + 1; r < rows; ++r)
      if (std::fabs(m[static_cast<size_t>(r * cols + c)]) > std::fabs(m[static_cast<size_t>(pivot * cols + c)])) pivot = r;
    // The axes come from atom positions: the slack of flags_hold_site.
    if (std::fabs(m[static_cast<size_t>(pivot * cols + c)]) < 0.02) continue;
    for (int k = 0; k < cols; ++k) std::swap(m[static_cast<size_t>(pivot * cols + k)], m[static_cast<size_t>(rank * cols + k)]);
    for (int r = rank + 1; r < rows; ++r) {
      const double f = m[static_cast<size_t>(r * cols + c)] / m[static_cast<size_t>(rank * cols + c)];
      for (int k = c; k < cols; ++k) m[static_cast<size_t>(r * cols + k)] -= f * m[static_cast<size_t>(rank * cols + k)];
    }
    ++rank;
  }
  return rank;
}

// How many independent functions of l = 1..4 the site leaves unchanged
// among those `flags` leaves free: v supported on the free components with
// (1 - P) v = 0.
int shared_dimension(const PlmFlags& flags, const std::vector<std::vector<double>>& proj) {
  int total = 0, first = 0;
  for (int l = 1; l <= 4 && static_cast<size_t>(l) <= proj.size(); first += 2 * l + 1, ++l) {
    const int n = 2 * l + 1;
    std::vector<int> free;
    for (int k = 0; k < n; ++k)
      if (flags[static_cast<size_t>(first + k)] != 0) free.push_back(k);
    if (free.empty()) continue;
    const int m = static_cast<int>(free.size());
    std::vector<double> a(static_cast<size_t>(n * m));
    const std::vector<double>& p = proj[static_cast<size_t>(l - 1)];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < m; ++j) {
        const int k = free[static_cast<size_t>(j)];
        a[static_cast<size_t>(i * m + j)] = (i == k ? 1.0 : 0.0) - p[static_cast<size_t>(i * n + k)];
      }
    total += m - rank_of(a, n, m);
  }
  return total;
}

// True when the site leaves component `index` (0-based over l = 1..4)
// unchanged on its own: its column of the projector is its unit vector.
bool component_invariant(int index, const std::vector<std::vector<double>>& proj) {
  int l = 1, row = index;
  while (row >= 2 * l + 1) row -= 2 * l + 1, ++l;
  if (static_cast<size_t>(l) > proj.size()) return false;
  const int n = 2 * l + 1;
  const std::vector<double>& p = proj[static_cast<size_t>(l - 1)];
  for (int i = 0; i < n; ++i)
    if (std::fabs(p[static_cast<size_t>(i * n + row)] - (i == row ? 1.0 : 0.0)) > 0.02) return false;
  return true;
}

// What the site allows that `keyword` (the flags applied) fixes, beyond
// the `lost` already counted, where `proposed` fixes it too.
void note_stricter(SiteLocalSymmetry& out, const PlmFlags& keyword, const PlmFlags& proposed,
                   const std::vector<std::vector<double>>& proj) {
  if (proj.size() != 4) return;
  PlmFlags all{};
  all.fill(1);
  const int n = shared_dimension(all, proj) - shared_dimension(keyword, proj) - out.lost;
  if (n <= 0) return;
  out.stricter = n;
  out.stricter_names.clear();
  for (int k = 0; k < kComponents; ++k)
    if (keyword[static_cast<size_t>(k)] == 0 && proposed[static_cast<size_t>(k)] == 0 && component_invariant(k, proj))
      out.stricter_names += std::string(out.stricter_names.empty() ? "" : " ") + kNames[k];
  if (out.stricter_names.empty()) out.stricter_names = std::to_string(n) + " mixed component" + (n > 1 ? "s" : "");
}

}  // namespace

std::string stricter_notice(const SiteLocalSymmetry& s) {
  if (s.stricter <= 0) return "";
  return "local symmetry " + s.label + (s.extra.empty() ? "" : " with " + s.extra) +
         " of its chemistry also fixes multipoles its crystallographic site " +
         (s.site_group.empty() ? std::string() : s.site_group + " ") + "allows (" + s.stricter_names +
         "): they stay zero";
}

bool flags_keep_site(const PlmFlags& flags, const std::vector<Mat3d>& rotations) {
  const std::vector<std::vector<double>> proj = site_projectors(rotations);
  if (proj.size() != 4) return false;
  int first = 0;
  for (int l = 1; l <= 4; first += 2 * l + 1, ++l) {
    const int n = 2 * l + 1;
    const std::vector<double>& p = proj[static_cast<size_t>(l - 1)];
    // A function the site allows has no part along a fixed component.
    for (int i = 0; i < n; ++i) {
      if (flags[static_cast<size_t>(first + i)] != 0) continue;
      for (int k = 0; k < n; ++k)
        if (std::fabs(p[static_cast<size_t>(i * n + k)]) > 0.02) return false;
    }
  }
  return true;
}

namespace {

// Each free component with those that ride on it (m-3m and -43m: P40
// with P44+) unchanged by the site.
bool tied_functions_hold(const PlmFlags& flags, const std::vector<PlmTie>& ties, const std::vector<Mat3d>& rotations) {
  for (int k = 0; k < kComponents; ++k) {
    if (flags[static_cast<size_t>(k)] == 0) continue;
    if (std::any_of(ties.begin(), ties.end(), [k](const PlmTie& t) { return t.dep - 1 == k; })) continue;
    auto f = [&](const Vec3d& u) {
      double v = angular(k, u);
      for (const PlmTie& t : ties)
        if (t.free - 1 == k) v += t.ratio * angular(t.dep - 1, u);
      return v;
    };
    double size = 0.0;
    for (const Vec3d& u : directions()) size = std::max(size, std::fabs(f(u)));
    for (const Mat3d& r : rotations)
      for (const Vec3d& u : directions()) {
        Vec3d q{};
        for (size_t i = 0; i < 3; ++i) q[i] = r[i][0] * u[0] + r[i][1] * u[1] + r[i][2] * u[2];
        if (std::fabs(f(q) - f(u)) > 0.02 * size) return false;
      }
  }
  return true;
}

// A keyword with ties holds a site that keeps each of its components (-43m
// with -4 along Z on a -4 site), or one that needs its ties (a cubic site's
// three-fold axes) where it fixes nothing the site allows: its operators
// are then the site's, not just a group that contains them.
bool keyword_holds_site(const std::string& keyword, const PlmFlags& flags, const std::vector<Mat3d>& rotations) {
  if (flags_hold_site(flags, rotations)) return true;
  const std::vector<PlmTie>& ties = symplm_ties(keyword);
  return !ties.empty() && tied_functions_hold(flags, ties, rotations) && flags_keep_site(flags, rotations);
}

// The frame of type `type` on axis atoms at fractional positions p[0..2]
// (have[k] false: no such axis atom) about atom a, as Cartesian rows;
// false when the axis atoms give no frame.
bool cartesian_frame(AxesContext& cx, const AtomRec& a, const std::array<Vec3f, 3>& p,
                     const std::array<bool, 3>& have, const std::string& type, Mat3d& frame) {
  std::array<std::array<float, 3>, 3> u{};
  for (size_t k = 0; k < 3; ++k) {
    if (!have[k]) continue;
    Vec3f d = {p[k][0] - a.XYZ[0], p[k][1] - a.XYZ[1], p[k][2] - a.XYZ[2]};
    const float n = normeg(cx.cell.GDIRECT, d);
    if (n > 0.0f)
      for (float& c : d) c /= n;
    u[k] = d;
  }
  std::array<std::array<float, 3>, 3> axes{};
  std::array<float, 3> q{};
  if (!local_frame_axes(cx.cell.GDIRECT, cx.cell.GRECIP, type, u[0], u[1], u[2], axes, q) || q[0] <= 0.99f ||
      q[1] <= 0.99f || q[2] <= 0.99f)
    return false;
  const Mat3d orth = orth_of(cx.cell);
  frame = Mat3d{};
  for (size_t r = 0; r < 3; ++r)
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) frame[r][i] += orth[i][j] * axes[r][j];
  return true;
}

// The operators of atom a's site as rotations in the frame of type `type`
// on the axis atoms at p (have[k]: there is one); an undefined frame gives
// them only on a centre of symmetry, which is the same in any.
std::vector<Mat3d> frame_rotations(AxesContext& cx, const AtomRec& a, const std::vector<SpaceOp>& site,
                                   const std::array<Vec3f, 3>& p, const std::array<bool, 3>& have,
                                   const std::string& type) {
  std::vector<Mat3d> rotations;
  Mat3d frame{};
  if (cartesian_frame(cx, a, p, have, type, frame)) {
    rotations = site_rotations_in_frame(site, orth_of(cx.cell), frame);
  } else {
    // No frame to speak of: a centre of symmetry is the same in any.
    bool centre = true;
    for (const SpaceOp& op : site)
      for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
          centre = centre && std::fabs(std::fabs(op.R[i][j]) - (i == j ? 1.0 : 0.0)) < 1e-9 && op.R[i][i] == op.R[0][0];
    if (centre)
      for (const SpaceOp& op : site) rotations.push_back(op.R);
  }
  return rotations;
}

// The choice for atom iat whose axis atoms sit at fractional positions
// p[0..2] (have[k] false: no such axis atom). held_only: when no keyword
// holds the site, expressible false at once, without the costly search
// for one that fixes nothing the site allows.
SiteLocalSymmetry choose(ZernaState& st, AxesContext& cx, int iat, const std::array<Vec3f, 3>& p,
                         const std::array<bool, 3>& have, const std::string& type, const std::string& label_in,
                         bool held_only = false) {
  SiteLocalSymmetry out;
  out.label = trimmed(label_in);
  if (out.label.empty()) out.label = "1";
  if (iat < 1 || iat > cx.params.NATOM) return out;
  const AtomRec& a = cx.params.ATOME[static_cast<size_t>(iat - 1)];
  const Vec3d x = {a.XYZ[0], a.XYZ[1], a.XYZ[2]};
  const std::vector<SpaceOp> site = site_operators(space_group_ops(cx.symm), cx.cell.GDIRECT, x);
  out.site_order = static_cast<int>(site.size());
  if (site.size() <= 1) return out;
  out.site_group = site_point_group(site);
  // A hydrogen atom refines the dipole along its bond alone.
  const bool hydrogen = zlib::is_hydrogen_isotope(a.CHEM);

  const std::vector<Mat3d> rotations = frame_rotations(cx, a, site, p, have, type);
  // The cylinder stands for the axis of a bond alone: on a site with an
  // axis of order three or more along Z it asks for the site's own group
  // there (4m on a 4mm site, whose P44+ the cylinder would fix).
  bool axis = false;
  for (const Mat3d& r : rotations) {
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                       r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                       r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    const double s = det > 0.0 ? 1.0 : -1.0, c2 = s * (r[0][0] + r[1][1]);
    axis = axis || (std::fabs(s * r[2][2] - 1.0) < 1e-3 && c2 > -1.5 && c2 < 1.5);
  }
  const bool widen = axis && out.label == "cy";
  const PlmFlags proposed = flags_of(st, widen ? "1" : out.label, iat);
  if (!widen && !rotations.empty() && keyword_holds_site(out.label, proposed, rotations)) {
    // Held, but perhaps fixing more than the site does (the chemistry's
    // 3m on a site of a bare three-fold axis).
    if (!hydrogen && count_free(proposed) < kComponents) note_stricter(out, proposed, proposed, site_projectors(rotations));
    return out;
  }

  // The keyword that holds the site: within what the label forbids if one
  // does, else keeping most of what the label allows.
  int best = -1;
  std::tuple<int, int, int> best_key{-1, -1, -1};
  for (int c = 0; c < static_cast<int>(sizeof(kCandidates) / sizeof(kCandidates[0])) && !rotations.empty(); ++c) {
    const PlmFlags f = flags_of(st, kCandidates[c], iat);
    if (!keyword_holds_site(kCandidates[c], f, rotations)) continue;
    const int nfree = count_free(f), shared = count_both(f, proposed);
    const bool within = shared == nfree;
    const std::tuple<int, int, int> key = within ? std::make_tuple(1, nfree, 0) : std::make_tuple(0, shared, -nfree);
    if (key <= best_key) continue;
    // A keyword with ties holds by its components alone sites of fewer
    // operators (m-3m a 4/mmm site, -43m a -4 site): only where it fixes
    // nothing the site allows.
    if (!symplm_ties(kCandidates[c]).empty() && !flags_keep_site(f, rotations)) continue;
    best_key = key;
    best = c;
  }
  // A keyword that fixes what both the site and the label allow (no
  // keyword is the group of a 32, -6 or 6/m site): two keywords whose
  // zeros together are the site's and the label's, each a SYMPLM line.
  // A keyword with ties was taken only where it fixes nothing the site allows.
  const bool tied_best = best >= 0 && !symplm_ties(kCandidates[best]).empty();
  const std::vector<std::vector<double>> proj = rotations.empty() ? std::vector<std::vector<double>>{}
                                                                  : site_projectors(rotations);
  const int target = proj.size() == 4 ? shared_dimension(proposed, proj) : 0;
  const PlmFlags chosen = best >= 0 ? flags_of(st, kCandidates[best], iat) : proposed;
  const int lost =
      best >= 0 && !tied_best && !hydrogen ? std::max(0, target - count_both(chosen, proposed)) : 0;
  if (proj.size() == 4 && (best < 0 || lost > 0)) {
    // Where no one keyword holds the site, a pair is taken only if it frees
    // all the site allows (the callers try the site's own frames, with
    // held_only, where a pair frees less: Si of beta-quartz in a bisector
    // frame).
    PlmFlags all{};
    all.fill(1);
    const int whole = best < 0 && !held_only ? shared_dimension(all, proj) : -1;
    std::array<bool, kComponents> invariant{};
    for (int k = 0; k < kComponents; ++k) {
      PlmFlags one{};
      one[static_cast<size_t>(k)] = 1;
      invariant[static_cast<size_t>(k)] = flags_hold_site(one, rotations);
    }
    const int n = static_cast<int>(sizeof(kCandidates) / sizeof(kCandidates[0]));
    std::vector<PlmFlags> flags(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) flags[static_cast<size_t>(c)] = flags_of(st, kCandidates[c], iat);
    const std::string proposal = trimmed(label_in);
    int pa = -1, pb = -1;
    std::tuple<int, int, int> pair_key{-1, -1, 0};
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        if (symplm_cubic(kCandidates[i]) || symplm_cubic(kCandidates[j]) || std::string(kCandidates[i]) == "1") continue;
        PlmFlags f{};
        bool held = true;
        for (int k = 0; k < kComponents; ++k) {
          f[static_cast<size_t>(k)] = flags[static_cast<size_t>(i)][static_cast<size_t>(k)] &
                                      flags[static_cast<size_t>(j)][static_cast<size_t>(k)];
          held = held && (f[static_cast<size_t>(k)] == 0 || invariant[static_cast<size_t>(k)]);
        }
        if (!held || count_both(f, proposed) != target || (whole >= 0 && count_free(f) != whole)) continue;
        const int within = count_both(f, proposed) == count_free(f) ? 1 : 0;
        const int named = proposal == kCandidates[i] || proposal == kCandidates[j] ? 1 : 0;
        const std::tuple<int, int, int> key{within, named,
                                            -(count_free(flags[static_cast<size_t>(i)]) +
                                              count_free(flags[static_cast<size_t>(j)]))};
        if (key <= pair_key) continue;
        pair_key = key;
        pa = i;
        pb = j;
      }
    if (pa >= 0) {
      // The proposal, else the keyword that fixes more, is the label.
      if (proposal == kCandidates[pb] ||
          (proposal != kCandidates[pa] &&
           count_free(flags[static_cast<size_t>(pb)]) < count_free(flags[static_cast<size_t>(pa)])))
        std::swap(pa, pb);
      out.label = kCandidates[pa];
      out.extra = kCandidates[pb];
      out.expressible = true;
      out.changed = out.label != proposal;
      if (!hydrogen) {
        PlmFlags both{};
        for (int k = 0; k < kComponents; ++k)
          both[static_cast<size_t>(k)] = flags[static_cast<size_t>(pa)][static_cast<size_t>(k)] &
                                         flags[static_cast<size_t>(pb)][static_cast<size_t>(k)];
        note_stricter(out, both, proposed, proj);
      }
      return out;
    }
    if (best >= 0) {
      out.lost = lost;
      for (int k = 0; k < kComponents; ++k)
        if (proposed[static_cast<size_t>(k)] != 0 && invariant[static_cast<size_t>(k)] &&
            chosen[static_cast<size_t>(k)] == 0)
          out.lost_names += std::string(out.lost_names.empty() ? "" : " ") + kNames[k];
      // A function the site allows that is no one component (P44+ and P44-
      // mixed where X lies in no mirror of a 4mm site).
      if (out.lost_names.empty()) out.lost_names = std::to_string(lost) + " mixed component" + (lost > 1 ? "s" : "");
    }
  }
  if (best < 0 && held_only) {
    out.expressible = false;
    return out;
  }
  if (best < 0) {
    // None frees only what the site allows. A keyword that fixes nothing
    // the site allows (its operators are the site's: 4mmz on a cubic
    // site) stays; a keyword that also fixes what the site allows gives
    // way to the one of that kind that fixes most.
    out.expressible = false;
    if (!rotations.empty() && flags_keep_site(flags_of(st, out.label, iat), rotations)) return out;
    out.label = "1";
    int fewest = kComponents + 1;
    for (const char* c : kCandidates) {
      const PlmFlags f = flags_of(st, c, iat);
      const int nfree = count_free(f);
      if (nfree < fewest && !rotations.empty() && flags_keep_site(f, rotations)) {
        fewest = nfree;
        out.label = c;
      }
    }
    return out;
  }
  out.label = kCandidates[best];
  out.changed = out.label != trimmed(label_in);
  if (!hydrogen) note_stricter(out, chosen, proposed, proj);
  return out;
}

}  // namespace

SiteLocalSymmetry site_local_symmetry(ZernaState& st, AxesContext& cx, int iat, int iax1, int iax2, int iax3,
                                      const std::string& type, const std::string& label) {
  std::array<Vec3f, 3> p{};
  std::array<bool, 3> have{};
  const int entries[3] = {iax1, iax2, iax3};
  for (size_t k = 0; k < 3; ++k) have[k] = entries[k] != 0 && entry_position(cx, entries[k], p[k]);
  return choose(st, cx, iat, p, have, type, label);
}

namespace {

// The re-identifications of site_exchanged_axes are trials on the same
// atom: what they would warn of (more than six partners), its first
// identification has said once already.
class TrialSink : public AxesSink {
 public:
  explicit TrialSink(AxesSink& s) : s_(s) {}
  void listing(const std::string& line) override { s_.listing(line); }
  void check(const std::string& line) override { s_.check(line); }
  void warning(const std::string&, const std::string&, const std::string&) override {}
  void fatal(int number, const std::string& t1, const std::string& t2, const std::string& t3) override {
    s_.fatal(number, t1, t2, t3);
  }
  void fatal_short(int number, const std::string& text) override { s_.fatal_short(number, text); }

 private:
  AxesSink& s_;
};

// Held as proposed, held by another keyword, held by none.
int site_rank(const SiteLocalSymmetry& s) { return !s.expressible ? 0 : s.changed ? 1 : 2; }

// A frame whose first axis points at iax1 and whose second atom only turns
// the frame about it (" ZX", " XY"): when iax1 lies in a mirror of the
// site but iax2 does not, no axis of the frame is normal to the mirror.
// A partner of the atom, else of iax1, that takes the place of iax2 and
// lets the keyword hold the site as proposed (the frame's plane in the
// mirror) replaces it; the first in table order.
bool second_axis_atom_on_site(ZernaState& st, AxesContext& cx, int iat, int iax1, int& iax2, int iax3,
                              const std::string& type, const std::string& keyword, SiteLocalSymmetry& site) {
  if (iax1 == 0 || iax2 == 0 || iax3 != 0) return false;
  std::string t = type.substr(0, std::min<size_t>(3, type.size()));
  if (t.size() < 3) t.insert(0, 3 - t.size(), ' ');
  const char c0 = static_cast<char>(std::tolower(static_cast<unsigned char>(t[0])));
  if (c0 == 'b' || c0 == 'm' || c0 == 'n' || c0 == '3') return false;
  const Connectivity& table = cx.bonds();
  std::vector<int> cand;
  for (int k = 1; k <= bond_count(table, iat); ++k) cand.push_back(bond_partner(table, iat, k));
  for (int k = 1; k <= bond_count(table, iax1); ++k) cand.push_back(bond_partner(table, iax1, k));
  for (int c : cand) {
    if (c == 0 || c == iat || c == iax1 || c == iax2) continue;
    const float a = angle_nowarn(cx, iax1, iat, c);
    if (a < kAxisLow || a > kAxisHigh) continue;
    const SiteLocalSymmetry s = site_local_symmetry(st, cx, iat, iax1, c, 0, type, keyword);
    if (site_rank(s) < 2) continue;
    iax2 = c;
    site = s;
    return true;
  }
  return false;
}

// A frame along the site's axes turns each operator into a signed
// permutation of the axes: the cheap test before the keywords. Axis atoms
// at p[0], p[1].
bool frame_along_site(AxesContext& cx, const AtomRec& a, const std::vector<SpaceOp>& site,
                      const std::array<Vec3f, 3>& p, const std::string& type) {
  const std::vector<Mat3d> rot = frame_rotations(cx, a, site, p, {true, true, false}, type);
  if (rot.empty()) return false;
  for (const Mat3d& r : rot)
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j)
        if (std::fabs(r[i][j]) > 0.01 && std::fabs(std::fabs(r[i][j]) - 1.0) > 0.01) return false;
  return true;
}

}  // namespace

bool site_exchanged_axes(ZernaState& st, AxesContext& cx, int iat, int& iax1, int& iax2, int& iax3, std::string& type,
                         const std::string& label, SiteLocalSymmetry& site, float tol_dist, float tol_angle,
                         float tol_vol) {
  if (site_rank(site) == 2 || site.site_order <= 1 || iat < 1 || iat > cx.params.NATOM) return false;
  const Connectivity& table = cx.bonds();
  const int m = bond_count(table, iat);
  if (m < 1) return false;
  const AtomRec& a = cx.params.ATOME[static_cast<size_t>(iat - 1)];
  const std::vector<SpaceOp> ops =
      site_operators(space_group_ops(cx.symm), cx.cell.GDIRECT, {a.XYZ[0], a.XYZ[1], a.XYZ[2]});
  std::vector<int> nb;
  std::vector<Vec3f> pos;
  for (int k = 1; k <= m; ++k) {
    Vec3f x{};
    if (!entry_position(cx, bond_partner(table, iat, k), x)) return false;
    nb.push_back(bond_partner(table, iat, k));
    pos.push_back(x);
  }
  auto maps = [&](const SpaceOp& g, const Vec3f& from, const Vec3f& to) {
    Vec3f d{};
    for (size_t i = 0; i < 3; ++i) {
      double v = g.t[i];
      for (size_t j = 0; j < 3; ++j) v += g.R[i][j] * from[j];
      d[i] = static_cast<float>(v) - to[i];
    }
    return normeg(cx.cell.GDIRECT, d) < 0.01f;
  };
  const std::string keyword = trimmed(label);
  TrialSink quiet(cx.sink);
  AxesContext trial(cx.params, cx.cell, cx.symm, quiet, cx.rec);
  trial.disorder = cx.disorder;
  trial.molec = cx.molec;
  trial.edited = cx.edited;
  trial.parfile = cx.parfile;
  for (size_t p = 0; p < nb.size(); ++p)
    for (size_t q = p + 1; q < nb.size(); ++q) {
      bool exchanged = false;
      for (size_t g = 1; g < ops.size() && !exchanged; ++g)
        exchanged = maps(ops[g], pos[p], pos[q]) && maps(ops[g], pos[q], pos[p]);
      if (!exchanged) continue;
      // The pair first, the other partners in their order.
      Connectivity t = table;
      BondSlots& row = t.bond[static_cast<size_t>(iat - 1)];
      BondSlots& z = t.bondchemz[static_cast<size_t>(iat - 1)];
      const BondSlots row0 = row, z0 = z;
      std::vector<size_t> order = {p, q};
      for (size_t k = 0; k < nb.size(); ++k)
        if (k != p && k != q) order.push_back(k);
      for (size_t k = 0; k < order.size(); ++k) {
        row[k] = row0[order[k]];
        z[k] = z0[order[k]];
      }
      int e[3] = {0, 0, 0};
      std::string ty, lab;
      local_axes_calc(trial, iat, e[0], e[1], e[2], ty, lab, tol_dist, tol_angle, tol_vol, &t);
      if (e[0] == 0 || e[1] == 0 || trimmed(symplm_keyword(lab)) != keyword) continue;
      const SiteLocalSymmetry s = site_local_symmetry(st, cx, iat, e[0], e[1], e[2], ty, keyword);
      if (site_rank(s) <= site_rank(site)) continue;
      iax1 = e[0];
      iax2 = e[1];
      iax3 = e[2];
      type = ty;
      site = s;
      return true;
    }
  if (second_axis_atom_on_site(st, cx, iat, iax1, iax2, iax3, type, keyword, site)) return true;
  if (site_rank(site) > 0 || m < 3) return false;
  // Still no keyword holds the site (an octahedron read as Oh on a -3
  // site: its four-fold axis runs along a bond, the site's three-fold
  // along a body diagonal). A triangle of partners that a three-fold
  // rotation of the site permutes puts z along that axis, and the site
  // itself gives the keyword in that frame.
  std::vector<const SpaceOp*> threefold;
  for (size_t g = 1; g < ops.size(); ++g) {
    const Mat3d& r = ops[g].R;
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                       r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                       r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    if (det > 0.0 && std::fabs(r[0][0] + r[1][1] + r[2][2]) < 1e-6) threefold.push_back(&ops[g]);
  }
  for (size_t p = 0; p < nb.size(); ++p)
    for (size_t q = p + 1; q < nb.size(); ++q)
      for (size_t r = q + 1; r < nb.size(); ++r) {
        bool orbit = false;
        for (const SpaceOp* g : threefold) {
          orbit = orbit || (maps(*g, pos[p], pos[q]) && maps(*g, pos[q], pos[r]) && maps(*g, pos[r], pos[p])) ||
                  (maps(*g, pos[p], pos[r]) && maps(*g, pos[r], pos[q]) && maps(*g, pos[q], pos[p]));
        }
        if (!orbit) continue;
        SiteLocalSymmetry s = site_local_symmetry(st, cx, iat, nb[p], nb[q], nb[r], "3ZX", "1");
        if (site_rank(s) == 0) continue;
        s.changed = s.label != keyword;
        iax1 = nb[p];
        iax2 = nb[q];
        iax3 = nb[r];
        type = "3ZX";
        site = s;
        return true;
      }
  return false;
}

bool site_frame_on_partners(ZernaState& st, AxesContext& cx, int iat, int& iax1, int& iax2, int& iax3,
                            std::string& type, SiteLocalSymmetry& site) {
  if (site_rank(site) > 0 || site.site_order <= 1 || iat < 1 || iat > cx.params.NATOM) return false;
  const Connectivity& table = cx.bonds();
  const int m = bond_count(table, iat);
  const AtomRec& at = cx.params.ATOME[static_cast<size_t>(iat - 1)];
  const std::vector<SpaceOp> ops =
      site_operators(space_group_ops(cx.symm), cx.cell.GDIRECT, {at.XYZ[0], at.XYZ[1], at.XYZ[2]});
  auto along_site = [&](int e1, int e2, const std::string& t) {
    std::array<Vec3f, 3> pos{};
    if (!entry_position(cx, e1, pos[0]) || !entry_position(cx, e2, pos[1])) return false;
    return frame_along_site(cx, at, ops, pos, t);
  };
  // On a partner and a second, else on the bisector of two (the O of the
  // cuboctahedron about Sr lie along no four-fold axis, their pairs'
  // bisectors do): the first pair in which a keyword holds the site.
  for (const char* t : {" ZX", "bZX"})
    for (int p = 1; p <= m; ++p)
      for (int q = 1; q <= m; ++q) {
        const int a = bond_partner(table, iat, p), b = bond_partner(table, iat, q);
        if (a == 0 || b == 0 || a == b) continue;
        const float ang = angle_nowarn(cx, a, iat, b);
        if (ang < kAxisLow || ang > kAxisHigh || !along_site(a, b, t)) continue;
        const SiteLocalSymmetry s = site_local_symmetry(st, cx, iat, a, b, 0, t, "1");
        if (site_rank(s) == 0) continue;
        iax1 = a;
        iax2 = b;
        iax3 = 0;
        type = t;
        site = s;
        return true;
      }
  return false;
}

SiteLocalSymmetry site_local_symmetry_coded(ZernaState& st, AxesContext& cx, int iat, const std::array<int, 3>& atoms,
                                            const std::array<std::string, 3>& codes, const std::string& type,
                                            const std::string& label) {
  std::array<Vec3f, 3> p{};
  std::array<bool, 3> have{};
  if (iat < 1 || iat > cx.params.NATOM) return choose(st, cx, iat, p, have, "", label);
  const AtomRec& a = cx.params.ATOME[static_cast<size_t>(iat - 1)];
  for (size_t k = 0; k < 3; ++k) {
    have[k] = atoms[k] != 0 && atom_position(cx, std::abs(atoms[k]), codes[k], p[k]);
    // A negative axis atom points the axis away from it.
    if (have[k] && atoms[k] < 0)
      for (size_t i = 0; i < 3; ++i) p[k][i] = 2.0f * a.XYZ[i] - p[k][i];
  }
  return choose(st, cx, iat, p, have, type, label);
}

SiteLocalSymmetry site_local_symmetry_own_axes(ZernaState& st, AxesContext& cx, int iat, const std::string& label) {
  if (iat < 1 || iat > cx.params.NATOM) return site_local_symmetry_coded(st, cx, iat, {}, {}, "", label);
  const AtomRec& a = cx.params.ATOME[static_cast<size_t>(iat - 1)];
  return site_local_symmetry_coded(st, cx, iat, {a.AXAT[0], a.AXAT[1], a.AXAT[2]}, {a.AXSYM[0], a.AXSYM[1], a.AXSYM[2]},
                                   a.AXTYPE, label);
}

namespace {

// A direction of a site's symmetry: the shortest lattice row along the
// axis of a rotation or rotoinversion, or along a mirror normal.
struct SiteDirection {
  std::array<int, 3> row{};
  Vec3d unit{};   // Cartesian
  int order = 0;  // 2, 3, 4 or 6
};

std::vector<SiteDirection> site_directions(const std::vector<SpaceOp>& site, const Mat3d& orth) {
  std::vector<SiteDirection> out;
  for (const SpaceOp& g : site) {
    const Mat3d& r = g.R;
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                       r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                       r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    // The proper part: its axis is the element's direction.
    const double s = det > 0.0 ? 1.0 : -1.0;
    const long trace = std::lround(s * (r[0][0] + r[1][1] + r[2][2]));
    const int order = trace == -1 ? 2 : trace == 0 ? 3 : trace == 1 ? 4 : trace == 2 ? 6 : 0;
    if (order == 0) continue;  // the identity or the centre
    // Codes carry cell shifts of -4 to 4: the shortest row in that range.
    SiteDirection best;
    double shortest = 0.0;
    for (int a = -4; a <= 4; ++a)
      for (int b = -4; b <= 4; ++b)
        for (int c = -4; c <= 4; ++c) {
          const int v[3] = {a, b, c};
          const int lead = a != 0 ? a : b != 0 ? b : c;
          if (lead <= 0) continue;  // one of v and -v
          bool fixed = true;
          for (size_t i = 0; i < 3 && fixed; ++i)
            fixed = std::fabs(s * (r[i][0] * a + r[i][1] * b + r[i][2] * c) - v[i]) < 1e-6;
          if (!fixed) continue;
          Vec3d w{};
          for (size_t i = 0; i < 3; ++i) w[i] = orth[i][0] * a + orth[i][1] * b + orth[i][2] * c;
          const double n = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
          if (shortest > 0.0 && n >= shortest - 1e-9) continue;
          shortest = n;
          best.row = {a, b, c};
          best.unit = {w[0] / n, w[1] / n, w[2] / n};
          best.order = order;
        }
    if (shortest == 0.0) continue;
    bool known = false;
    for (SiteDirection& d : out)
      if (d.row == best.row) {
        d.order = std::max(d.order, best.order);
        known = true;
      }
    if (!known) out.push_back(best);
  }
  return out;
}

double dot(const Vec3d& u, const Vec3d& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

// Image of atom a (number iat) one row along direction d, by the first card
// (the identity): its ORTEP code and position.
bool row_image(AxesContext& cx, int iat, const AtomRec& a, const SiteDirection& d, std::string& code, Vec3f& at) {
  code.clear();
  for (int v : d.row) code += static_cast<char>('5' + v);
  code += "01";
  if (!atom_position(cx, iat, code, at)) return false;
  for (size_t i = 0; i < 3; ++i)
    if (std::fabs(at[i] - (a.XYZ[i] + static_cast<float>(d.row[i]))) > 1e-4f) return false;
  return true;
}

// A frame whose Z every operator of the site keeps or reverses: on a site
// whose elements all lie along one axis of order three or more (3, -3, 6,
// 6/m ...), Z along that axis, where any X is the same to the site.
bool frame_on_site_axis(AxesContext& cx, const AtomRec& a, const std::vector<SpaceOp>& site,
                        const std::array<Vec3f, 3>& p, const std::string& type) {
  const std::vector<Mat3d> rot = frame_rotations(cx, a, site, p, {true, true, false}, type);
  if (rot.empty()) return false;
  for (const Mat3d& r : rot)
    if (std::fabs(std::fabs(r[2][2]) - 1.0) > 0.01) return false;
  return true;
}

}  // namespace

bool site_axes_frame(ZernaState& st, AxesContext& cx, int iat, int iax1, int iax2, int iax3, const std::string& type,
                     const std::string& label, SiteAxesFrame& out) {
  if (iat < 1 || iat > cx.params.NATOM) return false;
  const AtomRec& a = cx.params.ATOME[static_cast<size_t>(iat - 1)];
  const Vec3d x = {a.XYZ[0], a.XYZ[1], a.XYZ[2]};
  const std::vector<SpaceOp> site = site_operators(space_group_ops(cx.symm), cx.cell.GDIRECT, x);
  if (site.size() <= 2) return false;
  const Mat3d orth = orth_of(cx.cell);
  const std::vector<SiteDirection> dirs = site_directions(site, orth);
  if (dirs.size() < 2) return false;

  // The chemistry's frame, to stay near it among equal choices.
  std::array<Vec3f, 3> p{};
  std::array<bool, 3> have{};
  const int entries[3] = {iax1, iax2, iax3};
  for (size_t k = 0; k < 3; ++k) have[k] = entries[k] != 0 && entry_position(cx, entries[k], p[k]);
  Mat3d chem{};
  const bool near = cartesian_frame(cx, a, p, have, type, chem);

  auto image = [&](const SiteDirection& d, std::string& code, Vec3f& at) { return row_image(cx, iat, a, d, code, at); };
  const std::string keyword = trimmed(label);
  bool found = false;
  std::tuple<int, int, int, long, long, int> best_key{};
  // Z along zd, the second axis along sd (at right angles).
  auto consider = [&](const SiteDirection& zd, const SiteDirection& sd) {
    std::array<std::string, 2> codes;
    std::array<Vec3f, 3> q{};
    if (!image(zd, codes[0], q[0]) || !image(sd, codes[1], q[1])) return;
    // The second direction as X, or as Y (a keyword's mirror normal or
    // two-fold axis along y: 3m, 3min).
    for (const char* t : {" ZX", " ZY"}) {
      const bool y = t[2] == 'Y';
      // The site's own group in that frame, where a keyword has it.
      SiteLocalSymmetry s = choose(st, cx, iat, q, {true, true, false}, t, "1", true);
      if (!s.expressible) continue;
      s.changed = s.label != keyword;
      PlmFlags held = flags_of(st, s.label, iat);
      if (!s.extra.empty()) sym_plm_nul(st, s.extra, held, iat, UNIT_CHECK);
      const int nfree = count_free(held);
      // Nearness to the chemistry's axes, rounded so that equal angles
      // tie and the first pair stays.
      const long nz = near ? std::lround(1e4 * std::fabs(dot(zd.unit, chem[2]))) : 0;
      const long n2 = near ? std::lround(1e4 * std::fabs(dot(sd.unit, chem[y ? 1 : 0]))) : 0;
      // Most of the site's freedom, Z on the axis of highest order, then
      // nearest the chemistry's axes, " ZX" before " ZY".
      const std::tuple<int, int, int, long, long, int> key{nfree, zd.order, sd.order, nz, n2, y ? 0 : 1};
      if (found && !(key > best_key)) continue;
      found = true;
      best_key = key;
      out.type = t;
      out.codes = codes;
      out.site = s;
    }
  };
  for (size_t i = 0; i < dirs.size(); ++i)
    for (size_t j = 0; j < dirs.size(); ++j)
      if (i != j && std::fabs(dot(dirs[i].unit, dirs[j].unit)) <= 1e-3) consider(dirs[i], dirs[j]);
  if (found) return true;
  // A cubic site of 23 has no element along a face diagonal, and the one
  // keyword that holds it, -43m, has its X there (the cube's axes turned
  // by 45 degrees about Z): the image along the diagonal of two alike
  // axes at right angles to Z, and to each other.
  int threefold = 0;
  for (const SiteDirection& d : dirs) threefold += d.order == 3 ? 1 : 0;
  if (threefold < 2) return false;
  for (const SiteDirection& zd : dirs)
    for (size_t j = 0; j < dirs.size(); ++j)
      for (size_t k = j + 1; k < dirs.size(); ++k) {
        const SiteDirection &u = dirs[j], &v = dirs[k];
        if (u.order != v.order || std::fabs(dot(u.unit, v.unit)) > 1e-3 || std::fabs(dot(zd.unit, u.unit)) > 1e-3 ||
            std::fabs(dot(zd.unit, v.unit)) > 1e-3)
          continue;
        for (int sign : {1, -1}) {
          SiteDirection diag;  // order 0: no element of the site
          for (size_t c = 0; c < 3; ++c) diag.row[c] = u.row[c] + sign * v.row[c];
          Vec3d w{};
          for (size_t c = 0; c < 3; ++c)
            for (size_t e = 0; e < 3; ++e) w[c] += orth[c][e] * diag.row[e];
          const double n = std::sqrt(dot(w, w));
          for (size_t c = 0; c < 3; ++c) diag.unit[c] = w[c] / n;
          if (std::fabs(dot(diag.unit, zd.unit)) <= 1e-3) consider(zd, diag);
        }
      }
  return found;
}

bool site_neighbour_frame(ZernaState& st, AxesContext& cx, int iat, const std::string& label, SiteNeighbourFrame& out) {
  if (iat < 1 || iat > cx.params.NATOM) return false;
  const AtomRec& a = cx.params.ATOME[static_cast<size_t>(iat - 1)];
  const std::vector<SpaceOp> site =
      site_operators(space_group_ops(cx.symm), cx.cell.GDIRECT, {a.XYZ[0], a.XYZ[1], a.XYZ[2]});
  if (site.size() <= 1) return false;
  // Atoms of another disorder part are alternatives, not neighbours.
  auto part = [&](int j) {
    const Disorder* d = cx.disorder;
    return d && static_cast<size_t>(j) <= d->IDISOR.size() ? d->IDISOR[static_cast<size_t>(j - 1)] : 0;
  };
  std::vector<int> others;
  for (int j = 1; j <= cx.params.NATOM; ++j) {
    const int pj = part(j), pi = part(iat);
    if (j == iat || (pi != 0 && pj != 0 && pj != pi)) continue;
    // Virtual atoms and lone pairs are no neighbours.
    if (zlib::zatomic((cx.params.ATOME[static_cast<size_t>(j - 1)].CHEM + "  ").substr(0, 2)) == 0) continue;
    others.push_back(j);
  }
  struct Neighbour {
    int atom;
    std::string code;
    Vec3f x;
    float d;
  };
  std::vector<Neighbour> nb;
  const ImagePairs pairs(st, {iat}, others, kNeighbourReach);
  std::vector<std::pair<int, int>> found;
  for (const SymCode& c : symmetry_codes_reaching(st, {iat}, others, kNeighbourReach, 1, true)) {
    pairs.find(c.R, c.t, found);
    for (const auto& ij : found) {
      const AtomRec& b = cx.params.ATOME[static_cast<size_t>(ij.second - 1)];
      Vec3f y{}, v{};
      for (size_t r = 0; r < 3; ++r) {
        y[r] = c.R[r][0] * b.XYZ[0] + c.R[r][1] * b.XYZ[1] + c.R[r][2] * b.XYZ[2] + c.t[r];
        v[r] = y[r] - a.XYZ[r];
      }
      const float d = normeg(cx.cell.GDIRECT, v);
      // The atom's own copies, and an atom sharing its place, give no axis.
      if (d < 0.1f || d > kNeighbourReach) continue;
      // One image of a neighbour on a special position under each of its codes.
      const bool seen = std::any_of(nb.begin(), nb.end(), [&](const Neighbour& n) {
        return std::fabs(n.x[0] - y[0]) < 1e-4f && std::fabs(n.x[1] - y[1]) < 1e-4f && std::fabs(n.x[2] - y[2]) < 1e-4f;
      });
      if (!seen) nb.push_back({ij.second, zlib::is_identity_code(c.code) ? std::string() : c.code, y, d});
    }
  }
  std::stable_sort(nb.begin(), nb.end(), [](const Neighbour& x, const Neighbour& y) { return x.d < y.d - 1e-4f; });
  if (nb.size() > kNeighbourShell) nb.resize(kNeighbourShell);
  // A site of one axis of order three or more (6/m): no frame is a signed
  // permutation of it, a frame with Z along it holds it; the atom's own
  // image one row along the axis puts Z there when no neighbour does.
  const std::vector<SiteDirection> dirs = site_directions(site, orth_of(cx.cell));
  const bool one_axis = dirs.size() == 1 && dirs[0].order >= 3;
  if (one_axis) {
    Neighbour own{iat, std::string(), Vec3f{}, 0.0f};
    if (row_image(cx, iat, a, dirs[0], own.code, own.x)) nb.push_back(own);
  }
  const std::string keyword = trimmed(label);
  // Nearest pairs first: a neighbour on the site's axis and a second, or
  // the bisector of a pair the site exchanges. A keyword that fixes nothing
  // the site allows comes first; on a single axis with none (-4: 4mmz also
  // fixes P32+, P32- and P44-), one that holds the site is still better
  // than axes that hold nothing.
  for (int pass = 0; pass < (one_axis ? 2 : 1); ++pass) {
    for (size_t p = 0; p < nb.size(); ++p)
      for (size_t q = 0; q < nb.size(); ++q) {
        if (p == q) continue;
        const std::array<Vec3f, 3> pos = {nb[p].x, nb[q].x, Vec3f{}};
        const Vec3f u = {pos[0][0] - a.XYZ[0], pos[0][1] - a.XYZ[1], pos[0][2] - a.XYZ[2]},
                    w = {pos[1][0] - a.XYZ[0], pos[1][1] - a.XYZ[1], pos[1][2] - a.XYZ[2]};
        const float t = ang_vec(cx.cell.GDIRECT, u, w);
        if (t < kAxisLow || t > kAxisHigh) continue;
        for (const char* type : {" ZX", "bZX"}) {
          if (!(one_axis ? frame_on_site_axis(cx, a, site, pos, type) : frame_along_site(cx, a, site, pos, type)))
            continue;
          SiteLocalSymmetry s = choose(st, cx, iat, pos, {true, true, false}, type, "1", true);
          if (!s.expressible || (pass == 0 && s.lost > 0)) continue;
          s.changed = s.label != keyword;
          out.type = type;
          out.atoms = {nb[p].atom, nb[q].atom};
          out.codes = {nb[p].code, nb[q].code};
          out.site = s;
          return true;
        }
      }
  }
  return false;
}

}  // namespace zerna
