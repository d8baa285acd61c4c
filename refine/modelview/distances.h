// Positions, distances and angles of atoms and of entries of the extended
// atom list (an asymmetric-unit atom at an ORTEP code) for the local-axes
// library: the geometry side's routines on the context's model view.
// Lengths in A, angles in degrees.
#pragma once

#include <array>
#include <string>

#include "model/records.h"

namespace zerna {

struct AxesContext;
using Vec3f = std::array<float, 3>;

// Scalar product u.G.v and length sqrt(v.G.v) (0 when rounding makes it
// negative) in the metric G of the cell.
float gdot(const Mat3f& G, const Vec3f& u, const Vec3f& v);
float normeg(const Mat3f& G, const Vec3f& v);

// Asymmetric-unit atom of entry e of the molecule's bond table; 0 outside.
int unique_atom(const AxesContext& cx, int e);
// 8-character ORTEP code of entry e ("55501   " for an atom itself); 8
// blanks outside the table.
std::string ibcent_sym(const AxesContext& cx, int e);
// Position of entry e: its atom placed by its code. False (x unchanged)
// outside the table.
bool entry_position(AxesContext& cx, int e, Vec3f& x);
// Position of atom or dummy n (1..NATOM+NDUM) at a code ("" or "55501":
// the atom itself). False (x unchanged) for n outside the table.
bool atom_position(AxesContext& cx, int n, const std::string& code, Vec3f& x);

// Distance of atoms |a| and |b| with each fractional difference reduced by
// its whole-cell part toward zero (not to the nearest image). A zero atom
// number is the warning "DIST0A" and 0; a number beyond the table gives 0.
float dist(AxesContext& cx, int a, int b);
// Distance between atom a at code_a and atom b at code_b; 0 for the same
// atom at the same code or a number outside the table.
float dist_sym(AxesContext& cx, int a, const std::string& code_a, int b, const std::string& code_b);
// Angle a-b-c (vertex b) of atoms at codes; 0 when two (atom, code) pairs
// are the same or an atom is outside the table.
float angle_sym(AxesContext& cx, int a, const std::string& code_a, int b, const std::string& code_b, int c,
                const std::string& code_c);
// Distance between two entries; 0 for the same entry or one outside the
// table. No message.
float dist_nowarn(AxesContext& cx, int e1, int e2);
// Angle e1-e2-e3 at entry e2; 0 for an entry outside the table or two equal
// entries. No message.
float angle_nowarn(AxesContext& cx, int e1, int e2, int e3);
// Angle between two fractional vectors (0 to 180).
float ang_vec(const Mat3f& G, const Vec3f& r1, const Vec3f& r2);

}  // namespace zerna
