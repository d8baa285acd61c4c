// WRIT PDB (and the older WPDB): the model as a PDB coordinate file for
// molecular graphics, with cell, scale matrices, ATOM and ANISOU records,
// optionally disordered or ordered atoms only, one main conformation,
// charges in place of displacement factors and symmetry copies.
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "Lib/spacegroups.h"
#include "commands/cmd_text.h"
#include "core/errors.h"
#include "exports/export_common.h"
#include "exports/export_file.h"
#include "exports/exports.h"
#include "exports/symmetry_cards.h"
#include "model/atoms.h"
#include "model/mat3.h"
#include "model/symmetry.h"
#include "model/symmetry_print.h"
#include "scattering/atomic_tables.h"
#include "state/zerna_state.h"

namespace zerna {

using namespace exportx;

namespace {

struct PdbOptions {
  bool dis = false, nod = false, charge = false, main = false, sym = false, ord = false;
  std::vector<std::string> codes;   // ORTEP codes of the copies
  std::vector<std::string> words;   // what is left of the line once the option words are taken out
};

// The options of the line; their words are removed whole, so that what is
// left names the file (a name must not be taken for a piece of an option).
PdbOptions read_options(ZernaState& st, const std::string& line) {
  PdbOptions o;
  std::vector<std::string> w = items(line);
  // The older command word: WPDB [name] [options] reads as WRIT PDB [name] ...
  if (!w.empty() && upper(w[0]).compare(0, 4, "WPDB") == 0) {
    w[0] = "PDB";
    w.insert(w.begin(), "WRIT");
  }
  size_t n = w.size();
  for (size_t i = 0; i < w.size(); ++i) {
    const std::string u = upper(w[i]);
    if (i >= 2 && (u == "SYM" || u == "SYMM")) {
      o.sym = true;
      n = i;
      for (size_t j = i + 1; j < w.size(); ++j) o.codes.push_back(w[j].substr(0, 9));
      break;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const std::string u = upper(w[i]);
    bool option = false;
    if (i >= 2) {
      if (u == "DIS") option = o.dis = true;
      else if (u == "NOD") option = o.nod = true;
      else if (u.compare(0, 5, "CHARG") == 0) option = o.charge = true;
      else if (u.compare(0, 4, "MAIN") == 0) option = o.main = true;
      else if (u == "ORD") option = o.ord = true;
    }
    if (!option) o.words.push_back(w[i]);
  }
  st.io.to_check(fio::free_line({"WRIT PDB. number of symmetry cards:", static_cast<long long>(o.codes.size())}));
  return o;
}

// Name field (columns 13-16) of an atom name without its disorder letter.
std::string name_field(const std::string& name) {
  const std::string n = cmdtext::pad(name, 5);
  const std::string four = n.substr(0, 4);
  if (four[3] != ' ' && four[3] >= 'A' && four[3] <= 'J') return std::string(1, static_cast<char>('1' + (four[3] - 'A'))) + four.substr(0, 3);
  if (rtrim(four).size() < 4) return " " + four.substr(0, 3);
  return four;
}

}  // namespace

void writepdb(ZernaState& st, const std::string& line) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRITEPDB ", rtrim(line)}));
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  PdbOptions o = read_options(st, line);
  if (o.dis && o.nod) {
    warning(st, UNIT_LISTING, "", "WRIT PDB  DIS & NOD  are incompatible", "DISorder only  & NO Disorder ");
    return;
  }
  if (o.dis) st.io.to_listing(fio::free_line({"WRITING DISORDERED ATOMS IN PDB FILE "}));
  if (o.nod) st.io.to_listing(fio::free_line({"WRITING  NON-DISORDERED ATOMS  IN PDB FILE "}));
  if (o.charge) {
    st.io.to_listing(fio::free_line({"WRITE ATOMIC CHARGE instead of  Beq  in PDB file "}));
    if (st.currentstatus.NTABREAD == 0) readtab(st);
  }
  if (o.main) st.io.to_listing(fio::free_line({"WRITING ONE MAIN CONFORMATION IN PDB FILE "}));
  const size_t ngiven = o.codes.size();
  if (o.codes.size() > 20) o.codes.resize(20);
  std::vector<std::string> codes = o.codes;
  if (codes.empty()) codes.push_back("55501");

