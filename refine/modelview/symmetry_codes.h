// ORTEP symmetry codes: the operator a code names and the image of an atom
// under it. The refinement program's own decodesym and symatom read codes
// through decode_ortep, so both programs decode them alike.
#pragma once

#include <array>
#include <string>

#include "model/records.h"

namespace zerna {

struct AxesContext;

// Why a code could not be decoded: the number and the texts of the fatal
// report.
struct SymCodeError {
  int number = 0;
  std::string t1, t2, t3;
};

// Operator of a cleaned code (left-justified, no trailing blanks): x' = R x
// + t. Blank or "." is the identity. Long form: three translation digits (5
// = no shift), a two-digit card number (50 added: the card times -1) and an
// optional centring suffix ("+A" ... "-I", "+R1", "+R2"); a card number
// past NSYM is the inverted card in a centrosymmetric structure. Short form
// (up to two characters): a card number, negative for the inverted card.
// False with `err` filled when the code names no operator; `parfile` is
// quoted in that report.
bool decode_ortep(const SymmModule& s, const std::string& code, const std::string& parfile, Mat3f& R,
                  std::array<float, 3>& t, SymCodeError& err);

// Card (1..NSYM) of operator number n, and whether it is inverted: past the
// cards of a centrosymmetric structure come the inverted cards (NSYM + k is
// card k times -1), as in the properties program's operator list. 0 when n
// names no card; `inverted` set on entry (the 50 offset) admits no more.
int ortep_card(const SymmModule& s, int n, bool& inverted);

// The same on any code text; a code that names no operator ends the run.
void decodesym(AxesContext& cx, const std::string& code, Mat3f& R, std::array<float, 3>& t);

// Image of atom or dummy `atom` (1..NATOM+NDUM) under the code into x; a
// blank code gives the atom's own position. A bad atom number or an
// unreadable short code is a warning and leaves x unchanged (false).
bool symatom(AxesContext& cx, int atom, const std::string& code, std::array<float, 3>& x);

// The code left-justified, control characters blanked, trailing blanks off.
std::string clean_code(const std::string& code);

}  // namespace zerna
