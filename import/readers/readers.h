// The coordinate-file readers of the import program. Each reads the open
// input file into the import model (cell, the whole group of operators,
// atoms); a value that is missing or cannot be read is a fatal error naming
// the file and the line.
#pragma once

#include <string>
#include <vector>

#include "Lib/cif_tokens.h"
#include "model/symmetry_ops.h"

namespace zimport {

struct ImportState;
struct InputFile;

void readcif(ImportState& st);
// The checks of the CIF just read that need the atoms' chemical types.
void cif_typed_checks(ImportState& st);
void readpdb(ImportState& st);
void readshel(ImportState& st);
void readxyz(ImportState& st);
void read_sdf(ImportState& st);
// XD: the master file (second input) and the parameter file.
void read_xd(ImportState& st);
// MOLLY: the model and the head of the output (placeholders for the cell
// and the symmetry, which MOLLY files do not hold).
void readmolly(ImportState& st);
// The extinction parameter of the record after the first line starting
// "EXTIN" of `f` (0 when there is none); `f` is left after that record.
double getextinct(ImportState& st, InputFile& f);

// A CIF number "5.9279(6)", "-0.0159(2)", "90", "." or "?" (false for the
// last two); su 0 when none is given. A plain number filling the whole text.
using zlib::cif_number;
using zlib::plain_number;
// A whole number lo..hi filling the whole text.
bool int_number(const std::string& text, int lo, int hi, int& value);
// The scale-factor mode (POLF, POLI, EXP) that Zerna's XD and MOLLY files
// write after the factors of their scale line, `nscale` numbers; "" when
// there is none (older files: the default mode).
std::string scale_mode_after(const std::string& line, size_t nscale);

// One warning (log and console): `what` (what the file gives and is not
// used), then `atoms` (an atom and its value each), the first ten given,
// the others counted.
void warn_not_used(ImportState& st, const std::string& what, const std::vector<std::string>& atoms);

// Half a unit of the last digit of a number as written: "10.02083" 5e-6,
// "0.125(3)" 5e-4.
double half_last_digit(const std::string& text);
// A chemical occupancy made from a written one times the site order `order`,
// known to +-`half`: the value of 2 decimals within that, else of 3, else
// of 4, else `occ` as it is; the log says so when the value moves.
double occupancy_as_written(ImportState& st, const std::string& name, int order, double occ, double half);

// Fatal error for `what` at the line of `f` read last.
[[noreturn]] void bad_value(ImportState& st, const InputFile& f, const std::string& what);

// A notice on the console and in the log, counted.
void say_notice(ImportState& st, const std::string& text);

// Operators the input lists, operator k read from line lines[k] of `f`:
// one that does not keep the cell's metric (R^T G R = G) makes of the cell
// no crystal, and stops the run at its line. Left to finish_model when the
// cell itself is missing or impossible, or the operators form no group.
void check_listed_ops(ImportState& st, InputFile& f, const std::vector<SymOp>& ops, const std::vector<int>& lines);
// A list meant as the whole group (a CIF's loop, REMARK 290) that is not
// one is completed when the group is closed: a notice names the operators
// that adds.
void notice_completed_group(ImportState& st, const std::vector<SymOp>& listed, const std::string& where);

// Operators, site orders and the checks every reader ends with: a cell,
// at least one atom, the group closed, each atom's site order.
void finish_model(ImportState& st);

}  // namespace zimport
