// ZERO: resets chosen groups of model parameters to reference values.
#include <cmath>

#include "Lib/elements.h"
#include "commands/cmd_text.h"
#include "commands/command_io.h"
#include "commands/dispatcher.h"
#include "core/errors.h"
#include "commands/handlers.h"
#include "commands/model_edit.h"
#include "commands/services.h"
#include "model/kappa.h"

namespace zerna {

using namespace cmdtext;

namespace {

struct AtomFilter {
  bool dis = false, hyd = false, noh = false;
  bool pass(const ZernaState& st, int i, bool with_dis = true) const {
    const AtomRec& a = st.params.ATOME[i - 1];
    bool h = zlib::is_hydrogen_isotope(a.CHEM);
    if (with_dis && dis) {
      const auto& d = st.disorder.DISOR;
      bool disordered = static_cast<size_t>(i) <= d.size() && d[i - 1] != ' ' && d[i - 1] != '\0';
      if (!disordered) return false;
    }
    if (hyd && !h) return false;
    if (noh && h) return false;
    return true;
  }
};

void ion_correction(ZernaState& st, const AtomFilter& f) {
  const int n = st.params.NATOM;
  std::vector<float> c(n, 0.0f);
  float sum2 = 0.0f;
  for (int i = 1; i <= n; ++i) {
    // Only the atoms the options select are corrected: the others were not
    // reset to their neutral population either.
    if (!f.pass(st, i)) continue;
    c[i - 1] = static_cast<float>(ion_charge(st.params.ATOME[i - 1].CHEM)) * occ_factor(st, i);
    sum2 += c[i - 1] * c[i - 1];
  }
  if (sum2 == 0.0f) return;
  lst(st, "Notice: some ions are present in chemical list");
  lst(st, "Ion atoms are rendered neutral. e.g.: Pval(Li+)=3");
  for (int i = 1; i <= n; ++i) {
    if (c[i - 1] == 0.0f) continue;
    AtomRec& a = st.params.ATOME[i - 1];
    float qp = std::max(occ_factor(st, i), 0.01f);
    float old = a.PVAL;
    a.PVAL += c[i - 1];
    lst(st, " " + pad(a.CHEM, 4) + "   " + atom_label(st, i) + " " + "  Pval" + fio::fmt_f(old / qp, 8, 4) + " ->- " +
                fio::fmt_f(a.PVAL / qp, 8, 4));
  }
}

}  // namespace

void zero(ZernaState& st, const std::string& line) {
  const std::string l80 = head(line, 80);
  chk(st, "Starting Subroutine ZERO  ");
  chk(st, l80);
  if (st.currentstatus.IPARREAD <= 0) errkwd(st, "PARA");
  ensure_tables(st);
  lst(st, "version n+1 increment of  molecular parameters file :");
  lst(st, rtrim(st.filenames.PARNEXT));
  lst(st, " upon application of ZERO instruction ");
  lst(st, "");
  svc_checkvalence(st);

  std::string u = upper(l80);
  AtomFilter f;
  if ((f.dis = take_option(u, "DIS"))) lst(st, " DIS : DISordered atoms only are ZEROed ");
  if ((f.hyd = take_option(u, "HYD"))) lst(st, " HYD : Hydrogen atoms only are affected ");
  if ((f.noh = take_option(u, "NOH"))) lst(st, " NOH : Hydrogen atoms are NOT affected ");

  std::vector<std::string> list;
  if (nbwords(u.size() > 5 ? u.substr(5) : std::string()) == 0) {
    list = {"VAL", "PLM", "KAP", "P00"};
  } else {
    std::vector<std::string> w = words(u);
    for (size_t i = 1; i < w.size(); ++i) list.push_back(head(w[i], 6));
  }

  const int natom = st.params.NATOM;
  auto each_selected = [&](auto fn) {
    for (int i = 1; i <= natom; ++i)
      if (f.pass(st, i)) fn(st.params.ATOME[i - 1], i);
  };
  auto zero_range = [&](int from, int to) {  // PLM indices, inclusive
    each_selected([&](AtomRec& a, int) {
      for (int k = from; k <= to; ++k) a.PLM[k] = 0.0f;
    });
  };

  for (size_t iw = 0; iw < list.size(); ++iw) {
    std::string code = head(list[iw], 3);
    const int selector = kappa_selector(code);  // 0 both, 1 kappa only, 2 kappa' only
    if (is_blank(code)) continue;
    if (code == "VAL") {
      lst_free(st, {"PVAL -> NVAL : neutralize each atom"});
      each_selected([&](AtomRec& a, int i) { a.PVAL = occ_factor(st, i) * type_nval(st, i); });
      ion_correction(st, f);
    } else if (code == "P00") {
      lst_free(st, {"Monopole#2  P00  -> N00  "});
      each_selected([&](AtomRec& a, int i) { a.PLM[0] = occ_factor(st, i) * type_n00(st, i); });
    } else if (code == "PLM") {
      lst_free(st, {"PLM -> ZERO "});
      zero_range(1, 35);
    } else if (code == "KAP") {
      float v = 1.0f;
      if (iw + 1 < list.size() && parse_float(list[iw + 1], v)) ++iw;
      else v = 1.0f;
      const char* text = selector == 0 ? " KAPPA1 & KAPPA2 ->" : selector == 1 ? " KAPPA1   -->" : " KAPPA2   -->";
      lst(st, text + fio::fmt_f(v, 6, 3));
      Params& p = st.params;
      for (int k = 1; k <= p.NKAPPA; ++k) {
        int a = findkatom(st, k);
        if (a < 1 || a > natom || !f.pass(st, a, false)) continue;
        if (selector != 2) {
          for (int c = 0; c < 3; ++c) p.KAPA1[k - 1][c] = v;
          for (int c = 3; c < 6; ++c) p.KAPA1[k - 1][c] = 0.0f;
        }
        if (selector != 1)
          for (int j = 0; j < p.NKP2 && j < 7; ++j) p.KAPA2[k - 1][j] = v;
      }
    } else if (code == "DIP") {
      lst_free(st, {"DIPoles -> ZERO "});
      zero_range(1, 3);
    } else if (code == "QUA") {
      lst_free(st, {"QUAdripoles -> ZERO "});
      zero_range(4, 8);
    } else if (code == "OCT") {
      lst_free(st, {"OCTapoles -> ZERO "});
      zero_range(9, 15);
    } else if (code == "HEX") {
      lst_free(st, {"HEXadecapoles -> ZERO "});
      zero_range(16, 24);
    } else if (code == "32P") {
      lst_free(st, {"32poles -> ZERO "});
      zero_range(25, 35);
    } else if (code == "UIJ") {
      lst_free(st, {"Thermal Parameters Uij & Uiso -> 0. "});
      each_selected([](AtomRec& a, int) { a.UIJ.fill(0.0f); });
    } else if (code == "OCC") {
      lst_free(st, {"Q=1.  all occupancy factors are set to unity"});
      for (auto& a : st.params.ATOME) a.OCC = 1.0f;
    } else if (code == "SWA") {
      lst_free(st, {"Solvent Parameters  SWA  -> 0.  "});
      st.params.KSOL = st.params.BSOL = 0.0f;
    } else if (code == "SW1") {
      lst_free(st, {"Solvent Parameter   SW1  -> 0.  "});
      st.params.KSOL = 0.0f;
    } else if (code == "SW2") {
      lst_free(st, {"Solvent Parameter   SW2  -> 0.  "});
      st.params.BSOL = 0.0f;
    } else if (code == "EXT") {
      lst_free(st, {"EXTinction Coefficient   -> 0.  "});
      st.params.EXTINC.fill(0.0f);
    } else if (code == "ANH") {
      lst_free(st, {"Anharmonic coefficients  -> 0.  "});
      for (auto& col : st.param_anh.ANCOEF) std::fill(col.begin(), col.end(), 0.0f);
    } else {
      warning(st, UNIT_LISTING, "", code, "Unknown keyword for ZERO command  in \"zerna.inp\" ");
    }
  }
  end_model_edit(st);
  chk(st, "done Subroutine ZERO  : " + rtrim(line));
}

}  // namespace zerna
