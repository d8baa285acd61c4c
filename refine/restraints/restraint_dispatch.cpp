// The dispatch of one restraint line: its general form and sigma checked,
// its keyword found, the parameters it restrains tested for refinement,
// its atoms and numbers parsed, and its kind called once per atom or atom
// set (or once for the line).
#include <array>
#include <cmath>
#include <vector>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "model/atoms.h"
#include "model/line_tools.h"
#include "restraints/atom_lists.h"
#include "restraints/kind_support.h"
#include "restraints/line_values.h"
#include "restraints/restraints.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using ptext::rtrim;
using ptext::upper;

const char* const kApplied = " applied    ";

// Words of the line (at most 99), each cut to `width` characters.
std::vector<std::string> line_words(const std::string& line, size_t width) {
  // The cut also applies to numbers that are later taken from these words: at width 10,
  // 0.1234567890 is read as 0.12345678. The functions that read atoms are handed the uncut line
  // instead.
  std::vector<std::string> w = ptext::words(line);
  if (w.size() > 99) w.resize(99);
  for (std::string& x : w)
    if (x.size() > width) x.resize(width);
  return w;
}

// Word k (1-based) read as a real; false when absent or not a number.
bool word_real(const std::vector<std::string>& w, size_t k, float& v) {
  if (k < 1 || k > w.size()) return false;
  SeqRead r(w[k - 1]);
  r.real(v);
  return static_cast<bool>(r);
}

// The checks common to both dispatchers: enough words for the keyword and
// a non-zero number as its sigma (the last word, except for UIJALL, whose
// sigma comes before its threshold). False when the line is refused.
bool general_form(ZernaState& st, const std::string& line, const std::vector<std::string>& w, const std::string& key) {
  // Lines that name no atoms: KAPVAL may stand with its sigma alone (every
  // atom), VALKAP with one element and UIJALL with sigma and threshold.
  size_t least = 4;
  if (key == "KAPVAL" || key == "KP1VAL") least = 2;
  else if (key == "VALKAP" || key == "VALKP1" || key == "UIJALL") least = 3;
  if (w.size() < least) {
    rwarn(st, 0, "a restrain requires at least " + std::to_string(least) + " words in line", line);
    return false;
  }
  const size_t sigma_word = key == "UIJALL" ? 2 : w.size();
  float sigma = 0.0f, threshold = 0.0f;
  if (!word_real(w, sigma_word, sigma) || (key == "UIJALL" && !word_real(w, 3, threshold))) {
    rwarn(st, 23, line);
    return false;
  }
  // An infinite or undefined number would pass as a sigma and be dropped.
  if (!std::isfinite(sigma))
    check_line_value(st, LineValue::sigma, sigma, (key.empty() ? std::string("RESTRAINT") : key) + " SIGMA");
  // res_symul and the SIM kinds divide by sigma, so a zero ends the line here. A negative value
  // passes this test.
  if (sigma == 0.0f) {
    rwarn(st, 2, line, "(checked last value in line)");
    return false;
  }
  return true;
}

// The symmetry code of a DISTAN, RIGIDB or RIGUIJ line and the line with
// its SYM part blanked; false when nothing can be read after "SYM".
bool symmetry_code(const std::string& line, std::string& code, std::string& atoms_line) {
  code = std::string(9, ' ');
  atoms_line = line;
  // Reading starts four characters after the S, past SYM and one separator. Everything from SYM to
  // the end is then blanked, not cut, so the atoms and numbers before it keep their columns and
  // the line its length.
  const size_t p = line.find("SYM");
  if (p == std::string::npos) return true;
  std::string c;
  SeqRead r(p + 4 < line.size() ? line.substr(p + 4) : std::string());
  r.word(c, 9);
  if (!r || c.empty()) return false;
  code = ptext::pad(c, 9);
  atoms_line.replace(p, std::string::npos, std::string(line.size() - p, ' '));
  return true;
}

