// The viewer's element table: symbol, atomic number, name, van der Waals and
// covalent radii, valence electrons and colour of every species it can place
// (111 elements and seven pseudo-species), built into the program.
#include <vector>

#include "molecule/Atom.h"

namespace {

// One row of the built-in table. Both lookup tables and the built-in colours are made from these
// rows, so a species added here reaches all three. The initialisers are positional, so a change in
// the order of the fields means changing every row.
struct ElementRow {
  // The key of the symbol table, spelled exactly as callers must ask for it: "Cl" and "cp" are
  // found, "CL" and "CP" are not. It has to be unique, since a second row with the same symbol
  // would replace the first in the hash.
  const char* symbol;
  // The key of the table by number, so it must be unique as well. The pseudo-species therefore
  // take 0 and 119 to 124 in place of a real atomic number. Deuterium has 121, and a lookup of 1
  // finds hydrogen alone.
  int z;
  const char* name;
  // In angstroms. Water and the critical point have 0, while the other pseudo-species except
  // deuterium have 0.8.
  float vdw;
  // Which shells count changes along a row of the periodic table: Zn has 12 because its d
  // electrons are included, and Ga, the next element, has 3 because they are not.
  int valence;
  // Colour components from 0 to 1, the range QColor::fromRgbF accepts.
  float r, g, b;
  // In angstroms. Added to the largest radius in the table, 2.6 for Fr, the -1000 of Water still
  // gives -997.4, so a sum of two radii that includes it stays below any distance.
  float covalent;
};

// Valence electrons of H to Xe are those of the neutral atoms of the atomic
// table (data/zerna.tab: [Ar] core for K-Zn, [Kr] for Rb-Cd), the Pval the
// programs write for a neutral atom, so that a neutral model has charge 0.
// "Water" has a negative covalent radius so that it never bonds.
const ElementRow kRows[] = {
    {"H", 1, "Hydrogen", 1.09f, 1, 0.9f, 0.9f, 0.9f, 0.37f},
    {"He", 2, "Helium", 1.4f, 2, 0.5f, 0.5f, 0.5f, 0.28f},
    {"Li", 3, "Lithium", 1.82f, 1, 0.67f, 0.33f, 1.0f, 1.28f},
    {"Be", 4, "Beryllium", 2.0f, 2, 0.67f, 0.33f, 1.0f, 0.96f},
    {"B", 5, "Boron", 2.0f, 3, 1.0f, 0.67f, 1.0f, 0.84f},
    {"C", 6, "Carbon", 1.7f, 4, 1.0f, 1.0f, 0.0f, 0.85f},
    {"N", 7, "Nitrogen", 1.55f, 5, 0.0f, 0.0f, 1.0f, 0.8f},
    {"O", 8, "Oxygen", 1.52f, 6, 1.0f, 0.0f, 0.0f, 0.68f},
    {"F", 9, "Fluorine", 1.47f, 7, 0.0f, 1.0f, 1.0f, 0.6f},
    {"Ne", 10, "Neon", 1.54f, 8, 0.5f, 0.5f, 0.5f, 0.58f},
    {"Na", 11, "Sodium", 2.27f, 1, 0.67f, 0.33f, 1.0f, 1.5f},
    {"Mg", 12, "Magnesium", 1.73f, 2, 0.67f, 0.33f, 1.0f, 1.41f},
    {"Al", 13, "Aluminium", 2.0f, 3, 0.0f, 1.0f, 1.0f, 1.21f},
    {"Si", 14, "Silicon", 2.1f, 4, 0.5f, 0.5f, 0.5f, 1.11f},
    {"P", 15, "Phosphorus", 1.8f, 5, 1.0f, 0.66f, 0.0f, 1.1f},
    {"S", 16, "Sulfur", 1.8f, 6, 0.0f, 1.0f, 0.0f, 1.08f},
    {"Cl", 17, "Chlorine", 1.75f, 7, 0.0f, 1.0f, 1.0f, 1.02f},
    {"Ar", 18, "Argon", 1.88f, 8, 0.5f, 0.5f, 0.5f, 1.06f},
    {"K", 19, "Potassium", 2.75f, 1, 0.67f, 0.33f, 1.0f, 1.8f},
    {"Ca", 20, "Calcium", 2.0f, 2, 0.67f, 0.33f, 1.0f, 1.76f},
    {"Sc", 21, "Scandium", 2.0f, 3, 0.5f, 0.5f, 0.5f, 1.7f},
    {"Ti", 22, "Titanium", 2.0f, 4, 0.5f, 0.5f, 0.5f, 1.6f},
    {"V", 23, "Vanadium", 2.0f, 5, 0.5f, 0.5f, 0.5f, 1.53f},
    {"Cr", 24, "Chromium", 2.0f, 6, 0.5f, 0.5f, 0.5f, 1.39f},
    {"Mn", 25, "Manganese", 2.0f, 7, 0.5f, 0.5f, 0.5f, 1.61f},
    {"Fe", 26, "Iron", 2.0f, 8, 0.5f, 0.5f, 0.5f, 1.52f},
    {"Co", 27, "Cobalt", 2.0f, 9, 0.5f, 0.5f, 0.5f, 1.5f},
    {"Ni", 28, "Nickel", 1.63f, 10, 0.5f, 0.5f, 0.5f, 1.24f},
    {"Cu", 29, "Copper", 1.4f, 11, 0.5f, 0.5f, 0.5f, 1.32f},
    {"Zn", 30, "Zinc", 1.39f, 12, 0.5f, 0.5f, 0.5f, 1.22f},
    {"Ga", 31, "Gallium", 1.87f, 3, 0.5f, 0.5f, 0.5f, 1.22f},
    {"Ge", 32, "Germanium", 2.0f, 4, 0.5f, 0.5f, 0.5f, 1.2f},
    {"As", 33, "Arsenic", 1.85f, 5, 0.5f, 0.5f, 0.5f, 1.19f},
    {"Se", 34, "Selenium", 1.9f, 6, 0.0f, 1.0f, 0.0f, 1.2f},
    {"Br", 35, "Bromine", 1.85f, 7, 0.0f, 1.0f, 1.0f, 1.2f},
    {"Kr", 36, "Krypton", 2.02f, 8, 0.5f, 0.5f, 0.5f, 1.16f},
    {"Rb", 37, "Rubidium", 2.0f, 1, 0.5f, 0.5f, 0.5f, 2.2f},
    {"Sr", 38, "Strontium", 2.0f, 2, 0.5f, 0.5f, 0.5f, 1.95f},
    {"Y", 39, "Yttrium", 2.0f, 3, 0.5f, 0.5f, 0.5f, 1.9f},
    {"Zr", 40, "Zirconium", 2.0f, 4, 0.5f, 0.5f, 0.5f, 1.75f},
    {"Nb", 41, "Niobium", 2.0f, 5, 0.5f, 0.5f, 0.5f, 1.64f},
    {"Mo", 42, "Molybdenum", 2.0f, 6, 0.5f, 0.5f, 0.5f, 1.54f},
    {"Tc", 43, "Technetium", 2.0f, 7, 0.5f, 0.5f, 0.5f, 1.47f},
    {"Ru", 44, "Ruthenium", 2.0f, 8, 0.5f, 0.5f, 0.5f, 1.46f},
    {"Rh", 45, "Rhodium", 2.0f, 9, 0.5f, 0.5f, 0.5f, 1.42f},
    {"Pd", 46, "Palladium", 1.63f, 10, 0.5f, 0.5f, 0.5f, 1.39f},
    {"Ag", 47, "Silver", 1.72f, 11, 0.5f, 0.5f, 0.5f, 1.45f},
    {"Cd", 48, "Cadmium", 1.58f, 12, 0.5f, 0.5f, 0.5f, 1.44f},
    {"In", 49, "Indium", 1.93f, 3, 0.5f, 0.5f, 0.5f, 1.42f},
    {"Sn", 50, "Tin", 2.17f, 4, 0.5f, 0.5f, 0.5f, 1.39f},
    {"Sb", 51, "Antimony", 2.0f, 5, 0.5f, 0.5f, 0.5f, 1.39f},
    {"Te", 52, "Tellurium", 2.06f, 6, 0.5f, 0.5f, 0.5f, 1.38f},
    {"I", 53, "Iodine", 1.98f, 7, 0.0f, 1.0f, 1.0f, 1.39f},
    {"Xe", 54, "Xenon", 2.16f, 8, 0.5f, 0.5f, 0.5f, 1.4f},
    {"Cs", 55, "Caesium", 2.0f, 1, 0.5f, 0.5f, 0.5f, 2.44f},
    {"Ba", 56, "Barium", 2.0f, 2, 0.5f, 0.5f, 0.5f, 2.15f},
    {"La", 57, "Lanthanum", 2.0f, 3, 0.5f, 0.5f, 0.5f, 2.07f},
    {"Ce", 58, "Cerium", 2.0f, 4, 0.5f, 0.5f, 0.5f, 2.04f},
    {"Pr", 59, "Praseodymium", 2.0f, 5, 0.5f, 0.5f, 0.5f, 2.03f},
    {"Nd", 60, "Neodymium", 2.0f, 6, 0.5f, 0.5f, 0.5f, 2.01f},
    {"Pm", 61, "Promethium", 2.0f, 7, 0.5f, 0.5f, 0.5f, 1.99f},
    {"Sm", 62, "Samarium", 2.0f, 8, 0.5f, 0.5f, 0.5f, 1.98f},
    {"Eu", 63, "Europium", 2.0f, 9, 0.5f, 0.5f, 0.5f, 1.98f},
    {"Gd", 64, "Gadolinium", 2.0f, 10, 0.5f, 0.5f, 0.5f, 1.96f},
    {"Tb", 65, "Terbium", 2.0f, 2, 0.5f, 0.5f, 0.5f, 1.94f},
    {"Dy", 66, "Dysprosium", 2.0f, 2, 0.5f, 0.5f, 0.5f, 1.92f},
    {"Ho", 67, "Holmium", 2.0f, 2, 0.5f, 0.5f, 0.5f, 1.92f},
    {"Er", 68, "Erbium", 2.0f, 2, 0.5f, 0.5f, 0.5f, 1.89f},
    {"Tm", 69, "Thulium", 2.0f, 2, 0.5f, 0.5f, 0.5f, 1.9f},
    {"Yb", 70, "Ytterbium", 2.0f, 2, 0.5f, 0.5f, 0.5f, 1.87f},
    {"Lu", 71, "Lutetium", 2.0f, 3, 0.5f, 0.5f, 0.5f, 1.87f},
    {"Hf", 72, "Hafnium", 2.0f, 4, 0.5f, 0.5f, 0.5f, 1.75f},
    {"Ta", 73, "Tantalum", 2.0f, 5, 0.5f, 0.5f, 0.5f, 1.7f},
    {"W", 74, "Tungsten", 2.0f, 6, 0.5f, 0.5f, 0.5f, 1.62f},
    {"Re", 75, "Rhenium", 2.0f, 7, 0.5f, 0.5f, 0.5f, 1.51f},
    {"Os", 76, "Osmium", 2.0f, 8, 0.5f, 0.5f, 0.5f, 1.44f},
    {"Ir", 77, "Iridium", 2.0f, 9, 0.5f, 0.5f, 0.5f, 1.41f},
    {"Pt", 78, "Platinum", 1.72f, 10, 0.5f, 0.5f, 0.5f, 1.36f},
    {"Au", 79, "Gold", 1.66f, 1, 0.5f, 0.5f, 0.5f, 1.36f},
    {"Hg", 80, "Mercury", 1.55f, 2, 0.5f, 0.5f, 0.5f, 1.32f},
    {"Tl", 81, "Thallium", 1.96f, 3, 0.5f, 0.5f, 0.5f, 1.45f},
    {"Pb", 82, "Lead", 2.02f, 4, 0.5f, 0.5f, 0.5f, 1.46f},
    {"Bi", 83, "Bismuth", 2.0f, 5, 0.5f, 0.5f, 0.5f, 1.48f},
    {"Po", 84, "Polonium", 2.0f, 6, 0.5f, 0.5f, 0.5f, 1.4f},
    {"At", 85, "Astatine", 2.0f, 7, 0.5f, 0.5f, 0.5f, 1.5f},
    {"Rn", 86, "Radon", 2.0f, 8, 0.5f, 0.5f, 0.5f, 1.5f},
    {"Fr", 87, "Francium", 2.0f, 1, 0.5f, 0.5f, 0.5f, 2.6f},
    {"Ra", 88, "Radium", 2.0f, 2, 0.5f, 0.5f, 0.5f, 2.21f},
    {"Ac", 89, "Actinium", 2.0f, 2, 0.5f, 0.5f, 0.5f, 2.15f},
    {"Th", 90, "Thorium", 2.0f, 3, 0.5f, 0.5f, 0.5f, 2.06f},
    {"Pa", 91, "Protactinium", 2.0f, 4, 0.5f, 0.5f, 0.5f, 2.0f},
    {"U", 92, "Uranium", 1.86f, 5, 0.5f, 0.5f, 0.5f, 1.96f},
    {"Np", 93, "Neptunium", 2.0f, 7, 0.5f, 0.5f, 0.5f, 1.9f},
    {"Pu", 94, "Plutonium", 2.0f, 8, 0.5f, 0.5f, 0.5f, 1.87f},
    {"Am", 95, "Americium", 2.0f, 9, 0.5f, 0.5f, 0.5f, 1.8f},
    {"Cm", 96, "Curium", 2.0f, 10, 0.5f, 0.5f, 0.5f, 1.69f},
    {"Bk", 97, "Berkelium", 2.0f, 11, 0.5f, 0.5f, 0.5f, 1.54f},
    {"Cf", 98, "Californium", 2.0f, 2, 0.5f, 0.5f, 0.5f, 1.83f},
    {"Es", 99, "Einsteinium", 2.0f, 2, 0.5f, 0.5f, 0.5f, 1.5f},
    {"Fm", 100, "Fermium", 2.0f, 2, 0.5f, 0.5f, 0.5f, 1.5f},
    {"Md", 101, "Mendelevium", 2.0f, 2, 0.5f, 0.5f, 0.5f, 1.5f},
    {"No", 102, "Nobelium", 2.0f, 2, 0.5f, 0.5f, 0.5f, 1.5f},
    {"Lr", 103, "Lawrencium", 2.0f, 3, 0.5f, 0.5f, 0.5f, 2.0f},
    {"Rf", 104, "Rutherfordium", 2.0f, 4, 0.5f, 0.5f, 0.5f, 1.5f},
    {"Db", 105, "Dubnium", 2.0f, 5, 0.5f, 0.5f, 0.5f, 1.5f},
    {"Sg", 106, "Seaborgium", 2.0f, 6, 0.5f, 0.5f, 0.5f, 1.5f},
    {"Bh", 107, "Bohrium", 2.0f, 7, 0.5f, 0.5f, 0.5f, 1.5f},
    {"Hs", 108, "Hassium", 2.0f, 8, 0.5f, 0.5f, 0.5f, 1.5f},
    {"Mt", 109, "Meitnerium", 2.0f, 9, 0.5f, 0.5f, 0.5f, 1.5f},
    {"Ds", 110, "Darmstadtium", 2.0f, 10, 0.5f, 0.5f, 0.5f, 1.5f},
    {"Rg", 111, "Roetgeniumn", 2.0f, 8, 0.5f, 0.5f, 0.5f, 1.5f},
    {"Q", 0, "Bond virtual atom", 0.8f, 0, 1.0f, 0.0f, 0.0f, 0.0f},
    {"QLp", 119, "Lone pair virtual atom", 0.8f, 0, 1.0f, 0.0f, 0.0f, 0.0f},
    {"Unk", 120, "Unknown", 0.8f, 4, 0.7f, 0.7f, 0.7f, 0.0f},
    {"D", 121, "Deuterium", 1.09f, 1, 0.7f, 0.7f, 0.7f, 0.37f},
    {"Water", 122, "Water", 0.0f, 0, 0.1f, 0.1f, 0.1f, -1000.0f},
    {"cp", 123, "Critical Point", 0.0f, 0, 1.0f, 0.2f, 0.2f, 0.0f},
    {"Dum", 124, "Dummy atom", 0.8f, 0, 0.0f, 1.0f, 1.0f, 0.0f},
};

}  // namespace

