// Angle and hydrogen-geometry constraints (CONANG lines): hydrogen and
// virtual atoms placed around their carrier by a geometry code, each at its
// current distance.
#pragma once

#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

// The reading pass over every CONANG line; `text` is the caller's text.
void cona(ZernaState& st, const std::string& text);

// Atom sets of a CONANG line: its code (trimmed), the atoms in the plain
// forms (`plain`), else one set per group of the group search up to the
// first group with an atom not found; `angle` the number after the atoms.
std::vector<std::vector<int>> conang_sets(ZernaState& st, const std::string& line, std::string& code, float& angle,
                                          bool& plain);
// The same with the ORTEP code that follows an atom as "SYM code" (empty
// for none), one per atom of the plain forms; such a code is refused in
// the group search forms.
std::vector<std::vector<int>> conang_sets(ZernaState& st, const std::string& line, std::string& code, float& angle,
                                          bool& plain, std::vector<std::string>& codes);

// One code applied to one set of atoms (1-based, in line order after the
// hydrogens were moved last). `angle` in degrees, 0 for the code's
// default (AHH writes its default back); `print` 1 logs the angles and
// counts the modified ones in `modified`.
void conang(ZernaState& st, const std::string& line, const std::string& code, const std::vector<int>& atoms,
            float& angle, int print, int& modified);
// The same with an ORTEP code per atom: that atom stands at its image, and
// a placed image moves the atom itself.
void conang(ZernaState& st, const std::string& line, const std::string& code, const std::vector<int>& atoms,
            const std::vector<std::string>& codes, float& angle, int print, int& modified);

// Logs the angle a-b-c against its old value and counts a change.
void printang(ZernaState& st, int a, int b, int c, double old_angle, int& modified);

// Hydrogens (chemical type exactly "H" or "D") moved behind the other atoms,
// both keeping their order; nothing moves when an atom number is invalid.
void atordh(const ZernaState& st, std::vector<int>& atoms);
// The same, the codes of the atoms moving with them.
void atordh(const ZernaState& st, std::vector<int>& atoms, std::vector<std::string>& codes);

}  // namespace zerna
