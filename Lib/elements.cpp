/*
 * Keeps a constant table of element data indexed by atomic number and turns chemical symbols,
 * types and atom names into the numbers that bonding rules need. zatomic does the symbol lookup;
 * type_atomic_number adds a second try with the first letter, and both distdelta forms compute
 * from its result. An unknown symbol gives -999, which must be tested before it is used as an
 * index into the table. The bond window works from atomic numbers instead, through a small class
 * table built at compile time. Nothing here changes after start-up, so the functions share no
 * mutable state and can be called in any order.
 */
#include "Lib/elements.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zlib {

// Masses in g/mol; radii in Angstrom; valence counts include the d and f
// electrons of the sixth-period elements after La.
const MendelModule mendelmodule = {
    // mendel
    {{
        "Q ", "H ", "He", "Li", "Be", "B ", "C ", "N ", "O ", "F ",
        "Ne", "Na", "Mg", "Al", "Si", "P ", "S ", "Cl", "Ar", "K ",
        "Ca", "Sc", "Ti", "V ", "Cr", "Mn", "Fe", "Co", "Ni", "Cu",
        "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y ",
        "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In",
        "Sn", "Sb", "Te", "I ", "Xe", "Cs", "Ba", "La", "Ce", "Pr",
        "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm",
        "Yb", "Lu", "Hf", "Ta", "W ", "Re", "Os", "Ir", "Pt", "Au",
        "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac",
        "Th", "Pa", "U ", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es",
        "Fm", "Md", "No", "Lr",
    }},
    // mendelmass
    {{
        0.0f, 1.008f, 4.002f, 6.941f, 9.012f, 10.811f, 12.01f, 14.006f,
        15.999f, 18.998f, 20.179f, 22.989f, 24.305f, 26.981f, 28.085f, 30.973f,
        32.066f, 35.452f, 39.948f, 39.098f, 40.078f, 44.955f, 47.867f, 50.941f,
        51.996f, 54.938f, 55.845f, 58.933f, 58.693f, 63.546f, 65.39f, 69.723f,
        72.61f, 74.921f, 78.96f, 79.904f, 83.8f, 85.467f, 87.62f, 88.905f,
        91.224f, 92.906f, 95.94f, 98.0f, 101.07f, 102.905f, 106.42f, 107.868f,
        112.411f, 114.818f, 118.71f, 121.76f, 127.6f, 126.904f, 131.29f, 132.905f,
        137.327f, 138.905f, 140.116f, 140.907f, 144.24f, 145.0f, 150.36f, 151.964f,
        157.25f, 158.925f, 162.5f, 164.93f, 167.26f, 168.934f, 173.04f, 174.967f,
        178.49f, 180.947f, 183.84f, 186.207f, 190.23f, 192.217f, 195.078f, 196.966f,
        200.59f, 204.383f, 207.2f, 208.98f, 209.0f, 210.0f, 222.0f, 223.0f,
        226.0f, 227.0f, 232.038f, 231.0358f, 238.028f, 237.0f, 244.0f, 243.0f,
        247.0f, 247.0f, 251.0f, 252.0f, 257.0f, 258.0f, 259.0f, 262.0f,
    }},
    // nvalence
    {{
        0.0f, 1.0f, 2.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f,
        6.0f, 7.0f, 8.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f,
        6.0f, 7.0f, 8.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f,
        6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 3.0f,
        4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 1.0f, 2.0f, 3.0f,
        4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f,
        12.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 1.0f,
        2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f,
        10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f, 17.0f,
        18.0f, 19.0f, 20.0f, 21.0f, 22.0f, 23.0f, 24.0f, 25.0f,
        26.0f, 27.0f, 28.0f, 29.0f, 30.0f, 31.0f, 32.0f, 1.0f,
        2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 0.0f, 0.0f, 0.0f,
        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    }},
    // coval_radii
    {{
        0.0f, 0.31f, 0.28f, 1.28f, 0.96f, 0.84f, 0.76f, 0.71f,
        0.66f, 0.57f, 0.58f, 1.66f, 1.41f, 1.21f, 1.11f, 1.07f,
        1.05f, 1.02f, 1.06f, 2.03f, 1.76f, 1.7f, 1.6f, 1.53f,
        1.39f, 1.5f, 1.42f, 1.38f, 1.24f, 1.32f, 1.22f, 1.22f,
        1.2f, 1.19f, 1.2f, 1.2f, 1.16f, 2.2f, 1.95f, 1.9f,
        1.75f, 1.64f, 1.54f, 1.47f, 1.46f, 1.42f, 1.39f, 1.45f,
        1.44f, 1.42f, 1.39f, 1.39f, 1.38f, 1.39f, 1.4f, 2.44f,
        2.15f, 2.07f, 2.04f, 2.03f, 2.01f, 1.99f, 1.98f, 1.98f,
        1.96f, 1.94f, 1.92f, 1.92f, 1.89f, 1.9f, 1.87f, 1.87f,
        1.75f, 1.7f, 1.62f, 1.51f, 1.44f, 1.41f, 1.36f, 1.36f,
        1.32f, 1.45f, 1.46f, 1.48f, 1.4f, 1.5f, 1.5f, 2.6f,
        2.21f, 2.15f, 2.06f, 2.0f, 1.96f, 1.9f, 1.87f, 1.8f,
        1.69f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    }},
    // vdw_radii
    {{
        0.0f, 1.2f, 1.4f, 1.82f, 1.7f, 1.7f, 1.7f, 1.55f,
        1.52f, 1.47f, 1.54f, 2.27f, 1.73f, 1.7f, 2.1f, 1.8f,
        1.8f, 1.75f, 1.88f, 2.75f, 2.0f, 2.0f, 2.0f, 2.0f,
        2.0f, 1.9f, 1.8f, 1.7f, 1.63f, 1.4f, 1.39f, 1.87f,
        0.0f, 1.85f, 1.9f, 1.85f, 2.02f, 0.0f, 0.0f, 0.0f,
        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.63f, 1.72f,
        1.58f, 1.93f, 2.17f, 0.0f, 2.06f, 1.98f, 2.16f, 0.0f,
        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.75f, 1.66f,
        1.55f, 1.96f, 2.02f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    }},
    // allred_rochow_eneg
    {{
        0.0f, 2.2f, 5.5f, 0.97f, 1.47f, 2.01f, 2.5f, 3.07f,
        3.5f, 4.1f, 4.84f, 1.01f, 1.23f, 1.47f, 1.74f, 2.06f,
        2.44f, 2.83f, 3.2f, 0.91f, 1.04f, 1.2f, 1.32f, 1.45f,
        1.56f, 1.6f, 1.64f, 1.7f, 1.75f, 1.75f, 1.66f, 1.82f,
        2.02f, 2.2f, 2.48f, 2.74f, 2.94f, 0.89f, 0.99f, 1.11f,
        1.22f, 1.23f, 1.3f, 1.36f, 1.42f, 1.45f, 1.35f, 1.42f,
        1.46f, 1.49f, 1.72f, 1.82f, 2.01f, 2.21f, 2.4f, 0.86f,
        0.97f, 1.08f, 1.08f, 1.07f, 1.07f, 1.07f, 1.07f, 1.01f,
        1.11f, 1.1f, 1.1f, 1.1f, 1.11f, 1.11f, 1.06f, 1.14f,
        1.23f, 1.33f, 1.4f, 1.46f, 1.52f, 1.55f, 1.44f, 1.42f,
        1.44f, 1.44f, 1.55f, 1.67f, 1.76f, 1.9f, 0.0f, 0.86f,
        0.97f, 1.0f, 1.11f, 1.14f, 1.22f, 1.22f, 1.22f, 1.2f,
        1.2f, 1.2f, 1.2f, 1.2f, 1.2f, 1.2f, 1.2f, 0.0f,
    }},
};

