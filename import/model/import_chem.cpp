// Chemical types and multipole levels of the imported atoms.
#include "model/import_chem.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "core/text_tools.h"
#include "model/symmetry_ops.h"
#include "state/import_state.h"

namespace zimport {

namespace {

bool in(const std::string& s, std::initializer_list<const char*> l) {
  for (const char* c : l)
    if (s == c) return true;
  return false;
}

// Valence electrons outside the preceding noble-gas shell, filled d shells
// counted, for Z = 0 .. 57.
int valence(int z) {
  if (z <= 0) return 0;
  if (z <= 2) return z;
  if (z <= 10) return z - 2;
  if (z <= 18) return z - 10;
  if (z <= 30) return z - 18;
  if (z <= 36) return z - 28;
  if (z <= 48) return z - 36;
  if (z <= 54) return z - 46;
  if (z <= 57) return z - 54;
  return 0;
}

// Neutral valence population of a type: the electrons outside the type's
// core. A singly charged cation left without electrons beyond its noble-gas
// shell (Li+, Na+, K+, Rb+) has that closed shell as valence in the atomic
// table (1s, or ns np), so the neutral atom puts Z - core there: the
// element's count alone (1) gave Na+ three electrons.
double neutral_valence(const std::string& type, int z) {
  const int v = valence(z);
  const size_t e = type.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const bool cation = e != std::string::npos && rtrim(type.substr(e)) == "+";
  if (!cation || z <= 2 || v != 1) return v;
  return (z <= 10 ? 2 : 8) + v;
}

// Whether atom i lies within a bond to a hydrogen (0.5 to 1.3 A) of another
// site, images by the group's operators included. Heavier atoms are never
// that close to a neighbour, nor helium.
bool hydrogen_contact(const ImportModel& m, size_t i) {
  if (!m.have_cell) return false;
  const auto G = metric(m.cell);
  const std::array<double, 3>& x = m.atoms[i].xyz;
  const std::vector<zlib::SymOp> identity = {zlib::SymOp{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}}};
  const std::vector<zlib::SymOp>& ops = m.ops.empty() ? identity : m.ops;
  for (const ImpAtom& b : m.atoms)
    for (const zlib::SymOp& o : ops) {
      const double s = image_distance2(o, G, b.xyz, x);
      if (s > 0.25 && s < 1.69) return true;
    }
  return false;
}

// Whether atom i, whose label spells H and an element ("HO6"), is a
// hydrogen named after its atom, and why: at a bond's length from another
// site when the model has a cell; in a multipole model without one (MOLLY)
// by what the file holds, a hydrogen's low multipole level and a valence
// population near its one electron, where Ho, He, Hg or Hf would carry
// more of both.
bool named_hydrogen(const ImportModel& m, size_t i, std::string& why) {
  if (m.have_cell) {
    why = "lies at a hydrogen's bond length from another atom";
    return hydrogen_contact(m, i);
  }
  const ImpAtom& a = m.atoms[i];
  if (!m.multipole || a.level > 3 || std::fabs(a.pval - 1.0) > 0.5) return false;
  why = "has a hydrogen's multipole level " + std::to_string(a.level) + " and valence population " +
        trim(fio::fmt_f(a.pval, 10, 3));
  return true;
}

}  // namespace

