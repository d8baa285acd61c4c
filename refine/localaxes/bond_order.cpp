// Bond order from bond length.
#include "localaxes/bond_order.h"

#include <cmath>

#include "Lib/elements.h"
#include "modelview/atom_labels.h"
#include "modelview/distances.h"
#include "modelview/model_view.h"

namespace zerna {

namespace {

constexpr float kElectronegativityCoef = 0.08f;  // A per unit of electronegativity
constexpr float kAromatic = 0.0838f;             // A of shortening above which a bond is aromatic
constexpr float kDouble = 0.184f;                // A of shortening from which it is double

int atomic_number(const AxesContext& cx, int atom) { return zlib::zatomic(chem_type(cx.params, atom).substr(0, 2)); }

// Covalent radius and electronegativity; 0 for what the tables do not cover.
float radius(int z) { return z >= 0 && z <= zlib::MendelModule::nchem ? zlib::mendelmodule.coval_radii[z] : 0.0f; }
float electroneg(int z) {
  return z >= 0 && z <= zlib::MendelModule::nchem ? zlib::mendelmodule.allred_rochow_eneg[z] : 0.0f;
}

std::string order_of(AxesContext& cx, int ia, int ib, int depth) {
  const int za = atomic_number(cx, ia), zb = atomic_number(cx, ib);
  const float single = radius(za) + radius(zb) - kElectronegativityCoef * std::fabs(electroneg(za) - electroneg(zb));
  const std::string order = bond_order_text(single - dist(cx, ia, ib));
  if (za == 0) {
    const Connectivity& t = cx.bonds();
    const int n = bond_count(t, ia);
    if (n == 1) return "1  ";
    // The order of the bond the virtual atom sits on; followed one level only,
    // so that two bonded virtual atoms cannot send each other round.
    if (n == 2) return depth > 0 ? "1  " : order_of(cx, unique_atom(cx, bond_partner(t, ia, 1)),
                                                    unique_atom(cx, bond_partner(t, ia, 2)), depth + 1);
  }
  return order;
}

}  // namespace

std::string get_bondorder(AxesContext& cx, int ia, int ib) { return order_of(cx, ia, ib, 0); }

std::string bond_order_text(float shortening) {
  if (!(shortening > kAromatic)) return "1  ";
  return shortening < kDouble ? "1.5" : "2  ";
}

}  // namespace zerna
