// SCAL, SETM, SETK and UIJP: parameter setters.
#include <cmath>

#include "commands/cmd_text.h"
#include "commands/command_io.h"
#include "commands/dispatcher.h"
#include "core/errors.h"
#include "commands/handlers.h"
#include "commands/model_edit.h"
#include "commands/numeric_helpers.h"
#include "commands/services.h"
#include "model/atoms.h"
#include "model/displacement_checks.h"

namespace zerna {

using namespace cmdtext;

void setscalefac(ZernaState& st, const std::string& line) {
  chk(st, "start Subroutine Set # ScaleFactors ");
  std::vector<std::string> it = items(line);
  int n = 0;
  if (it.size() < 2 || !parse_int(it[1], n)) errorw(st, 0, line, "", "expecting SCAL number_scale_factors");
  if (n < 1) n = 1;
  Params& p = st.params;
  const int maxfactors = static_cast<int>(p.SCALEF.size()) - 1;
  if (n > maxfactors)
    errorw(st, n, "SCAL: too many scale factors, at most " + std::to_string(maxfactors) + " :", line, "");
  const int old = std::max(p.NSCALE - 1, 0);
  if (n == old) {
    lst_free(st, {"number of scale factors unchanged :", n});
    return;
  }
  const float fmult = p.NSCALE >= 1 ? p.SCALEF[p.NSCALE - 1] : 0.0f;
  for (int k = old; k < n; ++k) p.SCALEF[k] = 0.0f;
  for (int k = n + 1; k <= old; ++k) p.SCALEF[k] = 0.0f;
  p.SCALEF[n] = fmult;
  p.NSCALE = n + 1;
  st.filenames.PARNEXT_BARE = st.filenames.PARNEXT;
  write_model(st);
  lower_loop_mode(st);
  lst_free(st, {" changed number of scale factors :", old, " ->", n});
  lst(st, " Zerna saves new parameters file  " + rtrim(st.filenames.PARNEXT));
  chk_free(st, {"done  Set # ScaleFactors ", n});
  call_service(st, "repreppar");
  // The rebuilt refinement flags are all zero: the earlier SELE selects
  // nothing now, and a REFI needs a new one.
  st.runstatus.ISELE = 0;
}

namespace {

const char* const kLevelWords[5] = {"MON", "DIP", "QUA", "OCT", "HEX"};

void set_level(ZernaState& st, const std::string& line, const std::string& start, const std::string& done) {
  chk(st, start);
  int level = 0;
  std::string word;
  for (int l = 0; l < 5 && level == 0; ++l)
    if (has(line, kLevelWords[l])) {
      level = l + 1;
      word = kLevelWords[l];
    }
  if (level == 0 && has(line, "SPH")) {
    level = 1;
    word = "SPH";
  }
  if (level == 0) {
    warning(st, UNIT_LISTING, "", "", "unknown keyword after SETM,  expecting MON/DIP/QUA/OCT/HEX");
    return;
  }
  Params& p = st.params;
  if (has(line, "DIS") && has(line, "MON")) {
    for (auto& a : p.ATOME) {
      if (a.OCC < 0.95f) {
        a.MLEVEL = 1;
        for (int k = 1; k < 36; ++k) a.PLM[k] = 0.0f;
      }
    }
  } else {
    std::vector<std::string> it = items(line);
    std::string w1 = it.size() > 1 ? pad(it[1], 4) : std::string(4, ' ');
    std::string w2 = it.size() > 2 ? pad(it[2], 4) : std::string(4, ' ');
    std::string type = ltrim(w2);
    if (head(type, 3) == word) type = ltrim(w1);
    type = pad(type, 4);
    if (type[0] >= 'a' && type[0] <= 'z') type[0] = static_cast<char>(type[0] - 'a' + 'A');
    if (type[1] >= 'A' && type[1] <= 'Z') type[1] = static_cast<char>(type[1] - 'A' + 'a');
    const std::string two = type.substr(0, 2);
    int count = 0;
    for (const auto& a : p.ATOME)
      if (pad(a.CHEM, 2).substr(0, 2) == two) ++count;
    lst_free(st, {"setting atoms of chemical type  " + type + "   to multipolar level  " + word});
    lst(st, " number of atoms of type  " + two + "  :" + fio::fmt_i(count, 5));
    if (count > 0)
      for (int i = 0; i < p.NATOM; ++i)
        if (pad(p.ATOME[i].CHEM, 2).substr(0, 2) == two) p.ATOME[i].MLEVEL = level;
  }
  chk(st, head(line, 4) + " ");
  write_model(st);
  lower_loop_mode(st);
  lst(st, " Zerna saves new parameters file  " + rtrim(st.filenames.PARNEXT_BARE));
  call_service(st, "repreppar");
  // The rebuilt refinement flags are all zero: the earlier SELE selects
  // nothing now, and a REFI needs a new one.
  st.runstatus.ISELE = 0;
  chk(st, done);
}

}  // namespace

void setmultipol(ZernaState& st, const std::string& line) {
  set_level(st, line, "start Subroutine SetMultipol ", "done  SetMultipol ");
}

void set_kappa2_level(ZernaState& st, const std::string& line) {
  set_level(st, line, "start Subroutine Set_kappa2_level ", "done  Set_kappa2_level ");
}

void setuijpos(ZernaState& st) {
  chk(st, "start Subroutine SetUijPos   ");
  lst_free(st, {"Setting  all  non-positive-definite   Uij thermal tensors     Positive "});
  const auto& f = st.cellmodule.UIJFAC;
  int corrected = 0;
  auto u_of = [&](const AtomRec& a, int k) { return f[k] != 0.0f ? a.UIJ[k] / f[k] : 0.0f; };
  for (int i = 1; i <= st.params.NATOM; ++i) {
    AtomRec& a = st.params.ATOME[i - 1];
    // An isotropic atom holds B in its first slot; the tensor checks are
    // for anisotropic atoms.
    if (a.UTYPE != 2) continue;
    bool fixed = false;
    const std::string label = atom_label(st, i);
    for (int k = 0; k < 3; ++k) {
      float u = u_of(a, k);
      if (u < 0.0f) {
        lst(st, "U" + std::to_string(k + 1) + std::to_string(k + 1) + " =" + fio::fmt_f(u, 10, 6) +
                    " < 0            atom:" + label);
        a.UIJ[k] = 0.0005f * f[k];
        fixed = true;
      }
    }
    float ueq = bequiv(st, i) / 78.956833f;
    if (ueq < 0.0f) {
      lst(st, "Ueq = (U1+U2+U3)/3 < 0 " + fio::fmt_f(ueq, 7, 4) + "   " + label);
      a.UIJ[3] = a.UIJ[4] = a.UIJ[5] = 0.0f;
      fixed = true;
    }
    float d = uijdet(st, i);
    if (d < 0.0f) {
      lst(st, "Uij non positive definite (U1*U2*U3)^(1/3) =" + fio::fmt_f(-std::cbrt(std::fabs(d)), 10, 6) + "  < 0" +
                  "   " + label);
      a.UIJ[3] = a.UIJ[4] = a.UIJ[5] = 0.0f;
      fixed = true;
    }
    if (fixed) {
      ++corrected;
      std::string l = "Uij  ";
      for (int k = 0; k < 6; ++k) l += fio::fmt_f(u_of(a, k), 10, 6);
      lst(st, l);
    }
  }
  lst_free(st, {"Number of  Uij thermal tensors:"});
  lst_free(st, {"initially  non-positive-definite :", corrected});
  write_model(st);
  update_vector(st);
  chk(st, "done  SetUijPos  ");
}

}  // namespace zerna
