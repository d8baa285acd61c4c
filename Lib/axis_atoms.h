// Axis-atom texts of the parameter file's local-axes lines, read the way the
// refinement program reads them, so that every program that builds local
// frames from a parameter file finds the same atoms.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zlib {

// atom(name, nres): number (1-based) of the first atom of that name in that
// residue, 0 when none. dummy(name): number (after the atoms) of the first
// dummy atom of that name, 0 when none.
using AtomByName = std::function<int(std::string_view, int)>;
using DummyByName = std::function<int(std::string_view)>;

// An atom word (number; name, in residue nres; nres_name or name_nres; a
// leading minus on the name or a negative residue number marks the atom):
// signed atom number, 0 when not found. A number is returned unchecked.
int atom_word_number(std::string_view word, int nres, const AtomByName& atom, const DummyByName& dummy);

// One axis-atom text of an atom of residue own_nres: signed atom number (a
// minus: the axis points away from that atom), 0 when not found. A "_SYM"
// (or "_SYMM") suffix is cut off first and its code (up to 8 characters)
// returned in `code`, spelt as canonical_ortep_code writes it; has_code
// tells that the suffix was there.
int axis_atom_number(std::string_view text, int own_nres, const AtomByName& atom, const DummyByName& dummy,
                     std::string& code, bool& has_code);

}  // namespace zlib
