// SHAK: normally distributed random shifts of chosen model parameters.
#include "Lib/elements.h"
#include "Lib/interpolation.h"
#include "commands/cmd_text.h"
#include "commands/command_io.h"
#include "commands/dispatcher.h"
#include "core/errors.h"
#include "commands/handlers.h"
#include "commands/model_edit.h"
#include "commands/services.h"
#include "geometry/connectivity.h"
#include "model/kappa.h"

namespace zerna {

using namespace cmdtext;

namespace {

struct ShakeFilter {
  bool hyd = false, noh = false, vir = false, nov = false;
  // The option tests (without the one-neighbour rule).
  bool options(const AtomRec& a) const {
    std::string c = rtrim(a.CHEM);
    bool h = zlib::is_hydrogen_isotope(c);
    bool q = !c.empty() && c[0] == 'Q';
    if (hyd && !h) return false;
    if (noh && h) return false;
    if (vir && !q) return false;
    if (nov && q) return false;
    return true;
  }
};

std::string num(float v) { return fio::fmt_f(v, 10, 5); }

void shake_kappa(ZernaState& st, const ShakeFilter& f, int selector, float amp) {
  const char* text = selector == 0 ? " KAPPA1 & KAPPA2 will be SHAKen" : selector == 1 ? " KAPPA1 will be SHAKen"
                                                                                     : " KAPPA2 will be SHAKen";
  lst(st, text);
  lst(st, std::string(11, ' ') + " Kappa    Shift ");
  Params& p = st.params;
  auto usable = [&](int k) {
    int a = findkatom(st, k);
    return a >= 1 && a <= p.NATOM && f.options(p.ATOME[a - 1]);
  };
  if (selector != 2) {
    for (int k = 1; k <= p.NKAPPA; ++k) {
      if (!usable(k)) continue;
      float s = amp * zlib::gauss_rand(12, st.run.rng);
      float old = p.KAPA1[k - 1][0];
      p.KAPA1[k - 1][0] += s;
      lst(st, " KAPA1 #" + fio::fmt_i(k, 2) + num(old) + num(s));
    }
  }
  if (selector != 1) {
    for (int k = 1; k <= p.NKAPPA; ++k) {
      if (!usable(k)) continue;
      float s = amp * zlib::gauss_rand(12, st.run.rng);
      for (int j = 1; j <= p.NKP2 && j <= 7; ++j) {
        float old = p.KAPA2[k - 1][j - 1];
        lst(st, " KAPA2 #" + fio::fmt_i(k, 2) + fio::fmt_i(j, 2) + num(old) + num(s));
        p.KAPA2[k - 1][j - 1] += s;
      }
    }
  }
}

}  // namespace

void shake_molec(ZernaState& st, const std::string& line) {
  const std::string l80 = head(line, 80);
  chk(st, "Starting Subroutine SHAK  ");
  chk(st, l80);
  if (st.currentstatus.IPARREAD <= 0) errkwd(st, "PARA");
  ensure_tables(st);
  const Connectivity& conn = molec(st);
  lst(st, "");
  lst(st, "incrementing version  of molecular parameters file:");
  {
    std::string cur = rtrim(st.filenames.PARFILE_BARE), next = rtrim(st.filenames.PARNEXT_BARE);
    lst(st, cur + "  ->  " + next);
  }
  lst(st, "upon application of SHAK instruction");
  lst(st, "");
  svc_checkvalence(st);

  std::string u = upper(l80);
  ShakeFilter f;
  if ((f.hyd = take_option(u, "HYD"))) lst(st, " HYD : Hydrogen atoms only are affected ");
  if ((f.noh = take_option(u, "NOH"))) lst(st, " NOH : Hydrogen atoms are NOT affected ");
  if (take_option(u, "VIR")) {
    f.vir = true;
    lst(st, " VIR : Virtual atoms Q* only are affected ");
  }
  if (take_option(u, "LPS")) {
    f.vir = true;
    lst(st, " LPS : Lone Pairs Q* only are affected ");
  }
  if ((f.nov = take_option(u, "NOV"))) lst(st, " NOV : Virtual atoms Q are NOT affected ");

  std::string param = "ALL";
  float& amp = st.run.shake_amplitude;
  if (nbwords(u.size() > 5 ? u.substr(5) : std::string()) > 0) {
    std::vector<std::string> it = items(u);
    param = it.size() > 1 ? head(it[1], 6) : std::string();
    float a = 0.001f;
    if (it.size() < 3 || !parse_float(it[2], a)) a = 0.001f;
    amp = a;
  }
  lst(st, "shake parameter:  " + pad(param, 6) + "  by:" + fio::fmt_f(amp, 9, 5));

  std::vector<std::string> passes = {param, "", "", "", "", ""};
  if (has(u, "ALL")) passes = {param, "PLM", "UIJ", "XYZ", "KAP", "VAL"};

  int count = 0;
  std::string code;
  for (const std::string& entry : passes) {
    code = head(entry, 3);
    const int selector = kappa_selector(code);
    if (!is_blank(code)) lst(st, code + " parameters will be SHAKen  ");
    count = 0;
    bool p00_heading = false;
    for (int i = 1; i <= st.params.NATOM; ++i) {
      AtomRec& a = st.params.ATOME[i - 1];
      if (!f.options(a) || conn.nbonds[static_cast<size_t>(i - 1)] != 1) continue;
      ++count;
      if (is_blank(code)) continue;
      const std::string label = atom_label(st, i);
      auto shake_terms = [&](int from, int to, const std::string& heading, const std::string& tag) {
        lst(st, heading + label);
        for (int t = from; t <= to; ++t) {
          float& v = a.PLM[t];
          if (v == 0.0f) continue;
          float s = amp * zlib::gauss_rand(12, st.run.rng);
          lst(st, tag + fio::fmt_i(t, 2) + num(v) + num(s) + "   " + label);
          v += s;
        }
      };
      if (code == "VAL") {
        float s = amp * zlib::gauss_rand(12, st.run.rng);
        lst(st, " Pval monopole of atom: " + label + num(a.PVAL) + num(s));
        a.PVAL += s;
      } else if (code == "P00") {
        if (!p00_heading) {
          lst(st, std::string(41, ' ') + "P00     shift");
          p00_heading = true;
        }
        float s = amp * zlib::gauss_rand(12, st.run.rng);
        lst(st, " P00 monopole of atom: " + label + num(a.PLM[0]) + num(s));
        a.PLM[0] += s;
      } else if (code == "PLM") {
        lst_free(st, {" non-zero PLMs will be SHAKen, for atom: " + label});
        for (int t = 1; t <= 35; ++t) {
          float& v = a.PLM[t];
          if (v == 0.0f) continue;
          float s = amp * zlib::gauss_rand(12, st.run.rng);
          lst(st, " PLM #" + fio::fmt_i(t, 2) + num(v) + num(s) + "   " + label);
          v += s;
        }
      } else if (code == "DIP") {
        shake_terms(1, 3, " non-zero DIPoles will be SHAKen, for atom: ", " DIP #");
      } else if (code == "QUA") {
        shake_terms(4, 8, " non-zero QUAdripoles will be SHAKen, for atom: ", " QUA #");
      } else if (code == "OCT") {
        shake_terms(9, 15, "non-zero OCTapoles will be SHAKen for atom: ", " OCT #");
      } else if (code == "HEX") {
        shake_terms(16, 24, "non-zero HEXadecapoles will be SHAKen, for atom: ", " HEX #");
      } else if (code == "32P") {
        shake_terms(25, 35, "non-zero 32poles will be SHAKen, for atom: ", " 32P #");
      } else if (code == "UIJ") {
        for (int k = 0; k < 6; ++k) {
          if (a.UIJ[k] == 0.0f) continue;
          float s = amp * zlib::gauss_rand(12, st.run.rng);
          lst(st, " UIJ #" + fio::fmt_i(k + 1, 2) + num(a.UIJ[k]) + num(s) + "   " + label);
          a.UIJ[k] *= 1.0f + s;
        }
      } else if (code == "XYZ") {
        for (int k = 0; k < 3; ++k) {
          float x = a.XYZ[k];
          if (x == 0.0f || x == 0.5f) continue;
          float s = amp * zlib::gauss_rand(12, st.run.rng);
          lst(st, " XYZ #" + fio::fmt_i(k + 1, 2) + num(x) + num(s) + "   " + label);
          float edge = st.cellmodule.ABC[k];
          a.XYZ[k] = x + (edge != 0.0f ? s / edge : 0.0f);
        }
      } else if (code == "KAP") {
        // Run once per pass, from the first atom of the model as counted.
        if (i == 1) shake_kappa(st, f, selector, amp);
        else break;
      } else if (code == "ALL") {
      } else {
        warning(st, UNIT_LISTING, "", code, "Unknown keyword for SHAK command  in \"zerna.inp\" ");
      }
    }
  }
  lst_free(st, {std::to_string(count) + " atoms were concerned by  SHAK  " + code});
  write_model(st);
  update_vector(st);
  lower_loop_mode(st);
  chk(st, "done Subroutine SHAKE_MOLEC");
}

}  // namespace zerna