int zatomic(std::string_view symbol) {
  char s[2] = {' ', ' '};
  // A one-letter symbol is padded with a blank to match the two-character table entries; an empty
  // one becomes two blanks, which match nothing.
  for (size_t i = 0; i < 2 && i < symbol.size(); ++i) s[i] = symbol[i];
  // The digit 1 is not in this set: "C2" becomes "C " and gives 6, but "C1" stays as it is and
  // gives -999. type_atomic_number gets 6 for it through the first letter.
  if (std::string_view("-+2345_").find(s[1]) != std::string_view::npos) s[1] = ' ';
  const std::string_view two(s, 2);
  int z = -999;
  // The search starts at 1 because entry 0 is settled below, together with "Lp", which the table
  // does not hold.
  for (int k = 1; k <= MendelModule::nchem; ++k)
    if (mendelmodule.mendel[k] == two) {
      z = k;
      break;
    }
  if (two == "Q " || two == "Lp") z = 0;
  if (two == "D ") z = 1;
  return z;
}

int type_atomic_number(std::string_view type, bool* by_first_letter) {
  if (by_first_letter) *by_first_letter = false;
  const int z = zatomic(type);
  // Two characters come first, so "Cl1" is chlorine (17) and not carbon; "CA" matches no entry,
  // since case counts, and falls back to "C" (6). An empty type returns here with the flag still
  // false.
  if (z != -999 || type.empty()) return z;
  // The flag says that the fallback was tried, not that it succeeded: the result can still be
  // -999.
  if (by_first_letter) *by_first_letter = true;
  return zatomic(type.substr(0, 1));
}

