// Special-position constraints (POINTS lines): relations between the
// coordinates and between the Uij of an atom on a special position, imposed
// on the parameter vector, fixed at selection and folded into the normal
// equations in every refinement cycle.
#pragma once

#include <string>

#include "constraints/cons_fold.h"
#include "sitesymmetry/crystal_site.h"

namespace zerna {

struct ZernaState;

// One reading pass over the POINTS lines. mode "APPL": every relation sets
// its dependent parameter; "FIXD": only the constant ones (set and fixed);
// "FILT": as APPL, and every relation between two parameters is folded
// into the normal equations.
void conpoint(ZernaState& st, const std::string& mode);

// True when a relation of the POINTS lines does not hold on the parameter
// vector (beyond the tolerance of conpoint_setxu); reads the file and
// changes nothing.
bool points_broken(ZernaState& st);

// One relation word for one atom (1-based); `nviol` counts violations.
void conpointatom(ZernaState& st, const std::string& line, const std::string& mode, int iat, std::string word,
                  int& nviol);

// Sets the dependent parameter named by `code` ("X=", "U22=" ...) of atom
// iat to `value`, reporting a violation beyond 0.1 % of the mean magnitude;
// a constant relation (fixed 1) also takes the parameter out of the
// refinement.
void conpoint_setxu(ZernaState& st, const std::string& line, int fixed, int iat, const std::string& code,
                    float value, int& nviol);

// Folds the dependent variable of the pair relation `code9` ("X=Y",
// "U22=U11", "U12=U11:2" ...) of atom iat into its kept variable and makes
// it ride on it with the ratio of the held values.
void filter_points(ZernaState& st, int iat, const std::string& code9);

// The relation words of the relations of a crystallographic site (empty
// when no word expresses the relation): a coordinate pair sets the later
// coordinate ("Y=X+0.5", "Y=-X", "Y=X:2"; twice the earlier one is written
// from the later, "X=Y:2"), a constant the coordinate ("Z=0.333333343");
// a tensor relation its later component ("U22=U11", "U12=U11:2", "U13=0").
std::string point_word_xyz(const SiteRelation& r);
std::string point_word_uij(const SiteRelation& r);

// Shortest text of v that reads back as the same single-precision value,
// else the closest one of at most `width` characters.
std::string point_number_text(double v, size_t width);

}  // namespace zerna