// Refined variables of the classes the dispatch tests.
struct Classes {
  bool xyz, uij, pops, kappa, kp1, kp2, pval, p00;
  explicit Classes(const ZernaState& st) {
    const RefineVars& v = st.refvars;
    xyz = v.nref_xyz > 0;
    uij = v.nref_uij > 0;
    pops = v.nref_plm > 0;
    kappa = v.nref_kappa > 0;
    kp1 = v.nref_kappa1 > 0;
    kp2 = v.nref_kappa2 > 0;
    pval = v.nref_pval > 0;
    p00 = v.nref_p00 > 0;
  }
};

// Calls f(atom) for every group of one atom.
template <class F>
void per_atom(ZernaState& st, F f) {
  AtomRead& ar = st.atomread;
  for (int g = 1; g <= ar.ngroup; ++g) f(ar.at(g, 1));
}

// The list of keywords is printed for the first unknown line only, while each unknown line gets
// its own warning.
void unknown_cases(ZernaState& st, const std::string& key, const std::string& line) {
  if (st.restr.unknown_cases++ == 0) {
    rest_log(st, "");
    rest_log(st, "expecting restraints keywords among :");
    rest_log(st, "WEIGHT XYZRES UIJRES KP1RES KP2RES VALRES ");
    rest_log(st, "DISTAN ANGLER PLANAR KAPVAL ");
    rest_log(st, "URATIO UIJRAT UIJPLU RIGIDB BIJMIN UIJALL ISOTRO");
    rest_log(st, "SIMUIJ SIMPLM SIMVAL SIMKAP SIMKP2 SIMKP1 SIMDIS SIMANG");
    rest_log(st, "");
  }
  rwarn(st, 0, key, rtrim(line));
}

// The target and sigma of a line whose atoms were found: both read and possible.
void check_target_sigma(ZernaState& st, const std::string& key, LineValue kind, float t, float s) {
  // Without atoms the values are not judged, and the report is left to dispatch_told. A negative
  // nvalues skips the test that two values were read, but both are still checked.
  const AtomRead& ar = st.atomread;
  if (ar.ngroup <= 0) return;
  if (ar.nvalues >= 0 && ar.nvalues < 2) refuse_unread_value(st, key + " TARGET AND SIGMA");
  check_line_value(st, kind, t, key + " TARGET");
  check_line_value(st, LineValue::sigma, s, key + " SIGMA");
}

void check_sigma(ZernaState& st, const std::string& key, float s) {
  check_line_value(st, LineValue::sigma, s, key + " SIGMA");
}

bool is_one_of(const std::string& key, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (key == n) return true;
  return false;
}

