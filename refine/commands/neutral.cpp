// NEUT: shifts valence populations so that a group of atoms carries a
// chosen formal charge.
#include "commands/neutral.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "commands/cmd_text.h"
#include "commands/command_io.h"
#include "commands/dispatcher.h"
#include "core/errors.h"
#include "commands/handlers.h"
#include "commands/model_edit.h"
#include "model/atom_lookup.h"

namespace zerna {

using namespace cmdtext;

// Gives the sign a place of its own: 0.25 becomes "+0.25000", zero gets a leading blank, and a
// negative value keeps the minus it was formatted with.
std::string signed_text(float v) {
  std::string t = trim(fio::fmt_f(v, 9, 5));
  if (v > 0.0f) t = "+" + t;
  else if (v == 0.0f) t = " " + t;
  return pad(t, 10);
}

namespace {

// Signed text right-adjusted in 10 characters, printed in 11 columns.
std::string signed_col(float v) {
  std::string t = rtrim(signed_text(v));
  // The text may have at most 11 characters, since the number of blanks is an unsigned difference.
  return std::string(11 - t.size(), ' ') + t;
}

// Reads a NEUT line in two stages. Option words are first taken out wherever they stand; the first
// word left then names the selection and the others are its arguments. Results go straight into
// the caller's NeutOptions.
class Parser {
 public:
  Parser(ZernaState& st, const std::string& line, NeutOptions& opt) : st_(st), line_(line), opt_(opt) {}

