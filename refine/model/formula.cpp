// Chemical formula of the asymmetric unit and of the cell, formula weight,
// calculated density and F(000).
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/model_services.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// g/mol per A^3 -> g/cm^3: 1 / (Avogadro's number x 1e-24).
constexpr float kDensityFactor = 1.6605391f;

// Deuterium is hydrogen to the electrons but keeps its own symbol and mass
// (2H, Wang et al., Chin. Phys. C 45, 030003 (2021)) in the formula.
constexpr double kDeuteriumMass = 2.01410178;

// First two characters of a chemical type with a charge, digit or "_" in
// the second place blanked.
std::string stripped_symbol(const std::string& chem) {
  std::string s = zlib::fit_width(chem, 2);
  if (std::string("+-234_").find(s[1]) != std::string::npos) s[1] = ' ';
  return s;
}

// Atomic number of a chemical type: its symbol, else its first letter;
// -999 when neither is an element.
int type_z(const std::string& s, std::string* replaced = nullptr) {
  bool first = false;
  const int z = zlib::type_atomic_number(s, &first);
  if (first && replaced) *replaced = std::string(1, s[0]) + " ";
  return z;
}

std::string table_symbol(int z) {
  if (z < 0 || z > zlib::MendelModule::nchem) return "  ";
  return zlib::fit_width(zlib::mendelmodule.mendel[static_cast<size_t>(z)], 2);
}

std::string remove_blanks(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r += c;
  return r;
}

std::string join99(const std::vector<std::string>& pieces) {
  std::string s;
  for (const std::string& p : pieces) s += std::string(zlib::trim_right(p));
  size_t b = s.find_first_not_of(' ');
  s = b == std::string::npos ? std::string() : s.substr(b);
  if (s.size() > 99) s.resize(99);
  return std::string(zlib::trim_right(s));
}

}  // namespace

