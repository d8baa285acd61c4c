// Records of the export writers that live beyond one command: the CIF atom
// labels, the ghost atoms of the simplified local axes, the completeness
// limit of the last CIF, the data-set number of WRIT LIST, the current
// output file of the structure-factor writers and the export stream that a
// CIF leaves open for the summary writer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zerna {

class ExportFile;

// `cifparam`: one 10-character CIF label per atom, filled while a CIF or a
// summary file is written, empty otherwise.
struct CifParam {
  std::vector<std::string> atom_names;  // [i-1]: label of atom i
  std::vector<std::string> dummy_names; // [j-1]: label of dummy atom j, unique among all labels
  int32_t single_residue = 0;           // 1 when every atom has the first atom's residue number
  int32_t nd = 0;                       // characters of the largest residue number + 1, 0 when all equal
};

// `simple_axes`: ghost atoms made by the last simplification of bisector and
// three-atom axes; ghost k is atom number NATOM + NDUM + k of the copy.
struct SimpleAxes {
  int32_t nghost = 0;
  std::vector<std::array<float, 3>> GHOST_XYZ;  // fractional
  std::vector<std::string> GHOST_NAME;          // 5: NDUM + k right-justified
  std::vector<std::string> GHOST_TXT;           // 15: "ghost atom"
};

struct ExportRecords {
  CifParam cifparam;
  SimpleAxes simple_axes;
  float s_full = 0.0f;           // sin(theta)/lambda limit of the last completeness search (1/A)
  int32_t list_dataset = 0;      // data-set number of WRIT LIST / BERN, kept for the run
  int32_t noextin_done = 0;      // the structure factors without extinction were computed once
  std::string outfile;           // current output file of the structure-factor writers
  std::string last_pdb_name;     // file of the previous WRIT PDB
  // The export stream: a CIF left open for the writer that called it (the
  // summary file appends to it).
  std::shared_ptr<ExportFile> stream;
};

}  // namespace zerna
