// Kappa sets: KAPPA section, atoms per set, elliptical sets.
#include "model/kappa.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "Lib/fortran_io.h"
#include "Lib/kappa_sharing.h"
#include "core/errors.h"
#include "core/input_checks.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "model/mat3.h"
#include "model/param_reader.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {
// Bounds of a kappa set: kappa scales radii, so values beyond these are no
// model; the count only has to keep the tables allocatable.
using zlib::kLargestKappa;
using zlib::kMostKappaSets;
}  // namespace

using ptext::rtrim;

namespace {

// Reads the kappa sets of the parameter file into per-set tables and keeps the matrices, atom
// counts and scattering types that go with them. readparkap sizes the tables, then fills one entry
// per set line. For an elliptical set, derive_elliptical goes from the stored tensor to its
// inverse, and kapel_from_vector goes the other way after the parameter vector has changed. Both
// use the reciprocal metric GRECIP, so the cell must be known first. Set numbers are 1-based in
// atoms and public calls, 0-based in the tables.
constexpr size_t kSetLineWidth = 199;

// KPEL, RKPEL and KRK of elliptical set k (0-based) from KAPA1.
void derive_elliptical(ZernaState& st, size_t k) {
  Params& p = st.params;
  ParamRef& r = st.param_ref;
  r.KPEL[k] = sym6(p.KAPA1[k]);
  Mat3f adj{};
  float d = 0.0f;
  // mat3inv gives the adjugate and the determinant without dividing; the division follows below.
  // For K = diag(2,1,1) the adjugate is diag(1,2,2) and d = 2, so RKPEL becomes diag(0.5,1,1).
  mat3inv(r.KPEL[k], adj, d);
  if (d == 0.0f) {
    warning(st, UNIT_LISTING, "DET3=0", "elliptical kappa inversion");
    // A singular tensor is reported, not refused; the tiny divisor keeps the loop below from
    // dividing by zero.
    d = 1.0e-20f;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.RKPEL[k][i][j] = adj[i][j] / d;
  r.KRK[k] = mat3mul(mat3mul(r.RKPEL[k], st.cellmodule.GRECIP), r.RKPEL[k]);
}

// Drops earlier contents and gives each set neutral values: an identity tensor and kappa' of 1. A
// kappa' that a set line does not supply therefore stays 1. NKAPPA must be set and not negative
// before the call.
void alloc_tables(ZernaState& st) {
  Params& p = st.params;
  ParamRef& r = st.param_ref;
  const size_t n = static_cast<size_t>(p.NKAPPA);
  r.KPEL.assign(n, Mat3f{});
  r.RKPEL.assign(n, Mat3f{});
  r.KRK.assign(n, Mat3f{});
  p.KAPEL.assign(n, ' ');
  p.IFZ.assign(n, 0);
  p.KAPA1.assign(n, std::array<float, 6>{1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f});
  std::array<float, 7> ones{};
  ones.fill(1.0f);
  p.KAPA2.assign(n, ones);
  r.KAP2INV.assign(n, std::array<float, 8>{});
  p.KATOMS.assign(n, 0);
}

}  // namespace

void readparkap(ZernaState& st, std::string& line, int& nline) {
  Params& p = st.params;
  ParamRef& r = st.param_ref;
  st.io.to_check("Starting Subroutine READPARKAP");
  if (st.checkpars.FLAG_KAPPA == 1) errw(st, 0, "DUPLICATE KAPPA INSTRUCTION IN PARAMETERS");
  st.checkpars.FLAG_KAPPA = 1;
  std::string kw;
  int nk = 0;
  if (!fio::read_list(line, kw, nk) || nk < 0)
    errorw(st, 0, "EXPECTING KAPPA nb in Parameter file", line);
  // The count is checked before it reaches NKAPPA, because alloc_tables sizes its tables from it.
  // Zero is accepted and leaves them empty.
  check_number(st, nk, 0, kMostKappaSets, par_source(st, line), "NUMBER OF KAPPA SETS");
  p.NKAPPA = nk;
  // Defaults for a header without a mode word: one kappa and one kappa' per set.
  p.KAPPA_MODE = "K1K2";
  p.NKP2 = 1;
  if (ptext::nbwords(line) == 3) {
    std::string mode;
    if (!fio::read_list(line, kw, nk, mode))
      errorw(st, 0, "", line, "EXPECTING KAPPA nb KAPPA_MODE in moleculars parameters file");
    p.KAPPA_MODE = ptext::field(mode, 5);
  }
  st.io.to_check(fio::free_line({"Read kappa option ", ptext::pad(p.KAPPA_MODE, 5)}));
  // The mode word is read without case: the writer always spells it
  // "LEVEL", so a lower-case word must mean the same to read its file back.
  p.KAPPA_MODE = ptext::upper(p.KAPPA_MODE);
  if (p.KAPPA_MODE == "LEVEL") p.NKP2 = 7;
  // Six KAPA1 slots plus the kappa' values per set, whether or not the set is elliptical. Three
  // sets take 3 * 7 = 21 places in K1K2 mode and 3 * 13 = 39 in LEVEL mode.
  p.NKAPPAR = (p.NKP2 + 6) * p.NKAPPA;
  alloc_tables(st);

  int nell = 0;
  for (int k = 1; k <= p.NKAPPA; ++k) {
    const size_t ks = static_cast<size_t>(k - 1);
    // Set lines are read at the full line length: in LEVEL mode an
    // elliptical set line is wider than 100 columns.
    if (!par_getline(st, line, kSetLineWidth))
      errorw(st, k, "Premature end of parameters file while reading kappa set #",
             "file: " + par_name(st), fio::free_line({"expecting", p.NKAPPA, "kappa sets"}));
    ++nline;
    // A padded working copy: column 1 and the 99 columns after it exist even for a blank line,
    // while `line` keeps the original text for the messages.
    std::string l = ptext::pad(line, kSetLineWidth);
    size_t bang = l.find('!');
    // The comment is overwritten with blanks rather than cut off, so the fixed width holds.
    if (bang != std::string::npos) l.replace(bang, kSetLineWidth - bang, kSetLineWidth - bang, ' ');
    // The first set line settles the format for the whole section. A plain LEVEL line has one
    // kappa and seven kappa', eight numbers, and so stays within the limit of 8 words.
    if (k == 1) {
      r.PARVERSION = 3;
      // An elliptical line in LEVEL mode holds up to 13 numbers: the word
      // count tells an old file only from a line without the E.
      if (l[0] != 'E' && ptext::nbwords(l.substr(1, 99)) > 8) {
        r.PARVERSION = 2;
        st.io.to_check(fio::free_line({"Zerna Format  Version:", 2}));
      }
    }
    auto& k1 = p.KAPA1[ks];
    auto& k2 = p.KAPA2[ks];
    if (r.PARVERSION == 2) {
      // The leading integer is read only to step over it; it is not stored.
      int isf = 0;
      if (!fio::read_list(l, isf, k1[0], k2[0]))
        errorw(st, 0, line, " ", "ERROR READING PARAMETER FILE EXPECTING: ISF K K'");
      continue;
    }
    if (l[0] == 'E') {
      // This mark is what update_kapel later tests. The letter is then blanked in the copy so that
      // the list reader meets only numbers.
      p.KAPEL[ks] = 'E';
      l[0] = ' ';
      ++nell;
      // Six components and the first kappa'; in LEVEL mode the set's further
      // kappa' may follow ("/" or the end of the line keeps the rest).
      fio::ListReader rd(l);
      for (float& v : k1) rd >> v;
      rd >> k2[0];
      // A short line is accepted after the first kappa'. With eight numbers in LEVEL mode, k2[0]
      // and k2[1] are filled and the other five keep the 1.0 from alloc_tables.
      for (int j = 1; rd && j < p.NKP2 && !rd.at_end(); ++j) rd >> k2[static_cast<size_t>(j)];
      if (!rd) errorw(st, 0, line, " ", "ERROR READING PARAMETER FILE EXPECTING: KAPA1(1:6),KAPA2");
      // Tensor components may be zero or negative, as off-diagonal terms often are, so their range
      // is symmetric; the kappa' values below must be positive.
      for (size_t c = 0; c < 6; ++c)
        check_number(st, k1[c], -kLargestKappa, kLargestKappa, par_source(st, line),
                     "ELLIPTICAL KAPPA #" + std::to_string(c + 1) + " OF SET " + std::to_string(k));
      for (int j = 1; j <= p.NKP2; ++j)
        check_positive(st, k2[static_cast<size_t>(j - 1)], kLargestKappa, par_source(st, line),
                       "KAPPA' #" + std::to_string(j) + " OF SET " + std::to_string(k));
      derive_elliptical(st, ks);
      continue;
    }
    p.KAPPA_MODE = ptext::upper(p.KAPPA_MODE);
    if (p.KAPPA_MODE == "K1K2") {
      if (!fio::read_list(l, k1[0], k2[0]))
        errorw(st, 0, line, " ",
               "ERROR READING MOLECULAR PARAMETERS FILE, EXPECTING:  KAPPA1 KAPPA2");
    } else if (p.KAPPA_MODE == "LEVEL") {
      // Unlike an elliptical line, a plain LEVEL line is asked for its kappa and all seven kappa'.
      fio::ListReader rd(l);
      rd >> k1[0];
      for (int j = 0; j < p.NKP2; ++j) rd >> k2[static_cast<size_t>(j)];
      if (!rd)
        errorw(st, 0, line, "ERROR READING MOLECULAR PARAMETER FILE.",
               "EXPECTING  KP1,KP2_1,KP2_2 KP2_3 KP2_4");
    }
    // The limit is 0.0001 rather than zero, since the inverse squares below grow without bound as
    // kappa approaches zero.
    if (k1[0] < 0.0001f) errw(st, k, "KAPPA1<=0");
    for (int j = 1; j <= p.NKP2; ++j)
      if (k2[static_cast<size_t>(j - 1)] < 0.0001f)
        errw(st, k, "KAPPA2" + ptext::pad(std::to_string(j), 15) + "<=0 ");
    check_positive(st, k1[0], kLargestKappa, par_source(st, line), "KAPPA OF SET " + std::to_string(k));
    for (int j = 1; j <= p.NKP2; ++j)
      check_positive(st, k2[static_cast<size_t>(j - 1)], kLargestKappa, par_source(st, line),
                     "KAPPA' #" + std::to_string(j) + " OF SET " + std::to_string(k));
    auto& inv = r.KAP2INV[ks];
    // KAP2INV holds -1/kappa^2, the derivative of 1/kappa: slot 0 for kappa, slot j for kappa'
    // number j. A kappa of 2 gives -0.25 and a kappa' of 0.5 gives -4.
    inv[0] = -1.0f / (k1[0] * k1[0]);
    for (int j = 1; j <= p.NKP2; ++j)
      inv[static_cast<size_t>(j)] = -1.0f / (k2[static_cast<size_t>(j - 1)] * k2[static_cast<size_t>(j - 1)]);
    std::vector<fio::Value> v{"kappa #", k, k1[0]};
    for (int j = 0; j < p.NKP2; ++j) v.emplace_back(k2[static_cast<size_t>(j)]);
    st.io.to_check(fio::fmt("(A,I4,8F12.5)", v));
  }
  st.checkpars.FLAG_KAPPA = 1;
  if (nell > 0) st.io.to_check(fio::free_line({"Nb of Elliptical Kappas:", nell}));
  st.io.to_check("Done     Subroutine READPARKAP");
  // Starting from the lowest float means that an empty table gives no warning. For an elliptical
  // set the value compared is its 11 component.
  float kmax = -std::numeric_limits<float>::max();
  for (const auto& k1 : p.KAPA1) kmax = std::max(kmax, k1[0]);
  if (kmax > 2.0f) warning(st, UNIT_LISTING, "KAP1>2", fio::fmt_f(kmax, 11, 6));
}

int findkatom(const ZernaState& st, int k) {
  const Params& p = st.params;
  // Scans the atoms on each call; readparprt finds the first atoms of all sets in one pass
  // instead.
  for (int i = 0; i < p.NATOM; ++i)
    if (p.ATOME[static_cast<size_t>(i)].KAPSET == k) return i + 1;
  return 0;
}

void katomsub(ZernaState& st) {
  Params& p = st.params;
  // Counting starts from zero, so the call can be repeated after atoms change sets.
  p.KATOMS.assign(static_cast<size_t>(std::max(p.NKAPPA, 0)), 0);
  for (int i = 0; i < p.NATOM; ++i) {
    const int k = p.ATOME[static_cast<size_t>(i)].KAPSET;
    // Tested before the index is used; set number 0 is refused as well.
    if (k < 1 || k > p.NKAPPA) errorw(st, k, "INVALID KAPPA NUMBER", "FOR ATOM :", fullatom(st, i + 1));
    p.KATOMS[static_cast<size_t>(k - 1)] += 1;
  }
}

void kappa_set_type(ZernaState& st, int k) {
  Params& p = st.params;
  if (k < 1 || k > p.NKAPPA) return;
  // The table only grows here, so types already stored for other sets survive.
  if (p.IFZ.size() < static_cast<size_t>(k)) p.IFZ.resize(static_cast<size_t>(k), 0);
  const int a = findkatom(st, k);
  p.IFZ[static_cast<size_t>(k - 1)] = a > 0 ? p.ATOME[static_cast<size_t>(a - 1)].CHEMNO : 0;
}

void warn_shared_kappa_sets(ZernaState& st) {
  const Params& p = st.params;
  const int natom = std::min(p.NATOM, static_cast<int>(p.ATOME.size()));
  // Each set's users in atom order, the atom whose type is the set's own
  // first: after a merge that need not be the set's first atom.
  auto set_type = [&p](int k) {
    return k >= 1 && static_cast<size_t>(k) <= p.IFZ.size() ? p.IFZ[static_cast<size_t>(k - 1)] : 0;
  };
  std::vector<zlib::KappaSetUser> own, rest;
  std::vector<int> placed;
  for (int i = 0; i < natom; ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    zlib::KappaSetUser u{a.KAPSET, ptext::trim(a.CHEM), ptext::trim(a.NAME) + " " + std::to_string(a.NRES),
                         a.MLEVEL >= 1};
    const int t = set_type(a.KAPSET);
    // Only the first atom of the set's own type moves ahead. If set 2 has type 3 and its atoms
    // have types 5, 3, 3, they are passed on as second, first, third.
    if (t >= 1 && a.CHEMNO == t && std::find(placed.begin(), placed.end(), a.KAPSET) == placed.end()) {
      placed.push_back(a.KAPSET);
      own.push_back(std::move(u));
    } else {
      rest.push_back(std::move(u));
    }
  }
  own.insert(own.end(), rest.begin(), rest.end());
  for (const std::string& text : zlib::shared_kappa_set_warnings(own)) {
    // insert reports false for a text already told, which is then skipped. The prefix marks the
    // entry as a kappa message.
    if (!st.warnmodule.told.insert("kappa\n" + text).second) continue;
    st.io.to_console(text);
    warning(st, UNIT_LISTING, "", text);
  }
}

void update_kapel(ZernaState& st) {
  Params& p = st.params;
  ParamRef& r = st.param_ref;
  const size_t n = static_cast<size_t>(p.NKAPPA);
  // Only the derived matrices are enlarged here; KAPEL and KAPA1 must already hold NKAPPA entries.
  if (r.KPEL.size() < n) r.KPEL.resize(n);
  if (r.RKPEL.size() < n) r.RKPEL.resize(n);
  if (r.KRK.size() < n) r.KRK.resize(n);
  for (size_t k = 0; k < n; ++k) {
    if (p.KAPEL[k] == 'E') {
      derive_elliptical(st, k);
    } else {
      // A plain set keeps its kappa in component 1 alone: (0.98,1,1,0,0,0) as read becomes
      // (0.98,0,0,0,0,0).
      for (int c = 1; c < 6; ++c) p.KAPA1[k][static_cast<size_t>(c)] = 0.0f;
    }
  }
}

std::array<float, 6> kapel_to_vector(const ZernaState& st, int k) {
  // RKPEL is symmetric, so the diagonal and upper triangle carry it whole. The order must match
  // sym6, which kapel_from_vector uses to rebuild it.
  const Mat3f& m = st.param_ref.RKPEL[static_cast<size_t>(k - 1)];
  return {m[0][0], m[1][1], m[2][2], m[0][1], m[0][2], m[1][2]};
}

void kapel_from_vector(ZernaState& st, int k, const std::array<float, 6>& v) {
  const size_t ks = static_cast<size_t>(k - 1);
  ParamRef& r = st.param_ref;
  r.RKPEL[ks] = sym6(v);
  Mat3f adj{};
  float d = 0.0f;
  // Inverting the inverse gives back K: the vector (0.5,1,1,0,0,0) has determinant 0.5 and yields
  // K = diag(2,1,1).
  mat3inv(r.RKPEL[ks], adj, d);
  if (d == 0.0f) {
    warning(st, UNIT_LISTING, "DET3=0", "invert elliptical kappa");
    d = 1.0e-20f;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.KPEL[ks][i][j] = adj[i][j] / d;
  const Mat3f& K = r.KPEL[ks];
  // KAPA1 must follow the new tensor, otherwise the next update_kapel would rebuild the matrices
  // from the old one.
  st.params.KAPA1[ks] = {K[0][0], K[1][1], K[2][2], K[0][1], K[0][2], K[1][2]};
  r.KRK[ks] = mat3mul(mat3mul(r.RKPEL[ks], st.cellmodule.GRECIP), r.RKPEL[ks]);
}

}  // namespace zerna
