// Renaming before the databank transfer.
#include "databank/renaming.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/text_tools.h"
#include "databank/residue_dictionary.h"
#include "model/bond_list.h"
#include "model/duplicate_names.h"
#include "model/symmetry_ops.h"
#include "state/import_state.h"

namespace zimport {

namespace {

std::string left(const std::string& s) {
  std::string t = pad(s, 5);
  zlib::charemoveleft(t);
  return rtrim(t);
}

std::string right5(const std::string& s) {
  const std::string t = head(trim(s), 5);
  return std::string(5 - t.size(), ' ') + t;
}

std::string letter(const ImpAtom& a) { return a.disorder >= 1 && a.disorder <= 4 ? std::string(1, static_cast<char>('a' + a.disorder - 1)) : " "; }

// Atom of residue `nres` named `name`, disorder-compatible with atom i;
// else the last of that name and residue; -1 when none.
long getnat(const ImportState& st, size_t i, const std::string& name, int nres) {
  const auto& at = st.model.atoms;
  long last = -1;
  for (size_t k = 0; k < at.size(); ++k) {
    if (at[k].resnum != nres || pad(at[k].name, 5) != pad(name, 5)) continue;
    if (at[k].disorder == 0 || at[i].disorder == 0 || at[k].disorder == at[i].disorder) return static_cast<long>(k);
    last = static_cast<long>(k);
  }
  return last;
}

void set_residue(ImportState& st, int nres, const std::string& res) {
  for (ImpAtom& a : st.model.atoms)
    if (a.resnum == nres) a.resname = res;
}

// Bonds among the atoms of the list (no symmetry copies), without log.
ImportBonds list_bonds(const ImportState& st) {
  BondInput in;
  const auto& at = st.model.atoms;
  for (size_t i = 0; i < at.size(); ++i) {
    in.atoms.push_back({pad(at[i].name, 5), pad(at[i].resname, 3), at[i].chem, at[i].resnum, at[i].disorder,
                         static_cast<float>(at[i].occ)});
    in.entry_atom.push_back(static_cast<int>(i + 1));
    in.entry_code.push_back("55501   ");
  }
  const auto G = metric(st.model.cell);
  in.dist = [&at, G](int i, int j) {
    double d[3];
    for (size_t k = 0; k < 3; ++k) d[k] = at[size_t(j - 1)].xyz[k] - at[size_t(i - 1)].xyz[k];
    double s = 0.0;
    for (size_t a = 0; a < 3; ++a)
      for (size_t b = 0; b < 3; ++b) s += d[a] * G[a][b] * d[b];
    return static_cast<float>(std::sqrt(s));
  };
  return import_bonds(in);
}

}  // namespace

void warntransf(ImportState& st, size_t i, int bonds, const std::string& partner, int partnerfound, int residuefound) {
  const ImpAtom& a = st.model.atoms[i];
  if (pad(a.resname, 3) == "WAT" || pad(a.resname, 3) == "HOH") return;
  int& count = st.options.warnings;
  auto both = [&](const std::string& l) {
    st.io.to_log(l);
    st.io.to_console(l);
  };
  if (count == 0) {
    for (const char* l : {"", " WARNING: Database Transfer Error ", " Some atom axes will be arbitrarily defined ",
                          " in order to avoid crashes during the execution of Zerna.",
                          " They are however meaningless for parameters transfer !",
                          " Check the atom name nomenclature in input molecular file!"})
      both(l);
    count = 2;
  } else {
    ++count;
  }
  const std::string label = fullatom(st, i) + letter(a);
  if (residuefound == 0) {
    both(" WARNING: Residue " + fio::fmt_i(a.resnum, 5) + "  " + pad(a.resname, 3) + " not found in database !");
  } else if (zlib::is_hydrogen_isotope(a.chem)) {
    if (bonds == 0)
      both(" WARNING: Atom  " + label + " forms no covalent bond !");
    else if (partnerfound != 0)
      both(" WARNING: Atom  " + label + " bound to atom " + trim(partner) + letter(a) + " not found in database !");
    else
      st.io.to_log(" WARNING: Atom  " + label + " not renamed because it is bound to atom " + trim(partner) +
                   " not found in database !");
  } else {
    both(" WARNING: The atom  " + label + " is not found in  database !");
  }
}

void renamresid(ImportState& st) {
  auto& at = st.model.atoms;
  for (const ImpAtom& a : at)
    if (pad(a.resname, 3) == "CYS" && starts(left(a.name), "HG")) {
      set_residue(st, a.resnum, "CYH");
      st.io.to_log(fio::free_line({"RENAME CYS with HG atom -> CYH", a.resnum}));
    }
  for (size_t i = 0; i < at.size(); ++i) {
    const ImpAtom a = at[i];
    if (pad(a.resname, 3) != "HIS" || !starts(left(a.name), "HD1")) continue;
    const bool he2 = getnat(st, i, "HE2", a.resnum) >= 0;
    set_residue(st, a.resnum, he2 ? "HIP" : "HID");
    st.io.to_log(fio::free_line({he2 ? "RENAME HIS with HD1 atom -> HIP" : "RENAME HIS with HD1 atom -> HID", a.resnum}));
  }
}

void renamat(ImportState& st) {
  for (ImpAtom& a : st.model.atoms) {
    a.name = left(a.name);
    if (a.name == "OXT") {
      a.name = "OT2";
      st.io.to_log(fio::free_line({a.resname, a.resnum, " ", "OXT", " was renamed to  ", "OT2"}));
    }
  }
}

void renamatres(ImportState& st) {
  struct Rule {
    const char* res[2];
    std::vector<const char*> old;
    const char* now;
  };
  static const std::vector<Rule> rules = {
      {{"CYH", "CYS"}, {"S"}, "SG"},          {{"LYS", ""}, {"CEA", "CE1"}, "CE"},
      {{"LYS", ""}, {"NZA", "NZ1"}, "NZ"},    {{"MET", ""}, {"S", "SD1", "SD2", "SDA"}, "SD"},
      {{"SER", ""}, {"OG1", "OG1A", "OG1B"}, "OG"}, {{"THR", ""}, {"CG", "CG1"}, "CG2"},
      {{"THR", ""}, {"OG", "OG1A", "OG1B"}, "OG1"},
  };
  for (ImpAtom& a : st.model.atoms) {
    a.name = left(a.name);
    if (starts(a.name, "H")) continue;
    const std::string res = pad(a.resname, 3);
    std::string now;
    if (res == "WAT" || res == "HOH") {
      const std::string n = pad(a.name, 4);
      if (starts(n, "OH2a") || starts(n, "OWa")) now = "Oa";
      else if (starts(n, "OH2b") || starts(n, "OWb")) now = "Ob";
      else if (starts(n, "OH2") || starts(n, "OW")) now = "O";
      else if (n.substr(0, 3) == "O  " || n.substr(0, 3) == "OH ") now = "O";
      else if (n.substr(0, 3) == "Oa " || n.substr(0, 3) == "OHa") now = "Oa";
      else if (n.substr(0, 3) == "Ob " || n.substr(0, 3) == "OHb") now = "Ob";
    } else {
      for (const Rule& r : rules)
        if (res == r.res[0] || res == r.res[1])
          for (const char* o : r.old)
            if (a.name == o) now = r.now;
    }
    if (!now.empty() && now != a.name) {
      st.io.to_log(fio::free_line({a.resname, a.resnum, " ", a.name, " renamed to  ", now}));
      a.name = now;
    }
  }
}

void renamath_bank(ImportState& st) {
  auto& at = st.model.atoms;
  const ResidueDictionary& d = st.dictionary;
  std::vector<size_t> missing;
  for (ImpAtom& a : at) a.name = left(a.name);
  // N-terminal group by the first letters of the first four names.
  if (at.size() >= 4) {
    std::string f;
    for (size_t k = 0; k < 4; ++k) f += at[k].name.empty() ? ' ' : at[k].name[0];
    const char* nt[4] = {"NT", "H1", "H2", "H3"};
    const char* tn[4] = {"H1", "H2", "H3", "NT"};
    if (f == "NHHH")
      for (size_t k = 0; k < 4; ++k) at[k].name = nt[k];
    else if (f == "HHHN")
      for (size_t k = 0; k < 4; ++k) at[k].name = tn[k];
  }
  const ImportBonds b = list_bonds(st);
  for (size_t i = 0; i < at.size(); ++i) {
    const ImpAtom& c = at[i];
    if (getamino(d, c.resname) == 0) {
      if (missing.empty() || pad(at[missing.back()].resname, 3) != pad(c.resname, 3)) missing.push_back(i);
      continue;
    }
    if (starts(c.name, "H")) continue;
    const bool terminal = c.name == "CT" || c.name == "OT1" || c.name == "OT2";
    std::vector<std::string> hnames;
    std::vector<size_t> hatoms;
    const int nb = b.count[i];
    for (int k = 0; k < nb && hnames.size() < 4; ++k) {
      const size_t p = static_cast<size_t>(b.partner[i][static_cast<size_t>(k)] - 1);
      if (terminal || zlib::is_hydrogen_isotope(at[p].chem)) {
        hnames.push_back(at[p].name);
        hatoms.push_back(p);
      }
    }
    auto has = [&](const char* n) { return std::find(hnames.begin(), hnames.end(), n) != hnames.end(); };
    if (getatom(d, c.resname, c.name) == 0) {
      if ((c.name == "NT" && has("H1") && has("H2") && has("H3")) || (c.name == "CT" && has("OT1") && has("OT2")) ||
          ((c.name == "OT1" || c.name == "OT2") && (has("CT") || has("C"))))
        continue;
      warntransf(st, i, nb, "", 0, 1);
      for (size_t k = 0; k < hatoms.size(); ++k)
        warntransf(st, hatoms[k], b.count[hatoms[k]], c.name, getatom(d, at[hatoms[k]].resname, hnames[k]), 1);
      continue;
    }
    if (terminal) continue;
    // The dictionary's hydrogens of this carrier, in slot order.
    const DbResidue& r = d.entries[static_cast<size_t>(getamino(d, c.resname) - 1)];
    std::vector<std::string> dbh;
    for (int k = 1; k <= r.natoms && dbh.size() < 4; ++k) {
      const DbAtom& s = r.slots[static_cast<size_t>(k)];
      if (rtrim(s.xname) == c.name && s.name.find('H') != std::string::npos) dbh.push_back(rtrim(s.name));
    }
    // Collected hydrogens ordered by the sum of their characters' codes.
    std::vector<size_t> order(hnames.size());
    std::iota(order.begin(), order.end(), 0);
    auto key = [&](size_t k) {
      int s = 0;
      for (char ch : rtrim(hnames[k])) s += static_cast<unsigned char>(ch);
      return s;
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return key(x) < key(y); });
    std::vector<std::string> sorted;
    std::vector<size_t> satoms;
    for (size_t k : order) {
      sorted.push_back(hnames[k]);
      satoms.push_back(hatoms[k]);
    }
    if (sorted.empty() || dbh.empty() || sorted == dbh) continue;
    bool own = false;
    for (size_t p : satoms) own = own || at[p].resnum == c.resnum;
    if (!own) continue;
    st.io.to_log("");
    st.io.to_log("Residu " + pad(c.resname, 3) + "      NRes" + fio::fmt_i(c.resnum, 5));
    st.io.to_log("    Atom carrier : " + c.name + " " + letter(c) + " Atom# " + fio::fmt_i(static_cast<long long>(i + 1), 6));
    std::string l = "Hydrogen Atoms in Molecule : ";
    for (size_t k = 0; k < sorted.size(); ++k) l += right5(sorted[k]) + " " + letter(at[satoms[k]]);
    st.io.to_log(l);
    l = "Hydrogen Atoms in DATABASE : ";
    for (const std::string& h : dbh) l += right5(h) + " " + letter(c);
    st.io.to_log(l);
    for (size_t k = 0; k < 4 && k < dbh.size() && k < sorted.size(); ++k) {
      ImpAtom& h = at[satoms[k]];
      if (sorted[k] == dbh[k] || h.resnum != c.resnum) continue;
      const std::string msg = " RENAME Warning : The atom  " + fio::fmt_i(h.resnum, 5) + "  " + pad(h.resname, 3) + "  " +
                              pad(rtrim(h.name) + rtrim(letter(h)), 5) + " has been renamed to : " +
                              pad(dbh[k] + rtrim(letter(c)), 5);
      st.io.to_log(msg);
      st.io.to_console(msg);
      ++st.options.renamed;
      h.name = dbh[k];
    }
  }
  for (size_t i : missing) warntransf(st, i, 0, "", 0, 0);
}

}  // namespace zimport
