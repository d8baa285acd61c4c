// The staged site-symmetry search of the identification members for four,
// five and six partners, and their stage programs.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "Lib/graph.h"
#include "localaxes/chemstrings.h"
#include "localaxes/chirality.h"
#include "localaxes/combinations.h"
#include "localaxes/identification.h"
#include "modelview/atom_labels.h"
#include "modelview/distances.h"
#include "modelview/model_view.h"
#include "sitesymmetry/site_symmetry.h"

namespace zerna {

namespace {

constexpr float kFailed = 2.0f;     // score of a row whose test failed
constexpr float kFallbackTrans = 165.0f;

// One stage: k = 0 tests the working list as a whole, k > 0 every choice of
// k partners (combine) in turn.
struct Stage {
  int k;
  std::vector<const char*> names;
};

struct Program {
  std::vector<Stage> stages;
  bool rows_once = false;     // rows made once per stage, kept from name to name
  bool strict_fallback = false;  // six partners: 165 degrees no longer qualifies
};

bool site_match(AxesContext& cx, int iat, int* list, int m, const char* name, float td, float ta, float tv,
                std::string& label, std::string& axes, float& score) {
  switch (m) {
    case 4: {
      std::array<int, 4> a = {list[0], list[1], list[2], list[3]};
      const bool ok = symmcheck4(cx, iat, a, name, td, ta, tv, label, axes, score);
      std::copy(a.begin(), a.end(), list);
      return ok;
    }
    case 5: {
      std::array<int, 5> a = {list[0], list[1], list[2], list[3], list[4]};
      const bool ok = symmcheck5(cx, iat, a, name, td, ta, tv, label, axes, score);
      std::copy(a.begin(), a.end(), list);
      return ok;
    }
    default: {
      std::array<int, 6> a = {list[0], list[1], list[2], list[3], list[4], list[5]};
      const bool ok = symmcheck6(cx, iat, a, name, td, ta, tv, label, axes, score);
      std::copy(a.begin(), a.end(), list);
      return ok;
    }
  }
}

// A match whose two axis partners stand in line with the atom (the
// bisector of a trans pair in a flat ring) gives a frame with no direction.
bool site_test(AxesContext& cx, int iat, int* list, int m, const char* name, float td, float ta, float tv,
               std::string& label, std::string& axes, float& score) {
  if (!site_match(cx, iat, list, m, name, td, ta, tv, label, axes, score)) return false;
  if (axes.empty() || axes[0] == '3') return true;
  const float a = angle_nowarn(cx, list[0], iat, list[1]);
  return a >= 0.05f && a <= 179.95f;
}

void set_label(std::string& symlabel, const std::string& l) {
  if (symlabel.size() < 4) symlabel.resize(4, ' ');
  std::string f = l;
  f.resize(4, ' ');
  symlabel.replace(0, 4, f);
}

// Runs the stages of `prog` for the M partners nb; always ends with a result.
void search(AxesContext& cx, int iat, const int* nb, int m, const Program& prog, std::string& axtype,
            std::string& symlabel, int* order, float td, float ta, float tv) {
  std::copy(nb, nb + m, order);
  int work[6];
  std::copy(nb, nb + m, work);
  Rows rows;
  std::vector<float> score;
  std::vector<std::string> labels, axes;
  for (const Stage& st : prog.stages) {
    if (st.k == 0) {
      for (const char* name : st.names) {
        std::string l, a;
        float s = kFailed;
        if (site_test(cx, iat, work, m, name, td, ta, tv, l, a, s)) {
          std::copy(work, work + m, order);
          set_label(symlabel, l);
          axtype = a;
          return;
        }
      }
      continue;
    }
    const std::vector<int> set(order, order + m);
    if (prog.rows_once) combine(cx.sink, set, st.k, rows);
    for (const char* name : st.names) {
      if (!prog.rows_once) combine(cx.sink, set, st.k, rows);
      const int nr = rows.nrows;
      score.assign(static_cast<size_t>(nr), kFailed);
      labels.assign(static_cast<size_t>(nr), "    ");
      axes.assign(static_cast<size_t>(nr), "   ");
      int best = 0;
      for (int r = 1; r <= nr; ++r) {
        int row[6];
        std::copy(rows.row(r), rows.row(r) + m, row);
        const size_t ri = static_cast<size_t>(r - 1);
        if (!site_test(cx, iat, row, m, name, td, ta, tv, labels[ri], axes[ri], score[ri])) score[ri] = kFailed;
        for (int c = 1; c <= m; ++c) rows.at(r, c) = row[c - 1];
        if (best == 0 || score[ri] < score[static_cast<size_t>(best - 1)]) best = r;
      }
      if (best > 0 && score[static_cast<size_t>(best - 1)] < 1.0f) {
        std::copy(rows.row(best), rows.row(best) + m, order);
        set_label(symlabel, labels[static_cast<size_t>(best - 1)]);
        axtype = axes[static_cast<size_t>(best - 1)];
        return;
      }
    }
  }
  // Nothing found: no symmetry, and a second axis atom that is not nearly
  // opposite the first.
  std::copy(nb, nb + m, order);
  set_label(symlabel, "1   ");
  axtype = "bZX";
  auto qualifies = [&](int j) {
    const float a = angle_nowarn(cx, order[0], iat, order[j]);
    return prog.strict_fallback ? a < kFallbackTrans : a <= kFallbackTrans;
  };
  if (qualifies(1)) return;
  const int last = m == 6 ? 5 : m;  // the sixth partner is never a candidate
  for (int j = 3; j <= last; ++j) {
    if (qualifies(j - 1)) {
      std::swap(order[1], order[j - 1]);
      return;
    }
  }
}

// The element shells of an entry to three bonds, each shell the elements at
// that bond distance, sorted. Unlike the level string of the cyclic walk,
// whose shells repeat atoms in the order the table lists them (a metal
// bonded to both ends of a ring bond, say), it is the same for two atoms
// that a symmetry of the bond graph exchanges.
std::string shells(AxesContext& cx, int start) {
  std::vector<int> entries, depths;
  zlib::bfs_std(start, 3, neighbour_matrix(cx.edited_bonds()), entries, depths);
  std::vector<std::vector<std::string>> by_depth(4);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (depths[i] < 0 || depths[i] > 3) continue;
    const std::string type = chem_type(cx.params, unique_atom(cx, entries[i]));
    by_depth[static_cast<size_t>(depths[i])].push_back(type.substr(0, 2));
  }
  std::string out;
  for (std::vector<std::string>& s : by_depth) {
    std::sort(s.begin(), s.end());
    for (const std::string& e : s) out += e;
    out += '_';
  }
  return out;
}

// A stereocentre: four partners that differ pairwise in their surroundings
// (element shells to three bonds) around a centre the chirality code signs
// (|volume ratio| > 0.3). No point operation but the identity maps such a
// set onto itself, whatever the similarity tests find in its geometry.
bool stereocentre(AxesContext& cx, int iat, const int* nb) {
  if (std::fabs(chirality(cx, iat, {nb[0], nb[1], nb[2]})) <= 0.3f) return false;
  std::array<std::string, 4> env;
  for (size_t k = 0; k < 4; ++k) env[k] = shells(cx, nb[k]);
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = i + 1; j < 4; ++j)
      if (env[i] == env[j]) return false;
  return true;
}

