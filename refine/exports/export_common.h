// Helpers shared by the export writers: file names from command lines and
// from the parameter-file name, the words of a command line, the
// preparation of calculated structure factors before a reflection file is
// written, and the unit-cell multiplicity.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

namespace exportx {

// List items of a line (blanks and commas separate, quotes group).
std::vector<std::string> items(const std::string& line);
// Item n (1-based) of the line, "" when there is none.
std::string item(const std::string& line, size_t n);
std::string upper(const std::string& s);
std::string rtrim(const std::string& s);
std::string trim(const std::string& s);

// The name up to its first "." within its file-name part (the folder keeps
// its dots); a name whose file part has no "." or begins with one is kept.
std::string base_before_dot(const std::string& name);
// A name given on a command line placed in the working directory (a name
// with its own absolute folder is kept as it is).
std::string in_workdir(const ZernaState& st, const std::string& name);
// The run's current parameter file and the next version's name.
std::string current_par(const ZernaState& st);
std::string next_par(const ZernaState& st);
// Default name of a structure writer: the third list item of the line in the
// working directory, else the current parameter file's base and `ext`.
std::string writer_file_name(const ZernaState& st, const std::string& line, const std::string& ext);

// Reflections prepared and calculated values of the current model up to
// date (data preparation when out of date, then the structure-factor-only
// pass and the R factors). Without a reflection left to write, the run
// stops naming `command`: a file of headers only, or a CIF with R = 0,
// would pass for a finished job.
void current_structure_factors(ZernaState& st, const std::string& command);
// Unit-cell multiplicity; 0 is reported once and replaced by 1 in the model.
float cell_multiplicity(ZernaState& st);
// Formula units in the cell (Z) of the CIF's formula: the general positions
// over the smallest factor that makes whole atoms of those on special
// positions and whole molecules of those completed by symmetry.
int formula_units(ZernaState& st);
// F(000) of the files that hold it as the (0,0,0) structure factor: the
// electrons of the cell, or with neutrons the sum of the cell's scattering
// lengths (fm), the unit of every other Fcalc of those files.
float f000_of_radiation(ZernaState& st);
// Scale factor of a reflection from the scale model (polynomial in s).
float scale_from_model(const ZernaState& st, float s);

// The weighting scheme as a formula in the notation of the CIF weighting
// details; `fcfw` gives the words of the weighted FCF file for the unit and
// plain-sigma schemes (blank in the CIF).
std::string weight_text(const ZernaState& st, bool fcfw);
// The CIF word of the scheme: unit, sigma or calc (the formula in the details).
std::string weight_scheme_word(const ZernaState& st);

// Formats that hold the seven extinction values but not their model: a
// warning names what the file loses when the model is not the readers'
// default (Gaussian, isotropic, type 1) and a value is set.
void warn_extinction_model_not_kept(ZernaState& st, const std::string& format);

// Orthogonalisation matrix of the cell (Cartesian = M fractional, a along
// x, b in the xy plane), rows first.
using Mat3d = std::array<std::array<double, 3>, 3>;
Mat3d orth_matrix(const ZernaState& st);
std::array<double, 3> times(const Mat3d& m, const std::array<double, 3>& v);
// Element symbol of a chemical type ("Cl", "C", "D" for deuterium; the type's first two
// characters when they name no element), and its atomic number (-999 none).
std::string element_of(const std::string& chem);
int atomic_number(const std::string& chem);

// Populations of an atom as the parameter file writes them (Pval, then the
// 36 Plm): the model holds them times occupancy over multiplicity. The
// factor returned converts a model value (and its s.u.) to the file form.
float population_factor(const ZernaState& st, int atom);
std::array<float, 37> file_populations(const ZernaState& st, int atom);
// The same as the model holds them (times occupancy over multiplicity): the
// form the MOLLY and XD files carry, their readers scaling back.
std::array<float, 37> model_populations(const ZernaState& st, int atom);

// A copy of an atom in the cell: card op (1-based), lattice translation lat
// (0 none), sign -1 for the inverted copy, position reduced to [0, 1).
struct CellCopy {
  int op = 0;
  int lat = 0;
  int sign = 1;
  std::array<double, 3> x{};
};
// The copies of atom i (1-based) under the cards, the centre of symmetry and
// the centring, in that nesting order; copies that coincide (a site on a
// symmetry element) are kept once.
std::vector<CellCopy> cell_copies(const ZernaState& st, int atom);
// How much of each of its sites atom i fills: occupancy over multiplicity
// (its share of the general positions) times the general positions over
// its distinct sites. 1 for a whole atom whether the file's occupancy
// carries the site-symmetry factor (0.5 and 1 on an inversion centre) or
// the multiplicity does (1 and 2).
double site_occupancy(const ZernaState& st, int atom);
// One warning naming the partly occupied atoms among `atoms` (1-based) that
// the file of `command` writes as whole atoms, `why` the reason.
void warn_whole_atoms(ZernaState& st, const std::string& command, const std::vector<int>& atoms,
                      const std::string& why);

// A writer whose format holds no Gram-Charlier terms names, in one warning
// (listing and console), the atoms whose terms it leaves out.
void warn_anharmonic_left_out(ZernaState& st, const std::string& command, const std::string& why);

// Chemical-type number of the first atom using kappa set k; 0 when none.
int kappa_set_type(const ZernaState& st, int k);
// A warning for each elliptical kappa set of the model: the file of
// `format` holds one kappa per set, and the set goes there with its first
// tensor component.
void warn_elliptical_sets(ZernaState& st, const std::string& format);
// The XD and MOLLY files name both axis atoms of every atom by number or
// label: an axis atom that names no atom or dummy of the model (0, as the
// reader leaves a bare name of another residue) stops the writer of
// `format` before a file is opened, naming the atom and the text.
void require_axis_atoms(ZernaState& st, const std::string& format);
// The scale-factor mode as the word the XD and MOLLY files carry after the
// factors; "" for POLF, the mode their readers take without one, so that
// such files stay as they were.
std::string scale_mode_word(const ZernaState& st);

// Date of the run: day, month, year texts.
struct Date {
  std::string dd, mm, yyyy;
};
Date today();

}  // namespace exportx
}  // namespace zerna
