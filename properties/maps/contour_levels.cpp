// The CONT command (line kind and level mode of the next plots) and the
// completion of the three level groups at plot time, with their report.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "Lib/fortran_io.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/maps/contour.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

const char* const kColour[8] = {"black", "red  ", "green", "blue ", "yello", "viole", "turqu", "grey "};

// The Laplacian levels 2, 4, 8 * 10^n, n = -1..5, with a sign.
void laplacian_levels(std::array<double, ContourModule::maxlev>& lev, double sign) {
  int i = 0;
  for (int n = -1; n <= 5; ++n)
    for (double m : {2.0, 4.0, 8.0}) lev[static_cast<size_t>(i++)] = sign * m * std::pow(10.0, n);
}

void clear_levels(ContourModule& c) {
  for (auto& g : c.level) g.fill(0.0);
}

// Messages of the level completion: the console when interactive, the
// check file in a command-file run.
void msg(VZernaState& st, const std::string& line) {
  if (st.filemodule.inpexist)
    chk(st, line);
  else
    con(st, line);
}

// Kind of a plane grid file plotted without computing it, from the title
// the plane-grid writer gives each kind (a later match wins: a gradient
// of the potential is a gradient), so that the file plots as it did when
// it was computed.
void kind_from_title(VZernaState& st) {
  std::ifstream in(vt::trim(st.filemodule.gridfile));
  std::string title;
  if (!std::getline(in, title)) return;
  auto has = [&](const char* t) { return title.find(t) != std::string::npos; };
  std::string& k = st.calcul_option.calctyp;
  if (has("Static")) k = "D   ";
  if (has("Laplacia")) k = "L   ";
  if (has("minimal eigenvalue")) k = "LMIN";
  if (has("maximal eigenvalue")) k = "LMAX";
  if (has("middle eigenvalue")) k = "LMED";
  if (has("NCI")) k = "NCI ";
  if (has("Electros")) k = "V   ";
  if (has("Fourier")) k = "F   ";
  if (has("gradient") || has("Gradient")) k = "G   ";
  // The potential's gradient is plotted in its own unit.
  if (k == "G   " && has("Electrostatic Potential")) st.calcul_option.denstype = "ELE ";
  if (has("van der Waals radii")) k = "W   ";
  if (has("Mask around van der Waals")) k = "M   ";
}

}  // namespace

std::string charealn(int n, double x) {
  double a = std::fabs(x);
  if (x < 0.0) a = 10.0 * std::fabs(x);
  int d = n - 2;
  if (a >= 1.0)
    for (int k = 1; k <= n + 3; ++k)
      if (std::pow(10.0, k - 1) < a && a <= std::pow(10.0, k)) {
        d = n - k - 2;
        break;
      }
  const std::string t = d < 0 ? fio::fmt_i(static_cast<long long>(std::trunc(x)), n) : fio::fmt_f(x, n, d);
  if (t.find('*') == std::string::npos) return t;
  // Too long for the field (-200000 in six): the most digits an exponent
  // form fits, rather than asterisks.
  for (int p = n; p >= 0; --p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", p, x);
    const std::string e = buf;
    if (static_cast<int>(e.size()) <= n) return std::string(static_cast<size_t>(n) - e.size(), ' ') + e;
  }
  return t;
}

