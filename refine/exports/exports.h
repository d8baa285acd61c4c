// The export writers of the refinement program: the CIF and its loops, the
// structure-factor and reflection files, difference files, the structure
// files for other programs and the summary and matrix listings. Each entry
// is the handler of its command; `line` is the command line as typed.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "model/records.h"
#include "reflections/refl_records.h"

namespace zerna {

struct ZernaState;
class ExportFile;

// ---- structure-factor and reflection files
// Names the output file of a structure-factor writer and opens it: the first
// word of `rest` in the working directory, else the next parameter file's
// base, "_" suffix, ".", keyword; ".bin" appended for a binary file.
std::shared_ptr<ExportFile> openfourfil(ZernaState& st, const std::string& rest, const std::string& keyword,
                                        const std::string& suffix, bool binary);
void writefou(ZernaState& st, const std::string& keyword, const std::string& line);  // WRIT FOUR, FCNS
void writefcf(ZernaState& st, int list, const std::string& line);                    // WRIT FCF, FCF3/4/6
void writefcfw(ZernaState& st, const std::string& line);                             // WRIT FCFW, FCFW3
void writefcal(ZernaState& st, const std::string& keyword, const std::string& line); // WRIT FCAL
void writefdef(ZernaState& st, const std::string& keyword, const std::string& line); // WRIT FDEF, FPOT
void diffour(ZernaState& st, const std::string& line);                               // DIFF
void diffcal(ZernaState& st, const std::string& line);
// The generated reflections of the resolution range with their three pairs
// of structure-factor components for the current model (X-ray: spherical
// deformation, multipolar deformation, independent atoms; neutron: the third
// pair only), dynamic or static.
void fcal_components(ZernaState& st, bool stat);
// The generated rows the symmetry does not forbid, and those of them whose
// symmetry mates and their Friedel opposites are all absent from the
// observed reflections: h k l of the last image tried and the row.
std::vector<GenRefl> kept_generated(ZernaState& st);
std::vector<std::array<int, 4>> missing_reflections(const ZernaState& st, const std::vector<GenRefl>& kept,
                                                    std::vector<float>* sint);
void write_hkl(ZernaState& st, const std::string& line);  // WRIT HKL
void write_miss_hkl(ZernaState& st);                      // WRIT MISS
void write_dely(ZernaState& st);                          // WRIT DELY

// ---- CIF
void writecif(ZernaState& st, const std::string& line, const std::string& keyword);  // CIF, CIFM, LIST
// Parameter counts of the goodness-of-fit figures.
int countpar(ZernaState& st);
int countpar_sxu(ZernaState& st);
// CIF loops of multipoles, anharmonic terms and local axes (WRIT CIFM).
void write_plm_cif(ZernaState& st, ExportFile& out, int single_residue);

// ---- structure files for other programs
void writemolly(ZernaState& st, const std::string& line);              // WRIT MOLL
void write_xd(ZernaState& st);                                         // WRIT XD
void writepdb(ZernaState& st, const std::string& line);                // WRIT PDB, WPDB
void writeshelx(ZernaState& st, const std::string& line);              // WRIT SHEL
void writevasp(ZernaState& st, const std::string& line);               // WRIT VASP
void write_quantum_espresso(ZernaState& st, const std::string& line);  // WRIT QUAN
void writexyz(ZernaState& st, const std::string& line);                // WRIT XYZ
void write_crystal(ZernaState& st, const std::string& line);           // WRIT CRYS

// ---- listings
void writelist(ZernaState& st, const std::string& line);  // WRIT LIST, BERN
void writematrix(ZernaState& st);                         // WRIT MATR

// ---- services of the XD, MOLLY and PDB writers
// Replaces bisector and three-atom axes of the atom copy by plain axes on
// ghost atoms (exports.simple_axes); the model is not changed.
void simpaxes(ZernaState& st, std::vector<AtomRec>& atoms, int natom);
// Gram-Charlier coefficients of anharmonic atom ia (1-based) in the printed
// scaling, 74 values (zeros beyond the model's highest order).
std::vector<float> printed_anharmonic(ZernaState& st, int ia);
// XD label of atom i: "C(12)" in 7 characters.
std::string addbrackets(const ZernaState& st, int i);
void reorder_pdb(ZernaState& st);

}  // namespace zerna