  // Returns 0 with at least one atom selected, 1 when the line cannot be used, and -1 when it was
  // read but selects nothing.
  int run() {
    chk(st_, "");
    chk(st_, " Following line will be parsed:");
    chk(st_, " " + line_);
    std::vector<std::string> w = words(line_);
    chk(st_, "list length: " + std::to_string(w.size()));
    // Clears whatever the caller's options held, so nothing carries over from an earlier line.
    opt_ = NeutOptions{};

    size_t pos = 0;
    // Erasing a word brings the next one to pos, so pos advances only past words that are kept.
    // "NEUT CHARGE -1 ZONE 5" sets the charge to -1 and leaves "ZONE 5". Of two opposing options,
    // such as SIG and UNIT, the later wins.
    while (pos < w.size()) {
      std::string u = upper(w[pos]);
      chk(st_, "word : " + u);
      if (u == "NEUT") {
        w.erase(w.begin() + pos);
        chk(st_, "neut removed");
      } else if (u == "SILENT") {
        silent_ = true;
        w.erase(w.begin() + pos);
      } else if (u == "SIG") {
        opt_.sigma = 1;
        w.erase(w.begin() + pos);
      } else if (u == "UNIT") {
        opt_.sigma = 0;
        w.erase(w.begin() + pos);
      } else if (u == "TRDB") {
        filter_ = 1;
        w.erase(w.begin() + pos);
      } else if (u == "NOTRDB") {
        filter_ = -1;
        w.erase(w.begin() + pos);
      } else if (u == "CHARGE") {
        w.erase(w.begin() + pos);
        float q = 0.0f;
        // CHARGE must be followed by a number; stopping here keeps a misread charge from being
        // applied as some other value.
        if (pos >= w.size() || !parse_float(w[pos], q)) {
          warn("!!! WARNING Cannot read formal charge value", pos < w.size() ? w[pos] : std::string());
          return 1;
        }
        opt_.charge = q;
        w.erase(w.begin() + pos);
      } else if (u == "QSCALE") {
        opt_.qscale = 1;
        w.erase(w.begin() + pos);
      } else if (u == "NOQSCALE") {
        opt_.qscale = 0;
        w.erase(w.begin() + pos);
      } else {
        ++pos;
      }
    }

    // With only option words on the line, the whole model is selected, subject to the TRDB or
    // NOTRDB filter.
    std::string sel = "ALL";
    if (!w.empty()) {
      sel = upper(head(w[0], 5));
      w.erase(w.begin());
    }
    std::vector<int> list;
    const int natom = st_.params.NATOM;
    if (sel == "ALL") {
      for (int i = 1; i <= natom; ++i)
        if (pass(i)) list.push_back(i);
    } else if (sel == "ZONE") {
      lst(st_, "ZONE");
      auto dash = std::find(w.begin(), w.end(), std::string("-"));
      if (w.empty()) {
        warn("Range in ZONE undefined. Line:", line_);
      } else if (dash == w.end() || w.size() == 1) {
        // Without a range, each word is a residue number of its own. An unreadable one is reported
        // and skipped, and the others still count.
        for (const auto& word : w) {
          int n = 0;
          bool ok = parse_int(word, n);
          lst_free(st_, {"residue number:", ok ? std::to_string(n) : word});
          if (!ok) {
            warn("Atom not recognized:", word);
            continue;
          }
          for (int i = 1; i <= natom; ++i)
            if (st_.params.ATOME[i - 1].NRES == n && pass(i)) list.push_back(i);
        }
      } else {
        // The words on either side of the dash are the bounds, both inclusive: "3 - 7" gives k =
        // 1, lo = 3 and hi = 7. With nothing before the dash there is no lower limit, so "- 7"
        // also takes negative residue numbers.
        size_t k = static_cast<size_t>(dash - w.begin());
        int lo = 0, hi = 0;
        bool has_lo = k > 0;
        if (k + 1 >= w.size() || !parse_int(w[k + 1], hi) || (has_lo && !parse_int(w[k - 1], lo))) {
          warn("!!! WARNING Range in ZONE undefined. Line:", line_);
          return 1;
        }
        if (has_lo) lst_free(st_, {"from residue number : " + std::to_string(lo)});
        lst_free(st_, {std::string(has_lo ? "to   residue number : " : "to residue number : ") + std::to_string(hi)});
        for (int i = 1; i <= natom; ++i) {
          int r = st_.params.ATOME[i - 1].NRES;
          if ((!has_lo || r >= lo) && r <= hi && pass(i)) list.push_back(i);
        }
      }
    } else if (sel == "MULT") {
      lst(st_, "MULT:   neutralize molecule shift only charges of multipolar atoms");
      for (int i = 1; i <= natom; ++i) {
        const auto& p = st_.params.ATOME[i - 1].PLM;
        // An atom counts as multipolar when one of PLM[1] to PLM[13] is non-zero; the monopole at
        // index 0 does not make it so.
        if (std::any_of(p.begin() + 1, p.begin() + 14, [](float v) { return v != 0.0f; })) list.push_back(i);
      }
    } else if (sel == "RES" || sel == "RESI") {
      for (const auto& word : w) {
        // Residue names are compared on three characters at most, in the case they were typed in.
        std::string res = rtrim(head(ltrim(word), 3));
        for (int i = 1; i <= natom; ++i)
          if (rtrim(st_.params.ATOME[i - 1].RESNAM) == res && pass(i)) list.push_back(i);
        if (list.empty()) warn("No atom found with residue name:", word);
      }
    } else if (sel == "ATOM" || sel == "ATOMS") {
      // Arguments come in pairs of name and residue number. A name left without a number rejects
      // the whole line, while an unreadable number drops just its own pair.
      for (size_t k = 0; k < w.size(); k += 2) {
        std::string name = pad(w[k], 10);
        if (k + 1 >= w.size()) {
          warn("Residue number for atom " + name + " is missing. Line: ", line_);
          return 1;
        }
        int nres = 0;
        if (!parse_int(w[k + 1], nres)) {
          warn("Residue number for atom " + name + " is incorrect. Line: ", line_);
          continue;
        }
        int n = findnatom(st_, rtrim(name), nres);
        if (n == 0) {
          warn("Atom not found" + name + " ", w[k + 1]);
        } else if (n >= 1 && n <= natom && pass(n)) {
          list.push_back(n);
        }
      }
    } else {
      warn("!!! WARNING Command not recognized", sel);
    }

    if (list.size() < 1000) {
      // Keeps the first mention of each atom, in order. "ZONE 5 5" lists residue 5 twice, and a
      // repeated atom would be summed and shifted twice.
      std::vector<int> uniq;
      for (int a : list)
        if (std::find(uniq.begin(), uniq.end(), a) == uniq.end()) uniq.push_back(a);
      list.swap(uniq);
    }
    if (opt_.sigma && !list.empty()) {
      // Weights by uncertainty need a bank type on every selected atom. One atom without a type
      // switches the whole group to unit weights, so the two scales are not mixed.
      for (int a : list) {
        if (st_.params.ATOME[a - 1].ISLOT == 0) {
          opt_.sigma = 0;
          warn("Sigma scaling not possible", "One of the atoms has no atom-type assigned");
          break;
        }
      }
    }
    if (!silent_) {
      if (!list.empty()) {
        chk(st_, "");
        chk(st_, " Following atoms for neutralization procedure selected:");
        for (int a : list)
          chk(st_, " " + pad(st_.params.ATOME[a - 1].NAME, 5) + fio::fmt_i(st_.params.ATOME[a - 1].NRES, 5));
      } else {
        chk(st_, "");
        chk(st_, " Zero atoms selected.");
      }
    }
    // The selection holds 1-based atom numbers, so users subtract 1 to index ATOME.
    opt_.selection = list;
    opt_.bank_filter = filter_;
    chk(st_, "end of neutrParser");
    return list.empty() ? -1 : 0;
  }

