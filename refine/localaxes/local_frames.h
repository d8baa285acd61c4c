// Local frames of the multipolar atoms, built from their axes definitions
// (axes type and axis atoms), and the small routines around axis atoms.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zerna {

struct AtomRec;
struct AxesContext;
class AxesSink;

// The frame table. frames[a] (0-based atom a of the asymmetric unit) holds
// the unit axis vectors X, Y, Z of the atom's local frame, each as its
// fractional components (a, b, c), in that order; each has length 1 A in the
// cell metric. Atoms below the dipole level keep 9 zeros.
//
// Because the components are fractional, each vector is also the row the
// reflection loops need: for a reflection with indices h the component of
// H along the axis is sum_j frame[3i + j] * h_j (1/A). The loops read this
// table directly; when it is shorter than the atom list they fall back to a
// Cartesian frame of the cell.
struct LocalFrames {
  std::vector<std::array<float, 9>> frames;
  // The frame listing on the check file is written once per parameter file.
  bool listed = false;
  // Atoms (1-based) of the last rebuild whose axis atoms left an axis
  // undefined (in line with the atom): their frames are rounding noise.
  std::vector<int> undefined;
};

// Rebuilds the frame of every atom of the context's model from its axes
// definition into `frames` and lists the axes table: on the listing when the
// local-axes print switch is 1, else on the check file; the switch is 3 on
// return (a parameter-file reader sets it to 0, WRIT AXES to 1). A
// dipole-level atom's second axis atom may be repaired in its record. Fatal
// errors go to the context's sink.
void coordsys_zerna(AxesContext& cx, LocalFrames& frames, int& print_switch);

// The axes X, Y, Z of axes type `type` (fractional components, unit length
// in the metric G; GR the reciprocal metric) built on the unit vectors u1,
// u2, u3 from the atom towards its axis atoms (u3 for the three-atom types
// only); q: the squared lengths of the three constructed axes after
// normalisation (below 0.99: the axis atoms are aligned). False, nothing
// written, for a type whose letters name no frame.
bool local_frame_axes(const std::array<std::array<float, 3>, 3>& G, const std::array<std::array<float, 3>, 3>& GR,
                      const std::string& type, const std::array<float, 3>& u1, const std::array<float, 3>& u2,
                      const std::array<float, 3>& u3, std::array<std::array<float, 3>, 3>& xyz, std::array<float, 3>& q);

// Fractional vector from atom iat to axis atom |ja| (to its image by
// `symcode` when that is not blank), reversed when ja < 0; not normalised.
// axisno (1..3) only names the axis in the fatal messages.
void xtrvct(AxesContext& cx, int iat, int ja, const std::string& symcode, int axisno, std::array<float, 3>& v);

// Reference to axis atom ja of atom iat as a parameter file writes it,
// left-justified in 12 characters: "0", a name in the same residue,
// "nres_name", "0_dummy", with "-" in front for a negative ja. An atom
// number above 99999 is a fatal error on `sink`.
std::string naxyatom(AxesSink& sink, int natoms, const std::vector<AtomRec>& atoms, int iat, int ja);

// Axis letter or digit: "x", "X", "1" -> 1; "y", "Y", "2" -> 2; "z", "Z",
// "3" -> 3; anything else 0.
int32_t decodax(char c);

}  // namespace zerna
