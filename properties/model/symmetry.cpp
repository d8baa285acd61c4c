// The numbered operator list of the model and the ORTEP codes that name its
// operators: card parsing, expansion with the inversion and the centring
// vectors, decoding and application of codes.
#include "properties/model/symmetry.h"

#include <cctype>
#include <cmath>
#include <ostream>

#include "Lib/fortran_io.h"
#include "Lib/ortep_code.h"
#include "Lib/spacegroups.h"
#include "properties/core/errors.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Further centring vectors of a lattice letter.
std::vector<Vec3> centring_vectors(char mode) {
  // The zero vector is left out, so the caller adds one to the size: F gives three vectors and
  // four translations. P and unknown letters both give an empty list.
  const double h = 0.5, t = 1.0 / 3.0, tt = 2.0 / 3.0;
  switch (mode) {
    case 'A': return {{0, h, h}};
    case 'B': return {{h, 0, h}};
    case 'C': return {{h, h, 0}};
    case 'I': return {{h, h, h}};
    case 'R': return {{t, tt, tt}, {tt, t, t}};
    case 'F': return {{0, h, h}, {h, 0, h}, {h, h, 0}};
    default: return {};
  }
}

// One component of a card ("-X+1/2", "1/2-Y", "X-Y"): rotation row and
// translation; false when the text is not of that form.
constexpr int kLargestCardNumber = 999;

// Works through signed terms from left to right: an axis letter sets its place in the row, a
// number adds to the translation. "1/2-Y" gives the row {0, -1, 0} and t = 0.5. An empty text
// returns false, since no term was read.
bool parse_component(const std::string& part, std::array<double, 3>& row, double& t) {
  row = {0, 0, 0};
  t = 0.0;
  size_t p = 0;
  bool any = false;
  while (p < part.size()) {
    double sign = 1.0;
    if (part[p] == '+' || part[p] == '-') {
      sign = part[p] == '-' ? -1.0 : 1.0;
      ++p;
    }
    // A sign with nothing after it, as in "X+", is refused here, before part[p] is read past the
    // last term.
    if (p >= part.size()) return false;
    const char c = part[p];
    if (c == 'X' || c == 'Y' || c == 'Z') {
      row[static_cast<size_t>(c - 'X')] = sign;
      ++p;
    } else if (vt::is_digit(c)) {
      // Translations are small fractions: a longer number is a damaged card.
      int num = 0;
      while (p < part.size() && vt::is_digit(part[p])) {
        num = 10 * num + (part[p++] - '0');
        // Testing after each digit keeps num at 999 or less before the next multiplication by ten,
        // so a long run of digits cannot overflow the int.
        if (num > kLargestCardNumber) return false;
      }
      double v = num;
      if (p < part.size() && part[p] == '/') {
        ++p;
        int den = 0;
        bool digits = false;
        while (p < part.size() && vt::is_digit(part[p])) {
          den = 10 * den + (part[p++] - '0');
          digits = true;
          if (den > kLargestCardNumber) return false;
        }
        if (!digits) return false;
        if (den == 0) return false;
        // Single-precision division widened, as the tables of the suite are.
        v = static_cast<double>(static_cast<float>(num) / static_cast<float>(den));
      }
      // A number has to end the text or be followed by a sign. "2X" is therefore refused, and a
      // row holds nothing but -1, 0 and 1.
      if (p < part.size() && part[p] != '+' && part[p] != '-') return false;
      t += sign * v;
    } else {
      return false;
    }
    any = true;
  }
  return any;
}

}  // namespace

// For the known letters this has to stay equal to the size of centring_vectors plus one, as
// set_symmetry_mol counts from that list. Only this function tells an unknown letter (0) from P
// (1).
int lattice_translations(char mode) {
  switch (mode) {
    case 'P': return 1;
    case 'A': case 'B': case 'C': case 'I': return 2;
    case 'R': return 3;
    case 'F': return 4;
    default: return 0;
  }
}

