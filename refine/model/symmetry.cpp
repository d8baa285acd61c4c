// Symmetry cards: the SYMM section, operator parsing and card normalisation.
#include "model/symmetry.h"

#include <cmath>
#include <cstdio>

#include "Lib/fortran_io.h"
#include "Lib/spacegroups.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "model/param_reader.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;
using ptext::upper;

namespace {

// Indexed by LATCODE - 1, so the order must stay P, A, B, C, I, R, F, as readsymm numbers the
// lattice modes. Each entry is the number of lattice points per cell, the same value readsymm puts
// in NLAT.
constexpr float kLatMultTab[7] = {1, 2, 2, 2, 2, 3, 4};

std::string card_error_prefix() { return " ERROR Invalid Symmetry Card number "; }

}  // namespace

// Reads the SYMM header into centre, lattice letter and card count, then stores that many card
// lines as plain text in SYMLIN. The operators themselves are worked out later by readsymm, which
// relies on NSYM, LATTICE and CENTRO being set here. nline is advanced for each line taken from
// the file, so later messages can name the right line.
void readparsym(ZernaState& st, const std::string& header, int& nline) {
  SymmModule& s = st.symmmodule;
  s.SYMHEAD = ptext::field(header, 80);
  std::string copy = upper(ptext::pad(header, 80));
  std::string odd;
  if (zlib::centre_word(copy, "CENTR", &odd) < 0)
    errorw(st, nline, "SYMMETRY HEADER WORD " + odd + " IN MOLECULAR PARAMETERS FILE " + par_name(st),
           "line: " + rtrim(header),
           "write CENTRO for a centrosymmetric crystal (the inverted cards implied), nothing after the lattice "
           "letter for one without a centre");
  size_t c = copy.find("CENTR");
  if (c != std::string::npos) {
    s.CENTRO = 1;
    st.io.to_check("Centrosymmetric structure (-X,-Y,-Z ... symmetry cards added)");
    // The centre word is blanked out, not erased, so that the columns keep their places and the
    // list reading below meets only the count and the lattice letter.
    for (size_t k = c; k < c + 6 && k < copy.size(); ++k) copy[k] = ' ';
  } else {
    s.CENTRO = 0;
    st.io.to_check("Non centrosymmetric structure");
  }
  std::string letter = "P";
  int count = 0;
  const std::string part = copy.substr(4, 68);
  {
    // The count and the letter may come in either order. If the text starts with a number, as in
    // "4 P", the count is read first; otherwise, as in "P 4", the letter is.
    int n = 0;
    if (fio::read_list(part, n)) {
      count = n;
      fio::ListReader r(part);
      r >> count >> letter;
    } else {
      fio::ListReader r(part);
      r >> letter >> count;
    }
  }
  // Only the first character is kept as the lattice mode, and a blank one counts as P.
  letter = ptext::trim(letter).substr(0, std::min<size_t>(1, ptext::trim(letter).size()));
  if (letter.empty()) letter = "P";
  s.LATTICE = letter;
  st.io.to_check(fio::free_line({"SYMM  # ", count, "    Lattice mode: ", s.LATTICE}));
  // The operator tables have room for kMaxCards cards.
  if (count > SymmModule::kMaxCards)
    errorw(st, nline, "TOO MANY SYMMETRY CARDS (MAXIMUM 192) IN MOLECULAR PARAMETERS FILE, LINE:",
           "line: " + ptext::rtrim(header), "file: " + par_name(st));
  // A negative count becomes 0, which readsymm then reports. The upper limit has to be tested
  // before this, because NSYM is later used to index the fixed operator tables.
  s.NSYM = std::max(count, 0);
  s.SYMLIN.assign(static_cast<size_t>(s.NSYM), std::string());
  for (int i = 1; i <= s.NSYM; ++i) {
    std::string raw, card;
    // Blank lines between cards are passed over: they advance nline but do not use up a card
    // number. Running out of lines before the announced count is an error.
    for (;;) {
      if (!par_getline(st, raw, 70))
        errorw(st, i, "READING  ERROR IN PARAMETER FILE, SYMMETRY #", ptext::rtrim(header),
               "file: " + par_name(st));
      ++nline;
      card = ptext::clean_left(raw);
      if (!card.empty()) break;
    }
    zlib::removequotes(card);
    card = rtrim(card);
    s.SYMLIN[static_cast<size_t>(i - 1)] = card;
    st.io.to_check(fio::fmt("(A,I2,5X,A)", {"SYM #", i, card}));
  }
  st.currentstatus.NSYMMREAD += 1;
}