  std::string name;
  if (o.words.size() >= 3) {
    name = in_workdir(st, o.words[2]);
  } else if (o.main) {
    name = current_par(st) + "_MAIN.pdb";
  } else {
    name = current_par(st);
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".par") == 0) name.resize(name.size() - 4);
    if (o.nod) name += ".NOD";
    if (o.dis) name += ".DIS";
    if (!o.codes.empty()) name += ".SYM";
    name += ".pdb";
  }
  st.exports.last_pdb_name = name;
  st.io.to_listing("");
  st.io.to_listing(fio::free_line({"WRITING PDB FILE : ", name}));
  st.io.to_listing("");
  if (codes.size() > 1)
    st.io.to_listing(fio::free_line({"output PDB file contains " + fio::fmt_i(static_cast<long long>(codes.size()), 3) +
                                     " (symmetric) copies of the molecule "}));
  ExportFile f(st, name);
  if (ngiven > 20) f.cut("symmetry codes", std::to_string(ngiven) + " given, the first 20 used");

  const SymmModule& sy = st.symmmodule;
  const CellModule& c = st.cellmodule;
  f.line("REMARK  Zerna File :    " + current_par(st));
  f.line("REMARK    " + rtrim(line) + "    " + zlib::printdatim());
  // A model without the "SPACE GROUP" comment is named from its operators:
  // a blank CRYST1 group would read back as P 1.
  const std::string group_name = cmdtext::pad(named_group(sy), 15);
  f.line("REMARK SYMMETRY OPERATORS FOR SPACE GROUP: " + group_name);
  for (int k = 0; k < sy.NSYM && k < static_cast<int>(sy.SYMLIN.size()); ++k)
    f.line("REMARK" + f.I(sy.NSYM, 7, "NSYM") + "     555   " + rtrim(sy.SYMLIN[static_cast<size_t>(k)]));
  if (sy.CENTRO != 0) f.line("REMARK  CENTRO ");
  f.line("REMARK  WAVELENGTH  (A) :" + f.F(c.WAVELENGTH, 9, 5, "wavelength"));
  {
    const std::string& sg = group_name;
    std::string s = "CRYST1" + f.F(c.CELLPAR[0], 9, 3, "a") + f.F(c.CELLPAR[1], 9, 3, "b") + f.F(c.CELLPAR[2], 9, 3, "c") +
                    f.F(c.CELLPAR[3], 7, 2, "alpha") + f.F(c.CELLPAR[4], 7, 2, "beta") + f.F(c.CELLPAR[5], 7, 2, "gamma");
    // An R group on rhombohedral axes has the lattice P, but "P -3 c" is
    // another group: the PDB names it by its R symbol on that cell.
    const std::string group = cmdtext::trim(sg.substr(0, sg.find(':')));
    const bool rhombohedral_axes = sg[0] == 'R' && zlib::is_rhombohedral(zlib::spacegroup_number(group));
    const std::string lattice = rhombohedral_axes ? "R" : sy.LATTICE.empty() ? "P" : sy.LATTICE.substr(0, 1);
    // ":R" ("R -3 c:R", as a CIF names it) is said by the cell: the bare R
    // symbol is what PDB readers take for those axes.
    const bool choice_said = rhombohedral_axes && sg.find(':') != std::string::npos &&
                             upper(cmdtext::trim(sg.substr(sg.find(':') + 1))) == "R";
    s += " " + lattice + (choice_said ? group.substr(1) : sg.substr(1, 14));
    f.line(rtrim(s));
  }
  const Mat3d M = orth_matrix(st);
  st.io.to_check("");
  for (int i = 0; i < 3; ++i)
    st.io.to_check(fio::fmt("(A,4X,3F10.6)", {"MATRIX Frac->Orth", M[i][0], M[i][1], M[i][2]}));
  st.io.to_check("");
  Mat3f Mf{}, adj{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) Mf[i][j] = static_cast<float>(M[i][j]);
  float det = 0.0f;
  mat3inv(Mf, adj, det);
  st.io.to_check(fio::free_line({"cell volume = det(a,b,c) ", det}));
  if (det == 0.0f) {
    warning(st, UNIT_LISTING, "DET3=0", "write pdb  SCALE inversion");
    det = 1e-20f;
  }
  for (int i = 0; i < 3; ++i)
    st.io.to_check(fio::fmt("(A,4X,3F10.6)", {"MATRIX Orth->Frac", adj[i][0] / det, adj[i][1] / det, adj[i][2] / det}));
  st.io.to_check("");
  for (int i = 0; i < 3; ++i)
    f.line("SCALE" + std::to_string(i + 1) + "    " + f.F(adj[i][0] / det, 10, 6, "SCALE") + f.F(adj[i][1] / det, 10, 6, "SCALE") +
           f.F(adj[i][2] / det, 10, 6, "SCALE") + "       0.000000");
  if (o.ord) reorder_pdb(st);

  const Params& p = st.params;
  const Disorder& dis = st.disorder;
  std::vector<int> whole;  // MAIN: the atoms written with occupancy 1.00
  for (const std::string& code : codes) {
    Mat3f R{};
    std::array<float, 3> t{};
    int status = 0;
    decodesym(st, code, R, t, status);
    st.io.to_listing(fio::free_line({"PDB  APPLYING TRANFORMATION SYMMETRY ", cmdtext::pad(code, 9), " : ", printop(t, R, 25)}));
    for (int i = 0; i < p.NATOM; ++i) {
      const AtomRec& a = p.ATOME[static_cast<size_t>(i)];
      const char letter = static_cast<size_t>(i) < dis.DISOR.size() ? dis.DISOR[static_cast<size_t>(i)] : ' ';
      const int conformer = static_cast<size_t>(i) < dis.IDISOR.size() ? dis.IDISOR[static_cast<size_t>(i)] : 0;
      if (o.main && conformer > 1) continue;
      const bool has_letter = letter >= 'a' && letter <= 'd';
      if (o.dis && a.OCC == 1.0f && !has_letter) continue;
      if (o.nod && (a.OCC < 1.0f || has_letter)) continue;
      double T[6] = {0, 0, 0, 0, 0, 0};
      if (a.UTYPE == 2) {
        const double B[3][3] = {{2.0 * a.UIJ[0], a.UIJ[3], a.UIJ[4]},
                                {a.UIJ[3], 2.0 * a.UIJ[1], a.UIJ[5]},
                                {a.UIJ[4], a.UIJ[5], 2.0 * a.UIJ[2]}};
        double RB[3][3] = {}, RBR[3][3] = {}, MR[3][3] = {}, Tm[3][3] = {};
        for (int x = 0; x < 3; ++x)
          for (int y = 0; y < 3; ++y)
            for (int z = 0; z < 3; ++z) RB[x][y] += R[x][z] * B[z][y];
        for (int x = 0; x < 3; ++x)
          for (int y = 0; y < 3; ++y)
            for (int z = 0; z < 3; ++z) RBR[x][y] += RB[x][z] * R[y][z];
        for (int x = 0; x < 3; ++x)
          for (int y = 0; y < 3; ++y)
            for (int z = 0; z < 3; ++z) MR[x][y] += M[static_cast<size_t>(x)][static_cast<size_t>(z)] * RBR[z][y];
        for (int x = 0; x < 3; ++x)
          for (int y = 0; y < 3; ++y)
            for (int z = 0; z < 3; ++z) Tm[x][y] += MR[x][z] * M[static_cast<size_t>(y)][static_cast<size_t>(z)];
        const double k = 253.303;
        T[0] = k * Tm[0][0];
        T[1] = k * Tm[1][1];
        T[2] = k * Tm[2][2];
        T[3] = k * Tm[0][1];
        T[4] = k * Tm[0][2];
        T[5] = k * Tm[1][2];
      }
      std::string nm = a.NAME;
      char stripped = ' ';
      int pos = 0;
      atmultipl(0, nm, stripped, pos);
      const std::string field = name_field(nm);
      // Column 17 is the alternate location: a fifth name character there
      // would come back as a conformer letter (or be dropped), so the name
      // is cut to its four columns and the cut reported.
      const char altloc = has_letter ? static_cast<char>(letter - 'a' + 'A') : ' ';
      if (rtrim(nm).size() > 4)
        f.cut("atom name", "'" + rtrim(nm) + "' of residue " + std::to_string(a.NRES) + " written as '" + trim(field) +
                               "': four columns hold a PDB atom name");
      std::array<double, 3> x;
      for (int r = 0; r < 3; ++r)
        x[static_cast<size_t>(r)] = R[r][0] * a.XYZ[0] + R[r][1] * a.XYZ[1] + R[r][2] * a.XYZ[2] + t[static_cast<size_t>(r)];
      const std::array<double, 3> X = times(M, x);
      double bcol;
      if (o.charge) {
        const int ty = a.CHEMNO - 1;
        const auto& parz = st.param_ref.PARZ;
        const double nval = ty >= 0 && static_cast<size_t>(ty) < parz.size() ? parz[static_cast<size_t>(ty)][0] + parz[static_cast<size_t>(ty)][1] : 0.0;
        const double om = a.MULT != 0.0f ? a.OCC / a.MULT : a.OCC;
        bcol = nval * om - (a.PVAL + a.PLM[0]);
      } else if (a.UTYPE == 2) {
        bcol = (T[0] + T[1] + T[2]) * 78.957 / 30000.0;
      } else {
        bcol = a.UIJ[0];
      }
      const double occ = o.main ? 1.0 : a.OCC;
      if (o.main && &code == &codes.front()) whole.push_back(i + 1);
      const std::string el = element_of(a.CHEM);
      const std::string head = f.I(i + 1, 5, "serial") + " " + field + altloc + cmdtext::pad(a.RESNAM, 3) + " A" +
                               f.I(a.NRES, 4, "residue number");
      const std::string elem = std::string(el.size() < 2 ? 1 : 0, ' ') + el.substr(0, 2);
      f.line("ATOM  " + head + "    " + f.F(X[0], 8, 3, "X") + f.F(X[1], 8, 3, "Y") + f.F(X[2], 8, 3, "Z") +
             f.F(occ, 6, 2, "occupancy") + f.F(bcol, 6, 2, o.charge ? "charge" : "B") + std::string(10, ' ') + elem);
      if (a.UTYPE == 2) {
        std::string s = "ANISOU" + head + "  ";
        // Rounded to the nearest unit of 1e-4 A^2: cut toward zero, every
        // element would lose up to a unit, always shrinking the tensor.
        for (double v : T) s += f.I(std::llround(v), 7, "ANISOU");
        f.line(s + std::string(6, ' ') + elem);
      }
    }
  }
  f.line("END");
  f.line("");
  f.line("");
  warn_anharmonic_left_out(st, "WRIT PDB", "a PDB file holds none");
  f.close();
  warn_whole_atoms(st, "WRIT PDB MAIN", whole, "one main conformation has occupancy 1.00");
  if (o.ord) {
    st.io.to_listing(fio::free_line({"stopping Zerna.exe after reordering atoms "}));
    checkstop(st);
  }
  st.io.to_check(fio::free_line({"Done Subroutine WRITEPDB "}));
}

}  // namespace zerna