// Goes back from the full operator count to the number of cards. With nsym = 8, an inversion
// centre and lattice C, 8 / (2 * 2) gives 2 cards.
int get_independant_nsym(VZernaState& st, const Molecule& mol) {
  if (mol.nsym == 0) errorw(st, 0, "INCORRECT NUMBER OF SYMMETRY OPERATORS");
  if (mol.cell_mode == ' ')
    errorw(st, 0, " NO LATTICE MODE SPECIFIED IN \"SYMM\" line", " expecting P A B C I F or R ");
  const int L = lattice_translations(mol.cell_mode);
  if (L == 0) errorw(st, 0, "UNKNOWN LATTICE MODE IN \"SYMM\" ", " expecting P A B C I F or R ");
  const int m = mol.centro ? 2 : 1;
  return static_cast<int>(static_cast<double>(mol.nsym) / static_cast<double>(m * L));
}

// Expects mol.nsym to hold the full count already, with the cards in the first places of
// symmcards. With nsym = 8, an inversion centre and lattice C, entries 1-2 come from the cards,
// 3-4 are their inverses, and 5-8 repeat those four shifted by (1/2, 1/2, 0).
void set_symmetry_mol(VZernaState& st, Molecule& mol) {
  const std::vector<Vec3> cv = centring_vectors(mol.cell_mode);
  const int L = static_cast<int>(cv.size()) + 1;
  const int m = mol.centro ? 2 : 1;
  // nsym has to be a multiple of L * m: the division drops a remainder, and the entries beyond L *
  // m * n would keep their zero matrices.
  const int n = mol.nsym / (L * m);
  std::vector<Mat3> rot(static_cast<size_t>(mol.nsym), Mat3{});
  std::vector<Vec3> tr(static_cast<size_t>(mol.nsym), Vec3{});
  for (int i = 1; i <= n; ++i) {
    std::string& card = mol.symmcards[static_cast<size_t>(i - 1)];
    // Upper case is written back into the model, so later users of symmcards see the changed text.
    // The character test and parse_component know only capital X, Y and Z.
    card = vt::upper(card);
    const std::string c = vt::rtrim(card);
    for (char ch : c) {
      const bool ok = (ch >= '1' && ch <= '9') || ch == '/' || ch == '+' || ch == '-' || ch == ' ' || ch == 'X' ||
                      ch == 'Y' || ch == 'Z' || ch == ',';
      if (!ok) errorw(st, i, "ERROR IN SYMMETRY OPERATOR No :", c, " ");
    }
    std::vector<std::string> parts(1);
    for (char ch : c) {
      if (ch == ',')
        parts.emplace_back();
      else if (ch != ' ')
        parts.back() += ch;
    }
    if (parts.size() > 3) errorw(st, i, "ERROR IN SYMMETRY OPERATOR No :", c, " more than three components");
    for (size_t k = 0; k < parts.size(); ++k) {
      // An empty or absent component leaves its row and translation at zero, and goes in that form
      // to the check of the whole set below.
      if (parts[k].empty()) continue;
      std::array<double, 3> row{};
      double t = 0.0;
      if (parts[k].find("/0") != std::string::npos)
        errorw(st, i, "Error in symmetry operator: ", parts[k], " denominator of translation fraction cannot be zero");
      if (!parse_component(parts[k], row, t))
        errorw(st, i, "Error in symmetry operator: ", parts[k],
               " expecting X, Y, Z with signs and fractions of whole numbers up to " +
                   std::to_string(kLargestCardNumber) + "  (file " + vt::trim(st.filemodule.paramfil) + ")");
      rot[static_cast<size_t>(i - 1)][k] = row;
      tr[static_cast<size_t>(i - 1)][k] = t;
    }
  }
  {
    // Checked as the refinement program checks them: a set that is no group
    // would give images no crystal of the group has.
    std::vector<zlib::CardOp> cards(static_cast<size_t>(std::max(n, 0)));
    for (size_t i = 0; i < cards.size(); ++i)
      for (size_t r = 0; r < 3; ++r) {
        // CardOp takes whole numbers. The parsed entries are exactly -1, 0 or 1, so rounding loses
        // nothing.
        for (size_t j = 0; j < 3; ++j) cards[i].r[r][j] = static_cast<int>(std::lround(rot[i][r][j]));
        cards[i].t[r] = tr[i][r];
      }
    // The check runs before the expansion and sees the cards alone, with lattice and inversion
    // passed beside them. An empty `why` accepts the set; a positive `card` names the faulty card,
    // otherwise the set as a whole is refused.
    const zlib::CardFault f = zlib::card_set_fault(cards, mol.cell_mode, mol.centro);
    if (!f.why.empty())
      errorw(st, f.card,
             f.card > 0 ? "INVALID SYMMETRY CARD No " + std::to_string(f.card) + " : " + vt::rtrim(mol.symmcards[static_cast<size_t>(f.card - 1)])
                        : std::string("INVALID SYMMETRY CARD SET"),
             f.why, "file: " + vt::trim(st.filemodule.paramfil));
  }
  // The partner of (R, t) is (-R, t): the point is inverted through the origin first and the
  // operator applied after, so the translation keeps its sign.
  if (mol.centro) {
    for (int i = 0; i < n; ++i) {
      for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 3; ++j) rot[static_cast<size_t>(n + i)][r][j] = -rot[static_cast<size_t>(i)][r][j];
      tr[static_cast<size_t>(n + i)] = tr[static_cast<size_t>(i)];
    }
  }
  // Starts at 1 because block 0, without centring, is already filled. It must follow the inversion
  // step, whose entries are copied too. Sums are not brought back into the cell: 1/2 + 1/2 stays
  // 1.
  for (int j = 1; j < L; ++j) {
    for (int k = 0; k < m * n; ++k) {
      const size_t to = static_cast<size_t>(j * m * n + k);
      rot[to] = rot[static_cast<size_t>(k)];
      for (int c = 0; c < 3; ++c) tr[to][c] = tr[static_cast<size_t>(k)][c] + cv[static_cast<size_t>(j - 1)][c];
    }
  }
  mol.rot_sym = rot;
  mol.tran_sym = tr;
}

