// Routines of the model's checking, listing, parameter-vector and writing
// side that the parameter-file reader calls while it prepares a new model.
// They are implemented next to the writer (listing, checks, vector, flag
// file, versions); the reader only calls them.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// Local-axes check after reading the atoms: MPOL, axis atoms, constraint words.
void checkaxes(ZernaState& st);

// Rebuilds the per-atom constraint words CONOCC/CONMUL/CONPVA from the links.
void par_axes_cons(ZernaState& st);

// Model consistency check (links, kappa-set use, duplicate names, occupancies, solvent).
void checkparam(ZernaState& st);

// Displacement-parameter check and repair (internal beta/B form): a tensor
// with a negative diagonal term goes to the nearest positive-definite one
// that keeps the relations of the atom's site.
void checkuij(ZernaState& st);

// Chemical formula, density and F000 of the model.
void formula(ZernaState& st);

// Parameter listing; option "NONE" lists everything, "NVAL" the electron totals only.
void readparprt(ZernaState& st, const std::string& option);

// Builds the index tables of the parameter vector for the given counts.
void vector_indices(ZernaState& st, int natom, int nkappa, int nkappar, int nscale,
                    int nglob, int nanh, int maxanh, int npop);

// Copies the model into the parameter vector PARM (calls update_kapel first).
// An elliptical kappa set's six positions receive kapel_to_vector (kappa.h),
// the inverse-tensor form that the copy back after shifts reads.
void sbtoparm(ZernaState& st);

// Writes the refinement-flag file: a bare file name, or a WRIT REFI command line.
void writeref(ZernaState& st, const std::string& text);

// Writes the all-zero flag file ref_template.txt, unless the run reads that
// file (FILE SELE): a note in the listing then.
void writetemplate(ZernaState& st);

// Writes the selection of a refinement to ref_current.txt, the same way.
void writecurrent(ZernaState& st);

// Writes the whole model under the next-version name.
void printpar(ZernaState& st);

// Advances a parameter-file name to the next name of its numbered series, in
// place: the trailing digits of the file name itself are counted up, keeping
// their width (9 -> 10, 099 -> 100, 9999 -> 10000). False, with the name
// unchanged, when the number cannot grow further (99999).
bool fincrement(std::string& name);

}  // namespace zerna
