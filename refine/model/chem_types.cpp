// Chemical-type list of the model and the atoms of each type.
#include "model/chem_types.h"

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "model/param_reader.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;

namespace {

// Builds the list of distinct chemical symbols, in order of first appearance, and the links
// between atoms and types in both directions. setchemlist numbers the types from 1, stores the
// number in each atom and sums the cell contents. make_atochem then counts and groups atoms
// against that list, so it has to run after setchemlist. A type number of 0 means the symbol is
// not listed.
int type_index(const ChemTypes& c, const std::string& chem) {
  for (int j = 0; j < c.NCHEMTYP; ++j)
    if (c.CHEMTYP[static_cast<size_t>(j)] == chem) return j + 1;
  return 0;
}

}  // namespace

void setchemlist(ZernaState& st) {
  st.io.to_check("start setchemlist  ");
  ChemTypes& c = st.chemtypes;
  Params& p = st.params;
  // The previous list is kept to decide below whether the new file is acceptable and whether
  // tables indexed by type are still valid.
  c.CHEMTYP_OLD = c.CHEMTYP;
  c.NCHEMTYP_OLD = c.NCHEMTYP;
  if (st.param_ref.PARVERSION == 2) {
    for (int i = 0; i < p.NATOM; ++i) {
      // Digits after the first character are blanked before the list is built, so C1 and C12 both
      // become C and share one type. Padding to four characters keeps the indexing in range for
      // short symbols.
      std::string ch = ptext::pad(p.ATOME[static_cast<size_t>(i)].CHEM, 4);
      for (size_t k = 1; k < 4; ++k)
        if (ch[k] >= '0' && ch[k] <= '9') ch[k] = ' ';
      p.ATOME[static_cast<size_t>(i)].CHEM = rtrim(ch);
    }
  }
  for (auto& t : c.CHEMTYP) t.clear();
  c.NCHEMTYP = 0;
  for (int i = 0; i < p.NATOM; ++i) {
    AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    int j = type_index(c, a.CHEM);
    if (j == 0) {
      // The list and the per-type tables hold kMaxChem types.
      if (c.NCHEMTYP >= ChemTypes::kMaxChem)
        errorw(st, ChemTypes::kMaxChem + 1,
               "TOO MANY CHEMICAL TYPES (MAXIMUM 50) IN MOLECULAR PARAMETERS FILE, TYPE #",
               "type " + a.CHEM + " of atom " + fullatom(st, i + 1),
               "file: " + par_name(st));
      c.CHEMTYP[static_cast<size_t>(c.NCHEMTYP)] = a.CHEM;
      j = ++c.NCHEMTYP;
    }
    a.CHEMNO = j;
  }
  // An increase stops the run only when an earlier list exists; a first file passes, as do equal
  // or smaller counts.
  if (c.NCHEMTYP_OLD > 0 && c.NCHEMTYP > c.NCHEMTYP_OLD)
    errorw(st, 0, "new parameters file has more chemical types ", par_name(st),
           "not permitted within a same input commands file ");
  // Order matters as well as content: the same symbols met in another order get other type
  // numbers, so data held by type number must be reset.
  if (c.CHEMTYP != c.CHEMTYP_OLD) {
    st.param_ref.PARZ.assign(static_cast<size_t>(c.NCHEMTYP), std::array<float, 2>{0.0f, 0.0f});
    st.currentstatus.NTABREAD = 0;
  }
  c.CHEMCELL.fill(0.0f);
  for (int i = 0; i < p.NATOM; ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    // Skipping a zero MULT avoids a division by zero; that atom adds nothing to the cell contents.
    if (a.CHEMNO >= 1 && a.MULT != 0.0f) c.CHEMCELL[static_cast<size_t>(a.CHEMNO - 1)] += a.OCC / a.MULT;
  }
  // Scales the sums from the asymmetric unit to the whole cell. One atom with OCC 1 and MULT 2,
  // under NSYM 4 and LATMULT 2, counts as 0.5 x 8 = 4.
  const float general = static_cast<float>(st.symmmodule.NSYM) * st.symmmodule.LATMULT;
  for (auto& v : c.CHEMCELL) v *= general;
  std::vector<fio::Value> names, cells;
  for (int j = 0; j < c.NCHEMTYP; ++j) {
    names.emplace_back(ptext::pad(c.CHEMTYP[static_cast<size_t>(j)], 4));
    cells.emplace_back(c.CHEMCELL[static_cast<size_t>(j)]);
  }
  if (!names.empty()) {
    st.io.to_check(fio::fmt("(50(2X,A))", names));
    st.io.to_check(fio::fmt("(50F6.1)", cells));
  }
  st.io.to_check("done  setchemlist ");
}

void make_atochem(ZernaState& st) {
  AtoChemModule& m = st.atochemodule;
  const ChemTypes& c = st.chemtypes;
  const Params& p = st.params;
  m.NATOCHEM.assign(static_cast<size_t>(c.NCHEMTYP), 0);
  m.NCHEM_AT.assign(static_cast<size_t>(p.NATOM), 0);
  for (int k = 0; k < p.NATOM; ++k) {
    // The symbol is looked up afresh, not taken from CHEMNO; an unlisted one gets 0 and is left
    // out of the counts and groups.
    const int j = type_index(c, p.ATOME[static_cast<size_t>(k)].CHEM);
    m.NCHEM_AT[static_cast<size_t>(k)] = j;
    if (j > 0) m.NATOCHEM[static_cast<size_t>(j - 1)] += 1;
  }
  {
    std::vector<fio::Value> v{"chemical types: "};
    for (int j = 0; j < c.NCHEMTYP; ++j) v.emplace_back(ptext::pad(c.CHEMTYP[static_cast<size_t>(j)], 4));
    st.io.to_check(fio::fmt("(/A,5X,50(A,2X))", v));
    std::vector<fio::Value> n{"nb atoms types: "};
    for (int x : m.NATOCHEM) n.emplace_back(x);
    st.io.to_check(fio::fmt("(A,50(I6))", n));
  }
  m.IATOCHEM.assign(static_cast<size_t>(c.NCHEMTYP), std::vector<int32_t>());
  for (int j = 0; j < c.NCHEMTYP; ++j)
    m.IATOCHEM[static_cast<size_t>(j)].reserve(static_cast<size_t>(m.NATOCHEM[static_cast<size_t>(j)]));
  // Groups hold 1-based atom numbers in ascending order. Atoms C, O, C give NCHEM_AT {1, 2, 1},
  // NATOCHEM {2, 1} and groups {1, 3} and {2}.
  for (int k = 0; k < p.NATOM; ++k) {
    const int j = m.NCHEM_AT[static_cast<size_t>(k)];
    if (j > 0) m.IATOCHEM[static_cast<size_t>(j - 1)].push_back(k + 1);
  }
  for (int j = 0; j < c.NCHEMTYP; ++j) {
    std::vector<fio::Value> v{ptext::pad(c.CHEMTYP[static_cast<size_t>(j)], 4)};
    for (int a : m.IATOCHEM[static_cast<size_t>(j)]) v.emplace_back(a);
    st.io.to_check(fio::fmt("(A,17I4,999(/16I4))", v));
  }
}

}  // namespace zerna