// Both vectors need at least nsym entries. Each printed line holds one row of the rotation and the
// translation component belonging to it.
void write_symmetry(int nsym, const std::vector<Mat3>& rot, const std::vector<Vec3>& tran, std::ostream& out) {
  const std::string rule(44, '=');
  out << " symmetry operation : " << '\n' << " rotation matrix & translation vector" << '\n' << rule << '\n';
  for (int i = 0; i < nsym; ++i) {
    out << " symmetry no " << fio::fmt_i(i + 1, 4) << '\n';
    for (int r = 0; r < 3; ++r)
      out << fio::fmt("(3F6.3,10X,F6.3)", {rot[static_cast<size_t>(i)][r][0], rot[static_cast<size_t>(i)][r][1],
                                          rot[static_cast<size_t>(i)][r][2], tran[static_cast<size_t>(i)][r]})
          << '\n';
    out << rule << '\n';
  }
}

// ---- ORTEP codes ----------------------------------------------------------------

Vec3 suffix_translation(const std::string& s_in) {
  const std::string s = vt::trim(s_in);
  const double h = 0.5;
  if (s == "+A") return {0, h, h};
  if (s == "+B") return {h, 0, h};
  if (s == "+C") return {h, h, 0};
  if (s == "+I") return {h, h, h};
  if (s == "-A") return {0, -h, -h};
  if (s == "-B") return {-h, 0, -h};
  if (s == "-C") return {-h, -h, 0};
  if (s == "-I") return {-h, -h, -h};
  // The rhombohedral suffixes the refinement program writes (codes of eight
  // characters), with its vectors.
  if (s == "+R1") return {2.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};
  if (s == "+R2") return {1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0};
  return {0, 0, 0};
}

