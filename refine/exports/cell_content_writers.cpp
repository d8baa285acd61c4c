// The whole unit cell for plane-wave programs: WRIT VASP (POSCAR) and WRIT
// QUAN (Quantum ESPRESSO cards). Every atom is expanded by the operators,
// the centre of symmetry and the lattice centring; copies of one atom that
// coincide (special positions) are written once, and the counts are those
// of the positions written.
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/elements.h"
#include "commands/cmd_text.h"
#include "core/errors.h"
#include "exports/export_common.h"
#include "exports/export_file.h"
#include "exports/exports.h"
#include "model/atom_lookup.h"
#include "state/zerna_state.h"

namespace zerna {

using namespace exportx;

namespace {

struct CellSite {
  int atom = 0;          // 1-based
  int op = 0;            // card number, 1-based
  int lat = 0;           // lattice translation, 0 = none
  int sign = 1;          // -1 for the inverted copy
  std::array<double, 3> x{};
};

// Elements in the order of the files: carbon first, then 1 to 100.
std::vector<int> element_order() {
  std::vector<int> z{6};
  for (int k = 1; k <= 100; ++k)
    if (k != 6) z.push_back(k);
  return z;
}

// The distinct copies of every atom, grouped by element in file order.
std::vector<std::vector<CellSite>> cell_content(const ZernaState& st) {
  const Params& p = st.params;
  std::vector<std::vector<CellSite>> out;
  for (int z : element_order()) {
    std::vector<CellSite> sites;
    for (int i = 1; i <= p.NATOM; ++i) {
      if (atomic_number(p.ATOME[static_cast<size_t>(i - 1)].CHEM) != z) continue;
      for (const CellCopy& c : cell_copies(st, i)) sites.push_back({i, c.op, c.lat, c.sign, c.x});
    }
    out.push_back(std::move(sites));
  }
  return out;
}

// The atoms written, for the warning on the partly occupied ones: the
// positions carry no occupancy.
std::vector<int> written_atoms(const std::vector<std::vector<CellSite>>& content) {
  std::vector<int> atoms;
  for (const auto& sites : content)
    for (const CellSite& s : sites)
      if (atoms.empty() || atoms.back() != s.atom) atoms.push_back(s.atom);
  return atoms;
}

// Cell vectors as rows: a, b, c in Cartesian coordinates (A).
std::array<std::array<double, 3>, 3> cell_vectors(const ZernaState& st) {
  const Mat3d M = orth_matrix(st);
  std::array<std::array<double, 3>, 3> v{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) v[i][j] = M[j][i];
  return v;
}

std::string site_comment(const ZernaState& st, const CellSite& s, ExportFile& f, int opwidth) {
  const std::string lat = st.symmmodule.LATTICE.empty() ? "P" : st.symmmodule.LATTICE.substr(0, 1);
  return "    # " + cmdtext::pad(fullatom(st, s.atom), 14) + "Sym" + f.I(s.op, opwidth, "symmetry card") + "   " +
         (s.lat == 0 ? std::string(5, ' ') : cmdtext::pad("Lat_" + lat, 5)) + "  " +
         (s.sign > 0 ? std::string(7, ' ') : std::string("Centro "));
}

void symmetry_counts(ZernaState& st) {
  const SymmModule& sy = st.symmmodule;
  st.io.to_listing(fio::free_line({"Number of Symmetries= ", sy.NSYM}));
  st.io.to_listing(fio::free_line({"CENTRO  symmetries=  *", sy.CENTRO != 0 ? 2 : 1}));
  st.io.to_listing(fio::free_line({"LATTICE symmetries=  *", std::max(sy.NLAT, 1)}));
}

}  // namespace

void writevasp(ZernaState& st, const std::string& line) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRITE VASP "}));
  const std::string name = writer_file_name(st, line, ".poscar");
  st.io.to_listing(fio::free_line({"Writing  VASP poscar file : ", name}));
  st.io.to_listing("");
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  ExportFile f(st, name);
  symmetry_counts(st);
  f.line(current_par(st) + "    " + rtrim(st.chem.FORMULA_BYZ));
  f.line("   1.0");
  for (const auto& v : cell_vectors(st)) f.line(f.F(v[0], 15, 9, "cell vector") + f.F(v[1], 15, 9, "cell vector") + f.F(v[2], 15, 9, "cell vector"));
  const auto content = cell_content(st);
  const std::vector<int> order = element_order();
  warn_whole_atoms(st, "WRIT VASP", written_atoms(content), "a POSCAR holds no occupancy");
  std::string symbols, counts;
  for (size_t e = 0; e < content.size(); ++e) {
    if (content[e].empty()) continue;
    symbols += "   " + element_of(std::string(zlib::mendelmodule.mendel[static_cast<size_t>(order[e])]));
    counts += f.I(static_cast<long long>(content[e].size()), 5, "atom count");
  }
  // Element symbols and the coordinate mode: without them a reader guesses
  // the elements from the title and may take the positions as Cartesian.
  f.line(symbols);
  f.line(counts);
  f.line("Direct");
  for (const auto& sites : content)
    for (const CellSite& s : sites)
      f.line(f.F(s.x[0], 10, 5, "x") + f.F(s.x[1], 10, 5, "y") + f.F(s.x[2], 10, 5, "z") + site_comment(st, s, f, 3));
  f.close();
  st.io.to_check(fio::free_line({"Done  Subroutine WRITE-VASP"}));
}

void write_quantum_espresso(ZernaState& st, const std::string& line) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRITE Quantum Espresso "}));
  std::string name;
  if (cmdtext::nbwords(line) > 2)
    name = in_workdir(st, item(line, 3));
  else
    name = base_before_dot(next_par(st)) + ".qe";
  st.io.to_listing(fio::free_line({"Writing Quantum Esspresso file : ", name}));
  st.io.to_listing("");
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  ExportFile f(st, name);
  symmetry_counts(st);
  f.line("### coordinates are fractional in unit cell [0.,1.]**3");
  f.line("### Metric tensor 3*3 is in Angstrom");
  f.line(next_par(st));
  f.line(rtrim(st.chem.FORMULA_ASYM));
  f.line(rtrim(st.chem.FORMULA_BYZ));
  const auto content = cell_content(st);
  std::string counts;
  warn_whole_atoms(st, "WRIT QUAN", written_atoms(content), "the ATOMIC_POSITIONS card holds no occupancy");
  for (const auto& sites : content)
    if (!sites.empty()) counts += f.I(static_cast<long long>(sites.size()), 5, "atom count");
  f.line(counts);
  f.line("   1.0");
  // The vectors are in angstrom: "{cubic}" would make a reader take them in bohr.
  f.line("CELL_PARAMETERS {angstrom} ");
  for (const auto& v : cell_vectors(st)) f.line(f.F(v[0], 15, 9, "cell vector") + f.F(v[1], 15, 9, "cell vector") + f.F(v[2], 15, 9, "cell vector"));
  f.line("ATOMIC_POSITIONS {crystal}  ");
  const int width = st.symmmodule.NSYM > 9 ? 2 : 1;
  for (const auto& sites : content)
    for (const CellSite& s : sites) {
      const AtomRec& a = st.params.ATOME[static_cast<size_t>(s.atom - 1)];
      f.line(cmdtext::pad(a.CHEM, 4) + f.F(s.x[0], 10, 5, "x") + f.F(s.x[1], 10, 5, "y") + f.F(s.x[2], 10, 5, "z") +
             site_comment(st, s, f, width));
    }
  f.close();
  st.io.to_check(fio::free_line({"Done  Subroutine WRITE-QuantumEspresso"}));
}

}  // namespace zerna
