// The chemical species table, its population getters, the atomic number of
// a chemical type code, and the built-in populations of C, H, N, O, P, S.
#include "properties/model/species.h"

#include <ostream>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

const char* const kMendel[104] = {
    "  ", "H ", "He", "Li", "Be", "B ", "C ", "N ", "O ", "F ", "Ne", "Na", "Mg", "Al", "Si", "P ", "S ", "Cl",
    "Ar", "K ", "Ca", "Sc", "Ti", "V ", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br",
    "Kr", "Rb", "Sr", "Y ", "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I ",
    "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu",
    "Hf", "Ta", "W ", "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac",
    "Th", "Pa", "U ", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr"};

template <class Pred>
double sum_pop(const ChemicalType& c, Pred take) {
  double s = 0.0;
  for (int l = 0; l < 4; ++l)
    for (int n = 0; n < 7; ++n)
      if (take(l, n)) s += c.pop[static_cast<size_t>(l)][static_cast<size_t>(n)];
  return s;
}

double pop_tot(const ChemicalType& c) { return sum_pop(c, [](int, int) { return true; }); }
double pop_val(const ChemicalType& c) {
  return sum_pop(c, [&](int l, int n) { return c.pop_val[static_cast<size_t>(l)][static_cast<size_t>(n)]; });
}
double pop_cor(const ChemicalType& c) {
  return sum_pop(c, [&](int l, int n) { return c.pop_cor[static_cast<size_t>(l)][static_cast<size_t>(n)]; });
}

template <class F>
double by_number(const std::vector<ChemicalType>& c, int nb, std::ostream& out, F f, const char* only) {
  if (nb < 1 || nb > static_cast<int>(c.size())) {
    out << fio::free_line({" Warning there is no atom at the place ", nb, only, static_cast<int>(c.size()),
                           " differents atoms "})
        << '\n';
    return 0.0;
  }
  return f(c[static_cast<size_t>(nb - 1)]);
}

template <class F>
double by_name(const std::vector<ChemicalType>& c, const std::string& name, std::ostream& out, F f) {
  for (const ChemicalType& s : c)
    if (vt::same(s.name, name)) return f(s);
  out << fio::free_line({" Warning the atom ", name, " was not", " found in the array "}) << '\n';
  return 0.0;
}

// The built-in table: valence count, core and valence orbitals (l, n, pop).
struct Orb {
  int l, n;
  double pop;
};
struct Builtin {
  const char* name;
  double nval;
  std::vector<Orb> core, vale;
};

const Builtin* builtin(const std::string& name) {
  static const Builtin kTable[] = {
      {"C", 4, {{0, 1, 2}}, {{0, 2, 2}, {1, 2, 2}}},
      {"H", 1, {}, {{0, 1, 1}}},
      {"N", 5, {{0, 1, 2}}, {{0, 2, 2}, {1, 2, 3}}},
      {"O", 6, {{0, 1, 2}}, {{0, 2, 2}, {1, 2, 4}}},
      {"P", 5, {{0, 1, 2}, {0, 2, 2}, {1, 2, 6}}, {{0, 3, 2}, {1, 3, 3}}},
      {"S", 6, {{0, 1, 2}, {0, 2, 2}, {1, 2, 6}}, {{0, 3, 2}, {1, 3, 4}}},
  };
  for (const Builtin& b : kTable)
    if (vt::rtrim(name) == b.name) return &b;
  return nullptr;
}

}  // namespace

std::string orbital_spdf(int l, int n) {
  if (l < 0 || l > 3 || n < 1 || n > 7 || n <= l) return "  ";
  return std::to_string(n) + "spdf"[l];
}

std::string mendel_name(int z) { return z >= 1 && z <= 103 ? kMendel[z] : "  "; }

void create_chem_array(VZernaState&, int nchem, std::vector<ChemicalType>& chemspecies) {
  destroy_chem_array(chemspecies);
  chemspecies.assign(static_cast<size_t>(std::max(nchem, 0)), ChemicalType());
}

void destroy_chem_array(std::vector<ChemicalType>& chemspecies) { std::vector<ChemicalType>().swap(chemspecies); }

double get_pop_tot_1(const std::vector<ChemicalType>& c, int nb, std::ostream& out) {
  return by_number(c, nb, out, pop_tot, " there is only ");
}
double get_pop_val_1(const std::vector<ChemicalType>& c, int nb, std::ostream& out) {
  return by_number(c, nb, out, pop_val, " there is only ");
}
double get_pop_cor_1(const std::vector<ChemicalType>& c, int nb, std::ostream& out) {
  return by_number(c, nb, out, pop_cor, " there is only ");
}
double get_pop_nval_1(const std::vector<ChemicalType>& c, int nb, std::ostream& out) {
  return by_number(c, nb, out, [](const ChemicalType& s) { return s.nval; }, " there are only ");
}
double get_pop_tot_2(const std::vector<ChemicalType>& c, const std::string& name, std::ostream& out) {
  return by_name(c, name, out, pop_tot);
}
double get_pop_val_2(const std::vector<ChemicalType>& c, const std::string& name, std::ostream& out) {
  return by_name(c, name, out, pop_val);
}
double get_pop_cor_2(const std::vector<ChemicalType>& c, const std::string& name, std::ostream& out) {
  return by_name(c, name, out, pop_cor);
}
double get_pop_nval_2(const std::vector<ChemicalType>& c, const std::string& name, std::ostream& out) {
  return by_name(c, name, out, [](const ChemicalType& s) { return s.nval; });
}