// Base-5 numbering with the last axis running fastest: (-2, -2, -2) gives 1, no shift gives 63,
// and (2, 2, 2) gives 125. That leaves 0 free to mark a shift outside the table.
int translation_index(int ta, int tb, int tc) {
  if (std::abs(ta) > 2 || std::abs(tb) > 2 || std::abs(tc) > 2) return 0;
  return 25 * (ta + 2) + 5 * (tb + 2) + (tc + 2) + 1;
}

// Inverse of translation_index: k = 63 gives q = 62 and the shift (0, 0, 0). The 0 that marks a
// shift outside the table must be kept out by the caller, as it does not decode to a valid one.
std::array<int, 3> abcfract(int k) {
  const int q = k - 1;
  return {q / 25 - 2, (q / 5) % 5 - 2, q % 5 - 2};
}

namespace {

// What may follow the five digits of a code: nothing, or a centring suffix
// ("+C", "-A", "+R1"). A sixth digit makes no code: "555011" is not 55501.
bool code_tail_ok(const std::string& code) {
  const std::string t = vt::trim(code.size() > 5 ? code.substr(5) : std::string());
  if (t.empty()) return true;
  // The suffix is a sign with one or two letters or digits. Only its form is tested here;
  // suffix_translation decides which ones carry a vector.
  if ((t[0] != '+' && t[0] != '-') || t.size() < 2 || t.size() > 3) return false;
  for (size_t i = 1; i < t.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(t[i]))) return false;
  return true;
}

}  // namespace

bool read_code(const std::string& code, std::array<int, 3>& itr, int& isym) {
  // A refused code leaves itr and isym as they were, because both are written only after the two
  // tests have passed.
  if (!code_tail_ok(code)) return false;
  // The digits as the refinement program reads them: a digit 0 is no shift
  // there, so an axis atom or an EQUIV copy is the same atom in both.
  zlib::OrtepDigits d;
  if (!zlib::read_ortep_digits(code, d)) return false;
  // Shifts are stored in the digit form, where 5 means none, so users subtract 5 again: a shift of
  // +1 is kept as 6.
  for (int k = 0; k < 3; ++k) itr[k] = d.shift[static_cast<size_t>(k)] + 5;
  isym = d.number;
  return true;
}

// Besides decoding, this may change `code`: in an interactive run an unreadable one becomes 55501,
// and any suffix it had is dropped with it. With a command file it is reported through errorw
// instead.
void decodesymortep(VZernaState& st, std::array<int, 3>& itr, int& isym, std::string& code, Vec3& transabci,
                    int iprint) {
  const bool interactive = !st.filemodule.inpexist;
  if (!read_code(code, itr, isym)) {
    // A command file's code taken as 55501 would compute another property.
    if (!interactive)
      errorw(st, 0, "ERROR READING ORTEP SYMMETRY CODE " + vt::trim(code), "expecting an ORTEP code such as 55501");
    const std::string l = fio::free_line({"ERROR READING ORTEP SYMMETRY CODE ", code, "  replaced by 55501"});
    if (interactive) con(st, l);
    lst(st, l);
    code = "55501";
    itr = {5, 5, 5};
    isym = 1;
  }
  if (iprint == 1) {
    if (interactive) con_free(st, {"----> Selected Symmetry Code= ", code});
    lst(st, " -----> Selected Symmetry code = " + code);
  } else {
    lst_free(st, {"symmetry code applied on atom for local axis ", code});
  }
  // Padding to eight characters makes sure there is something to take from character 6 on.
  // "55501+R1" yields "+R1", while a plain five-digit code yields blanks and so a zero vector.
  transabci = suffix_translation(vt::from(vt::pad(code, 8), 6));
}