// Both tables start empty and hold pointers they do not own: the records belong to the static
// vectors below, so an entry must not be deleted. A lookup before the matching init call finds
// nothing.
QHash<QString, atomProperties*> Atom::properties;
QHash<int, atomZProperties*> Atom::zproperties;

namespace {

// The records live for the whole run; the tables point into them.
std::vector<atomProperties>& records() {
  // Built on the first call and then reused. Being local to the function, the vector does not
  // depend on the order in which static objects of different sources are initialised. It must not
  // grow or shrink after this, because a reallocation would leave the pointers in the hash
  // dangling.
  static std::vector<atomProperties> r = [] {
    std::vector<atomProperties> v;
    for (const ElementRow& e : kRows)
      v.push_back({e.symbol, e.z, e.name, e.vdw, e.valence, QColor::fromRgbF(e.r, e.g, e.b), e.covalent});
    return v;
  }();
  // Returned by reference, since pointers into a copy would not outlive it.
  return r;
}

std::vector<atomZProperties>& zrecords() {
  // A second, independent set of records with the number ahead of the symbol. A colour or radius
  // changed through one table is therefore not seen through the other, and code that edits a
  // species has to update both.
  static std::vector<atomZProperties> r = [] {
    std::vector<atomZProperties> v;
    for (const ElementRow& e : kRows)
      v.push_back({e.z, e.symbol, e.name, e.vdw, e.valence, QColor::fromRgbF(e.r, e.g, e.b), e.covalent});
    return v;
  }();
  return r;
}

}  // namespace

