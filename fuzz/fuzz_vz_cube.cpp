// Fuzz target: the Gaussian cube reader of the GRID command (header, atoms,
// values), from memory.
#include "properties/grids/map3d.h"
#include "vz_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto st = vzfuzz::fresh();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream report;
  vzerna::Map3d map;
  vzerna::Molecule mol;
  vzfuzz::guarded(*st, [&] { vzerna::read_3dmap(*st, in, map, mol, true, report, "cube", "fuzz.cube"); });
  return 0;
}