// pos counts from 1, so the character before it sits at index pos - 2. In "1/2-Y" the Y has pos 5
// and index 3 holds '-', which gives -1. A letter at the very start has nothing before it and
// counts as positive.
int signsort(const std::string& comp, int pos) {
  if (pos <= 1 || pos - 2 >= static_cast<int>(comp.size())) return 1;
  return comp[static_cast<size_t>(pos - 2)] == '-' ? -1 : 1;
}

// The text is cut around the first '/': sign, one digit, slash, one digit. "X+1/2" has its slash
// at index 3 and gives "+1/2"; "1/2-Y" has it at index 1, leaves no room for a sign and gives
// "1/2". A component that begins with '/' returns a lone "/", which readsymsubr rejects as an
// error.
std::string vectormat(const std::string& comp) {
  size_t slash = comp.find('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  if (slash == 1) return comp.substr(0, 3);
  return comp.substr(slash - 2, 4);
}

// A letter that is absent gives 0, otherwise its sign gives +1 or -1. "X-Y" therefore yields 1,
// -1, 0 and an empty fraction.
void takesign(const std::string& comp, float& cx, float& cy, float& cz, std::string& fraction) {
  float* c[3] = {&cx, &cy, &cz};
  const char letters[3] = {'X', 'Y', 'Z'};
  for (int j = 0; j < 3; ++j) {
    size_t p = comp.find(letters[j]);
    *c[j] = p == std::string::npos ? 0.0f : static_cast<float>(signsort(comp, static_cast<int>(p) + 1));
  }
  fraction = vectormat(comp);
}

// vectormat only recognises a '/', so a decimal translation has to be turned into a fraction
// before the component is parsed. "X+0.25" becomes "X+1/4" and "0.5+X" becomes "1/2+X"; a
// component without a point is left as it is.
void numfrac(ZernaState& st, std::string& comp, int card) {
  size_t dot = comp.find('.');
  if (dot == std::string::npos) return;
  std::string prefix = comp.substr(0, dot);
  // The zero in front of the point must go, or it would stay in front of the new numerator. With
  // the point at index 1 the single character before it is kept only if it is a minus sign;
  // further along, just a trailing '0' is removed, so "-0.5" keeps "-".
  if (dot == 1) {
    prefix = prefix == "-" ? "-" : "";
  } else if (!prefix.empty() && prefix.back() == '0') {
    prefix.pop_back();
  }
  const char d1 = dot + 1 < comp.size() ? comp[dot + 1] : ' ';
  const char d2 = dot + 2 < comp.size() ? comp[dot + 2] : ' ';
  std::string frac;
  // The first decimal selects the fraction, so 0.33 and 0.3333 both give 1/3. For 2 and 7 the
  // second decimal must be 5; 0.2 alone finds no fraction and is reported as a bad card.
  switch (d1) {
    case '5': frac = "1/2"; break;
    case '3': frac = "1/3"; break;
    case '6': frac = "2/3"; break;
    case '1': frac = "1/6"; break;
    case '8': frac = "5/6"; break;
    case '2': if (d2 == '5') frac = "1/4"; break;
    case '7': if (d2 == '5') frac = "3/4"; break;
    default: break;
  }
  if (frac.empty()) errw(st, card, " BAD SYMMETRY CARD No : ");
  // Skips every remaining decimal, so that what follows the number, such as "+X", is joined
  // directly to the fraction.
  size_t k = dot + 1;
  while (k < comp.size() && comp[k] >= '0' && comp[k] <= '9') ++k;
  std::string rest;
  while (k < comp.size() && comp[k] != ' ') rest.push_back(comp[k++]);
  comp = (prefix + frac + rest).substr(0, 19);
}

// Component k fills row k of the rotation, but the storage is by columns: the first index is the
// coordinate letter, the second the new coordinate. "-Y" as first component sets rot_columns[1][0]
// to -1. Code that reads ROT_SYM has to swap the indices to get the usual R[i][j].
void readsymsubr(ZernaState& st, const std::array<std::string, 3>& comp, Mat3f& rot_columns,
                 std::array<float, 3>& tran, int card) {
  for (int k = 0; k < 3; ++k) {
    const std::string& c = comp[static_cast<size_t>(k)];
    float cx = 0, cy = 0, cz = 0;
    std::string fr;
    takesign(c, cx, cy, cz, fr);
    rot_columns[0][static_cast<size_t>(k)] = cx;
    rot_columns[1][static_cast<size_t>(k)] = cy;
    rot_columns[2][static_cast<size_t>(k)] = cz;
    float t = 0.0f;
    if (fr == "/") errorw(st, card, "Wrong symmetry operator : ", c);
    // A component without a fraction keeps a translation of 0. For "-1/4" the numerator is read
    // with its sign as -1 and the denominator as 4, giving -0.25.
    if (!fr.empty()) {
      size_t slash = fr.find('/');
      std::string num = fr.substr(0, slash);
      std::string den = slash + 1 < fr.size() ? fr.substr(slash + 1, 1) : std::string();
      int n = 0;
      long long d = 0;
      // The translation must read as a signed one-digit fraction such as -1/4.
      if (!fio::read_list(num, n) || den.empty() || den[0] < '0' || den[0] > '9' ||
          !fio::read_int_field(den, d))
        errorw(st, card, "Wrong symmetry operator : ", c,
               "expecting a translation such as 1/2, -1/4, +2/3");
      t = d == 0 ? 0.0f : static_cast<float>(n) / static_cast<float>(d);
    }
    tran[static_cast<size_t>(k)] = t;
  }
}

namespace {

// Copies the parsed cards into the form the space group checks take. The indices are swapped,
// because ROT_SYM is stored by columns and r[i][j] is by rows, and the coefficients are rounded to
// integers. It reads the tables filled by readsymm, so it must not run before it.
std::vector<zlib::CardOp> card_ops(const SymmModule& s) {
  std::vector<zlib::CardOp> cards(static_cast<size_t>(std::max(s.NSYM, 0)));
  for (size_t n = 0; n < cards.size(); ++n)
    for (size_t i = 0; i < 3; ++i) {
      for (size_t j = 0; j < 3; ++j) cards[n].r[i][j] = static_cast<int>(std::lround(s.ROT_SYM[n][j][i]));
      cards[n].t[i] = s.TRAN_SYM[n][i];
    }
  return cards;
}

std::string card_text(const SymmModule& s, int card) {
  return card > 0 && static_cast<size_t>(card) <= s.SYMLIN.size() ? " " + rtrim(s.SYMLIN[static_cast<size_t>(card - 1)])
                                                                    : std::string();
}

std::string symm_head(const SymmModule& s) { return s.SYMHEAD.size() > 4 ? rtrim(s.SYMHEAD.substr(4)) : std::string(); }

}  // namespace

// The lattice letter and the centre are passed along because the cards do not carry them. An empty
// reason means the set was accepted; a card number of 0 means the fault lies in the set as a
// whole, and the message then quotes no card.
void check_symmetry_cards(ZernaState& st) {
  const SymmModule& s = st.symmmodule;
  const char lattice = s.LATTICE.empty() ? 'P' : s.LATTICE[0];
  const zlib::CardFault f = zlib::card_set_fault(card_ops(s), lattice, s.CENTRO == 1);
  if (f.why.empty()) return;
  errorw(st, f.card,
         "INVALID SYMMETRY CARD" + (f.card > 0 ? " No " + std::to_string(f.card) + " :" + card_text(s, f.card) : std::string(" SET")) +
             "  (SYMM " + symm_head(s) + ")",
         f.why, "file: " + par_name(st));
}

void warn_symmetry_metric(ZernaState& st) {
  const SymmModule& s = st.symmmodule;
  std::array<double, 6> cell{};
  for (size_t k = 0; k < 6; ++k) cell[k] = st.cellmodule.CELLPAR[k];
  // Without a cell there is no metric to compare with. The lengths are tested as !(x > 0) so that
  // a NaN also ends the check here.
  if (st.currentstatus.NCELLREAD == 0 || !(cell[0] > 0 && cell[1] > 0 && cell[2] > 0)) return;
  const zlib::MetricDeviation d = zlib::card_metric_deviation(card_ops(s), cell);
  if (d.deviation <= zlib::kCardMetricTolerance) return;
  char dev[32];
  std::snprintf(dev, sizeof dev, "%.4f", d.deviation);
  warning(st, UNIT_LISTING, "",
          "SYMMETRY CARD No " + std::to_string(d.card) + " :" + card_text(s, d.card) + " DOES NOT KEEP THE METRIC OF THE CELL",
          "largest relative change of the metric tensor " + std::string(dev) +
              ": check the card and the CELL line (file: " + par_name(st) + ")");
}

// Works on what readparsym stored: first the lattice translations, then each card in turn, and
// last the multiplicity, which needs LATCODE. SYMLIN is both input and output, as each card's text
// is replaced by its normalised form.
void readsymm(ZernaState& st) {
  SymmModule& s = st.symmmodule;
  if (s.NSYM == 0) errw(st, 0, " INCORRECT NUMBER=0 OF SYMMETRY OPERATORS");
  // LATT[0] is left at zero in every lattice mode. It stands for the plain cell, so NLAT counts it
  // and the centring vectors start at LATT[1].
  for (auto& v : s.LATT) v = {0.0f, 0.0f, 0.0f};
  const std::string L = s.LATTICE.empty() ? std::string(" ") : s.LATTICE.substr(0, 1);
  if (L == "P") {
    s.LATCODE = 1; s.NLAT = 1;
  } else if (L == "A") {
    s.LATCODE = 2; s.NLAT = 2; s.LATT[1] = {0.0f, 0.5f, 0.5f};
  } else if (L == "B") {
    s.LATCODE = 3; s.NLAT = 2; s.LATT[1] = {0.5f, 0.0f, 0.5f};
  } else if (L == "C") {
    s.LATCODE = 4; s.NLAT = 2; s.LATT[1] = {0.5f, 0.5f, 0.0f};
  } else if (L == "I") {
    s.LATCODE = 5; s.NLAT = 2; s.LATT[1] = {0.5f, 0.5f, 0.5f};
  } else if (L == "R") {
    // Rhombohedral centring on hexagonal axes in the obverse setting. The thirds are cut to five
    // decimals, so comparisons with exact thirds need a tolerance.
    s.LATCODE = 6; s.NLAT = 3;
    s.LATT[1] = {0.33333f, 0.66666f, 0.66666f};
    s.LATT[2] = {0.66666f, 0.33333f, 0.33333f};
  } else if (L == "F") {
    s.LATCODE = 7; s.NLAT = 4;
    s.LATT[1] = {0.0f, 0.5f, 0.5f};
    s.LATT[2] = {0.5f, 0.0f, 0.5f};
    s.LATT[3] = {0.5f, 0.5f, 0.0f};
  } else {
    errorw(st, 0, "UNKNOWN LATTICE MODE :  SYMM  " + L, "expecting SYMM  P A B C I F or R ",
           "Check your molecular parameters file ");
  }
  for (int i = 1; i <= s.NSYM; ++i) {
    std::string card = upper(s.SYMLIN[static_cast<size_t>(i - 1)]);
    reformat(card);
    card = rtrim(card);
    const std::string shown = "symmetry line:  " + card;
    if (card.empty()) errorw(st, i, " ERROR reading Symmetry Card number ", "symmetry line is empty ");
    // The first and last comma bound the middle component; if they are the same comma, the card
    // has only one. For "X,1/2-Y,Z" they are at 1 and 7, and the middle part is the 5 characters
    // "1/2-Y".
    size_t c1 = card.find(','), c2 = card.rfind(',');
    if (c1 == std::string::npos)
      errorw(st, i, card_error_prefix(), shown, "expecting  ',' symbol      example: X, 1/2-Y, Z  ");
    if (c1 == c2)
      errorw(st, i, card_error_prefix(), shown, "expecting  two ',' symbols    example: X, 1/2-Y, Z ");
    if (card.find('X') == std::string::npos)
      errorw(st, i, card_error_prefix(), shown, "expecting X ',' symbol       example: X, 1/2-Y, Z ");
    if (card.find('Y') == std::string::npos)
      errorw(st, i, card_error_prefix(), shown, "expecting 'Y' symbol     example: X, 1/2-Y, Z ");
    if (card.find('Z') == std::string::npos) errorw(st, i, card_error_prefix(), shown);
    std::array<std::string, 3> comp{card.substr(0, c1), card.substr(c1 + 1, c2 - c1 - 1),
                                    card.substr(c2 + 1)};
    for (auto& c : comp) {
      c = c.substr(0, std::min<size_t>(19, c.size()));
      // Has to come before readsymsubr, which would not see a decimal translation.
      numfrac(st, c, i);
    }
    Mat3f& rot = s.ROT_SYM[static_cast<size_t>(i - 1)];
    std::array<float, 3>& tr = s.TRAN_SYM[static_cast<size_t>(i - 1)];
    readsymsubr(st, comp, rot, tr, i);
    st.io.to_check("");
    st.io.to_check(fio::fmt("(A,I2,5X,A)", {"symmetry card #", i, card}));
    st.io.to_check(fio::fmt("(A,3F8.3)", {"TRAN=", tr[0], tr[1], tr[2]}));
    for (int k = 0; k < 3; ++k)
      st.io.to_check(fio::fmt("(A,I1,3F8.3)", {"MATR", i, rot[0][static_cast<size_t>(k)],
                                               rot[1][static_cast<size_t>(k)],
                                               rot[2][static_cast<size_t>(k)]}));
    // Stores the upper-case text with fractions in place of decimals, so later messages quote the
    // card as it was understood.
    s.SYMLIN[static_cast<size_t>(i - 1)] =
        " " + rtrim(comp[0]) + " , " + rtrim(comp[1]) + ",  " + rtrim(comp[2]);
  }
  st.io.to_check("");
  st.io.to_check(fio::fmt("(A,I9,A)", {"Nb of Symmetry Cards:", s.NSYM, s.CENTRO == 1 ? " * 2" : "    "}));
  s.NCENT = s.CENTRO == 1 ? 2 : 1;
  // The centre doubles the number of lattice points: a C lattice with a centre gives 2 * 2 = 4, an
  // F lattice without one gives 1 * 4 = 4.
  s.LATMULT = static_cast<float>(s.NCENT) * kLatMultTab[s.LATCODE - 1];
  st.io.to_check(fio::fmt("(A,A,A,F9.0)", {"Lattice Mode : ", s.LATTICE, "  Lattice Multiplicity :",
                                           s.LATMULT}));
  st.io.to_check(fio::free_line({" Finished READSYMM "}));
}

}  // namespace zerna
