// WRIT XD: the multipolar model for the XD program: a master file
// "xd.mas" (cell, symmetry, least-squares switches, scattering-table
// skeleton, atom table with local axes) that the user completes, and a
// complete parameter file "xd.inp". Bisector axes are rewritten on a copy
// of the atom table; the model is not changed.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Lib/fortran_io.h"
#include "commands/cmd_text.h"
#include "core/errors.h"
#include "exports/export_common.h"
#include "exports/export_file.h"
#include "exports/exports.h"
#include "model/atom_lookup.h"
#include "model/neighbour_services.h"
#include "scattering/atomic_tables.h"
#include "state/zerna_state.h"

namespace zerna {

using namespace exportx;

namespace {

constexpr double kInv8pi2 = 1.0 / (8.0 * 3.14159265358979323846 * 3.14159265358979323846);

// The XD labels of the atoms. Where two atoms share a label (the same names
// in several residues) an axis atom could not be told apart and the import
// would refuse the file: then every label carries its residue number after
// the closing parenthesis, C(A)2 or N()12, which the import splits off.
// Labels that are unique stay as they are.
std::vector<std::string> xd_labels(ZernaState& st) {
  const Params& p = st.params;
  std::vector<std::string> labels;
  std::set<std::string> seen;
  bool repeated = false;
  for (int i = 1; i <= p.NATOM; ++i) {
    labels.push_back(addbrackets(st, i));
    if (!seen.insert(rtrim(labels.back())).second) repeated = true;
  }
  if (!repeated) return labels;
  for (int i = 1; i <= p.NATOM; ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    const std::string name = rtrim(a.NAME);
    const size_t e = std::min(rtrim(a.CHEM).size(), name.size());
    const std::string label = name.substr(0, e) + "(" + name.substr(e) + ")" + std::to_string(a.NRES);
    // Eight characters: the width of an axis-atom name in the master file.
    if (label.size() > 8)
      errorw(st, 0, "XD LABEL LONGER THAN 8 CHARACTERS: " + label, " atom: " + fullatom(st, i),
             " XD labels carry the residue number where names repeat: shorten the name or renumber the residues");
    labels[static_cast<size_t>(i - 1)] = cmdtext::pad(label, 7);
  }
  return labels;
}

// XD name of an axis atom: the atom's XD label, a model dummy "DUM" and its
// label without the first character, an added dummy "DUM" and its label.
std::string axis_name(const ZernaState& st, const std::vector<std::string>& labels, int m) {
  const Params& p = st.params;
  if (m >= 1 && m <= p.NATOM) return labels[static_cast<size_t>(m - 1)];
  if (m > p.NATOM && m <= p.NATOM + p.NDUM) {
    const std::string lab = trim(p.DUMATO[static_cast<size_t>(m - p.NATOM - 1)]);
    return cmdtext::head("DUM" + (lab.size() > 1 ? lab.substr(1) : std::string()), 8);
  }
  const int k = m - p.NATOM - p.NDUM;
  const SimpleAxes& g = st.exports.simple_axes;
  if (k >= 1 && k <= g.nghost) return "DUM" + trim(g.GHOST_NAME[static_cast<size_t>(k - 1)]);
  return "";
}

std::string bangs() { return std::string(79, '!'); }
std::string dashes() { return "!" + std::string(79, '-'); }

// A line of values "F.d" each followed by one blank, cut to 80 characters.
std::string value_line(ExportFile& f, const float* v, int n, int w, int d, const char* field) {
  std::string s;
  for (int k = 0; k < n; ++k) s += f.F(v[k], w, d, field) + " ";
  return cmdtext::pad(s, 80);
}

// Populations in the seven columns of F7.4, with up to six decimals where
// they fit: the file holds the stored form (times occupancy over
// multiplicity), which the reader scales back up, so four decimals lose the
// parameter file's fifth on a site of order 2 or more. Decimals beyond the
// fourth are written only when they are not zero.
std::string population_line(ExportFile& f, const float* v, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) {
    std::string t;
    for (int d = 6; d > 4 && t.empty() && std::isfinite(v[k]); --d) {
      std::string c = fio::fmt_f(v[k], 7, d);
      if (c.find('*') == std::string::npos && c.back() != '0') t = c;
    }
    s += (t.empty() ? f.F(v[k], 7, 4, "population") : t) + " ";
  }
  return cmdtext::pad(s, 80);
}

}  // namespace

