// Working data and building blocks of the site-symmetry tests.
#include "sitesymmetry/site_work.h"

#include <cmath>

#include "Lib/elements.h"
#include "modelview/atom_labels.h"
#include "modelview/distances.h"
#include "modelview/model_view.h"

namespace zerna::sitesym {

namespace {

// Gives the site-symmetry tests their common tools: comparisons of distances, angles and planes
// around one centre, and a reproducible order of its partners. A SiteWork keeps the centre at
// list[0] and the partners from list[1] on; dist, ang, angc and plane take positions in that list
// and hand a slot of S to the comparison, and mean averages those slots afterwards. The other
// geometry members and order take bond-table entries instead, so the two kinds of number must not
// be mixed.
const AtomRec* record(const AxesContext& cx, int e) {
  const int a = unique_atom(cx, e);
  return a >= 1 && static_cast<size_t>(a) <= cx.params.ATOME.size() ? &cx.params.ATOME[static_cast<size_t>(a - 1)]
                                                                     : nullptr;
}

// Stable insertion sort of w[0..m) by a key per element; `before(a, b)`
// tells whether key a goes before key b.
template <class K, class Before>
void stable_by(int* w, K* k, int m, Before before) {
  for (int i = 1; i < m; ++i) {
    const int wi = w[i];
    const K ki = k[i];
    int j = i - 1;
    // Stops at an equal key, which keeps ties in their earlier order as long as `before` is
    // strict. SiteWork::order relies on this, because its later passes must not disturb the
    // earlier ones.
    while (j >= 0 && before(ki, k[j])) {
      w[j + 1] = w[j];
      k[j + 1] = k[j];
      --j;
    }
    w[j + 1] = wi;
    k[j + 1] = ki;
  }
}

// Compares as if the shorter key were padded with blanks, so trailing blanks do not count and "C"
// sorts before "C1". Bytes are compared unsigned.
int compare_keys(const std::string& a, const std::string& b) {
  const size_t n = std::max<size_t>(std::max(a.size(), b.size()), 20);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    const unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

}  // namespace

// The result is a view into the caller's text and must not outlive it; a request of blanks only
// gives an empty view.
std::string_view trimmed(std::string_view request) {
  const size_t e = request.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string_view() : request.substr(0, e + 1);
}

SiteWork::SiteWork(AxesContext& c, int centre, const int* nbr, int count, float d, float a, float p)
    : cx(c), iat(centre), n(count), dtol(d), atol(a), ptol(p) {
  list[0] = centre;
  for (int k = 0; k < count; ++k) list[k + 1] = nbr[k];
}

bool SiteWork::dist(std::initializer_list<Pair> pairs, int slot) {
  return simdist(cx, list, 0, pairs, dtol, S[slot]);
}

bool SiteWork::ang(std::initializer_list<Triple> triples, int slot) {
  return simangl(cx, list, 0, triples, atol, S[slot]);
}

bool SiteWork::angc(std::initializer_list<Pair> pairs, int slot) {
  // Each pair becomes a triple with the centre in the middle: {1, 2} turns into {1, 0, 2}. Six
  // partners form 15 distinct pairs, which fit in the 16 places.
  Triple t[16];
  int m = 0;
  for (const Pair& p : pairs)
    if (m < 16) t[m++] = {p[0], 0, p[1]};
  return simangl(cx, list, 0, t, m, atol, S[slot]);
}

bool SiteWork::plane(int a, int b, int c, int d, int slot) {
  return sameplane(cx, list[a], list[b], list[c], list[d], ptol, S[slot]);
}

bool SiteWork::plane_only(int a, int b, int c, int d) {
  // The score goes to a local, so a yes-or-no test leaves the slots that mean reads untouched.
  float unused = 0.0f;
  return sameplane(cx, list[a], list[b], list[c], list[d], ptol, unused);
}

float SiteWork::mean(int k) const {
  float s = 0.0f;
  // Slots count from 1, so the tests must have filled S[1] to S[k], and k must be at least 1 to
  // avoid dividing by zero.
  for (int i = 1; i <= k; ++i) s += S[i];
  return s / static_cast<float>(k);
}

float SiteWork::dcentre(int e) { return dist_nowarn(cx, e, iat); }

std::string SiteWork::key(int e) const { return env_key(cx.bonds(), e); }

int SiteWork::z(int e) const {
  const AtomRec* a = record(cx, e);
  return a ? zlib::zatomic(a->CHEM) : zlib::zatomic("");
}

bool SiteWork::hydrogen(int e) const { return zlib::is_hydrogen_isotope(chem_type(cx.params, unique_atom(cx, e))); }

float SiteWork::angle(int e1, int e2) { return angle_nowarn(cx, e1, iat, e2); }

bool SiteWork::collinear(int e1, int e2) { return std::fabs(angle(e1, e2) - 180.0f) <= dtol; }

float SiteWork::cosine(int a, int b, int c, int d) {
  Vec3f xa{}, xb{}, xc{}, xd{};
  entry_position(cx, a, xa);
  entry_position(cx, b, xb);
  entry_position(cx, c, xc);
  entry_position(cx, d, xd);
  // The vectors run from b to a and from d to c, and the cell metric supplies products and
  // lengths. Each pair must be two distinct points, or a length of zero ends up in the division.
  const Vec3f v1 = {xa[0] - xb[0], xa[1] - xb[1], xa[2] - xb[2]};
  const Vec3f v2 = {xc[0] - xd[0], xc[1] - xd[1], xc[2] - xd[2]};
  const Mat3f& G = cx.cell.GDIRECT;
  return gdot(G, v1, v2) / (normeg(G, v1) * normeg(G, v2));
}

// Sorts by the weakest criterion first, since each stable pass outranks those before it: the final
// priority is atomic number if then_z, then environment key, then distance, then atom number. The
// work arrays hold at most six entries.
void SiteWork::order(int* w, int m, bool then_z) {
  if (m < 2) return;
  struct Near {
    float d;
    int atom;
  };
  Near d[6];
  for (int i = 0; i < m; ++i) d[i] = {dcentre(w[i]), unique_atom(cx, w[i])};
  stable_by(w, d, m, [](const Near& a, const Near& b) { return a.d < b.d; });
  // A run of distances each within kTieDistance of the next is one.
  for (int i = 0; i < m;) {
    // Each distance is compared with its neighbour, not with the start of the run, so a chain of
    // small steps is one tie even when its ends lie further apart.
    int j = i + 1;
    while (j < m && d[j].d - d[j - 1].d <= kTieDistance) ++j;
    stable_by(w + i, d + i, j - i, [](const Near& a, const Near& b) { return a.atom < b.atom; });
    i = j;
  }
  std::string keys[6];
  // The sort moves pointers while the strings stay in place, so keys must outlive the pass.
  const std::string* k[6];
  for (int i = 0; i < m; ++i) {
    keys[i] = key(w[i]);
    k[i] = &keys[i];
  }
  // The greater key goes first, and partners with equal keys keep the distance order.
  stable_by(w, k, m, [](const std::string* a, const std::string* b) { return compare_keys(*a, *b) > 0; });
  if (then_z) sort_by_z(*this, w, m);
}

// Puts the higher atomic number first and leaves equal ones in the order they came, for up to six
// entries.
void sort_by_z(const SiteWork& s, int* w, int m) {
  int zz[6];
  for (int i = 0; i < m; ++i) zz[i] = s.z(w[i]);
  stable_by(w, zz, m, [](int a, int b) { return a > b; });
}

}  // namespace zerna::sitesym
