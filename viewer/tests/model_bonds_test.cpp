// The bond graph: the grid search gives the bonds of the walk over every
// earlier atom, and L-alanine's bonds are numpy's distance search.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>

#include "molecule/Molecule.h"
#include "viewer_test_support.h"

namespace {

// The walk over all earlier atoms in model order, capacity and disorder
// rules as the graph keeps them.
std::set<std::pair<int, int>> walkBonds(const std::vector<Atom*>& atoms) {
  std::set<std::pair<int, int>> bonds;
  std::vector<int> left(atoms.size());
  std::vector<bool> links(atoms.size(), false);
  for (size_t a = 0; a < atoms.size(); ++a) {
    Atom* A = atoms[a];
    const int c = A->isWater() && A->getChem() == "O" ? 2 : A->isCore() ? 0 : A->getProperties()->valenceElectrons;
    int d = 0;
    for (size_t b = 0; b < a && d < c; ++b) {
      if (left[b] == 0 || !A->isConnectedTo(atoms[b])) continue;
      bonds.insert({static_cast<int>(b), static_cast<int>(a)});
      const char fa = A->getDisorderFlag(), fb = atoms[b]->getDisorderFlag();
      if (fa == fb) {
        ++d, --left[b];
      } else if (fa == 0) {
        --left[b];
        if (!links[a]) ++d, links[a] = true;
      } else {
        ++d;
        if (!links[b]) --left[b], links[b] = true;
      }
    }
    left[a] = c - d;
  }
  return bonds;
}

std::set<std::pair<int, int>> graphBonds(const Molecule& m) {
  std::set<std::pair<int, int>> bonds;
  for (int i = 0; i < m.getNbAtomsInModel(); ++i)
    for (int k = 1; k < m.getLinkedAtoms(i)->size(); ++k) {
      const int j = m.getLinkedAtoms(i)->at(k)->getNumber();
      bonds.insert({std::min(i, j), std::max(i, j)});
    }
  return bonds;
}

}  // namespace

// A crowded random model with disorder, water and close contacts, where the
// capacity rules cut bonds: the grid gives exactly the walk's bonds.
TEST(BondGraph, GridGivesTheBondsOfTheWalk) {
  Molecule m;
  auto* res = new AminoAcid("MIX", 1);
  m.appendAmino(res);
  std::vector<Atom*> atoms;
  unsigned seed = 7;
  auto rnd = [&]() { return (seed = seed * 1103515245u + 12345u) / 4294967296.0f; };
  const char* species[] = {"C", "C", "N", "O", "H", "H", "S", "Fe"};
  for (int i = 0; i < 1500; ++i) {
    const char* sp = species[static_cast<int>(rnd() * 8) % 8];
    const float r = rnd();
    const char flag = r < 0.1f ? 'a' : r < 0.2f ? 'b' : 0;
    const bool water = rnd() < 0.05f;
    auto* a = new Atom("X" + QString::number(i), "mix", 1, sp, i, flag, 12 * rnd(), 12 * rnd(), 12 * rnd(), 1.0f,
                       water);
    a->setChem(sp);
    m.addInAdjencyList(a, false);
    res->addAtom(a);
    atoms.push_back(a);
  }
  EXPECT_EQ(graphBonds(m), walkBonds(atoms));
}

// L-alanine with a symmetry mate: every pair numpy finds within r1 + r2 +
// 0.25 A of the viewer's radii is a bond (no atom reaches its capacity).
TEST(BondGraph, LAlanineBondsAreTheDistanceSearch) {
  std::unique_ptr<Molecule> mol(Molecule::readZerna(sourceFile("examples/first-run/true.par").toLatin1().constData()));
  ASSERT_TRUE(mol);
  std::ostringstream xyz;
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i) {
    const Atom* a = mol->getAtom(i);
    xyz << a->getProperties()->covalentRadius << " " << a->getXorth() << " " << a->getYorth() << " "
        << a->getZorth() << "\\n";
  }
  const std::string out = runPython(
      "import numpy as np\n"
      "a = np.array([[float(x) for x in l.split()] for l in '" + xyz.str() + "'.strip().split('\\n')])\n"
      "for i in range(len(a)):\n"
      "    for j in range(i):\n"
      "        if np.linalg.norm(a[i,1:] - a[j,1:]) <= a[i,0] + a[j,0] + 0.25: print(j, i)\n");
  std::set<std::pair<int, int>> want;
  std::istringstream in(out);
  int i, j;
  while (in >> i >> j) want.insert({i, j});
  EXPECT_EQ(graphBonds(*mol), want);
  EXPECT_EQ(want.size(), 12u);  // C3H7NO2 zwitterion: 12 bonds
}