 private:
  // ISLOT 0 means that the atom has no bank type. NOTRDB keeps those atoms, TRDB keeps the others,
  // and with neither word every atom passes.
  bool pass(int i) const {
    int t = st_.params.ATOME[i - 1].ISLOT;
    if (filter_ < 0) return t == 0;
    if (filter_ > 0) return t != 0;
    return true;
  }
  // These messages reach only the check file, and not even that after SILENT; neutr reports a
  // rejected line or an empty selection in the listing itself.
  void warn(const std::string& t1, const std::string& t2) {
    if (!silent_) warning(st_, UNIT_CHECK, "", t1, t2);
  }

  ZernaState& st_;
  std::string line_;
  NeutOptions& opt_;
  bool silent_ = false;
  // 1 after TRDB, -1 after NOTRDB, 0 for no filter.
  int filter_ = 0;
};

// Sum written with 5 decimals, the trailing zeros of its decimals blanked.
std::string sum_without_trailing_zeros(float v) {
  std::string t = fio::fmt_f(v, 11, 5);
  size_t dot = t.find('.');
  if (dot == std::string::npos) return t;
  // Blanks replace the zeros so that the column width stays the same. The loop stops at the first
  // decimal: "4.50000" becomes "4.5" and "4.00000" becomes "4.", each followed by blanks.
  for (size_t i = t.size(); i-- > dot + 1 && t[i] == '0';) t[i] = ' ';
  return t;
}

}  // namespace

int neutrparser(ZernaState& st, const std::string& line, NeutOptions& opt) {
  Parser p(st, line, opt);
  return p.run();
}

// Works in two passes over the selection. The first sums the neutral electron counts, the present
// populations and the weights without changing anything; the second spreads the single correction
// found from them over the valence populations, in proportion to the weights.
void neutr(ZernaState& st, const std::string& text) {
  chk(st, "STARTING SUBROUTINE NEUTR");
  lst(st, "");
  lst(st, "NEUTRALIZE ELECTRICALLY");
  // The reference populations used below come from these tables.
  ensure_tables(st);
  chk(st, "SUBROUTINE NEUTR after READTAB");

  const std::string line = clean_line(text, false);
  NeutOptions opt;
  int rc = neutrparser(st, line, opt);
  if (rc == 1) {
    warning(st, UNIT_LISTING, "", "!!! WARNING Error parsing keywords line", line);
    lst(st, " NEUT not applied: the model is left unchanged");
    return;
  }
  if (rc == -1) {
    // An empty selection used to leave the model charged with no word
    // outside the check file. Bank types live only in the run that made
    // the transfer, so TRDB selects nothing in any later run.
    const bool trdb = opt.bank_filter > 0;
    warning(st, UNIT_LISTING, "", "!!! WARNING NEUT selected no atom: the model is left unchanged",
            trdb ? "TRDB selects the atoms given a bank type by TRDB in this same run" : line);
    return;
  }

  // Bank uncertainties exist only once the databank has been read in; otherwise unit weights are
  // used.
  if (opt.sigma && st.runstatus.IBANKREAD == 0) {
    warning(st, UNIT_LISTING, "", "!!! WARNING TORVA2 was not loaded", "Unitary sigma scaling method will be used");
    opt.sigma = 0;
  }
  const int n = static_cast<int>(opt.selection.size());
  chk(st, "");
  chk(st, " Following scaling parameters will be applied:");
  chk(st, std::string(" Sigma scaling:  ") + (opt.sigma ? "T" : "F"));
  chk(st, std::string(" Q scaling:      ") + (opt.qscale ? "T" : "F"));
  const float Q = opt.charge;
  if (Q != 0.0f) {
    lst(st, "");
    lst(st, "a formal charge was asked:  Q=" + fio::fmt_f(Q, 9, 4) + " (e)");
    lst(st, "");
  }
  chk(st, " Formal Charge:  " + rtrim(signed_text(Q)) + " e");

  struct Work {
    float pneut, p, w;
  };
  std::vector<Work> work(n);
  float sum_pneut = 0.0f, sum_p = 0.0f, sum_w = 0.0f;
  struct ResSum {
    float p = 0.0f, pneut = 0.0f;
    int count = 0;
  };
  // Keyed by residue number, so the table at the end comes out in ascending order. The sums are
  // those from before the shift.
  std::map<int, ResSum> residues;
  for (int k = 0; k < n; ++k) {
    int a = opt.selection[k];
    const AtomRec& at = st.params.ATOME[a - 1];
    float f = occ_factor(st, a);
    float N = type_nval(st, a) + type_n00(st, a);
    float Z = static_cast<float>(ion_charge(at.CHEM));
    // Electron count at which the atom is taken as neutral. With N = 10, a "2+" type and an
    // occupancy factor of 0.5 it is 0.5 * (10 + 2) = 6.
    float pneut = f * (N + Z);
    float p = at.PVAL + at.PLM[0];
    // Stays 1 unless the atom has a valid databank entry; then it is the sum of the uncertainties
    // of the two populations that make up p.
    float sigma = 1.0f;
    if (opt.sigma) {
      int t = at.ISLOT;
      if (t >= 1 && static_cast<size_t>(t) <= st.torva2.dbank.size()) {
        const AtypeRecord& y = st.torva2.dbank[static_cast<size_t>(t - 1)];
        sigma = y.pval_esd + y.plm_esd[0];
      }
    }
    // With QSCALE the shift follows the size of the atom: at equal f and sigma, atoms with N = 4
    // and N = 1 share it 4 to 1.
    float q = opt.qscale ? N : 1.0f;
    float w = f * sigma * q;
    work[k] = {pneut, p, w};
    sum_pneut += pneut;
    sum_p += p;
    sum_w += w;
    ResSum& r = residues[at.NRES];
    r.p += p;
    r.pneut += pneut;
    ++r.count;
  }
  // Checked before the first population is touched, because dividing by such a sum would spread
  // infinite or undefined values over the model.
  if (sum_w == 0.0f || !std::isfinite(sum_w)) {
    warning(st, UNIT_LISTING, "", "!!! WARNING the weights of the selected atoms sum to zero",
            " (zero occupancies or zero databank uncertainties): NEUT not applied, model unchanged");
    return;
  }
  // Charge is neutral count minus population, so a positive Q removes electrons. With sums of 10
  // and 10.2, Q = 1 and two atoms of weight 1, delta is (10 - 10.2 - 1) / 2 = -0.6 for each atom.
  const float delta = (sum_pneut - sum_p - Q) / sum_w;

  chk(st, "");
  chk(st, " SCALED POPULATIONS for " + fio::fmt_i(n, 5) + " atoms");
  chk(st, " Atom name     Pneut      Pval+P00   Pval(new)  shift(P)  Atom-Type   ChemicalString                Info");
  chk(st, " " + std::string(129, '-'));
  float sum_new = 0.0f, sum_p00 = 0.0f, sum_shift = 0.0f;
  for (int k = 0; k < n; ++k) {
    int a = opt.selection[k];
    AtomRec& at = st.params.ATOME[a - 1];
    float dp = delta * work[k].w;
    // PVAL alone takes the shift; the monopole PLM[0] keeps its value and is summed separately for
    // the final charge.
    at.PVAL += dp;
    sum_new += at.PVAL;
    sum_p00 += at.PLM[0];
    sum_shift += dp;
    // Blanks as wide as the two bank columns keep the table aligned for atoms without an entry.
    std::string bank = std::string(10, ' ') + "  " + std::string(30, ' ');
    int t = at.ISLOT;
    std::string info;
    if (t >= 1 && static_cast<size_t>(t) <= st.torva2.dbank.size()) {
      const AtypeRecord& y = st.torva2.dbank[static_cast<size_t>(t - 1)];
      bank = pad(y.atype_name, 10) + "  " + pad(y.dfs_string, 30);
      info = rtrim(y.info);
    }
    chk(st, rtrim(" " + pad(at.NAME, 5) + fio::fmt_i(at.NRES, 5) + fio::fmt_f(work[k].pneut, 11, 5) +
                  fio::fmt_f(work[k].p, 11, 5) + fio::fmt_f(at.PVAL, 11, 5) + signed_col(dp) + "   " + bank + info));
  }
  chk(st, " " + std::string(129, '-'));
  chk(st, " " + pad("Total", 10) + fio::fmt_f(sum_pneut, 11, 5) + fio::fmt_f(sum_p, 11, 5) + fio::fmt_f(sum_new, 11, 5) +
              signed_col(sum_shift));
  // Plain mean over the atoms, not weighted; n is at least 1 because an empty selection has
  // already returned.
  const float avg = sum_shift / static_cast<float>(n);
  chk(st, " Average" + std::string(36, ' ') + signed_col(avg));

  lst(st, " Number of atoms selected" + std::string(23, ' ') + ":" + fio::fmt_i(n, 6) + "  /" +
              fio::fmt_i(st.params.NATOM, 6));
  lst(st, "");
  lst(st, " Number of valence electrons, initially         : " + fio::fmt_f(sum_p, 11, 5));
  lst(st, " Number of valence electrons, group neutralized : " + fio::fmt_f(sum_pneut, 11, 5));

  int rmin = 0, rmax = 0;
  // The range covers the whole model, not just the selection; the residue table is printed when
  // the model has more than one residue number.
  for (int i = 0; i < st.params.NATOM; ++i) {
    int r = st.params.ATOME[i].NRES;
    if (i == 0 || r < rmin) rmin = r;
    if (i == 0 || r > rmax) rmax = r;
  }
  if (rmax > rmin) {
    lst(st, "");
    lst(st, "Residue Number   RES   Sum(Pval)   Sum(Nval)");
    lst(st, " Number  Atoms ");
    for (const auto& [res, sum] : residues) {
      std::string name;
      // The name comes from the first atom in the model with this number.
      for (int i = 0; i < st.params.NATOM; ++i)
        if (st.params.ATOME[i].NRES == res) {
          name = st.params.ATOME[i].RESNAM;
          break;
        }
      lst(st, fio::fmt_i(res, 7) + fio::fmt_i(sum.count, 7) + "  " + pad(name, 3) + sum_without_trailing_zeros(sum.p) +
                  fio::fmt_f(sum.pneut, 11, 5));
    }
  }
  lst(st, "");
  lst(st, " Formal charge Asked is     : " + fio::fmt_f(Q, 31, 5));
  lst(st, " Average population shift applied to each atom  : " + signed_col(avg));
  chk(st, "");
  // Recomputed from the shifted populations, so it should agree with the charge asked for, up to
  // rounding.
  chk(st, " Final Charge" + std::string(31, ' ') + signed_col(sum_pneut - (sum_new + sum_p00)) + " e");
  chk(st, "");
  // With sigma weights and no QSCALE, delta is the shift in units of each atom's uncertainty,
  // scaled by its occupancy factor. Above 1, the populations move by more than their uncertainties
  // allow for; the shift is still applied.
  if (std::fabs(delta) > 1.0f && opt.sigma) {
    std::string t2 = " shift/esd = " + ltrim(fio::fmt_f(delta, 9, 3));
    warning(st, UNIT_CHECK, "", " Population Shift > Sum of populations standard deviations", t2);
    warning(st, UNIT_LISTING, "", " Population Shift > Sum of populations standard deviations", t2);
  }
  // Called last, so that the vector and the new file hold the shifted populations.
  end_model_edit(st);
  chk(st, "DONE SUBROUTINE NEUTR");
}

}  // namespace zerna
