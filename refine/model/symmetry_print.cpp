/*
 * Turns symmetry operators into readable text and searches for the ORTEP codes whose images bring
 * atoms of the model into a box. The search builds each candidate code as text, has decodesym turn
 * it into R and t, and applies these to the atoms until one lands inside. An operator that passes
 * is listed at once through printop, while its code is gathered in a string that list_codes breaks
 * into lines at the end. The cards, centring and atoms come from the state, so the parameter file
 * must have been read first.
 */
#include "model/symmetry_print.h"

#include <cmath>
#include <vector>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "model/symmetry.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Translation as "+1/2", "-3/4", "+1" ...; a value that is no simple
// fraction keeps only its sign.
std::string translation_text(float t) {
  // A zero translation adds nothing to the component, not even a sign.
  if (t == 0.0f) return "";
  std::string s = t > 0.0f ? "+" : "-";
  const float a = std::fabs(t);
  const float n = std::trunc(a);
  if (a == n) return s + fio::fmt_i(static_cast<long long>(n), 1);
  const float fr = a - n;
  struct Frac {
    float value;
    int mult, add, den;
  };
  static const Frac kFracs[] = {{0.5f, 2, 1, 2},        {0.25f, 4, 1, 4},       {0.75f, 4, 3, 4},
                                {0.3333333f, 3, 1, 3},  {0.6666667f, 3, 2, 3},  {0.1666667f, 6, 1, 6},
                                {0.8333333f, 6, 5, 6}};
  for (const Frac& f : kFracs) {
    // The tolerance lets the shortened thirds of the R lattice, 0.33333 and 0.66666, match. The
    // whole part is then folded into the numerator: 1.25 has n = 1 and a rest of 0.25, so 4 * 1 +
    // 1 = 5 and the text is "+5/4".
    if (std::fabs(fr - f.value) < 0.001f) {
      const long long num = f.mult * static_cast<long long>(n) + f.add;
      return s + fio::fmt_i(num, num >= 10 ? 2 : 1) + "/" + fio::fmt_i(f.den, 1);
    }
  }
  return s;
}

void list_codes(ZernaState& st, const std::string& codes) {
  // The code list is broken into lines at code boundaries.
  std::string line;
  size_t p = 0;
  while (p < codes.size()) {
    // Each code carries its leading blank, so the search for the next blank starts one character
    // later; otherwise it would find the same blank again and the loop would not advance.
    size_t q = codes.find(' ', p + 1);
    if (q == std::string::npos) q = codes.size();
    const std::string item = codes.substr(p, q - p);
    if (!line.empty() && line.size() + item.size() > 78) {
      st.io.to_listing(line);
      line.clear();
    }
    line += item;
    p = q;
  }
  if (!line.empty()) st.io.to_listing(line);
}

}  // namespace

// Here R[i][j] is by rows, the form decodesym delivers, not the column order of ROT_SYM. A plus
// sign is written only between letters, so the row 1, -1, 0 with translation 0.5 reads "X-Y+1/2".
std::string printop(const std::array<float, 3>& t, const Mat3f& R, int length) {
  static const char kAxis[3] = {'X', 'Y', 'Z'};
  std::string s;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) s += " ; ";
    bool letter = false;
    for (int j = 0; j < 3; ++j) {
      const int c = static_cast<int>(R[static_cast<size_t>(i)][static_cast<size_t>(j)]);
      if (c > 0) {
        if (letter) s += '+';
        s += kAxis[j];
        letter = true;
      } else if (c < 0) {
        s += '-';
        s += kAxis[j];
        letter = true;
      }
    }
    s += translation_text(t[static_cast<size_t>(i)]);
  }
  return zlib::fit_width(s, static_cast<size_t>(std::max(length, 0)));
}