bool is_hydrogen_isotope(std::string_view type) {
  const size_t end = type.find_last_not_of(' ');
  // A last non-blank at index 0 means exactly one character with no blank before it. An empty or
  // blank type gives npos, so type[0] is not read then.
  return end == 0 && (type[0] == 'H' || type[0] == 'D');
}

int disorder_part_of_name(std::string_view name, std::string_view type, float occ) {
  const size_t b = name.find_first_not_of(' ');
  // Written as a negated comparison so that a NaN occupancy also counts as not partly occupied.
  if (b == std::string_view::npos || !(occ < 1.0f)) return 0;
  const std::string_view n = name.substr(b, name.find_last_not_of(' ') - b + 1);
  const char c = n.back();
  // A single letter cannot be a name with a part letter behind it, so at least two characters are
  // required.
  if (n.size() < 2 || c < 'a' || c > 'd') return 0;
  // The element symbol that leads the type ("Ca" of "Ca2+").
  const size_t tb = std::min(type.find_first_not_of(' '), type.size());
  size_t te = tb;
  while (te < type.size() && std::isalpha(static_cast<unsigned char>(type[te]))) ++te;
  // The name is the bare symbol, so its last letter belongs to the element: "Cd" of type "Cd2+" is
  // no part d. "C1b" of type "C" passes and gives 2.
  if (n == type.substr(tb, te - tb)) return 0;
  return c - 'a' + 1;
}

namespace {

// Partner classes of the bond window: 1 a d-block metal, 2 a ligand atom
// of its multiple bonds.
constexpr std::array<unsigned char, MendelModule::nchem + 1> bond_classes() {
  // Every element starts in class 0, which takes no part in the wider window.
  std::array<unsigned char, MendelModule::nchem + 1> c{};
  for (int z : {6, 7, 8, 16}) c[static_cast<size_t>(z)] = 2;
  for (int z = 21; z <= 30; ++z) c[static_cast<size_t>(z)] = 1;
  for (int z = 39; z <= 48; ++z) c[static_cast<size_t>(z)] = 1;
  c[57] = 1;
  // The range starts at 72, so 58 to 71 stay in class 0 although 57 is set just above.
  for (int z = 72; z <= 80; ++z) c[static_cast<size_t>(z)] = 1;
  return c;
}
constexpr auto kBondClass = bond_classes();

int bond_class(int z) {
  // The range test must come before the lookup, since callers may pass -999 from zatomic.
  return z >= 0 && z <= MendelModule::nchem ? kBondClass[static_cast<size_t>(z)] : 0;
}

}  // namespace

float bond_excess_min(int z1, int z2) {
  // The product is 2 only for one metal and one ligand, in either order: V with O gives 1 * 2,
  // while two metals give 1, two ligands 4 and any pair with class 0 gives 0.
  return bond_class(z1) * bond_class(z2) == 2 ? -0.75f : -0.5f;
}

float distdelta(std::string_view symbol) {
  const int z = zatomic(symbol);
  if (z == 1) return 0.4f;
  if (z == 0) return 1.0f;
  // max keeps the root real for -999, which then gives 0.3. Chlorine (17) gives 0.3 - 4/7, about
  // -0.271.
  return 0.3f - std::sqrt(static_cast<float>(std::max(z - 1, 0))) / 7.0f;
}

double distdelta_dp(std::string_view symbol) {
  const int z = zatomic(symbol);
  if (z == 1) return 0.4;
  // Z = 0 has no case of its own here and gives 0.3, against 1.0 from distdelta, so the two are
  // not interchangeable for "Q" and "Lp".
  return 0.3 - std::sqrt(static_cast<double>(std::max(z - 1, 0))) / 7.0;
}

}  // namespace zlib
