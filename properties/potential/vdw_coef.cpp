// Van der Waals coefficient files: the naming rule that picks the layout,
// and the readers of the three layouts (CHEM blocks, EPS/R0 rows, pair
// rows). Lines are read as 80 characters, cleaned, and "!" starts a
// comment anywhere.
#include <algorithm>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "Lib/text.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/potential/vdw.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// The next line, cut at 80 characters and cleaned; false at the end.
bool next_clean(std::istream& in, std::string& line) {
  // The cut comes before the cleaning, so characters that the cleaning removes still count towards
  // the 80.
  if (!std::getline(in, line)) return false;
  if (line.size() > 80) line.resize(80);
  zlib::charemoveleft(line);
  return true;
}

// A read that ran to the end leaves the stream in a failed state, and seekg does nothing on a
// failed stream, so the flags are cleared first.
void rewind(std::istream& in) {
  in.clear();
  in.seekg(0);
}

// Cutting and padding to one width lets names be compared with ==: "H" and "H   " agree, and so do
// longer names that share their first four characters.
std::string chem4(const std::string& w) { return vt::pad(vt::head(w, 4), 4); }

[[noreturn]] void table_full(VZernaState& st, const std::string& name, int limit, const std::string& what) {
  errorw(st, limit, " van der Waals coefficient file refused: " + vt::trim(name),
         " it holds more than " + std::to_string(limit) + " " + what, " (the largest table the energies take)");
}

void warn_line(VZernaState& st, const std::string& expect, const std::string& line, const std::string& tail,
               const std::string& name) {
  con(st, fio::fmt("(/A,/2A,/2A)", {expect, " in line ", vt::pad(line, 80), tail, vt::trim(name)}));
}

}  // namespace

// The directory is dropped first so that a folder name cannot select a form. The marks may stand
// anywhere in the base name.
VdwForm vdw_form_of(const std::string& path) {
  std::string base = path;
  zlib::diremove(base);
  zlib::lc2uc(base);
  auto has = [&](const char* g) { return base.find(g) != std::string::npos; };
  // IJ is tested before the others because a pair file may carry their letters too: "er_lj_ij.dat"
  // gives lj_pairs, not lj_er. A name with LJ but neither IJ, ER nor BU selects nothing.
  if (has("IJ")) return has("LJ") ? VdwForm::lj_pairs : VdwForm::buck_pairs;
  if (has("ER")) return VdwForm::lj_er;
  if (has("BU")) return VdwForm::buck_species;
  return VdwForm::none;
}

// Each call searches from the top of the file, so species may be asked for in any order; the first
// block whose name matches is the one used.
VdwCoefAbc read_vdwcoef(VZernaState& st, const std::string& chem_in, std::istream& in, const std::string& name) {
  const std::string t = chem4(chem_in);
  rewind(in);
  std::string line;
  bool found = false;
  while (next_clean(in, line)) {
    if (vt::head(line, 4) != "CHEM") continue;
    std::string w;
    if (fio::read_list(vt::from(line, 5), w) && chem4(w) == t) {
      found = true;
      break;
    }
  }
  if (!found) {
    con_free(st, {"  chemical type : ", t});
    lst_free(st, {"  chemical type : ", t});
    lst_free(st, {"unexpected end of vdW energy coef file", vt::trim(name)});
    errorw(st, 0, "unexpected end of vdW energy coef file ", vt::trim(name));
  }
  VdwCoefAbc c;
  c.chem = t;
  bool disp = false, repu = false;
  // Reading goes on from the line after the matching CHEM. DISP and REPU may come in either order,
  // and lines with other keywords are passed over.
  while (next_clean(in, line)) {
    const std::string kw = vt::head(line, 4);
    if (kw == "DISP") {
      if (!fio::read_list(vt::from(line, 5), c.disp_a)) errorw(st, 0, " Wrong DISP format in VDWcoef.dat ");
      disp = true;
    } else if (kw == "REPU") {
      if (!fio::read_list(vt::from(line, 5), c.rep_b, c.rep_c)) errorw(st, 0, " Wrong REPU format in VDWcoef.dat ");
      repu = true;
    } else if (kw == "CHEM" || kw == "STOP") {
      con_free(st, {" coef VDW are incomplete for atom ", t});
      lst_free(st, {" coef VDW are incomplete for atom ", t});
      errorw(st, 0, " coef VDW are incomplete for atom " + t, " in file " + vt::trim(name),
             " each CHEM block needs a DISP and a REPU line");
    }
    if (disp && repu) return c;
  }
  con_free(st, {"  chemical type : ", t});
  lst_free(st, {"  chemical type : ", t});
  lst(st, "  unexpected end of VDWcoef.dat ");
  errorw(st, 0, "  unexpected end of VDWcoef.dat ", vt::trim(name));
}