// The branches first leave if the parameters they need are not refined, and only then read atoms.
// That order matters: ngroup still holds the mark set by dispatch_told, so the line is passed over
// without a false report of missing atoms. Words count from 1: in most kinds the keyword is 1, an
// atom takes 2 and 3, and its numbers start at 4.
void dispatch_cases(ZernaState& st, const std::string& line) {
  Restr& r = st.restr;
  AtomRead& ar = st.atomread;
  const std::string key = upper(ptext::pad(line, 6));
  const std::vector<std::string> w = line_words(line, 10);
  if (!general_form(st, line, w, key)) return;
  const Classes cls(st);
  const size_t n = w.size();
  std::string status = "    ";
  float t = 0.0f, s = 0.0f;
  auto word = [&](size_t k, float& v) { return word_real(w, k, v); };

  if (is_one_of(key, {"XYZRES", "RESXYZ"})) {
    if (!cls.xyz) return;
    float x[3] = {0, 0, 0}, sig[3] = {0, 0, 0};
    // Seven words carry one sigma for the three axes, nine carry one for each axis; any other
    // count is refused.
    bool ok = (n == 9 || n == 7) && word(4, x[0]) && word(5, x[1]) && word(6, x[2]);
    if (ok && n == 9) ok = word(7, sig[0]) && word(8, sig[1]) && word(9, sig[2]);
    // The comma expression copies the single sigma to the other two axes and yields true, so ok
    // depends on word 7 alone.
    if (ok && n == 7) ok = word(7, sig[0]) && (sig[1] = sig[2] = sig[0], true);
    if (!ok) {
      // A position needs its own three values and one or three sigmas.
      rwarn(st, 0, "XYZRES expects 7 or 9 words: atom, x y z and one or three sigmas", line);
      return;
    }
    for (int k = 0; k < 3; ++k) {
      check_line_value(st, LineValue::coordinate, x[k], key + " TARGET COORDINATE");
      check_sigma(st, key, sig[k]);
    }
    read1atom(st, 1, line);
    // The tag is set only once atoms are known, so a line that matched none is not marked as
    // applied.
    if (ar.ngroup > 0) r.rest_tag = kApplied;
    per_atom(st, [&](int a) { res_xyz(st, a, x, sig, line); });
  } else if (is_one_of(key, {"VALRES", "RESVAL"})) {
    if (!cls.pval) return;
    if (!word(4, t) || !word(5, s)) return rwarn(st, 15, line);
    check_line_value(st, LineValue::population, t, key + " TARGET");
    check_sigma(st, key, s);
    read1atom(st, 1, line);
    if (ar.ngroup > 0) r.rest_tag = kApplied;
    per_atom(st, [&](int a) { res_val(st, a, t, s, line); });
  } else if (is_one_of(key, {"RSYMUL", "RSYPLM"})) {
    const RefineVars& v = st.refvars;
    // Equality means that no refined population is left once valence and p00 are taken away. With
    // 12 refined populations, 8 of them valence and 4 p00, 12 - 8 equals 4 and the line ends here,
    // as there is no multipole to restrain.
    if (v.nref_plm - v.nref_pval == v.nref_p00) return;
    if (!word(5, s)) return rwarn(st, 23, line);
    check_sigma(st, key, s);
    // Two words stand before the atom here, the keyword and the symmetry name, which is why the
    // sigma was taken from word 5.
    read1atom(st, 2, line);
    if (ar.ngroup > 0) r.rest_tag = kApplied;
    per_atom(st, [&](int a) { res_symul(st, a, s, line); });
  } else if (is_one_of(key, {"RESKP1", "KAPPA1", "KP1RES"})) {
    if (!cls.kp1) return;
    if (!word(4, t) || !word(5, s)) return rwarn(st, 15, line);
    check_line_value(st, LineValue::kappa, t, key + " TARGET");
    check_sigma(st, key, s);
    read1atom(st, 1, line);
    if (ar.ngroup <= 0) return;
    r.rest_tag = kApplied;
    // The atoms to use are the first count entries of ar after this call, so the loop must run to
    // count and not to an ngroup taken before it.
    const int count = reduce_kap_iatr(st);
    for (int k = 1; k <= count; ++k) res_k1(st, t, s, ar.at(k, 1), line, k);
  } else if (is_one_of(key, {"RESKP2", "KAPPA2", "KP2RES"})) {
    if (!cls.kp2) return;
    read1atom(st, 1, line);
    if (!word(4, t)) return rwarn(st, 15, line);
    if (!word(5, s)) return rwarn(st, 22, line);
    check_line_value(st, LineValue::kappa, t, key + " TARGET");
    check_sigma(st, key, s);
    if (ar.ngroup <= 0) return;
    const int count = reduce_kap_iatr(st);
    for (int k = 1; k <= count; ++k) res_k2(st, t, s, ar.at(k, 1), line, k);
  } else if (is_one_of(key, {"URATIO", "UIJRAT"})) {
    if (!cls.uij) return;
    readatom2res(st, line, 1, 2, t, s, status);
    check_target_sigma(st, key, LineValue::ratio, t, s);
    for (int g = 1; g <= ar.ngroup; ++g) {
      if (key == "URATIO")
        res_urat(st, t, s, ar.at(g, 1), ar.at(g, 2), line);
      else
        res_uijrat(st, t, s, ar.at(g, 1), ar.at(g, 2), line);
    }
  } else if (key == "UIJPLU") {
    if (!cls.uij) return;
    float v3 = 0.0f;
    // The first two values are both displacements and the third is the sigma, so s does not hold a
    // sigma here as it does in the neighbouring branches.
    read_2atom_nval(st, line, 1, 3, t, s, v3, status);
    if (ar.ngroup > 0) {
      check_line_value(st, LineValue::displacement, t, key + " Urb_plus");
      check_line_value(st, LineValue::displacement, s, key + " Uij_plus");
      check_sigma(st, key, v3);
    }
    for (int g = 1; g <= ar.ngroup; ++g) res_uijplus(st, t, s, v3, ar.at(g, 1), ar.at(g, 2), line);
  } else if (key == "ISOTRO") {
    if (!cls.uij) return;
    read1atom(st, 1, line);
    if (!word(4, s)) return;
    check_sigma(st, key, s);
    per_atom(st, [&](int a) { res_iso(st, s, a, line); });
  } else if (is_one_of(key, {"DISTAN", "RIGIDB", "RIGUIJ"})) {
    if (key == "DISTAN" ? !cls.xyz : !cls.uij) return;
    std::string code, atoms_line;
    if (!symmetry_code(line, code, atoms_line)) return;
    // Checked here, where the line is known, not first deep in the geometry.
    if (!ptext::is_blank(code)) check_line_symmetry_code(st, code);
    // DISTAN has a target and a sigma; RIGIDB and RIGUIJ have one number, so for them t holds the
    // sigma. The atoms come from the blanked line, while the kinds get the full line and the code
    // apart.
    readatom2res(st, atoms_line, 1, key == "DISTAN" ? 2 : 1, t, s, status);
    if (key == "DISTAN")
      check_target_sigma(st, key, LineValue::distance, t, s);
    else if (ar.ngroup > 0)
      check_sigma(st, key, t);
    if (ar.ngroup > 0) r.rest_tag = kApplied;
    // res_dis is called once per pair, but res_rb and res_rigu receive no atom numbers and are
    // called once for the line, so the list in st.atomread has to be intact at this point.
    if (key == "DISTAN") {
      for (int g = 1; g <= ar.ngroup; ++g) res_dis(st, t, s, ar.at(g, 1), ar.at(g, 2), line, code, status);
    } else if (key == "RIGIDB") {
      res_rb(st, t, s, line, code);
    } else {
      res_rigu(st, t, line, code);
    }
  } else if (key == "ANGLER" || key == "LINEAR") {
    if (!cls.xyz) return;
    readatom3res(st, line, 1, 2, t, s, status);
    // LINEAR has no target, so its first value is the sigma and is handed to res_linear as such.
    if (key == "ANGLER")
      check_target_sigma(st, key, LineValue::angle, t, s);
    else if (ar.ngroup > 0)
      check_sigma(st, key, t);
    if (key == "ANGLER" && ar.ngroup > 0) r.rest_tag = kApplied;
    for (int g = 1; g <= ar.ngroup; ++g) {
      if (key == "ANGLER")
        res_ang(st, t, s, ar.at(g, 1), ar.at(g, 2), ar.at(g, 3), line, status);
      else
        res_linear(st, t, ar.at(g, 1), ar.at(g, 2), ar.at(g, 3), line, status);
    }
  } else if (key == "CHIVOL") {
    if (!cls.xyz) return;
    readatom4res(st, line, 1, 2, t, s, status);
    check_target_sigma(st, key, LineValue::chiral_volume, t, s);
    if (ar.ngroup > 0) r.rest_tag = kApplied;
    for (int g = 1; g <= ar.ngroup; ++g)
      res_chiv(st, t, s, ar.at(g, 1), ar.at(g, 2), ar.at(g, 3), ar.at(g, 4), line, status);
  } else if (key == "PLANAR") {
    if (!cls.xyz) return;
    readatomsplan(st, line, 2, 1, s, UNIT_RESTRAINTS_LOG, status);
    if (ar.ngroup <= 0) return;
    // Three atoms always lie in a plane, so a smaller set would restrain nothing.
    if (ar.natgroup < 4) return rwarn(st, 11, line, "EXPECTING AT LEAST 4 ATOMS TO DEFINE PLANE RESTRAINt");
    check_sigma(st, key, s);
    r.rest_tag = kApplied;
    std::vector<int> set(static_cast<size_t>(ar.natgroup));
    for (int g = 1; g <= ar.ngroup; ++g) {
      // A group whose first atom is 0 ends the list, even if ngroup is larger.
      if (ar.at(g, 1) == 0) break;
      for (int k = 1; k <= ar.natgroup; ++k) set[static_cast<size_t>(k - 1)] = ar.at(g, k);
      res_pla(st, ar.natgroup, s, set.data(), line);
    }
  } else if (is_one_of(key, {"KAPVAL", "KP1VAL"})) {
    if (cls.kappa) res_kapval(st, line);
  } else if (is_one_of(key, {"VALKAP", "VALKP1"})) {
    if (cls.pval) res_valkap(st, line);
  } else if (key == "RP0VAL") {
    if (cls.pval) res_rp0val(st, line);
  } else if (key == "BIJMIN") {
    if (!cls.uij) return;
    // The line is first tried as one that names an atom. Only when that finds none is it read
    // again through readatres, with natgroup set to 1 beforehand, and each group then supplies one
    // atom.
    AtomList30 atoms{};
    readatoms(st, line, 1, 1, atoms, t, s);
    if (atoms[0] != 0) {
      check_line_value(st, LineValue::b_value, t, key + " Bmin");
      check_sigma(st, key, s);
      r.rest_tag = kApplied;
      res_bijmin(st, t, s, atoms[0], line);
      return;
    }
    ar.natgroup = 1;
    readatres(st, line, 1, 2, t, s, status);
    if (ar.ngroup > 0) {
      check_line_value(st, LineValue::b_value, t, key + " Bmin");
      check_sigma(st, key, s);
      r.rest_tag = kApplied;
    }
    for (int g = 1; g <= ar.ngroup && ar.at(g, 1) != 0; ++g) res_bijmin(st, t, s, ar.at(g, 1), line);
  } else if (key == "UIJALL") {
    if (!cls.uij) return;
    // UIJALL names no atoms, so its numbers are read again straight from the text behind the
    // six-letter keyword. ngroup keeps its mark, and no atoms are reported as missing.
    SeqRead rd(line.size() > 6 ? line.substr(6) : std::string());
    float sig = 0.0f, threshold = 0.0f;
    rd.real(sig).real(threshold);
    if (!rd) return;
    check_sigma(st, key, sig);
    check_line_value(st, LineValue::b_value, threshold, key + " THRESHOLD");
    const std::array<float, 6>& c = uij_factors(st);
    const float sig6[6] = {sig, sig, sig, sig, sig, sig};
    // The target of each atom is its own current U, so the restraint does not pull towards a new
    // value but holds back shifts from the present one. With a threshold of 5, an atom at B 5.0 is
    // passed over and one at 5.1 is held. Isotropic atoms are not touched.
    for (int a = 1; a <= st.params.NATOM; ++a) {
      if (!is_aniso(st, a) || bequiv(st, a) <= threshold) continue;
      const int p0 = atom_p0(st, a);
      float u[6];
      // res_uij is given U, so the stored parameters are divided by their factors first.
      for (int k = 0; k < 6; ++k) u[k] = par_of(st, p0 + 5 + k) / c[static_cast<size_t>(k)];
      res_uij(st, u, sig6, a, line);
    }
  } else if (is_one_of(key, {"UIJRES", "RESUIJ"})) {
    if (!cls.uij) return;
    read1atom(st, 1, line);
    if (ar.ngroup <= 0) return;
    r.rest_tag = kApplied;
    float u[6] = {0, 0, 0, 0, 0, 0}, sig[6] = {0, 0, 0, 0, 0, 0};
    // The first atom decides how the numbers are read for the whole line: one value and one sigma
    // if it is isotropic, otherwise six values followed by one or six sigmas.
    const int first = ar.at(1, 1);
    if (!is_aniso(st, first)) {
      if (!(word(4, u[0]) && word(5, sig[0]))) rwarn(st, 25, line);
      for (float& x : sig) x = sig[0];
    } else {
      bool ok = true;
      for (int k = 0; k < 6 && ok; ++k) ok = word(static_cast<size_t>(4 + k), u[k]);
      // Six sigmas in words 10 to 15 are tried first. If one is missing, whatever was already read
      // is overwritten: a line of 10 words puts word 10 into sig[0] and from there into the other
      // five.
      bool six = ok;
      for (int k = 0; k < 6 && six; ++k) six = word(static_cast<size_t>(10 + k), sig[k]);
      if (!six) {
        ok = ok && word(10, sig[0]);
        for (float& x : sig) x = sig[0];
        if (!ok) rwarn(st, 26, line);
      }
    }
    for (int k = 0; k < 6; ++k) {
      check_line_value(st, LineValue::displacement, u[k], key + " TARGET");
      check_sigma(st, key, sig[k]);
    }
    per_atom(st, [&](int a) { res_uij(st, u, sig, a, line); });
  } else {
    unknown_cases(st, key, line);
  }
}