void sel_cont(VZernaState& st) {
  ContourModule& c = st.contourmodule;
  CalculOption& co = st.calcul_option;
  lst(st, " Setting Contour Options ");
  if (st.filemodule.iprt != Stream::listing) prt(st, " Setting Contour Options ");
  clear_levels(c);
  co.contgrad = "I";
  con_free(st, {" I  : Isocontour lines "});
  con_free(st, {" G  : Gradient   lines "});
  con_free(st, {" B  : Basin      lines "});
  std::string kind;
  askanswer_char(st, kind, 1, "I", true, " Gradient, Basin,  Lines or IsoContour ? G/B/[I] :", " Your choice :", 1,
                 {"I", "G", "B", "P"});
  co.contgrad = vt::trim(kind);
  if (co.contgrad != "I") return;
  con(st, "Contouring : ");
  con(st, "A  Automatic  L  ~Logarithmic    R  square_Root");
  con(st, "P laPlacian 2,4,8 * 10**N N=-1,0,1,2,3 ");
  con(st, "M  Manual ");
  std::string mode;
  askanswer_char(st, mode, 1, "M", true, " Contouring ? A L R P [M]: ", " Your choice :", 1, {"A", "L", "M", "R", "P"});
  c.contauto = vt::trim(mode);
  if (c.contauto == "A") {
    prt(st, fio::fmt("(A/)", {" Automatic Contouring "}));
    c.nbcont[2] = 1;
    const GridModule& g = st.gridmodule;
    if (!g.gridvalue.empty() && g.points() > 0) {
      double s2 = 0.0;
      for (double v : g.gridvalue) s2 += v * v;
      const double rms = std::sqrt(s2 / static_cast<double>(g.points()));
      con(st, fio::fmt("(A,F9.4)", {" automatic contouring of grid,  rms=", rms}));
      c.contincr = rms / 7.0;
      for (int i = 1; i <= 21; ++i) {
        c.level[0][static_cast<size_t>(i - 1)] = i * c.contincr;
        c.level[1][static_cast<size_t>(i - 1)] = -i * c.contincr;
      }
      c.nbcont[0] = c.nbcont[1] = 21;
      c.contlegend = "Contour +/-rms* 1/7 2/7 ... 21/7 ";
    }
  } else if (c.contauto == "P") {
    co.calctyp = "L   ";
    c.contlegend = "Contour +/-2,4,8 *10**n n=-1,0,1...";
    c.nbcont[2] = 1;
    laplacian_levels(c.level[0], 1.0);
    laplacian_levels(c.level[1], -1.0);
    c.nbcont[0] = c.nbcont[1] = 21;
    c.impr = {-5, -1, -5};
  } else if (c.contauto == "L") {
    prt(st, " ~Log contouring : ... 1 1.4 2 3 5 7 10 14 20 ...");
    c.contlegend = "contour ~Log1.4 ";
    c.nbcont[2] = 1;
    c.nbcont[0] = c.nbcont[1] = 35;
    std::vector<double> m;
    const Bounds<double> b{{{c.minbound, 0.0}}, "MIN"};
    askanswer_real(st, 1, m, "(F9.3)", {0.001}, " Contour Level Minimum ? [0.001] : ", " Contour Level  : ", &b);
    int i = 0;
    for (int d = 0; d <= 4; ++d)
      for (double f : {1.0, 1.41, 2.0, 3.0, 4.0, 5.0, 7.0}) {
        c.level[0][static_cast<size_t>(i)] = m[0] * std::pow(10.0, d) * f;
        c.level[1][static_cast<size_t>(i)] = -c.level[0][static_cast<size_t>(i)];
        ++i;
      }
  } else if (c.contauto == "R") {
    prt(st, " square root contouring : ");
    prt(st, " 0.01 0.04 0.09 0.16 0.25 ... 16 25 ");
    c.contlegend = "contour sq. root 0.01 0.04 ...";
    c.nbcont[2] = 1;
    for (int i = 1; i <= 50; ++i) {
      c.level[0][static_cast<size_t>(i - 1)] = 0.01 * i * i;
      c.level[1][static_cast<size_t>(i - 1)] = -0.01 * i * i;
    }
    c.nbcont[0] = c.nbcont[1] = 50;
  } else {
    c.minbound = 1.0e-7;
    const Bounds<double> b{{{1.0e-7, 0.0}}, "MIN"};
    std::vector<double> v;
    askanswer_real(st, 1, v, "(F9.3)", {0.05}, " Contour Level Increment ? [0.05] : ",
                   " Contour Level Increment          : ", &b);
    c.contincr = v[0];
    askanswer_real(st, 1, v, "(F9.3)", {-10.0 * c.contincr},
                   fio::fmt("(A,F7.2,A)", {" Contour Minimum Level ?   [", -10.0 * c.contincr, "]"}),
                   " Contour Minimum Level : ");
    c.contmin = v[0];
    askanswer_real(st, 1, v, "(F9.3)", {10.0 * c.contincr},
                   fio::fmt("(A,F6.2,A)", {" Contour Maximum Level ?   [", 10.0 * c.contincr, "]"}),
                   " Contour Maximum Level : ");
    c.contmax = v[0];
  }
}

