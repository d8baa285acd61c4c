// Symmetry cards of the parameter file and the ORTEP symmetry codes that
// name symmetry-equivalent positions.
#pragma once

#include <array>
#include <string>

#include "model/records.h"

namespace zerna {

struct ZernaState;

// SYMM header and its card lines (read from the open parameter file).
void readparsym(ZernaState& st, const std::string& header, int& nline);
// Parses the stored cards into operators, lattice and centring; normalises
// the card texts.
void readsymm(ZernaState& st);
// Stops the run when the cards, with the lattice centring and the centre of
// symmetry of the SYMM line, are no space group.
void check_symmetry_cards(ZernaState& st);
// Listing warning naming the card that changes the cell's metric most, when
// that change is beyond kCardMetricTolerance.
void warn_symmetry_metric(ZernaState& st);
// One card's three components (19 characters each) -> columns of ROT_SYM
// and translations. `card` is the card number for messages.
void readsymsubr(ZernaState& st, const std::array<std::string, 3>& comp, Mat3f& rot_columns,
                 std::array<float, 3>& tran, int card);
// Coefficients of X, Y, Z in one component and its fraction text.
void takesign(const std::string& comp, float& cx, float& cy, float& cz, std::string& fraction);
// -1 when the character before 1-based position `pos` is '-', else +1.
int signsort(const std::string& comp, int pos);
// Fraction text (up to 4 characters) of a component.
std::string vectormat(const std::string& comp);
// Rewrites the first decimal translation of a component as a fraction.
void numfrac(ZernaState& st, std::string& comp, int card);

// Operator of an ORTEP code: x' = R x + t (R[i][j]: coefficient of
// coordinate j in new coordinate i). status is always 0 (errors are fatal).
void decodesym(ZernaState& st, const std::string& code, Mat3f& R, std::array<float, 3>& t,
               int& status);
// Checks an ORTEP code against the current operator table without stopping:
// true when it decodes; otherwise `why` says what is wrong.
bool ortep_code_valid(const ZernaState& st, const std::string& code, std::string& why);
// Image of atom `atom` (1..NATOM) under the code.
void symatoxyz(ZernaState& st, const std::string& code, int atom, std::array<float, 3>& x);
// Image of an atom or dummy (1..NATOM+NDUM); warns and leaves x unchanged
// on a bad atom number or an unreadable short code. True when x was set.
bool symatom(ZernaState& st, int atom, const std::string& code, std::array<float, 3>& x);
// Splits an atom list "C1 C2 SYM 55502 ..." into the atom text and up to 20 codes.
void getsymch(std::string& text, std::array<std::string, 20>& codes);
// EQUIV line: the list of symmetry-equivalent positions used by the model.
// nline > 0: the line number in the parameter file, named by the messages.
void check_ortepsym(ZernaState& st, const std::string& line, int nline = 0);

}  // namespace zerna