// Interactively the question is repeated until a code can be read. A command file could not
// correct its answer, so there the first bad code goes to errorw.
void symortep(VZernaState& st, std::array<int, 3>& itr, int& isym, std::string& abci) {
  for (;;) {
    abci = "  ";
    std::string ans;
    // Read wider than a code, so that a longer answer is refused, not cut.
    askanswer_char(st, ans, 40, "55501", false, " Associated ORTEP symmetry code [55501]: ", "-----> Symmetry code = ");
    const std::string a = vt::pad(ans, 7);
    const bool ok = read_code(ans, itr, isym);
    if (a[5] == '+') {
      const char L = static_cast<char>(std::toupper(static_cast<unsigned char>(a[6])));
      abci = (L == 'A' || L == 'B' || L == 'C' || L == 'I') ? std::string("+") + L : std::string("  ");
    }
    if (ok) {
      if (!st.filemodule.inpexist) con(st, "");
      return;
    }
    if (!st.filemodule.inpexist) con_free(st, {"  ERROR READING SYMMETRY CODE ", ans});
    lst(st, fio::fmt("(A/)", {"ERROR READING SYMMETRY CODE " + ans}));
    if (st.filemodule.inpexist)
      errorw(st, 0, "ERROR READING SYMMETRY CODE " + vt::trim(ans), "expecting an ORTEP code such as 55501");
  }
}

// Accepts short forms: "3" becomes 55503 and "12" becomes 55512, both without a cell shift. An
// empty code returns the point unchanged, and three or four characters are refused as ambiguous in
// length.
void sym_xyz(VZernaState& st, const Vec3& xyz_in, const std::string& code_in, Vec3& xyz_out) {
  const Molecule& mol = st.params.dens_molecul;
  const std::string c = vt::trim(code_in);
  xyz_out = xyz_in;
  if (c.empty()) return;
  std::string code;
  if (c.size() == 1)
    code = "5550" + c;
  else if (c.size() == 2)
    code = "555" + c;
  else if (c.size() >= 5)
    code = vt::head(c, 8);
  else
    errorw(st, 0, "WRONG ORTEP SYMMETRY CODE : " + c,
           " expecting 5 digits and a centring suffix (55501, 65402+C), or an operator number");
  std::array<int, 3> itr{};
  int isym = 0;
  Vec3 cv{};
  decodesymortep(st, itr, isym, code, cv, 0);
  double s = 1.0;
  // Numbers above 50 name the operator 50 lower with its rotation negated: 55552 uses operator 2
  // with -R. This has to come before the range test, which is made against the list itself.
  if (isym > 50) {
    s = -1.0;
    isym -= 50;
  }
  if (isym < 1 || isym > mol.nsym) errorw(st, 0, "symmetry does not exist !!", code);
  const Mat3& R = mol.rot_sym[static_cast<size_t>(isym - 1)];
  const Vec3& t = mol.tran_sym[static_cast<size_t>(isym - 1)];
  // Callers transform a position in place: an operator that mixes the
  // axes (y, -x, z) must read the untouched input.
  const Vec3 x = xyz_in;
  // The sign acts on the rotated point only; translation, cell shift and centring vector are added
  // as they are. With the identity, code 65401 takes (0.1, 0.2, 0.3) to (1.1, 0.2, -0.7).
  for (int i = 0; i < 3; ++i)
    xyz_out[i] = s * (R[i][0] * x[0] + R[i][1] * x[1] + R[i][2] * x[2]) + t[i] + (itr[i] - 5) + cv[i];
}

// Atoms are numbered from 1. A number outside the model only lists a warning and leaves xyz
// untouched, so the caller's earlier value remains.
void symatom(VZernaState& st, int nat, const std::string& code, Vec3& xyz) {
  const Molecule& mol = st.params.dens_molecul;
  if (nat < 1 || nat > mol.natm) {
    lst_free(st, {"WARNING  Improper atom for application of SYM"});
    return;
  }
  sym_xyz(st, mol.atom[static_cast<size_t>(nat - 1)].xyz, code, xyz);
}

}  // namespace vzerna