void contdefault(VZernaState& st) {
  ContourModule& c = st.contourmodule;
  CalculOption& co = st.calcul_option;
  GridModule& g = st.gridmodule;
  const std::string cg = vt::blank(co.contgrad) ? "I" : vt::trim(co.contgrad);
  const std::string& mode = c.contauto;
  if (mode == "A" && cg == "I") {
    msg(st, " AUTOMATIC CONTOUR  ");
    if (c.contincr == 0.0) {
      msg(st, "CONTOUR DEFAULT VALUES 0.05 increment");
      c.contincr = 0.05;
    }
  }
  c.contyp = "EQUI";
  c.impr = {-1, -5, -5};
  if (vt::blank(co.calctyp)) kind_from_title(st);
  const std::string kind = vt::pad(co.calctyp, 4);
  c.ipen[0] = 4;
  c.ipen[1] = 2;
  c.ipen[2] = 5;
  if (kind[0] == 'L') c.impr = {-5, -1, -5};
  if (kind == "G   ") {
    c.impr[0] = c.impr[1] = -1;
    c.ipen[0] = 2;
    c.ipen[1] = 4;
  }
  const bool am = mode == "A" || mode == "M";
  for (int k = 0; k < 3; ++k) {
    const size_t K = static_cast<size_t>(k);
    c.ds[K] = 0.1;
    c.ndec = 1;
    c.gm = 0.0;
    double start = 0.0, step = 0.0, T = 0.0;
    if (k == 0) {
      c.h[K] = 0.3;
      start = step = c.contincr;
      T = std::min(2.5, g.grmax);
      if (kind[0] == 'V') T = 0.4;
      if (kind == "G   ") start = 0.0, T = 0.2;
      if (!am) T = std::min(c.contmax, g.grmax);
    } else if (k == 1) {
      c.h[K] = 0.2;
      start = step = -c.contincr;
      T = std::max(g.grmin, -0.9);
      if (kind == "G   ") start = 0.25, step = c.contincr, T = 1.0;
      if (!am) T = std::max(g.grmin, c.contmin);
    } else {
      c.h[K] = 0.2;
      start = 0.0;
      step = c.contincr;
      T = 0.0;
    }
    if (mode != "A") {
      const bool empty = (k == 0 && c.contmax < 0.0) || (k == 1 && c.contmin > 0.0) ||
                         (k == 2 && (c.contmax < 0.0 || c.contmin > 0.0));
      if (empty) {
        if (mode == "M") c.nbcont[K] = 0;
        c.nreport[K] = mode == "M" ? 0 : c.nbcont[K];
        continue;
      }
    }
    auto count = [](double v) {
      if (!std::isfinite(v)) return 0;
      return static_cast<int>(std::min(std::trunc(v), static_cast<double>(ContourModule::maxlev)));
    };
    const double ratio = step != 0.0 ? std::fabs(T / step) : 0.0;
    if (mode == "A") {
      c.nbcont[K] = k == 2 ? count(ratio + 1.9) : count(ratio);
    } else if (mode == "M") {
      if (k == 2)
        c.nbcont[K] = 1;
      else
        c.nbcont[K] = c.contincr != 0.0 ? count(std::fabs((k == 0 ? c.contmax : c.contmin) / c.contincr)) : 0;
    }
    c.nreport[K] = c.nbcont[K];
    auto& lev = c.level[K];
    if (mode == "A" && (kind[0] == 'L' || kind == "NCI ")) {
      if (k < 2) {
        c.contlegend = "contour +/-2,4,8 *10**n n=-1,0,1... ";
        laplacian_levels(lev, k == 0 ? 1.0 : -1.0);
        c.nbcont[K] = c.nreport[K] = 21;
      } else {
        lev[0] = 0.0;
      }
    } else if (mode == "A" && kind == "M   " && k < 2) {
      for (int i = 1; i <= 21; ++i) lev[static_cast<size_t>(i - 1)] = (k == 0 ? 1.0 : -1.0) * i * c.contincr;
      c.nreport[K] = 21;
    } else if (mode == "A") {
      for (int i = 1; i <= c.nbcont[K]; ++i) lev[static_cast<size_t>(i - 1)] = start + (i - 1) * step;
    } else if (mode == "M") {
      if (k == 2)
        lev[0] = 0.0;
      else
        for (int i = 1; i <= c.nbcont[K]; ++i) lev[static_cast<size_t>(i - 1)] = (k == 0 ? 1.0 : -1.0) * i * c.contincr;
    } else {
      // L, R and P keep the levels of the CONT command.
      if (mode == "L") c.nreport[K] = k == 2 ? 1 : 42;
      if (mode == "R") c.nreport[K] = k == 2 ? 1 : 50;
      if (mode == "R" || (mode == "L" && k == 0)) {
        int first = c.nreport[K] + 1;
        for (int i = 1; i <= c.nreport[K]; ++i)
          if (lev[static_cast<size_t>(i - 1)] > g.grmax) {
            first = i;
            break;
          }
        c.nreport[K] = std::min(first, c.nreport[K]);
      }
    }
    c.nreport[K] = std::min(c.nreport[K], ContourModule::maxlev);
    // Report.
    chk(st, fio::fmt("(/,' Following Group of Cont are Def by the Keys:',/,3X,'NC   =',I4,/,3X,'DS   =',F6.2,/,3X,"
                     "'INT  =',I4,/,3X,'GM   =',1PE12.2,/,3X,'IMPR =',I4,/,3X,'NDEC =',I4,/,3X,'H    =',0PF5.2,/,"
                     "3X,'PEN  =',I4)",
                     {c.nreport[K], c.ds[K], 2, c.gm, c.impr[K], c.ndec, c.h[K], c.ipen[K]}));
    if (cg != "I") continue;
    chk(st, " Contour Levels ");
    static const char* const kTitle[3] = {" Contour Levels : Positive ", " Contour Levels : Negative ",
                                          " Contour Levels : Zero     "};
    const int pen = c.ipen[K] % 10;
    const std::string colour = kColour[pen >= 1 && pen <= 8 ? pen - 1 : 0];
    msg(st, "");
    msg(st, kTitle[k] + fio::fmt("(2X,A)", {colour}));
    lst(st, fio::fmt("(2X,A)", {colour}));
    std::string row;
    for (int i = 1; i <= c.nreport[K]; ++i) {
      row += fio::fmt("(1X,A)", {charealn(6, lev[static_cast<size_t>(i - 1)])});
      if (i % 10 == 0 || i == c.nreport[K]) {
        msg(st, row);
        lst(st, row);
        row.clear();
      }
    }
  }
  if (cg == "I") {
    msg(st, "");
    lst(st, "");
  }
}

}  // namespace vzerna