// The signature gate and the search of one member: `programs` pairs each
// accepted signature with its stage program.
void member(AxesContext& cx, int iat, const int* nb, int m, std::initializer_list<std::pair<const char*, const Program*>> programs,
            std::string& axtype, std::string& symlabel, int& found, int* order, float td, float ta, float tv) {
  found = 0;
  axtype = "   ";
  set_label(symlabel, "    ");
  std::string sig = idbonds(cx, iat);
  for (const auto& p : programs) {
    std::string want = p.first;
    want.resize(12, ' ');
    if (sig != want) continue;
    found = 1;
    search(cx, iat, nb, m, *p.second, axtype, symlabel, order, td, ta, tv);
    // The frame the search chose stays; the symmetry it saw does not.
    if (m == 4 && stereocentre(cx, iat, nb)) set_label(symlabel, "1   ");
    return;
  }
}

// ---- stage programs

const Program k4 = {{{0, {"Td", "D4h", "C4v", "D2d"}},
                     {3, {"C3v"}},
                     {0, {"mmm3", "mmm1", "m5m1", "m3m3"}},
                     {2, {"m1m1"}},
                     {2, {"m5m3"}},
                     {0, {"2zmz", "m5"}},
                     {2, {"m3"}},
                     {0, {"m1", "C2"}}}};
const Program k31 = {{{3, {"C3v"}}, {2, {"m5m3"}}, {0, {"m5"}}, {2, {"m3"}}}};
const Program k22 = {{{0, {"mmm3", "m5m1", "m3m3"}},
                      {2, {"m5m3"}},
                      {0, {"2zmz", "m5"}},
                      {2, {"m3"}},
                      {0, {"m1", "C2"}}}};
const Program k211 = {{{2, {"m5m3"}}, {0, {"m5"}}, {2, {"m3"}}}};
const Program k1111 = {{{0, {"m5"}}}};

const Program k5 = {{{4, {"C4v"}}, {3, {"D3h", "C3v"}}, {4, {"m4m4", "m2m2"}}, {3, {"m4"}}, {4, {"m2", "C2"}}}};
const Program k41 = {{{4, {"C4v"}}, {3, {"C3v"}}, {4, {"m4m4", "m2m2"}}, {3, {"m4"}}, {4, {"m2", "C2"}}}};
const Program k32 = {{{3, {"D3h", "C3v"}}, {4, {"m4m4"}}, {3, {"m4"}}, {4, {"m2", "C2"}}}};
const Program k311 = {{{3, {"C3v", "m4"}}}};
const Program k221 = {{{4, {"m4m4"}}, {3, {"m4"}}, {4, {"m2", "C2"}}}};
const Program k2111 = {{{3, {"m4"}}}};