// The three vectors grow together, so one index addresses the name, EPS and R0 of a row. Clearing
// them first lets a table be filled again without keeping old rows.
void read_vdw_coef_er(VZernaState& st, VdwTables& t, std::istream& in, const std::string& name) {
  t.chem_vdw.clear();
  t.eps_vdw.clear();
  t.r0_vdw.clear();
  rewind(in);
  chk(st, fio::fmt("(/A)", {"chem    EPS    R0 "}));
  std::string line;
  while (next_clean(in, line)) {
    if (vt::blank(line) || line[0] == '!' || zlib::nbwords(line) < 3) continue;
    std::string type;
    double eps = 0.0, r0 = 0.0;
    if (!fio::read_list(line, type, eps, r0))
      warn_line(st, "Warning expecting:  Chem Eps R0  ", line, "in van der Waals energy coef file: ", name);
    // Tested before the row is stored: with 49 rows held the 50th still goes in, and a 51st stops
    // the run. Skipped lines do not count.
    if (static_cast<int>(t.chem_vdw.size()) == VdwTables::kMaxChem) table_full(st, name, VdwTables::kMaxChem, "chemical types");
    t.chem_vdw.push_back(chem4(type));
    t.eps_vdw.push_back(eps);
    t.r0_vdw.push_back(r0);
    chk(st, "  " + chem4(type) + fio::fmt("(2F12.5)", {eps, r0}));
  }
}

// Names and coefficients share one index per row. A pair keeps the order of its two names as
// written, and a repeated pair is stored again, not merged.
void read_vdw_coef_ij(VZernaState& st, int ncoef, VdwTables& t, std::istream& in, const std::string& name) {
  t.chemij_vdw.clear();
  t.disp_aij.clear();
  t.repu_bij.clear();
  t.repu_cij.clear();
  rewind(in);
  chk(st, fio::fmt("(/2A)", {"chem1 chem2     disp_aij      rep_bij", "     rep_cij"}));
  std::string line;
  while (next_clean(in, line)) {
    double a = 0.0, b = 0.0, c = 0.0;
    const int nw = zlib::nbwords(line);
    // The word count needed follows the form: a row "C4 Hn 1.0 2.0" is read when ncoef is 2 but
    // passed over without a message when it is 3.
    if (vt::blank(line) || line[0] == '!' || nw < 4 || (ncoef == 3 && nw < 5)) continue;
    std::string t1, t2;
    if (!fio::read_list(line, t1, t2, a, b))
      warn_line(st, " Warning expecting:  chemj chemi Aij Bij  ", line, " of van der Waals energy file: ", name);
    if (ncoef == 3) {
      if (!fio::read_list(line, t1, t2, a, b, c))
        warn_line(st, "Warning expecting:  chemj chemi Aij Bij Cij ", line, "in van der Waals energy file: ", name);
      con(st, fio::fmt("(2A5,3F9.4)", {t1, t2, a, b, c}));
    } else {
      con(st, fio::fmt("(2A5,3F9.4)", {t1, t2, a, b}));
    }
    if (static_cast<int>(t.disp_aij.size()) == VdwTables::kMaxPairs)
      table_full(st, name, VdwTables::kMaxPairs, "pair rows");
    t.chemij_vdw.push_back({chem4(t1), chem4(t2)});
    t.disp_aij.push_back(a);
    t.repu_bij.push_back(b);
    // With ncoef 2 this stores the 0.0 set at the top of the loop, which keeps repu_cij as long as
    // the other vectors.
    t.repu_cij.push_back(c);
    chk(st, "  " + chem4(t1) + "  " + chem4(t2) + fio::fmt("(3F12.5)", {a, b, c}));
  }
}

}  // namespace vzerna
