// Atom adjustments before writing.
#include "model/modify_atoms.h"

#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "core/text_tools.h"
#include "model/duplicate_names.h"
#include "model/records.h"
#include "model/symmetry_ops.h"
#include "run/dialogue.h"
#include "state/import_state.h"

namespace zimport {

namespace {

bool is_water(const std::string& res) { return pad(res, 3) == "WAT" || pad(res, 3) == "HOH"; }

// Makes atoms isotropic or spherical past the B, B/Q^2 and occupancy limits.
void adjust_by_thresholds(ImportState& st) {
  ImportModel& m = st.model;
  const OptionRecord& o = st.options;
  const bool small = m.atoms.size() < 50;
  int niso = 0, nsph = 0;
  // The first reason that holds, or "" to keep the atom.
  auto reason = [&](const ImpAtom& a, double blim, double bq2lim, double qlim, bool sph, std::string& text) {
    const double beq = 78.95 * uequiv(m.cell, a);
    const double q = a.occ <= 0.05 ? 0.05 : a.occ;
    const double r = beq / q / q;
    const std::string what = sph ? "  set  SPHerical:  " : "  set  isotropic:  ";
    if (beq > blim) {
      text = "ATOM  with high B factor" + fio::fmt_f(beq, 9, 2) + what;
    } else if (r > bq2lim) {
      text = "ATOM  with high B/OCC**2" + fio::fmt_f(r, 9, 2) + what;
    } else if (a.occ == 1.0 || (small && (a.occ == 0.5 || a.occ == 0.25))) {
      return false;
    } else if (a.occ < qlim) {
      text = sph ? "ATOM  with low OCC" + fio::fmt_f(a.occ, 9, 2) + " <" + fio::fmt_f(qlim, 9, 2) + " set spherical: "
                 : "ATOM  with low OCC" + fio::fmt_f(a.occ, 9, 2) + " set isotropic: ";
    } else {
      return false;
    }
    return true;
  };
  for (size_t i = 0; i < m.atoms.size(); ++i) {
    ImpAtom& a = m.atoms[i];
    std::string text;
    if (a.utype != 1 && reason(a, o.blim_iso, o.bq2_iso, o.qlim_iso, false, text)) {
      st.io.to_log(text + fullatom(st, i));
      a.u = {uequiv(m.cell, a), 0.0, 0.0, 0.0, 0.0, 0.0};
      a.utype = 1;
      ++niso;
    }
  }
  for (size_t i = 0; i < m.atoms.size(); ++i) {
    ImpAtom& a = m.atoms[i];
    std::string text;
    if (a.level > 1 && reason(a, o.blim_sph, o.bq2_sph, o.qlim_sph, true, text)) {
      st.io.to_log(text + fullatom(st, i));
      a.level = 1;
      ++nsph;
    }
  }
  if (niso > 0 || nsph > 0) {
    for (const std::string& l : {fio::free_line({"number of atoms set isotropic :", niso}),
                                 fio::free_line({"number of atoms set spherical :", nsph})}) {
      st.io.to_console(l);
      st.io.to_log(l);
    }
  }
}

// Zerna reads the disorder part from the letters a to d of a name: groups
// 1 to 4 keep theirs, a higher group takes a letter no group of the file
// holds, in the order of the groups. Groups left without one are named in a
// warning.
void letter_groups(ImportState& st) {
  std::vector<ImpAtom>& at = st.model.atoms;
  std::vector<int> high;
  bool taken[5] = {};
  for (const ImpAtom& a : at) {
    if (a.disorder >= 1 && a.disorder <= 4) taken[a.disorder] = true;
    if (a.disorder > 4 && std::find(high.begin(), high.end(), a.disorder) == high.end()) high.push_back(a.disorder);
  }
  std::sort(high.begin(), high.end());
  std::string given, left;
  int free_letter = 1;
  for (int g : high) {
    while (free_letter <= 4 && taken[free_letter]) ++free_letter;
    const int to = free_letter <= 4 ? free_letter++ : 0;
    std::string names;
    for (ImpAtom& a : at)
      if (a.disorder == g) {
        names += " " + rtrim(a.name);
        if (to != 0) a.disorder = to;
      }
    const std::string item = "group " + std::to_string(g) + " (" + trim(names) + ")";
    if (to != 0) given += (given.empty() ? "" : ", ") + item + " letter " + std::string(1, static_cast<char>('a' + to - 1));
    else left += (left.empty() ? "" : ", ") + item;
  }
  if (!given.empty()) st.io.to_log(" Disorder groups past 4 take the letters free: " + given);
  if (!left.empty()) {
    const std::string l = " WARNING: disorder groups past the four letters a to d: " + left +
                          "; kept apart from the other groups here, but their names carry no letter, so Zerna"
                          " reads them as ordered atoms: renumber the groups to four or fewer";
    st.io.to_log(l);
    st.io.to_console(l);
    ++st.options.warnings;
  }
}

}  // namespace

double uequiv(const std::array<double, 6>& cell, const ImpAtom& a) {
  if (a.utype == 1) return a.u[0];
  const auto G = metric(cell);
  const double det = G[0][0] * (G[1][1] * G[2][2] - G[1][2] * G[2][1]) - G[0][1] * (G[1][0] * G[2][2] - G[1][2] * G[2][0]) +
                     G[0][2] * (G[1][0] * G[2][1] - G[1][1] * G[2][0]);
  // Reciprocal lengths from the inverse metric.
  const double rs[3] = {std::sqrt((G[1][1] * G[2][2] - G[1][2] * G[2][1]) / det),
                        std::sqrt((G[0][0] * G[2][2] - G[0][2] * G[2][0]) / det),
                        std::sqrt((G[0][0] * G[1][1] - G[0][1] * G[1][0]) / det)};
  const double U[3][3] = {{a.u[0], a.u[3], a.u[4]}, {a.u[3], a.u[1], a.u[5]}, {a.u[4], a.u[5], a.u[2]}};
  double s = 0.0;
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) s += U[i][j] * rs[i] * rs[j] * G[i][j];
  return s / 3.0;
}