const Program k6 = {{{4, {"Oh", "D4h", "C4v", "D2d"}},
                     {3, {"D3", "C3v", "C3"}},
                     {4, {"mmm5", "mmm3", "m5m5", "m5m3"}},
                     {3, {"m3x2", "m3m1"}},
                     {4, {"m5x2", "m5", "m3", "2_3"}},
                     {3, {"in", "m1", "2_1"}}},
                    false,
                    true};
const Program k42 = {{{4, {"D4h", "C4v", "D2d", "mmm5", "mmm3", "m5m5", "m5m3"}},
                      {3, {"m3x2", "m3m1"}},
                      {4, {"m5x2", "m5", "m3", "2_3"}},
                      {3, {"in", "m1", "2_1"}}},
                     false,
                     true};
const Program k411 = {{{4, {"C4v", "m5m5", "m5", "m3", "2_3"}}}, false, true};
// Five of one element: the rows of its one stage are made once, so each
// name tests them in the order the previous names' tests left.
const Program k51 = {{{4, {"C4v", "m5m5", "m5", "m3", "2_3"}}}, true, true};
const Program k33 = {{{3, {"C3v", "C3"}}, {4, {"m5m5", "m5", "m3", "2_3"}}}, false, true};
const Program k321 = {{{4, {"m5m5", "m5", "m3", "2_3"}}}, false, true};
const Program k3111 = {{{4, {"m5"}}}, false, true};
const Program k222 = {{{4, {"mmm5", "m5m5", "m5m3", "m5x2", "m5", "m3", "2_3"}}, {3, {"in", "m1", "2_1"}}},
                      false,
                      true};
const Program k2211 = {{{4, {"m5m5", "m5", "m3", "2_3"}}}, false, true};
const Program k21111 = {{{4, {"m5"}}}, false, true};

}  // namespace

#define ZERNA_MEMBER_ARGS                                                                                       \
  AxesContext &cx, int iat, const int *nb, std::string &axtype, std::string &symlabel, int &found, int *order, \
      float tol_dist, float tol_angle, float tol_vol
#define ZERNA_MEMBER_PASS axtype, symlabel, found, order, tol_dist, tol_angle, tol_vol

void ident4bond4(ZERNA_MEMBER_ARGS) { member(cx, iat, nb, 4, {{"4", &k4}}, ZERNA_MEMBER_PASS); }
void ident3bond4(ZERNA_MEMBER_ARGS) { member(cx, iat, nb, 4, {{"31", &k31}}, ZERNA_MEMBER_PASS); }
void ident2bond4(ZERNA_MEMBER_ARGS) { member(cx, iat, nb, 4, {{"22", &k22}, {"211", &k211}}, ZERNA_MEMBER_PASS); }
void ident1bond4(ZERNA_MEMBER_ARGS) { member(cx, iat, nb, 4, {{"1111", &k1111}}, ZERNA_MEMBER_PASS); }
void ident5bond5(ZERNA_MEMBER_ARGS) { member(cx, iat, nb, 5, {{"5", &k5}}, ZERNA_MEMBER_PASS); }
void ident4bond5(ZERNA_MEMBER_ARGS) { member(cx, iat, nb, 5, {{"41", &k41}}, ZERNA_MEMBER_PASS); }
void ident3bond5(ZERNA_MEMBER_ARGS) { member(cx, iat, nb, 5, {{"32", &k32}, {"311", &k311}}, ZERNA_MEMBER_PASS); }
void ident2bond5(ZERNA_MEMBER_ARGS) {
  member(cx, iat, nb, 5, {{"221", &k221}, {"2111", &k2111}}, ZERNA_MEMBER_PASS);
}
void ident6bond6(ZERNA_MEMBER_ARGS) { member(cx, iat, nb, 6, {{"6", &k6}}, ZERNA_MEMBER_PASS); }
void ident5bond6(ZERNA_MEMBER_ARGS) { member(cx, iat, nb, 6, {{"51", &k51}}, ZERNA_MEMBER_PASS); }
void ident4bond6(ZERNA_MEMBER_ARGS) { member(cx, iat, nb, 6, {{"42", &k42}, {"411", &k411}}, ZERNA_MEMBER_PASS); }
void ident3bond6(ZERNA_MEMBER_ARGS) {
  member(cx, iat, nb, 6, {{"33", &k33}, {"321", &k321}, {"3111", &k3111}}, ZERNA_MEMBER_PASS);
}
void ident2bond6(ZERNA_MEMBER_ARGS) {
  member(cx, iat, nb, 6, {{"222", &k222}, {"2211", &k2211}, {"21111", &k21111}}, ZERNA_MEMBER_PASS);
}

#undef ZERNA_MEMBER_ARGS
#undef ZERNA_MEMBER_PASS

}  // namespace zerna