int get_nelec(const VZernaState& st, const std::string& name) {
  for (const ChemicalType& s : st.atomtypemodule.chemicallist)
    if (vt::same(s.name, name)) return static_cast<int>(pop_val(s) + pop_cor(s));
  return -1;
}

int get_z_atomic_1(const VZernaState& st, const std::string& atchem) {
  const std::string code = vt::pad(atchem, 4);
  std::string cand = vt::pad(vt::ltrim(code.substr(0, 2)), 2);
  const char c2 = cand[1];
  if (c2 == '+' || c2 == '-' || c2 == '2' || c2 == '3' || c2 == '4') cand[1] = ' ';
  if (code.find('_') == std::string::npos) {
    for (int z = 1; z <= 103; ++z)
      if (cand == kMendel[z]) return z;
  }
  if (code[0] == 'Q') return 0;
  if (vt::rtrim(code) == "D") return 1;
  return get_nelec(st, code);
}

int get_z_atomic_2(const VZernaState& st, int nb, const std::vector<ChemicalType>& c) {
  if (nb < 1 || nb > static_cast<int>(c.size())) return -1;
  return get_z_atomic_1(st, c[static_cast<size_t>(nb - 1)].name);
}

// ---- built-in defaults -----------------------------------------------------------

void set_default_parameter_1(VZernaState& st, std::vector<ChemicalType>& c, int nb, const std::string& tabwvf) {
  if (nb < 1 || nb > static_cast<int>(c.size()))
    errorw(st, 0, "default parameters cannot be defined",
           vt::pad(fio::free_line({"WARNING : There is no atom at the place", nb}), 100),
           vt::pad(fio::free_line({"There is only", static_cast<int>(c.size()), " differents atom type"}), 100));
  set_default_parameter_2(st, c, c[static_cast<size_t>(nb - 1)].name, tabwvf);
}

void set_default_parameter_2(VZernaState& st, std::vector<ChemicalType>& c, const std::string& atoname,
                             const std::string& tabwvf) {
  ChemicalType* rec = nullptr;
  for (ChemicalType& s : c)
    if (vt::same(s.name, atoname)) rec = &s;
  if (!rec)
    errorw(st, 0, " WARNING : the chemical type " + atoname + " was not in list of atoms type",
           "Pb in file : set_default_parameter_2", "Variable : chemspecies");
  const Builtin* b = builtin(rec->name);
  if (!b)
    errorw(st, 0, " WARNING : No default parameters for the chemical type : ", rec->name,
           " Enter parameters in zerna.tab file.");
  if (vt::trim(tabwvf) != "TAB") return;
  rec->nval = b->nval;
  rec->n00 = 0.0;
  for (auto* t : {&rec->pop_cor, &rec->pop_val, &rec->pop_mon})
    for (auto& row : *t) row.fill(false);
  for (const Orb& o : b->core) {
    rec->pop[static_cast<size_t>(o.l)][static_cast<size_t>(o.n - 1)] = o.pop;
    rec->pop_cor[static_cast<size_t>(o.l)][static_cast<size_t>(o.n - 1)] = true;
  }
  for (const Orb& o : b->vale) {
    rec->pop[static_cast<size_t>(o.l)][static_cast<size_t>(o.n - 1)] = o.pop;
    rec->pop_val[static_cast<size_t>(o.l)][static_cast<size_t>(o.n - 1)] = true;
  }
}

void set_default_nval(std::vector<ChemicalType>& c, std::ostream& out) {
  for (ChemicalType& s : c) {
    const std::string n = vt::rtrim(s.name);
    if (n == "Q")
      s.nval = 0;
    else if (zlib::is_hydrogen_isotope(n) || n == "Na" || n == "Na+")
      s.nval = 1;
    else if (n == "O" || n == "S")
      s.nval = 6;
    else if (n == "N" || n == "P")
      s.nval = 5;
    else if (n == "C")
      s.nval = 4;
    else if (n == "Ca" || n == "Ca2+" || n == "Ca++")
      s.nval = 2;
    else if (n == "Cl" || n == "CL" || n == "Br" || n == "F" || n == "CL-" || n == "Cl-")
      s.nval = 7;
    else {
      s.nval = 0;
      out << " warning there is no default values for this specie : " << s.name << '\n';
    }
  }
}

}  // namespace vzerna