void write_symm_zone(ZernaState& st, const std::string& line) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRIT_ASYM_ORTEP"}));
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  const SymmModule& sy = st.symmmodule;
  const Params& p = st.params;

  float xmax = 1.0f, ymax = 1.0f, zmax = 1.0f;
  st.io.to_listing("");
  st.io.to_listing(fio::free_line({"LATTICE MODE= ", sy.LATTICE, " Ncentro=", sy.NCENT}));
  // More than four words means that three limits follow the two command words; otherwise the box
  // is the whole cell.
  if (zlib::nbwords(line) > 4) {
    std::string w1, w2;
    if (!fio::read_list(line, w1, w2, xmax, ymax, zmax))
      warning(st, UNIT_LISTING, "cannot read Xmax Ymax Zmax", line);
    st.io.to_listing("look for the symmetry operators covering");
    st.io.to_listing(" the zone XYZmin=0  to XYZmax=" + fio::fmt("(3F7.3)", {xmax, ymax, zmax}));
  }
  st.io.to_listing(fio::free_line({"List of symmetry operators:"}));

  // Centring suffix of lattice translation l (1-based).
  auto suffix = [&sy](int l) -> std::string {
    // The letters follow the order in which readsymm fills LATT. For F, translation 2 is (0, 1/2,
    // 1/2), hence "+A", then come "+B" and "+C". The two lists must be changed together, or a code
    // would name the wrong centring.
    const char c = sy.LATTICE.empty() ? 'P' : sy.LATTICE[0];
    if (l == 2) {
      if (c == 'A' || c == 'B' || c == 'C' || c == 'I') return std::string("+") + c;
      if (c == 'F') return "+A";
      if (c == 'R') return "+R1";
    } else if (l == 3) {
      if (c == 'F') return "+B";
      if (c == 'R') return "+R2";
    } else if (l == 4 && c == 'F') {
      return "+C";
    }
    return "";
  };

  // Cards from 50 on cannot be named by the two-digit card number of a
  // code (50 and above mean the inversion), so the enumeration stops at 49.
  const int ncards = std::min(sy.NSYM, 49);
  if (sy.NSYM > 49)
    st.io.to_listing(fio::free_line({"cards", 50, " to", sy.NSYM, " cannot be named by an ORTEP code"}));
  const int natom = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));

  int count = 0;
  std::string codes;
  for (int l = 1; l <= std::max(sy.NLAT, 1); ++l) {
    const std::string suf = suffix(l);
    for (int d1 = 2; d1 <= 8; ++d1)
      for (int d2 = 2; d2 <= 8; ++d2)
        for (int d3 = 2; d3 <= 8; ++d3) {
          // A digit of 5 means no cell shift, so 2 to 8 covers three cells either way. Only the
          // far corners are left out: 224 has shifts adding up to 3 + 3 + 1 = 7 and stays, 223
          // gives 8 and is skipped.
          if (std::abs(d1 - 5) + std::abs(d2 - 5) + std::abs(d3 - 5) > 7) continue;
          for (int n = 1; n <= ncards; ++n)
            for (int c = 1; c <= std::max(sy.NCENT, 1); ++c) {
              // Card 3 is written 03, and with the inversion 53. This is why the card number
              // itself must stay below 50.
              const int m = n + 50 * (c - 1);
              const std::string code = fio::fmt_i(d1, 1) + fio::fmt_i(d2, 1) + fio::fmt_i(d3, 1) +
                                       fio::fmt_i(m, 2, 2) + suf;
              Mat3f R{};
              std::array<float, 3> t{};
              int status = 0;
              decodesym(st, code, R, t, status);
              bool inside = false;
              // One atom inside is enough, so the loop ends at the first hit. An operator that
              // brings none inside costs a pass over all atoms.
              for (int a = 0; a < natom && !inside; ++a) {
                const auto& x = p.ATOME[static_cast<size_t>(a)].XYZ;
                float y[3];
                for (int r = 0; r < 3; ++r)
                  y[r] = R[static_cast<size_t>(r)][0] * x[0] + R[static_cast<size_t>(r)][1] * x[1] +
                         R[static_cast<size_t>(r)][2] * x[2] + t[static_cast<size_t>(r)];
                // Both faces of the box count as inside, so an atom at exactly 0 or exactly at the
                // limit is accepted.
                inside = y[0] >= 0.0f && y[0] <= xmax && y[1] >= 0.0f && y[1] <= ymax && y[2] >= 0.0f &&
                         y[2] <= zmax;
              }
              if (!inside) continue;
              ++count;
              // The collected string stops growing at 9999 characters, but the count and the line
              // for each operator go on.
              if (codes.size() + 1 + code.size() <= 9999) codes += " " + code;
              st.io.to_listing(fio::free_line({"#", count, "  : ", printop(t, R, 25)}));
            }
        }
  }
  list_codes(st, codes);
  st.io.to_listing(fio::free_line({"---->", count, " SYMMETRIES FOUND"}));
  st.io.to_listing("");
  st.io.to_listing(fio::free_line({"this list can be copied to compute, "}));
  st.io.to_listing(fio::free_line({"with VZerna, the electron density in this zone  "}));
  st.io.to_listing("");
}

}  // namespace zerna