void formula(ZernaState& st) {
  Params& p = st.params;
  ChemFormula& ch = st.chem;
  const SymmModule& sy = st.symmmodule;
  st.io.to_check(fio::free_line({"Starting Subroutine Formula"}));
  ++st.currentstatus.NFORMULA;
  const int natom = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));
  ch.FORMUAT.assign(static_cast<size_t>(std::max(natom, 0)), FormulaAtom{"  ", 0.0f, 0});
  ch.ZSUM = 0;

  // Element of every atom.
  for (int i = 1; i <= natom; ++i) {
    AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    if (a.MULT == 0.0f) a.MULT = 1.0f;
    FormulaAtom& fa = ch.FORMUAT[static_cast<size_t>(i - 1)];
    fa.W = a.OCC / a.MULT;
    const std::string s = stripped_symbol(a.CHEM);
    std::string s1;
    const int z = type_z(s, &s1);
    if (!s1.empty()) st.io.to_check(fio::free_line({"atom of type ", s, "  replaced by ", s1}));
    if (z == -999)
      errorw(st, i, fullatom(st, i), "unknown chemical atom type : " + s,
             "while writing chemical formula of molecule");
    ch.ZSUM += z;
    fa.Z = z;
    fa.SYMBOL = s == "D " ? s : table_symbol(z);
  }

  double weight = 0.0, electrons = 0.0;
  for (const FormulaAtom& fa : ch.FORMUAT)
    if (fa.Z > 0) {
      weight += static_cast<double>(fa.W) *
                (fa.SYMBOL == "D " ? kDeuteriumMass : zlib::mendelmodule.mendelmass[static_cast<size_t>(fa.Z)]);
      electrons += static_cast<double>(fa.W) * fa.Z;
    }
  const int g = sy.NSYM * std::max(sy.NLAT, 1) * std::max(sy.NCENT, 1);
  ch.FORMULA_WEIGHT = static_cast<float>(weight);
  const float v = st.cellmodule.VOLUME;
  ch.DENSITY = v > 0.0f ? ch.FORMULA_WEIGHT * static_cast<float>(g) / v * kDensityFactor : 0.0f;
  ch.F000 = static_cast<float>(electrons) * static_cast<float>(g);

  // One formula position per element: chemical types of one element (C1,
  // C2, O2-) share it. The element of a type is found as the atoms' is.
  std::vector<std::string> symbols;  // in list order, each element once
  std::vector<std::string> names;
  const ChemTypes& ct = st.chemtypes;
  for (int t = 0; t < ct.NCHEMTYP && t < ChemTypes::kMaxChem; ++t) {
    const std::string raw = stripped_symbol(ct.CHEMTYP[static_cast<size_t>(t)]);
    const int z = type_z(raw);
    // Lone pairs and the like are no element of the formula.
    const std::string sym = raw == "D " ? raw : z > 0 ? table_symbol(z) : raw;
    if (std::find(symbols.begin(), symbols.end(), sym) != symbols.end()) continue;
    symbols.push_back(sym);
    names.push_back(ct.CHEMTYP[static_cast<size_t>(t)]);
  }
  std::vector<size_t> order;
  for (size_t k = 0; k < symbols.size(); ++k)
    if (symbols[k] == "C ") order.push_back(k);
  for (size_t k = 0; k < symbols.size(); ++k)
    if (symbols[k] == "H ") order.push_back(k);
  for (size_t k = 0; k < symbols.size(); ++k)
    if (symbols[k] != "C " && symbols[k] != "H ") order.push_back(k);

  const size_t nt = order.size();
  std::vector<std::string> copies(nt);
  bool non_integer = false;
  for (int pass = 1; pass <= 2; ++pass) {
    std::vector<std::string> pieces(nt);
    for (size_t k = 0; k < nt; ++k) {
      const std::string& sym = symbols[order[k]];
      if (pass == 1) st.io.to_check(fio::free_line({"atom : ", names[order[k]], static_cast<int>(k + 1)}));
      float n = 0.0f;
      for (const FormulaAtom& fa : ch.FORMUAT)
        if (fa.SYMBOL == sym) n += fa.W;
      n += 0.0001f;
      if (pass == 2) n *= static_cast<float>(sy.NSYM) * sy.LATMULT;
      const float frac = n - std::trunc(n);
      std::string piece;
      if (frac > 0.05f) {
        piece = sym + fio::fmt_f(n, 6, 1);
        if (pass == 2) non_integer = true;
      } else if (std::fabs(n - 1.0f) < 0.01f) {
        piece = sym;
      } else if (n > 1.0f) {
        piece = sym + fio::fmt_i(static_cast<long long>(std::trunc(n)), 5);
      }
      piece = zlib::fit_width(piece, 20);
      if (pass == 2) copies[k] = piece;
      pieces[k] = " " + remove_blanks(piece);
    }
    if (nt > 2)
      std::stable_sort(pieces.begin() + 2, pieces.end(),
                       [](const std::string& a, const std::string& b) { return zlib::text_compare(a, b) < 0; });
    (pass == 1 ? ch.FORMULA_ASYM : ch.FORMULA_CELL) = join99(pieces);
  }

  // Cell contents by atomic number: "  48-C   56-H ...".
  {
    std::vector<int> z(nt);
    for (size_t k = 0; k < nt; ++k) z[k] = zlib::zatomic(copies[k].substr(0, 2));
    std::vector<size_t> idx(nt);
    std::iota(idx.begin(), idx.end(), size_t{0});
    if (nt > 2) std::stable_sort(idx.begin() + 2, idx.end(), [&z](size_t a, size_t b) { return z[a] < z[b]; });
    std::string s;
    for (size_t k : idx) {
      const std::string& c = copies[k];
      s += std::string(zlib::trim_right(c.substr(3))) + "-" + c.substr(0, 2);
    }
    if (s.size() > 99) s.resize(99);
    ch.FORMULA_BYZ = std::string(zlib::trim_right(s));
  }

  if (non_integer && st.currentstatus.NFORMULA == 1 && p.NATOM < 100)
    warning(st, UNIT_LISTING, "", "NON INTEGER NUMBER IN CHEMICAL FORMULA:", "");
  st.io.to_check("Done Subroutine Formula " + ch.FORMULA_CELL);
}

}  // namespace zerna
