// The databank commands and their working routines: reading the multipole
// databank (first TRDB of a run), the transfer TRDB with its instruction
// parser, tested-atom descriptions, matching and scoring, parameter and
// geometry copy, axes assignment and kappa regrouping, and the writers WRIT
// BANK and WRIT PLMS.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "databank/torva2.h"

namespace zerna {

struct ZernaState;
struct AxesContext;

// ---- reader (file named by FILE BASE, "TORVA2.txt" by default)
void read_torva2(ZernaState& st);
// A databank of natypes default entries, every kappaTable entry 0.
void init_torva2(Torva2& bank, int natypes);

// ---- transfer command TRDB
void trans_torva2(ZernaState& st, const std::string& line);

// Instruction parser: status 0 go on, 1 stop the command. forced_type -1
// none, 0 not found; axis atoms -1 none, 0 not found.
int torva2_parser(ZernaState& st, const std::string& line, std::vector<int>& selection, int& forced_type, int& axis_x,
                  int& axis_y);
// Tolerance coefficients; a negative value is stored as 0. No argument
// given: the defaults 2, 4, 4.
void settolerances(ZernaState& st);
void settolerances(ZernaState& st, const float* volume, const float* distance, const float* angle);

// ---- tested atoms
void init_testedatom(ZernaState& st, int n);
void build_testedatom(ZernaState& st, AxesContext& cx, int k, int i);
int getindex(const ZernaState& st, int i);
std::string getatname(const ZernaState& st, int i);      // 14
std::string getatypename(const ZernaState& st, int t);   // 12
std::string getatypestring(const ZernaState& st, int t); // 60
std::string getatypeinfo(const ZernaState& st, int t);   // 100

// ---- matching and scoring
bool ismatching(ZernaState& st, AxesContext& cx, int i, int t);
bool ispropequal(ZernaState& st, AxesContext& cx, int i, int t, const std::string& prop, float tol);
bool dfscompare(ZernaState& st, AxesContext& cx, int i, int t);
// Environment string of atom i to depth 1..3 over the databank working copy
// of the bonds, without axis marks; made once per atom under test.
std::string atom_dfs_string(ZernaState& st, AxesContext& cx, int i, int depth);
float getscore(const ZernaState& st, int i, int t, const std::string& prop, float tol);
float atomscore(const ZernaState& st, int i, int t);
int find_atype(const ZernaState& st, const std::string& name);
void writemessage(ZernaState& st, int i, int t, const std::string& prop, int j = 0);

// ---- parameter copy, virtual-atom geometry, axes and kappa sets
void copymultparam(ZernaState& st, int atom, int type);
void copydistangl(ZernaState& st, int atom, int type);
bool atomaxesassign(ZernaState& st, AxesContext& cx, int atom, int type, int axis_x, int axis_y);
void constrainkappapar(ZernaState& st);

// ---- writers
// Standard uncertainty of parameter-vector position p after the last
// refinement: the goodness of fit times sqrt of its variance; 0 when it was
// not refined or no refinement ran.
float parameter_su(ZernaState& st, int position);
// Uncertainties of Pval (from pval_atom's block), the 36 multipole
// populations (from plm_atom's block), kappa and kappa' of atom's set.
struct PopulationSu {
  std::array<float, 37> pop{};
  float kappa = 0.0f, kappa_prime = 0.0f;
};
PopulationSu population_su(ZernaState& st, int atom, int pval_atom, int plm_atom);
// Result file of a WRIT BANK / WRIT PLMS line: the working directory and
// the third word; empty when the line has only its two command words.
std::string writer_file_name(ZernaState& st, const std::string& line);
// Atom name, "_", residue number left-aligned in 6 columns.
std::string bank_label(const ZernaState& st, int a);
void writebank(ZernaState& st, const std::string& line);
std::string clearzero_mult(const std::string& text);
void writeplms(ZernaState& st, const std::string& line);

}  // namespace zerna