std::string atomdisor(ImportState& st, size_t i) {
  ImpAtom& a = st.model.atoms[i];
  const std::string name = rtrim(a.name);
  // A negative part (across a symmetry element) has no letter but keeps
  // its number: the bond search must not join it to its own images.
  if (a.disorder < 0) return name;
  if (a.disorder == 0) return name;
  // A group past the four letters (see letter_groups) stays apart in the
  // bond search and axes, with no letter.
  if (a.disorder > 4) return name;
  // A name that carries its letter already (a CIF or PDB file this suite
  // wrote) keeps it once.
  const char letter = static_cast<char>('a' + a.disorder - 1);
  if (!name.empty() && name.back() == letter) return name;
  if (name.size() >= 5) {
    st.io.to_log("WARNING ATOM NAME TOO LONG: " + fullatom(st, i) + " CANNOT ADD 'a' 'b' ... at END of  DISORDERED ATOM NAME ");
    ++st.options.warnings;
    return name;
  }
  return name + letter;
}

void modif_sph_iso(ImportState& st) {
  st.io.to_log("");
  st.io.to_log("start modif_sph_iso");
  if (st.options.adjust != 0) adjust_by_thresholds(st);
  st.io.to_log("finished  modif_sph_iso");
  st.io.to_log("");
}

void modifatoms(ImportState& st) {
  st.io.to_log("");
  st.io.to_log("start modifatoms.f ");
  std::vector<ImpAtom>& at = st.model.atoms;
  letter_groups(st);
  for (size_t i = 0; i < at.size(); ++i) at[i].name = atomdisor(st, i);
  for (ImpAtom& a : at)
    if (is_water(a.resname) && at.size() > 200) a.level = 1;
  // "C_1" and "C 1" are C1: the parameter file's names are single words.
  for (ImpAtom& a : at) {
    std::string n = a.name;
    std::replace(n.begin(), n.end(), '_', ' ');
    a.name = no_blanks(n);
  }
  if (at.size() >= 1000) {
    st.io.to_console("");
    st.io.to_console(" If you want to change RESIDUES NUMBERING ");
    st.io.prompt(" enter the increment, an integer number [0]    ");
    std::string ans;
    read_answer(st, ans);
    int inc = 0;
    if (!fio::read_list(head(trim(ans), 5), inc)) inc = 0;
    st.io.to_console(fio::free_line({" Increment  N= ", inc}));
    if (inc != 0)
      for (ImpAtom& a : at) a.resnum += inc;
    st.io.to_log(fio::free_line({" changing RESIDUE NUMBERS by increment:", inc}));
  }
  st.io.to_log("finished  modifatoms ");
  st.io.to_log("");
}

void check_axis_frames(ImportState& st, const std::vector<zerna::AtomRec>& atoms) {
  for (const zerna::AtomRec& a : atoms) {
    if (is_water(a.RESNAM)) continue;
    const bool same = a.AXAT[0] == a.AXAT[1] && pad(a.AXSYM[0], 8) == pad(a.AXSYM[1], 8);
    if (a.AXAT[0] == 0 || a.AXAT[1] == 0 || same) {
      std::string label(14, ' ');
      label.replace(0, 4, fio::fmt_i(a.NRES, 4).substr(0, 4));
      label.replace(5, 3, pad(a.RESNAM, 3));
      label.replace(9, 5, pad(a.NAME, 5));
      const std::string l = " WARNING: axes system not set for Atom : " + label;
      st.io.to_log(l);
      st.io.to_console(l);
      ++st.options.warnings;
    }
  }
}

}  // namespace zimport
