// Contacts (WRIT CONT, SHOW CONT): short distances to the images of one
// symmetry code or of every code within three cell shifts, compared with
// the van der Waals radii; the angles at the first atom of each contact;
// and the bond angles of named atom triples (WRIT ANGL, SHOW ANGL).
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

void showcontact(ZernaState& st, const std::string& line);
// Angles A-B...C between the bonds of atom i (B) and the contact to atom j
// (C) under `code`.
void showcontactang(ZernaState& st, int i, int j, const std::string& code);
// WRIT ANGL: the full angle listing for a line of two words, else the
// angles of the atom triples of the line (the third atom under SYM code);
// angle and sigma of the last triple are returned.
void showangl(ZernaState& st, const std::string& line, float& angle, float& sigma, int print);

// Van der Waals radius (A) of a chemical type (0 for Q, Lp and symbols
// outside the element table).
float vdw_radius(const std::string& chem);

}  // namespace zerna
