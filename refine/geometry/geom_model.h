// A plain view of a structure model (metric, positions, symmetry codes, the
// extended atom list) for the distance, angle and torsion routines, so that
// they serve the refinement program and the import program alike without
// knowing either program's state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace zgeom {

using Vec3 = std::array<float, 3>;
using Mat3 = std::array<std::array<float, 3>, 3>;  // [row][column]

struct GeomModel {
  Mat3 G{};         // direct metric tensor of the cell (A^2)
  int natoms = 0;   // atoms are numbered 1..natoms
  int ndummy = 0;   // dummy atoms natoms+1..natoms+ndummy
  // Stored fractional coordinates of atom or dummy i (1..natoms+ndummy).
  std::function<Vec3(int)> position;
  // Operator x' = R x + t of an ORTEP symmetry code; a code that cannot be
  // read ends the run inside it (it throws and does not return).
  std::function<void(const std::string& code, Mat3& R, Vec3& t)> decode;
  // Non-fatal warning with its catalogue code and a text.
  std::function<void(const std::string& code, const std::string& text)> warn;
  // Fatal error with a number and two texts; does not return.
  std::function<void(int number, const std::string& text1, const std::string& text2)> fatal;
  // Extended atom list of the connectivity table: entry e (1..natoms_ext)
  // is atom equiv[e-1] under the 8-character code ibcent[e-1].
  int natoms_ext = 0;
  const int32_t* equiv = nullptr;
  const std::string* ibcent = nullptr;
};

}  // namespace zgeom