std::string normalised_type(const std::string& type_in, const std::string& name) {
  // A symbol or label written in lower case ("cl", "o1", as some CIFs have
  // them) is the element all the same.
  const std::string type = element_case(head(type_in, 2)) + type_in.substr(std::min<size_t>(type_in.size(), 2));
  std::string work = pad(type, 4);
  if (type.empty() || type[0] == ' ') work = pad(element_case(head(name, 2)), 4);
  const std::string el = work.substr(0, 2);
  const std::string compact = no_blanks(el);
  if (el[1] == '1') return std::string(1, work[0]);
  if (in(compact, {"Cb", "Cc", "Cz", "Cg", "Ch"})) return "C";
  if (in(compact, {"Nc", "Nz", "Nh", "Ne"})) return "N";
  if (in(compact, {"Oa", "Ob", "Oc", "Od", "Oe", "Og", "Ot", "Ox"})) return "O";
  if (in(compact, {"Sd", "Sg"})) return "S";
  if (std::isdigit(static_cast<unsigned char>(el[1]))) {
    if (in(std::string(1, el[0]), {"Y", "U", "W", "V"})) return rtrim(work);
    return std::string(1, el[0]);
  }
  // "CA" without an element column stays calcium: the type is taken as
  // written, as a user of an element-less file must check anyway.
  return rtrim(work);
}

void chemodif(ImportState& st) {
  st.io.to_log(" checking chemical atom types  " + std::string(1, st.options.format));
  std::vector<bool> name_typed;
  for (ImpAtom& a : st.model.atoms) {
    const bool from_name = a.chem.empty() || a.chem[0] == ' ';
    name_typed.push_back(from_name);
    a.chem = normalised_type(a.chem, a.name);
    // Without a type symbol the label's first two letters name no element
    // when a hydrogen is named after its atom ("HN1", "HC2A"): the first
    // letter is the element, as Zerna reads such a type; kept as written,
    // the type is in no atomic table and the atom has no electrons.
    if (from_name && a.chem.size() > 1 && zlib::zatomic(pad(a.chem, 2)) < 0 &&
        zlib::zatomic(pad(a.chem.substr(0, 1), 2)) >= 0) {
      st.io.to_log(" WARNING: atom " + a.name + ": no type symbol, and '" + a.chem +
                   "' of its label is no element: type " + a.chem.substr(0, 1) + " taken");
      ++st.options.warnings;
      a.chem = a.chem.substr(0, 1);
    }
  }
  // A label-made type of H and a second letter that is an element ("HO2",
  // "HE1", "HG1", "HF1"): a hydrogen named after its atom when it sits at a
  // bond's length from one, else the element.
  for (size_t i = 0; i < st.model.atoms.size(); ++i) {
    ImpAtom& a = st.model.atoms[i];
    std::string why;
    if (!name_typed[i] || a.chem.size() != 2 || a.chem[0] != 'H' || !named_hydrogen(st.model, i, why)) continue;
    st.io.to_log(" WARNING: atom " + a.name + ": no type symbol, and its label's '" + a.chem + "' " + why +
                 ": type H taken");
    ++st.options.warnings;
    a.chem = "H";
  }
}

void chempolval(ImportState& st) {
  st.io.to_log(" attributing multipole level & Nval  to chemical atom types   ");
  int heavy = 0;
  for (ImpAtom& a : st.model.atoms) {
    const int z = zlib::zatomic(pad(a.chem, 2));
    if (a.chem == "H" || starts(pad(a.chem, 2), "H ") || a.chem == "D") {
      a.level = 2;
      a.pval = 1.0;
    } else if (z < 0) {
      // A type the input names that is no element: only an atomic table of
      // the user's own can hold it.
      a.level = 4;
      a.pval = 0.0;
      st.io.to_log(" WARNING: atom " + a.name + ": chemical type '" + a.chem +
                   "' is no element: Nval 0 written, and the atomic table must hold this type");
      ++st.options.warnings;
    } else if (z < 13) {
      a.level = 4;
      a.pval = neutral_valence(a.chem, z);
    } else if (z < 58) {
      a.level = 5;
      a.pval = neutral_valence(a.chem, z);
    } else {
      a.level = 5;
      a.pval = 0.0;
      if (heavy++ == 0) st.io.to_log("WARNING!  FOLLOWING ATOMs  have Valence population Nval to be assigned");
      st.io.to_log(" " + a.name + "  CHEMICAL TYPE: '" + head(a.chem, 2) + "'");
    }
  }
  st.options.warnings += heavy;
}

}  // namespace zimport
