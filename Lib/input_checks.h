// Checks on numbers as the programs read them from input files and answers:
// a value that is not finite, or that its quantity cannot take, ends the run
// where it is read. The limits are those of the suite's files, so that the
// refinement and the properties programs refuse the same parameter file,
// atomic table and wave functions alike. Each program turns a refusal into
// its own fatal error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zlib {

// Where a number came from, for the error message.
struct NumberSource {
  std::string file;   // file name, or "command file"
  int line = 0;       // 1-based line number; 0 when not known
  std::string text;   // the line as read (may be empty)
};

// The three texts of the fatal error of a refused number: what was refused,
// where ("file: ...   line n : ..."), what was expected.
struct Refusal {
  std::string what, where, expected;
};

// "NaN", "Infinity", "-Infinity" or the free-format number.
std::string number_text(double v);

// True when v is finite and lo <= v <= hi.
bool number_within(double v, double lo, double hi);

// The refusal of v as `field` ("cell angle alpha", "sigma") unless v is
// finite and lo <= v <= hi.
std::optional<Refusal> number_refusal(double v, double lo, double hi, const NumberSource& where,
                                      const std::string& field);
// The same unless v is finite, strictly positive and at most hi.
std::optional<Refusal> positive_refusal(double v, double hi, const NumberSource& where, const std::string& field);
// The refusal of v with the caller's words for what is allowed.
Refusal refusal(double v, const std::string& allowed, const NumberSource& where, const std::string& field);
// "file: name   line n : text" (the parts that are known).
std::string place_text(const NumberSource& where);

// The two texts of the warning on a population line that holds fewer values
// than the multipole level of its atom needs: the missing trailing values
// are read as 0, as written, but a cut file reads the same way.
struct ShortLine {
  std::string what, where;
};
ShortLine short_population_line(const std::string& file, int line, const std::string& atom, int held, int needed);

// Three cell angles (degrees) make a cell only when the metric they give is
// positive definite.
bool cell_angles_possible(double alpha, double beta, double gamma);

// The numbers of a CELL line: edges a, b, c (angstrom) above 0 and at most
// kLargestCell, angles alpha, beta, gamma (degrees) strictly between 0 and
// 180 whose metric is positive definite, a wavelength above 0 and at most
// kLargestWavelength. The first refusal, or none.
std::optional<Refusal> cell_refusal(const double cell[6], double wavelength, const NumberSource& where);

// Electrons a chemical type can hold: Z of its element plus the few more an
// anion takes (a trivalent anion, N3- or P3-, is the most a crystal holds).
constexpr int kMostExtraElectrons = 3;
// The refusal of `electrons` (core + valence of an atomic table entry) for
// an element of atomic number z, unless it is at most z + kMostExtraElectrons;
// none for a type that is no element (z <= 0: Q, Lp, unknown symbols).
std::optional<Refusal> electrons_refusal(double electrons, int z, const NumberSource& where,
                                         const std::string& field);

// The refusal of a file name longer than the `limit` characters a program
// keeps of it (a cut name would name another file): `where` says what sets
// the limit, `line` is the text that gave the name.
std::optional<Refusal> name_length_refusal(const std::string& name, size_t limit, const std::string& where,
                                           const std::string& line);

// True when `path` names a directory: opening one for reading succeeds but
// reads nothing, so every reader refuses it by name.
bool is_directory(const std::string& path);
// True when `path` names something that is neither a file nor a directory
// (a named pipe, a device, a socket): opening it for reading waits for a
// writer that may never come, so it is refused before any reader opens it.
bool is_special_file(const std::string& path);

// A word that a number formatter writes for a value that is not finite
// ("NaN", "Inf", "-Infinity", "nan", ...).
bool nonfinite_word(const std::string& word);
// The 1-based number of the first line of `text` holding such a word as a
// number field; 0 when there is none.
size_t first_nonfinite_line(const std::string& text);

// A number written with a decimal comma ("0,03565"): list-directed input
// takes the comma for a separator and reads 0 and 3565, so the value is
// lost without a word. The first blank-separated word of `text` before any
// "!" that holds a comma between two digits; `word` empty when none. A
// comma between two numbers that each have their decimal point or an
// exponent ("-2.5,2.5") separates them and is not counted.
struct DecimalComma {
  std::string word;   // "0,03565"
  int field = 0;      // 1-based number of the word on the line
  std::string meant;  // the word with points for those commas: "0.03565"
};
DecimalComma decimal_comma(std::string_view text);
// The 1-based number of the first line of a parameter file holding such a
// word (`d` set), 0 when none. Symmetry cards ("1/2-X,1/2+Y,Z"), where a
// comma follows a digit, and the lines after STOP are not looked at.
size_t first_decimal_comma_line(const std::vector<std::string>& lines, DecimalComma& d);
// The refusal of such a word: what, where, and "decimal comma: write 0.03565".
Refusal decimal_comma_refusal(const DecimalComma& d, const NumberSource& where);

// Largest magnitude accepted for a number that only has to stay finite
// through the products and squares of the arithmetic (float range is 3e38).
constexpr double kLargestInput = 1.0e15;

// What the quantities of the suite's files may hold.
constexpr double kLargestCell = 1.0e5;              // cell edge, angstrom
constexpr double kLargestWavelength = 1.0e3;        // angstrom
constexpr double kLargestCoordinate = 1.0e4;        // fractional
constexpr double kSmallestOccupancy = 0.0;         // a site holds no negative share of an atom
constexpr double kLargestOccupancy = 100.0;
constexpr double kLargestDisplacement = 1.0e4;      // U (A^2) or B
constexpr double kLargestKappa = 100.0;
constexpr double kMostKappaSets = 100000.0;
constexpr double kLargestPopulation = 1000.0;       // electrons, parameter file
constexpr double kHighestSlaterPower = 50.0;        // atomic table
constexpr double kLargestExponent = 1.0e3;          // atomic table, 1/bohr
constexpr double kLargestTablePopulation = 200.0;   // electrons, atomic table
constexpr double kLargestFormFactor = 1.0e4;        // electrons
constexpr int kLargestMillerIndex = 999;            // reflection files of maps
constexpr double kLargestWaveExponent = 1.0e4;      // wave functions, 1/bohr
constexpr double kLargestWaveCoefficient = 1.0e6;
constexpr int kMaxSlaterPerBlock = 15;  // function lines of one wave-function block
constexpr int kMaxSlaterN = 15;         // principal number of a function line
constexpr int kMaxOrbitalsPerBlock = 7;  // atomic orbitals of one block

}  // namespace zlib
