// Radial scattering rows from Hartree-Fock shell densities.
#include "scattering/wave_scattering.h"

#include <cmath>
#include <vector>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "core/input_checks.h"
#include "scattering/atomic_tables.h"
#include "scattering/radial_functions.h"
#include "scattering/scat_util.h"
#include "scattering/wavefunctions.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using scat::pad;
using scat::trim;

// The position of a letter is its angular momentum l. gensca derives the lowest principal number
// (l + 1) and the electron limit of a shell from that position, so the order must stay s, p, d, f.
constexpr char kLetters[4] = {'s', 'p', 'd', 'f'};
constexpr float kBohrInv = 1.8897269f;  // 1/bohr -> 1/A

}  // namespace

// Each shell density is a sum of products of two Slater functions. gensca reads the populations of
// one shell at a time, fetches its wave functions, transforms every product at the 90 grid points
// with transo and adds the weighted result to T.
double gensca(ZernaState& st, const std::string& text_in, int k, const std::string& name, float* T,
              int nrows, float P, const std::string& kind, const SourceLine& where) {
  (void)k;
  const std::string name4 = pad(name, 4);
  const std::string kind4 = pad(kind, 4);
  st.io.to_check(fio::free_line({"entering GENSCA  ", name4, "  ", kind4}));
  std::string text = text_in;
  zlib::charemoveleft(text);
  const std::string tx = scat::rtrim(text);

  // Wave functions of another type when the text names one in brackets.
  const std::string borrowed = zlib::bracket_word(tx);
  // The bracketed name only redirects the wave-function lookup; populations, messages and the
  // electron check stay with the atom's own name.
  const std::string wtype = borrowed.empty() ? name4 : pad(borrowed, 4);

  std::string popline;
  if (kind4 == "VALE" || kind4 == "MONO") {
    st.io.to_listing("");
    popline = " [" + trim(name) + "] Valence -->" + "    " + trim(kind4) + fio::fmt_f(P, 4, 0) + "   Orbitals:";
  } else if (kind4 == "CORE") {
    popline = " [" + trim(name) + "] Core     Orbitals:";
  }

  if (tx.find_first_of("spdf") == std::string::npos) {
    // This return comes before T is cleared, so the caller's table keeps its contents.
    if (kind4 == "QUAD" || kind4 == "HEXA") return 0.0;
    st.io.to_listing(popline);
    st.io.to_listing("");
    st.io.to_listing(" Wrong format in 'zerna.tab' for atom type [" + trim(name) + "]");
    st.io.to_listing("");
    errorw(st, 0, name4 + "  in zerna.tab :", tx, " NO s p d f orbital found in line");
  }

  const int nw = zlib::nbwords(tx);
  if (nw > kMaxWaveWords)
    errorw(st, 0, name4 + "  in zerna.tab : more than " + std::to_string(kMaxWaveWords) + " words after WAVE",
           tx, "table file: " + trim(where.file) + "  line " + std::to_string(where.line));
  {
    std::vector<std::string> words;
    fio::ListReader r(tx);
    for (int i = 0; i < nw; ++i) {
      std::string w;
      if (!(r >> w)) break;
      words.push_back(pad(w, 4));
    }
    // Words are compared by their first two characters, so 2s2 and 2s1 clash. The population loop
    // uses tx.find, which sees only the first occurrence, and a repeated orbital would otherwise
    // be dropped silently.
    for (size_t i = 0; i < words.size(); ++i)
      for (size_t j = i + 1; j < words.size(); ++j)
        if (words[i].compare(0, 2, words[j], 0, 2) == 0)
          errorw(st, 0, "duplicate orbital in atomic table file", tx,
                 "chemical: " + name4 + "   orbital: " + words[i].substr(0, 2));
  }

  for (int i = 0; i < nrows * 90; ++i) T[i] = 0.0f;
  double total = 0.0;
  int electrons = 0;
  int L = 1;

  float xq[90];
  table_x_grid(xq);
  const WaveFile wf{st.runfiles.WAVEFILE, st.filenames.DIR};

  for (int l = 0; l < 4; ++l) {
    const char letter = kLetters[l];
    // Indexed by n - l - 1, the same index the orbitals have in the wave-function record: 1s and
    // 2s go to 0 and 1, and 3d goes to 0.
    float pop[7] = {};
    for (int n = l + 1; n <= 7; ++n) {
      const int m = n - l - 1;
      const std::string label = std::to_string(n) + letter;
      size_t p = tx.find(label);
      if (p == std::string::npos) continue;
      std::string field = pad(scat::from_col(tx, p + 2), 3);
      if (!fio::read_list(field, pop[m]))
        errorw(st, l + 1, label, tx, "error reading orbital populations in zerna.tab");
      // A shell holds at most 2(2l+1) electrons.
      check_number(st, pop[m], 0.0, 2.0 * (2 * l + 1), NumberSource{where.file, where.line, tx},
                   "population of orbital " + label + " of [" + trim(name) + "]");
      if (pop[m] != 0.0f) {
        popline += "    " + label + " pop=" + fio::fmt_f(pop[m], 3, 0);
        electrons += static_cast<int>(pop[m]);
      }
    }
    float sum = 0.0f;
    for (float v : pop) sum += v;
    // An unpopulated shell is passed over before the file is read, so its block need not exist
    // there.
    if (tx.find(letter) == std::string::npos || sum == 0.0f) continue;

    Clementi clem;
    clem.chem = wtype;
    clem.shell = letter;
    clem.l = 0;
    if (choose_wavef(st, wf) == 1)
      read_wavefct_relativ(st, wf, clem);
    else
      read_wavefct(st, wf, clem);
    st.runstatus.IWAVEREAD = 1;
    write_wavefct(st, clem);
    total += sum;
    // A core keeps order 0 only. Otherwise a d shell (l = 2) gives L = 5, hence orders 0, 2 and 4.
    // After the loop L holds the value of the last shell read, which the normalisation uses.
    L = kind4 == "CORE" ? 1 : 2 * clem.l + 1;

    float out[kTransoMaxN + 1];
    // pop and c hold seven entries, so orbitals beyond the seventh are left out.
    const int norb = std::min(clem.nao, 7);
    for (int i = 0; i < clem.nsto; ++i) {
      // The products (i, j) and (j, i) are equal, so only the lower triangle is visited and
      // off-diagonal pairs count twice: three functions need 6 transforms instead of 9.
      for (int j = 0; j <= i; ++j) {
        const float z = kBohrInv * clem.zeta[i] + kBohrInv * clem.zeta[j];
        const int N = clem.n[i] + clem.n[j];
        const float w = (i == j ? 1.0f : 2.0f) * clem.rn[i] * clem.rn[j];
        if (z <= 0.0f || w == 0.0f) continue;  // a function absent from every orbital
        float c[7];
        for (int o = 0; o < norb; ++o) c[o] = pop[o] * w * clem.c(o, i) * clem.c(o, j);
        for (int q = 0; q < 90; ++q) {
          transo(L, N, z, xq[q], out);
          for (int o = 0; o < norb; ++o) {
            if (pop[o] == 0.0f) continue;
            for (int m = 0; 2 * m < L; ++m) {
              if (2 * m >= nrows) break;  // orders beyond the last row of the table
              // The row number is the order itself, so order 4 at grid point 10 lands at 4 * 90 +
              // 10 = 370 and odd rows stay zero.
              T[2 * m * 90 + q] += c[o] * out[2 * m];
            }
          }
        }
      }
    }
  }

  if (kind4 == "VALE" || kind4 == "MONO") {
    const bool vale = kind4 == "VALE";
    st.io.to_check(fio::free_line({name4, vale ? " Nval & sumPops:" : " N00  & sumPops:",
                                   static_cast<int>(P), electrons}));
    const bool exempt = vale && (name4[0] == 'Q' || name4.compare(0, 2, "Lp") == 0);
    // A mismatch only warns, and the run goes on with the populations as read.
    if (static_cast<float>(electrons) != P && !exempt) {
      warning(st, UNIT_LISTING, vale ? "Nval <> sum(pops)" : "N00 <> sum(pops)",
              name4 + "   " + fio::fmt_i(static_cast<int>(P), 5) + "   " + fio::fmt_i(electrons, 5), tx);
    }
  }

  // With 8 electrons read, the even rows are multiplied by 0.125. The test on total avoids a
  // division by zero when no shell contributed.
  if (total != 0.0 && kind4 != "CORE") {
    const float scale = static_cast<float>(1.0 / total);
    for (int r = 0; r < L && r < nrows; r += 2)
      for (int q = 0; q < 90; ++q) T[r * 90 + q] *= scale;
  }
  st.io.to_check(fio::free_line({"----- > end of GENSCA ", name4, " ", kind4}));
  st.io.to_listing(popline);
  return total;
}

}  // namespace zerna