// SIM lines follow the same pattern as dispatch_cases but carry no target: v1 receives the sigma
// and the kinds compare parameters with each other. general_form gets an empty key, so at least
// four words are needed and the last must be a non-zero number.
void dispatch_sim(ZernaState& st, const std::string& line) {
  Restr& r = st.restr;
  AtomRead& ar = st.atomread;
  const std::string key = ptext::pad(line, 6).substr(0, 6);
  const std::vector<std::string> w = line_words(line, 6);
  if (!general_form(st, line, w, std::string())) return;
  const Classes cls(st);
  std::string status = "    ";
  float v1 = 0.0f, v2 = 0.0f;

  if (key == "SIMUIJ") {
    if (!cls.uij) return;
    readatom2res(st, line, 1, 1, v1, v2, status);
    if (ar.ngroup > 0) check_sigma(st, key, v1);
    res_simuij(st, v1, line);
  } else if (key == "SIMPVM" || key == "SIMPLM" || key == "SIMVAL") {
    const bool run = key == "SIMPVM" ? (cls.pops || cls.pval) : key == "SIMPLM" ? cls.pops : cls.pval;
    if (!run) return;
    readatom1res(st, line, 1, v1, v2, status);
    if (ar.ngroup < 2) return;
    check_sigma(st, key, v1);
    res_simplm(st, v1, key == "SIMVAL" ? 1 : key == "SIMPLM" ? 2 : 3, line);
  } else if (key == "SIMKAP" || key == "SIMKP1" || key == "SIMKP2") {
    if (!(key == "SIMKAP" ? cls.kappa : key == "SIMKP1" ? cls.kp1 : cls.kp2)) return;
    readatom1res(st, line, 1, v1, v2, status);
    if (ar.ngroup <= 0) return;
    check_sigma(st, key, v1);
    // SIMKAP runs both passes, kappa first, and the second pass works on the atom list that the
    // first has shortened.
    if (key != "SIMKP2") res_simkp1(st, v1, line);
    if (key != "SIMKP1") res_simkp2(st, v1, line);
  } else if (key == "SIMK12") {
    if (!cls.kappa) return;
    // general_form has already asked for at least four words, so exactly four remain: the keyword,
    // two for the atom, and the sigma.
    if (w.size() > 4) return rwarn(st, 0, line, "only read 1 atom can be read in this restrain");
    float s = 0.0f;
    if (!word_real(w, 4, s)) return rwarn(st, 23, line);
    if (s == 0.0f) return rwarn(st, 2, line);
    check_sigma(st, key, s);
    read1atom(st, 1, line);
    if (ar.ngroup <= 0) return;
    const int count = reduce_kap_iatr(st);
    for (int k = 1; k <= count; ++k) res_simk12(st, s, ar.at(k, 1), line, k);
  } else if (key == "SIMDIS" || key == "SIMANG") {
    if (!cls.xyz) return;
    if (key == "SIMDIS")
      readatsimdis(st, line, v1, status);
    else
      readatsimang(st, line, v1, status);
    if (ar.ngroup <= 0) return;
    check_sigma(st, key, v1);
    r.rest_tag = kApplied;
    if (key == "SIMDIS")
      res_simdis(st, v1, line, status);
    else
      res_simang(st, v1, line, status);
  } else {
    rwarn(st, 0, " Unknown RESTRAINt SIM Keyword :", rtrim(line));
    if (r.unknown_sim++ == 0) {
      rest_log(st, "SIMilarity RESTRAINt  expecting :  SIMDIS SIMANG ");
      rest_log(st, "SIMUIJ SIMPLM SIMVAL SIMKAP SIMKP1 SIMK12 SIMKP2 ");
    }
  }
}

}  // namespace

