// The residue-databank transfer: pseudo-atom parameters and axis atoms of
// every atom from its residue's entry, the terminal groups, disulphide
// bridges and neutralisation of non-charged residues.
#include "databank/transfer.h"

#include <algorithm>

#include "Lib/fortran_io.h"
#include "core/text_tools.h"
#include "databank/renaming.h"
#include "databank/residue_dictionary.h"
#include "model/duplicate_names.h"
#include "state/import_state.h"

namespace zimport {

namespace {

// Empty outside parts 1 to 4, so ordered atoms and negative parts get no letter; part 2 gives "b".
std::string letter(const ImpAtom& a) {
  return a.disorder >= 1 && a.disorder <= 4 ? std::string(1, static_cast<char>('a' + a.disorder - 1)) : "";
}

}  // namespace

// Walks the list in order and returns the first atom that matches residue and trimmed name and
// whose part agrees; part 0 on either side agrees with any. An asking index outside the list
// counts as part 0.
int getnat(const std::vector<ImpAtom>& at, int atom, const std::string& name, int residue) {
  const std::string nm = trim(name);
  const int dis = atom >= 1 && atom <= static_cast<int>(at.size()) ? at[static_cast<size_t>(atom - 1)].disorder : 0;
  int last = 0;
  for (size_t k = 0; k < at.size(); ++k) {
    const ImpAtom& a = at[k];
    if (a.resnum != residue || trim(a.name) != nm) continue;
    if (dis == 0 || a.disorder == 0 || a.disorder == dis) return static_cast<int>(k + 1);
    // Reached only when both parts are set and differ: a part 1 atom that finds CA only in part 2
    // still gets that CA rather than 0.
    last = static_cast<int>(k + 1);
  }
  return last;
}

// For residue numbers 5, 5, 6, 8 in the list, 8 gives 6 and the first residue, 5, gives 0. A
// number the list lacks, such as 7, gives the first atom's residue.
int nres_prec(const std::vector<ImpAtom>& at, int n) {
  int prev = 0;
  for (const ImpAtom& a : at) {
    if (a.resnum == n) return prev;
    if (a.resnum < n) prev = a.resnum;
  }
  return at.empty() ? 0 : at.front().resnum;
}

// Takes the first larger number in list order, which is the nearest one only if residues ascend.
// Past the last residue the last atom's own number comes back.
int nres_next(const std::vector<ImpAtom>& at, int n) {
  for (const ImpAtom& a : at)
    if (a.resnum > n) return a.resnum;
  return at.empty() ? 0 : at.back().resnum;
}

// `atom` must lie in 1..atoms, as it is not checked here. An entry below 1 writes zero populations
// and zero kappas, whereas slot 0 of a real entry copies the initial values kept there.
void transapl(ImportState& st, int atom, int entry, int slot) {
  ImpAtom& a = st.model.atoms[static_cast<size_t>(atom - 1)];
  DbAtom empty;
  if (entry < 1) empty.kappa = empty.kappa2 = 0.0f;
  const DbAtom& s = entry >= 1 && slot >= 0 ? st.dictionary.entries[static_cast<size_t>(entry - 1)].slots[static_cast<size_t>(slot)] : empty;
  a.pval = s.pval;
  // The valence population is held twice, in pval and pop[0]; the dictionary's 25 values therefore
  // shift up by one, to pop[1]..pop[25].
  a.pop[0] = s.pval;
  for (size_t k = 0; k < 25; ++k) a.pop[k + 1] = s.pop[k];
  a.kapset = static_cast<int>(s.kset);
  a.kappa = {s.kappa, s.kappa2};
}

// Names the N-terminal group first, then gives each remaining atom an entry, a slot in it, axis
// atoms and parameters. Both `partners` and `bonds` must hold one element per atom, since they are
// indexed by atom number.
void transfer(ImportState& st, const std::vector<std::vector<int>>& partners, const std::vector<int>& bonds) {
  std::vector<ImpAtom>& at = st.model.atoms;
  const ResidueDictionary& d = st.dictionary;
  const int n = static_cast<int>(at.size());
  auto A = [&](int i) -> ImpAtom& { return at[static_cast<size_t>(i - 1)]; };
  auto label = [&](int i) { return trim(fullatom(st, static_cast<size_t>(i - 1))) + letter(A(i)); };
  auto slot_of = [&](int entry) -> const DbResidue* { return entry >= 1 ? &d.entries[static_cast<size_t>(entry - 1)] : nullptr; };
  auto first = [](const ImpAtom& a) { return a.name.empty() ? ' ' : a.name[0]; };

  st.io.to_log("");
  st.io.to_log("Starting DataBase Transfer  ");
  st.io.to_log("");
  st.io.to_log(std::string(1, st.options.format));
  int nterm = 0;
  const int cterm = st.model.cterm;
  // Set for the whole list beforehand, so atoms that find no entry or slot below still end with
  // kappas of 1.
  for (ImpAtom& a : at) {
    a.axtype = " XY";
    a.kappa = {1.0, 1.0};
  }
  st.io.to_log("");
  st.io.to_log(" Protein   N-terminus expected atom names:  NT H1 H2 H3 CA");
  st.io.to_log(" Protein   C-terminus expected atom names:  CA CT OT1 OT2 ");
  st.io.to_log("");
  if (cterm == 0) st.io.to_log(fio::free_line({"NO CTERM FOUND IN INPUT MOLECULAR FILE ! ", "Protein atom list should contain :  CT  OT1  OT2 "}));

  int start = 1;
  // The terminal group is recognised by first letters alone, N H H H or H H H N in the first four
  // places. The renaming has to precede the NH3 lookups, which go by these names, and start = 5
  // keeps the main loop off the four atoms.
  if (n >= 4) {
    if (first(A(1)) == 'N' && first(A(2)) == 'H' && first(A(3)) == 'H' && first(A(4)) == 'H') {
      A(1).name = "NT", A(2).name = "H1", A(3).name = "H2", A(4).name = "H3";
      nterm = A(1).resnum;
      start = 5;
    } else if (first(A(1)) == 'H' && first(A(2)) == 'H' && first(A(3)) == 'H' && first(A(4)) == 'N') {
      A(1).name = "H1", A(2).name = "H2", A(3).name = "H3", A(4).name = "NT";
      nterm = A(1).resnum;
      start = 5;
    }
  }
  if (n >= 1 && A(1).name != "NT" && A(1).name != "H1") {
    st.io.to_log("");
    st.io.to_log(" WARNING !  Protein should start with N-terminus NT H1 H2 H3");
    st.io.to_console("");
    st.io.to_console(" WARNING !  Protein should start with N-terminus NT H1 H2 H3");
    start = 1;
  }
  // The terminal groups are ordinary dictionary entries under these names; 0 means the databank
  // has none.
  const int nh3 = getamino(d, "NH3"), co2 = getamino(d, "CO2");
  if (nterm > 0) {
    st.io.to_log(fio::free_line({" N & C Terminus residue numbers:", nterm, cterm}));
    st.io.to_log(" N & Terminus   NT H1 H2 H3  found ");
    st.io.to_log("NH3 terminus :  atom  " + A(1).name);
    A(1).ax1 = getnat(at, 1, "CA", A(1).resnum);
    if (A(1).ax1 == 0) {
      st.io.to_log(" WARNING  Wrong X AXIS  NT->CA FOR ATOM NT");
      st.io.to_console(" WARNING  Wrong X AXIS  NT->CA FOR ATOM NT");
    }
    A(1).ax2 = 2;
    transapl(st, 1, nh3, getatom(d, "NH3", A(1).name));
    // Axis atoms are fixed list positions here, which relies on the group filling places 1 to 4.
    for (int i = 2; i <= 4; ++i) {
      st.io.to_log("NH3 terminus : atom " + A(i).name);
      A(i).ax1 = 1;
      A(i).ax2 = 5;
      transapl(st, i, nh3, getatom(d, "NH3", A(i).name));
    }
  }

  for (int i = start; i <= n; ++i) {
    ImpAtom& a = A(i);
    // Renamed before the entry is chosen, so that the terminal carbon takes the CO2 entry and the
    // CT axes below.
    if (a.name == "C" && a.resnum == cterm) a.name = "CT";
    const int h = i / 2;
    const std::string res = pad(a.resname, 3);
    int r = 0;
    // Terminal names win over the residue's own entry. Water is excepted because its hydrogens may
    // also be called H1 and H2.
    if (a.name == "OT1" || a.name == "OT2" || a.name == "CT")
      r = co2;
    else if ((a.name == "NT" || a.name == "H1" || a.name == "H2" || a.name == "H3") && res != "HOH" && res != "WAT")
      r = nh3;
    else
      r = getamino(d, res);
    const DbResidue* e = slot_of(r);
    int j = e ? getatom(d, e->name, a.name) : 0;
    // Without an entry the atom keeps its populations. Past this point `e` is not null, and the
    // rest of the loop body depends on that.
    if (r == 0) {
      a.ax1 = h - 1;
      a.ax2 = h + 1;
      continue;
    }
    if (j > 0) a.kappa = {e->slots[static_cast<size_t>(j)].kappa, e->slots[static_cast<size_t>(j)].kappa2};
    // Spreads the entry's charge excess evenly over its atoms: an excess of 0.12 over 10 atoms
    // takes 0.012 from each, so 4.100 becomes 4.088. It needs the databank pval already in place,
    // and works only if both the entry's flag and the user's answer ask for it.
    auto neutralise = [&]() {
      if (e->neutral == 'N' && d.neutralise == 'Y' && e->natoms > 0) {
        const double dq = static_cast<double>(e->charge) / e->natoms;
        st.io.to_log("Neutralizing applied on: " + pad(a.name, 5) + "  " + res + fio::fmt_i(a.resnum, 5) +
                     fio::fmt_f(a.pval, 9, 5) + "  -->" + fio::fmt_f(a.pval - dq, 9, 5));
        a.pval -= dq;
        a.pop[0] = a.pval;
      }
    };
    const std::vector<int>& bonded = partners[static_cast<size_t>(i - 1)];
    // Hydrogens take their axes from the bond list, not from the names in the databank.
    if (first(a) == 'H') {
      const DbResidue* own = e;
      // A hydrogen absent from the chosen entry, say the NH3 one, is tried in its own residue's
      // entry. If that fails too it gets one electron, with a warning only when it has no bond.
      if (j == 0) {
        const int rr = getamino(d, res);
        own = slot_of(rr);
        j = own ? getatom(d, res, a.name) : 0;
        if (j == 0) {
          a.pval = 1.0;
          a.pop[0] = 1.0;
          if (bonds[static_cast<size_t>(i - 1)] == 0) warntransf(st, static_cast<size_t>(i - 1), 0, "", 0, 1);
        }
      }
      if (j > 0) {
        const DbAtom& s = own->slots[static_cast<size_t>(j)];
        a.pval = s.pval;
        a.pop[0] = s.pval;
        a.kapset = static_cast<int>(s.kset);
        neutralise();
        for (size_t k = 0; k < 25; ++k) a.pop[k + 1] = s.pop[k];
      }
      // The second place may be an extra, non-bonded neighbour, which gives a hydrogen with one
      // bond its Y axis.
      a.ax1 = bonded.size() > 0 ? bonded[0] : 0;
      a.ax2 = bonded.size() > 1 ? bonded[1] : 0;
      st.io.to_log("transfered  atom : " + label(i) + "  to residue " + e->name);
      continue;
    }
    if (j == 0) {
      a.ax1 = h - 1;
      a.ax2 = h - 2;
    } else {
      const DbAtom& s = e->slots[static_cast<size_t>(j)];
      const std::string xn = trim(s.xname), yn = trim(s.yname);
      auto nat = [&](const std::string& nm, int resnum) { return getnat(at, i, nm, resnum); };
      // Tries the second name only when the residue has no atom of the first.
      auto either = [&](const std::string& p, const std::string& q) {
        const int k = nat(p, a.resnum);
        return k != 0 ? k : nat(q, a.resnum);
      };
      const std::string nm = a.name;
      if (nm == "CT") {
        a.ax1 = nat("CA", a.resnum), a.ax2 = nat("OT1", a.resnum);
      } else if (nm == "OT1") {
        a.ax1 = either("CT", "C"), a.ax2 = nat("OT2", a.resnum);
      } else if (nm == "OT2") {
        a.ax1 = either("CT", "C"), a.ax2 = nat("OT1", a.resnum);
      } else if (nm == "SG") {
        a.ax1 = nat("CB", a.resnum);
        if (res == "CYH") {
          a.ax2 = nat("HG", a.resnum);
        } else if (res == "CYS") {
          // A bridged sulphur points its Y axis at the other SG, looked for among the first two
          // partners; without one the axis stays 0.
          a.ax2 = 0;
          for (size_t k = 0; k < bonded.size() && k < 2; ++k) {
            const int p = bonded[k];
            if (p >= 1 && p <= n && starts(A(p).name, "SG")) {
              a.ax2 = p;
              st.io.to_log(fio::free_line({"Disulphide Bridge between:", "CYS  SG", a.resnum, "  & SG ", A(p).resnum}));
              break;
            }
          }
        }
      } else if (nm == "N") {
        // The preceding residue is the previous one in the list, even across a numbering gap. The
        // first residue yields number 0, so normally no C is found and the X axis stays 0.
        a.ax1 = nat("C", nres_prec(at, a.resnum)), a.ax2 = nat(yn, a.resnum);
      } else if (nm == "CA") {
        // The added T reaches renamed terminal atoms: an axis atom "N" missing from the residue is
        // sought as "NT", and "C" as "CT".
        a.ax1 = either(xn, head(xn + "T", 5)), a.ax2 = either(yn, head(yn + "T", 5));
      } else if (nm == "C") {
        a.ax1 = either(xn, "OT1");
        // Unlike for N, the neighbour must be numbered exactly one higher; at a gap or the chain
        // end OT2 is tried instead.
        a.ax2 = nat("N", a.resnum + 1);
        if (a.ax2 == 0) a.ax2 = nat("OT2", a.resnum);
      } else if (nm == "OW") {
        // the automatic axes stay
      } else if (nm == "O") {
        a.ax1 = nat(xn, a.resnum);
        a.ax2 = res == "HOH" ? nat(yn, a.resnum) : nat("N", a.resnum + 1);
      } else {
        a.ax1 = nat(xn, a.resnum);
        a.ax2 = nat(yn, a.resnum);
        const std::string lab = label(i);
        const std::string dl = letter(a);
        // Only this general case reports a missing axis atom; the named cases above leave 0
        // silently. For a monopolar atom it is a mere notice, since a spherical density needs no
        // axes.
        if (a.ax1 == 0) {
          const std::string miss = head(xn, 4) + dl;
          if (a.level == 1) {
            st.io.to_log(fio::free_line({" NOTICE: Atom ", miss, " for X axis MONopolar atom ", lab, "  not found !"}));
            ++st.options.notices;
          } else {
            st.io.to_log(fio::free_line({" WARNING: Atom \"", miss, "\" for X axis of atom: \"", lab, "  not found !"}));
            ++st.options.warnings;
          }
        }
        if (a.ax2 == 0) {
          const std::string miss = head(yn, 4) + dl;
          if (a.level == 1) {
            st.io.to_log(fio::free_line({" NOTICE: Atom \"", miss, "\" for Y axis MONopolar atom ", lab, "  not found !"}));
            ++st.options.notices;
          } else {
            st.io.to_log(fio::free_line({" WARNING: Atom \"", miss, "\" for Y axis of atom :\"", lab, " not found !"}));
            ++st.options.warnings;
          }
        }
      }
      a.pval = s.pval;
      a.pop[0] = s.pval;
      // Has to follow the pval assignment, which would otherwise overwrite the correction.
      neutralise();
      for (size_t k = 0; k < 25; ++k) a.pop[k + 1] = s.pop[k];
      a.kapset = static_cast<int>(s.kset);
    }
    // Multipoles mean nothing without their axis atoms, so a water oxygen lacking either drops all
    // databank populations, neutralised or not, and keeps a valence only: 6 with both missing, 3
    // with one.
    if (res == "HOH") {
      if (a.ax1 == 0 || a.ax2 == 0) {
        // Taken before the axes are filled in below, as the zeros are gone afterwards.
        const bool both0 = a.ax1 == 0 && a.ax2 == 0;
        a.pop.fill(0.0);
        a.pval = both0 ? 6.0 : 3.0;
        a.pop[0] = a.pval;
        if (a.ax1 == 0) a.ax1 = h - 1;
        if (a.ax2 == 0) a.ax2 = h - 2;
      }
    }
    st.io.to_log("transfered atom : " + label(i) + "  to residue " + e->name);
  }
  st.io.to_log(fio::free_line({" Finished Transfer "}));
  st.io.to_log("");
  st.io.to_log(" Finished  DataBase Transfer");
}

}  // namespace zimport
