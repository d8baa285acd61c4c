// ISOT and ANIS: conversion between isotropic and anisotropic displacement.
#include "Lib/elements.h"
#include "commands/cmd_text.h"
#include "commands/command_io.h"
#include "commands/dispatcher.h"
#include "core/errors.h"
#include "commands/handlers.h"
#include "commands/model_edit.h"
#include "model/atoms.h"

namespace zerna {

using namespace cmdtext;

void raniso(ZernaState& st, const std::string& line) {
  const std::string l80 = head(line, 80);
  chk(st, "Starting Subroutine  RANISO");
  chk(st, l80);
  std::vector<std::string> w = words(l80);
  const std::string cmd = w.empty() ? std::string() : head(w[0], 4);
  std::vector<std::string> sel;
  for (size_t i = 1; i < w.size() && sel.size() < 9; ++i) sel.push_back(upper(head(w[i], 7)));
  {
    std::string l = cmd + "   ";
    for (const auto& s : sel) l += s + "   ";
    lst(st, l);
  }
  const int n = st.params.NATOM;
  std::vector<int> mb(n, 1), mh(n, 1), mv(n, 1), md(n, 1), mq(n, 1);
  bool bgiven = false, qgiven = false;
  for (const auto& s : sel) {
    std::string two = s.substr(0, 2), three = s.substr(0, 3);
    float x = 0.0f;
    if (two == "B<" || two == "B>" || two == "Q<" || two == "Q>") {
      if (!parse_float(s.size() > 2 ? s.substr(2) : std::string(), x)) x = 0.0f;
    }
    if (two == "B<" || two == "B>") {
      bgiven = true;
      lst_free(st, {std::string(two == "B<" ? "MAX" : "MIN") + " B-Factor Threshold ", x});
      for (int i = 1; i <= n; ++i) {
        float b = bequiv(st, i);
        if ((two == "B<" && b > x) || (two == "B>" && b < x)) mb[i - 1] = 0;
      }
    } else if (two == "Q<" || two == "Q>") {
      qgiven = true;
      lst_free(st, {std::string(two == "Q<" ? "MAX" : "MIN") + " Q  occupancy factor ", x});
      for (int i = 1; i <= n; ++i) {
        float q = st.params.ATOME[i - 1].OCC;
        if ((two == "Q<" && q > x) || (two == "Q>" && q < x)) mq[i - 1] = 0;
      }
    } else if (three == "HYD" || three == "NOH") {
      lst(st, three == "HYD" ? "HYDrogen atoms only " : "NO HYDrogen atoms  ");
      for (int i = 1; i <= n; ++i) {
        bool h = zlib::is_hydrogen_isotope(st.params.ATOME[i - 1].CHEM);
        if ((three == "HYD") != h) mh[i - 1] = 0;
      }
    } else if (three == "VIR" || three == "NOV") {
      lst(st, three == "VIR" ? "VIRtual  atoms only " : "NO Virtual  atoms  ");
      for (int i = 1; i <= n; ++i) {
        const std::string& c = st.params.ATOME[i - 1].CHEM;
        bool q = !c.empty() && c[0] == 'Q';
        if ((three == "VIR") != q) mv[i - 1] = 0;
      }
    } else if (three == "DIS" || three == "NOD") {
      lst(st, three == "DIS" ? "DISordered  atoms only " : "NO DISordered  atoms  ");
      for (int i = 1; i <= n; ++i) {
        const auto& d = st.disorder.DISOR;
        bool dis = static_cast<size_t>(i) <= d.size() && d[i - 1] != ' ' && d[i - 1] != '\0';
        if ((three == "DIS") != dis) md[i - 1] = 0;
      }
    }
  }
  const auto& fac = st.cellmodule.UIJFAC;
  const auto& rc = st.cellmodule.RCPCOSABG;  // cos alpha*, beta*, gamma*
  if (cmd == "ISOT") {
    lst(st, "SETTING ATOMS ISOTROPIC");
    for (int i = 1; i <= n; ++i) {
      AtomRec& a = st.params.ATOME[i - 1];
      if (!(mb[i - 1] && mh[i - 1] && mv[i - 1] && md[i - 1] && mq[i - 1]) || a.UTYPE == 1) continue;
      float b = bequiv(st, i);
      a.UTYPE = 1;
      a.UIJ = {b, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
      lst(st, "ANISO -> ISO   " + atom_label(st, i) + "   ");
    }
  } else if (cmd == "ANIS") {
    lst(st, "SETTING  ATOMS ANISOTROPIC");
    for (int i = 1; i <= n; ++i) {
      AtomRec& a = st.params.ATOME[i - 1];
      if (!(mb[i - 1] && mh[i - 1] && mv[i - 1] && md[i - 1] && mq[i - 1]) || a.UTYPE == 2) continue;
      float b = a.UIJ[0];
      a.UTYPE = 2;
      // The isotropic tensor of the cell: U on the diagonal, U cos(gamma*),
      // U cos(beta*), U cos(alpha*) off the diagonal, so that the
      // equivalent B of the tensor is b again in any cell.
      float u = b / 78.956833f;
      float uij[6] = {u, u, u, u * rc[2], u * rc[1], u * rc[0]};
      for (int k = 0; k < 6; ++k) a.UIJ[k] = uij[k] * fac[k];
      std::string bf = bgiven ? "B=" + fio::fmt_f(b, 6, 2) : std::string(8, ' ');
      std::string qf = qgiven ? "Q=" + fio::fmt_f(a.OCC, 6, 4) : std::string(8, ' ');
      lst(st, "ISO -> ANISO    " + atom_label(st, i) + "   " + bf + "   " + qf + "   ");
    }
  }
  st.currentstatus.IWRITTEN = 1;
  write_model(st);
  update_vector(st);
  chk(st, "done Subroutine RANISO: " + rtrim(line));
}

}  // namespace zerna
