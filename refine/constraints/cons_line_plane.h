// Collinearity (COLINR) and planarity (CONPLA) constraints: atoms projected
// onto the line through two atoms or onto the weighted mean plane of a list.
#pragma once

#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

// Reading passes over every COLINR / CONPLA line.
void conl(ZernaState& st, const std::string& text);
void conpl(ZernaState& st, const std::string& text);

// The atom triples of a COLINR or MIDUIJ line into atomread, with the
// check-file record (and the line on the constraints log for several
// triples); returns the number of triples.
int cons_read_triples(ZernaState& st, const std::string& line);

// The third atom onto the line through the first two (dummies allowed as
// line atoms); `applied` grows when it was moved.
void con_linr(ZernaState& st, int p1, int p2, int p3, int& applied, const std::string& line);

// The atoms onto their weighted mean plane (hydrogens weigh 0.2); by the
// plane switches every atom or only the H and Q atoms move.
void con_plan(ZernaState& st, const std::vector<int>& atoms, const std::string& line);

}  // namespace zerna