namespace {

// A kind that reads its atoms and finds none leaves an empty list; a kind
// that does not apply (its parameters not refined) reads nothing and leaves
// the mark. The line costs only itself, but the user is told.
constexpr int32_t kNotRead = -1;

// ngroup carries the outcome back from the dispatcher: -1 with an empty unread means that nothing
// was read and stays silent, 0 means that no atom was found, and a positive count with names in
// missing means that the line acts on part of its atoms. This function turns the outcome into at
// most one message for the same line of the same restraint file.
void dispatch_told(ZernaState& st, const std::string& line, void (*dispatch)(ZernaState&, const std::string&)) {
  AtomRead& ar = st.atomread;
  ar.release();
  ar.missing.clear();
  ar.ngroup = kNotRead;
  ar.unread.clear();
  dispatch(st, line);
  // A line whose form kept its atoms from being read is not one of missing
  // atoms: say why it was not applied.
  if (!ar.unread.empty() && !st.restr.measuring &&
      st.restr.unmatched_told.insert(rtrim(st.filenames.RESTFILE) + '\n' + ptext::trim(line)).second)
    warning(st, UNIT_LISTING, "", "RESTRAINT LINE NOT READ (" + ar.unread + "), not applied:", ptext::trim(line));
  // Atoms found and names not found (the reading that was taken lists
  // them): the line holds the atoms found only.
  const bool none = ar.ngroup == 0 && ar.unread.empty();
  // The insert comes last in the condition, so a measuring pass or a line without trouble does not
  // enter the set and cannot use up the single message. The file name is part of the key, so the
  // same text in another file is reported again. A line just reported as not read has the same key
  // and gets no second message.
  if (!st.restr.measuring && (none || (ar.ngroup > 0 && !ar.missing.empty())) &&
      st.restr.unmatched_told.insert(rtrim(st.filenames.RESTFILE) + '\n' + ptext::trim(line)).second) {
    std::string names;
    for (const std::string& m : ar.missing) names += (names.empty() ? "" : ", ") + m;
    const std::string said = "RESTRAINT LINE WITH AN ATOM NOT IN THE MODEL (misspelt name or residue?), ";
    rwarn(st, 5, line);
    warning(st, UNIT_LISTING, "", said + (none ? "not applied:" : "acts without " + names + ":"), ptext::trim(line));
  }
  ar.release();
  ar.missing.clear();
  ar.unread.clear();
}

}  // namespace

// The atom list lives for one line.
void restraincases(ZernaState& st, const std::string& line) { dispatch_told(st, line, dispatch_cases); }

void restraincasim(ZernaState& st, const std::string& line) { dispatch_told(st, line, dispatch_sim); }

}  // namespace zerna