void Atom::initProperties() {
  // Makes repeated calls harmless: the pointers stay as they are, and so do changes made to the
  // records through them. The test is for an empty table, so an entry inserted by hand beforehand
  // would keep the built-in species out.
  if (!properties.isEmpty()) return;
  // The loop variable has to be a reference, because the address stored must be that of the record
  // in the vector and not of a temporary copy.
  for (atomProperties& p : records()) properties.insert(p.symbol, &p);
}

void Atom::initZProperties() {
  // Guarded separately from the symbol table, so the two can be filled in either order, or just
  // one of them.
  if (!zproperties.isEmpty()) return;
  // Keyed by the row's number: 6 finds carbon, 0 the bond virtual atom and 122 Water.
  for (atomZProperties& p : zrecords()) zproperties.insert(p.atomicNumber, &p);
}

QColor Atom::builtInColor(const QString& symbol) {
  // Searches the constant rows and not the hash, so it works before the tables are filled and
  // returns the original colour even after a record was recoloured. The scan is linear over little
  // more than a hundred rows, and "N" gives pure blue (0, 0, 1).
  for (const ElementRow& e : kRows)
    if (symbol == e.symbol) return QColor::fromRgbF(e.r, e.g, e.b);
  // An unknown symbol gives an invalid QColor, which the caller can tell from a real colour with
  // isValid().
  return QColor();
}