void write_xd(ZernaState& st) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRITE_XD"}));
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  if (st.currentstatus.NTABREAD == 0) readtab(st);
  warn_elliptical_sets(st, "XD");
  const Params& p = st.params;
  const SymmModule& sy = st.symmmodule;
  const CellModule& c = st.cellmodule;
  // XD files end at the hexadecapoles: 32-poles would be lost.
  for (int i = 1; i <= p.NATOM; ++i) {
    if (p.ATOME[static_cast<size_t>(i - 1)].MLEVEL < 6) continue;
    const std::array<float, 37> pop = model_populations(st, i);
    if (std::any_of(pop.begin() + 26, pop.end(), [](float v) { return v != 0.0f; }))
      errorw(st, 0, "32-POLE POPULATIONS CANNOT BE WRITTEN TO AN XD FILE", " atom: " + fullatom(st, i),
             " XD files hold multipoles up to hexadecapoles: set the level to HEX or the 32-poles to 0");
  }
  require_axis_atoms(st, "XD");
  const std::vector<std::string> labels = xd_labels(st);
  const Date date = today();
  const std::string dir = rtrim(st.filenames.DIR);
  st.io.to_listing(fio::free_line({"Writing XD master file: ", dir + "xd.mas"}));
  st.io.to_listing(fio::free_line({"Writing XD parameters file: ", dir + "xd.inp"}));
  ExportFile mas(st, dir + "xd.mas");
  ExportFile inp(st, dir + "xd.inp");
  const std::string when = date.dd + "-" + date.mm + "-" + date.yyyy;
  const std::string bare = trim(st.filenames.PARFILE_BARE);

  mas.line(bangs());
  mas.line("! <<< X D MASTER FILE >>> $Revision: 5.34$ exported from Zerna  " + when + " !");
  mas.line(bangs());
  mas.line("TITLE " + bare);
  auto cell_text = [&](ExportFile& f, const std::array<float, 6>& v) {
    return f.F(v[0], 9, 4, "cell") + f.F(v[1], 9, 4, "cell") + f.F(v[2], 9, 4, "cell") + f.F(v[3], 9, 3, "cell") +
           f.F(v[4], 9, 3, "cell") + f.F(v[5], 9, 3, "cell");
  };
  mas.line("CELL   " + cell_text(mas, c.CELLPAR));
  mas.line("WAVE   " + mas.F(c.WAVELENGTH, 9, 5, "wavelength"));
  mas.line("CELLSD " + cell_text(mas, c.CELLSIG));
  mas.line(std::string("LATT   ") + (sy.CENTRO != 0 ? "C " : "A ") + (sy.LATTICE.empty() ? "P" : sy.LATTICE.substr(0, 1)));
  for (int k = 0; k < sy.NSYM && k < static_cast<int>(sy.SYMLIN.size()); ++k)
    mas.line("SYMM   " + cmdtext::pad(sy.SYMLIN[static_cast<size_t>(k)], 70));
  mas.line("BANK   CR");
  mas.line(bangs());
  mas.line("MODULE *XDLSM");
  mas.line("SELECT  model 4 2 1 0 based_on F^2 test verbose 1");
  mas.line("SELECT  cycle -1 dampk 1. cmin 0.6 cmax 1. eigcut 1.d-09 convcrit 1.d-05");
  mas.line("SAVE  deriv lsqmat *cormat");
  mas.line("SOLVE  *inv diag *cond");
  mas.line(dashes());
  mas.line("SCAT CORE SPHV DEFV   1S  2S  3S  4S  2P  3P  4P  3D  4D  4F  5S  5P  6S  6P  5D  7S  6D  5F  DELF'   DELF''  NSCTL");
  const ChemTypes& ct = st.chemtypes;
  for (int t = 0; t < ct.NCHEMTYP && t < ChemTypes::kMaxChem; ++t) {
    if (trim(ct.CHEMTYP[static_cast<size_t>(t)]).empty()) break;
    mas.line(cmdtext::pad(ct.CHEMTYP[static_cast<size_t>(t)], 4) + "! fill the required information according to XD specifications");
  }
  mas.line("END SCAT");
  mas.line(dashes());
  mas.line("ATOM     ATOM0    AX1 ATOM1    ATOM2   AX2 R/L TP  TBL KAP LMX SITESYM  CHEMCON");

  inp.line(bangs());
  inp.line("! <<< X D PARAMETER FILE >>> $Revision: 5.34$ exported from Zerna  " + when + " !");
  inp.line(bangs());
  inp.line("XDPARFILE VERSION 2");

  std::vector<AtomRec> copy(p.ATOME.begin(), p.ATOME.begin() + p.NATOM);
  simpaxes(st, copy, p.NATOM);
  const SimpleAxes& gh = st.exports.simple_axes;

  inp.line(bare + "   MODEL   4  2  1  0");
  inp.line("LIMITS nat  2000 ntx  31 lmx  4 nzz  60 nto  0 nsc  20 ntb  20 nov   2500");
  inp.line("USAGE     " + inp.I(p.NATOM, 5, "USAGE") + " " + " 2  4  " + inp.I(p.NKAPPA, 5, "USAGE") + " " + " 0 " +
           inp.I(std::max(p.NSCALE - 1, 0), 5, "USAGE") + " " + "0 1" + inp.I(ct.NCHEMTYP, 5, "USAGE") +
           inp.I(sy.NSYM, 5, "USAGE") + " 0 0 0 " + inp.I(p.NDUM + gh.nghost, 5, "USAGE"));
  inp.line("0.0  0.0  0.0  0.0  0.0  0.0  0.0  0.0");
  inp.line("-2.000000  0.000000  0.000000  0.000000  0.000000  0.333300");
  auto xyz_line = [](ExportFile& f, const std::array<float, 3>& x) {
    return f.F(x[0], 10, 6, "dummy x") + f.F(x[1], 10, 6, "dummy y") + f.F(x[2], 10, 6, "dummy z");
  };
  for (int k = 0; k < p.NDUM && k < static_cast<int>(p.DUMXYZ.size()); ++k) inp.line(xyz_line(inp, p.DUMXYZ[static_cast<size_t>(k)]));
  for (const auto& x : gh.GHOST_XYZ) inp.line(xyz_line(inp, x));

  const ParamAnh& h = st.param_anh;
  const auto& g = c.UIJFAC;
  for (int i = 1; i <= p.NATOM; ++i) {
    const AtomRec& a = copy[static_cast<size_t>(i - 1)];
    const std::string t = cmdtext::pad(a.AXTYPE, 3);
    const std::string& name = labels[static_cast<size_t>(i - 1)];
    // A type led by "-", "i" or "n" reverses the third axis: a left-handed frame.
    const char lead = static_cast<char>(std::tolower(static_cast<unsigned char>(t[0])));
    const char* hand = (lead == '-' || lead == 'i' || lead == 'n') ? "   L" : "   R";
    // Without 32-poles (refused above otherwise) the atom is written as a hexadecapole one.
    const int lmx = std::min(a.MLEVEL, 5) - 1;
    mas.line(name + "  " + mas.A(axis_name(st, labels, a.AXAT[0]), 8, "axis atom") + "  " + t[1] + "  " + name + "  " +
             mas.A(axis_name(st, labels, a.AXAT[1]), 8, "axis atom") + " " + t[2] + hand + mas.I(a.UTYPE, 4, "TP") +
             mas.I(a.CHEMNO, 4, "TBL") + mas.I(a.KAPSET, 4, "KAP") + mas.I(lmx, 4, "LMX") + "    NO");
    const bool anh = h.ANHSWITCH != 0 && static_cast<size_t>(i) <= h.ANHARM.size() && h.ANHARM[static_cast<size_t>(i - 1)] != 0;
    const int tp = anh ? h.MAXO : a.UTYPE;
    const std::string codes = std::to_string(decodax(t[1])) + " " + std::to_string(decodax(t[2]));
    const std::string head = name + " " + codes + inp.I(a.AXAT[0], 5, "axis atom") + inp.I(i, 5, "atom") +
                             inp.I(a.AXAT[1], 5, "axis atom") + inp.I(tp, 5, "TP") + inp.I(a.CHEMNO, 5, "TBL") +
                             inp.I(a.KAPSET, 5, "KAP") + inp.I(lmx, 5, "LMX") + " 1 0 ";
    inp.line(head + inp.F(a.XYZ[0], 10, 6, "x") + inp.F(a.XYZ[1], 10, 6, "y") + inp.F(a.XYZ[2], 10, 6, "z") +
             inp.F(a.OCC, 8, 4, "occupancy"));
    st.io.to_check(head + fio::fmt_f(a.XYZ[0], 9, 6) + fio::fmt_f(a.XYZ[1], 9, 6) + fio::fmt_f(a.XYZ[2], 9, 6) +
                   fio::fmt_f(a.OCC, 8, 4));
    float u[6] = {0, 0, 0, 0, 0, 0};
    if (a.UTYPE == 1)
      u[0] = static_cast<float>(a.UIJ[0] * kInv8pi2);
    else
      for (size_t k = 0; k < 6; ++k) u[k] = g[k] != 0.0f ? a.UIJ[k] / g[k] : 0.0f;
    const std::string ul = value_line(inp, u, 6, 9, 6, "Uij");
    inp.line(ul);
    st.io.to_check(ul);
    if (anh) {
      // Every coefficient up to the kind written as TP, five per line (the
      // readers take 10, 25, 46 or 74 values after the displacements).
      int ia = 0;
      for (int k = 1; k <= h.NANH; ++k)
        if (h.NATNO[static_cast<size_t>(k - 1)] == i) ia = k;
      std::vector<float> cf = ia > 0 ? printed_anharmonic(st, ia) : std::vector<float>();
      const int n = h.MAXO <= 3 ? 10 : h.MAXO == 4 ? 25 : h.MAXO == 5 ? 46 : 74;
      cf.resize(static_cast<size_t>(n), 0.0f);
      for (int k = 0; k < n; k += 5)
        inp.line(value_line(inp, &cf[static_cast<size_t>(k)], std::min(5, n - k), 9, 6, "Gram-Charlier coefficient"));
    }
    const std::array<float, 37> pop = model_populations(st, i);
    inp.line(population_line(inp, &pop[0], 10));
    inp.line(population_line(inp, &pop[10], 10));
    inp.line(population_line(inp, &pop[20], 6));
  }
  for (int k = 0; k < p.NDUM && k < static_cast<int>(p.DUMXYZ.size()); ++k) {
    const std::string lab = trim(p.DUMATO[static_cast<size_t>(k)]);
    mas.line(cmdtext::pad(cmdtext::head("DUM" + (lab.size() > 1 ? lab.substr(1) : std::string()), 6), 6) +
             xyz_line(mas, p.DUMXYZ[static_cast<size_t>(k)]));
  }
  for (int k = 0; k < gh.nghost; ++k)
    mas.line(cmdtext::pad(cmdtext::head("DUM" + trim(gh.GHOST_NAME[static_cast<size_t>(k)]), 6), 6) +
             xyz_line(mas, gh.GHOST_XYZ[static_cast<size_t>(k)]));
  mas.line("END ATOM");
  mas.line(dashes());
  mas.line("!!! This is only a header of the XD master file. !!!");
  mas.line("!!! Please fill any additional information, accordingly. !!!");

  for (int k = 0; k < p.NKAPPA; ++k) {
    const int rep = kappa_set_type(st, k + 1);
    std::string s = inp.I(rep, 5, "kappa set") + inp.F(p.KAPA1[static_cast<size_t>(k)][0], 10, 6, "kappa");
    // One line per set: kappa and the kappa' of orders 0 to 4 (LEVEL mode),
    // the orders the file's populations reach.
    const int nkp = std::clamp(p.NKP2, 1, 5);
    for (int j = 0; j < nkp; ++j) s += inp.F(p.KAPA2[static_cast<size_t>(k)][static_cast<size_t>(j)], 10, 6, "kappa'");
    inp.line(s);
  }
  std::string s;
  for (float e : p.EXTINC) s += inp.E(e, 11, 4, 0, 0, "extinction");
  inp.line(s);
  warn_extinction_model_not_kept(st, "XD");
  s.clear();
  for (float o : p.OVERU) s += inp.E(o, 11, 4, 0, 0, "overall displacement");
  inp.line(s);
  s.clear();
  const int nscale = std::max(p.NSCALE - 1, 0);
  for (int k = 0; k < nscale; ++k) {
    s += inp.E(p.SCALEF[static_cast<size_t>(k)], 13, 6, 2, 0, "scale factor");
    if ((k + 1) % 10 == 0 || k + 1 == nscale) {
      // The mode after the last factor: the readers take the numbers only.
      if (k + 1 == nscale && !scale_mode_word(st).empty()) s += "  " + scale_mode_word(st);
      inp.line(s);
      s.clear();
    }
  }
  st.exports.simple_axes = SimpleAxes{};
  inp.close();
  mas.close();
  st.io.to_check(fio::free_line({"Done  Subroutine WRITE_XD  "}));
}

}  // namespace zerna
