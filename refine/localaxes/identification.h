// The bond-pattern identification family: from an atom's bonded partners,
// which are chemically alike and which local symmetry their geometry shows.
// A member answers with the axes type (3 characters), the partners in axis
// order (the first two, or three for a three-atom type, become the axis
// atoms) and the site-symmetry label (its first 4 characters).
//
// Member ident<N>bond<M> serves M partners whose largest group of one
// atomic number has N members (the first digit of the neighbour signature);
// the local-axes selection calls, for M partners, N = M first and then
// smaller N until one reports found = 1. A member that declines leaves
// found = 0, axtype and the label's first 4 characters blank and `order`
// untouched; one that accepts always ends with a complete result (the
// signature alone decides acceptance). Members for four to six partners
// search the site symmetry through symmcheck4/5/6 with the tolerances they
// are handed. Nothing is kept between calls.
//
// Arguments: iat is the central atom, nb its partners (entries of the
// molecule's bond table, positions 1..M used, nb[0] the first), order the
// result (M entries). The symlabel text must hold at least 4 characters.
#pragma once

#include <string>

namespace zerna {

struct AxesContext;
struct Connectivity;

// Tolerances every caller of the local-axes selection passes: distance (A),
// angle (degrees), planarity (chirality-volume ratio).
constexpr float kAxesTolDist = 0.04f;
constexpr float kAxesTolAngle = 4.0f;
constexpr float kAxesTolVol = 0.1f;
// The angle window (degrees, inclusive) two axis atoms must make at the
// atom: outside it they are in line with it and define no frame.
constexpr float kAxisLow = 15.0f, kAxisHigh = 165.0f;
// The wider window of a terminal atom's second axis atom, a partner of its
// partner.
constexpr float kTerminalLow = 5.0f, kTerminalHigh = 175.0f;

// Neighbour signature (12 characters): the sizes of the groups of partners
// of one atomic number, largest first, as digits ("31" for C,H,H,H); "0"
// for an atom without partners. Read on the molecule's bond table.
std::string idbonds(AxesContext& cx, int iat);

// One to three partners (own distance, angle and planarity tests).
void identbond1(AxesContext& cx, int iat, const int* nb, std::string& axtype, std::string& symlabel, int& iax1);
// A terminal atom iat on partner p whose table label is "3z  ": the label
// stays when the other partners of p make the three-fold about the bond
// within tol_dist and tol_angle; otherwise it becomes the mirrors through
// the bond that map them onto partners of the same kind, "mxmy", "mx  ",
// "my  " or "1   ", in the frame Z along the bond and X toward ax, else
// toward another partner of p in the terminal window (ax becomes it), else
// on the bisector of two alike partners of p (axtype "3ZB", ax and ax3 the
// pair).
void terminal_threefold(AxesContext& cx, int iat, int p, int& ax, int& ax3, std::string& axtype,
                        std::string& symlabel, float tol_dist, float tol_angle);
// An atom iat whose two partners (in table t) are in line with it, in the
// frame Z toward z_atom, X toward x_atom: the label becomes the largest
// group about the line, of those a keyword names in that frame, that maps
// the partners and their other partners onto entries of the same kind
// (within tol_dist of the distance and tol_angle of the direction). The
// label stays when they all lie on the line (a linear molecule), or when X
// is undefined.
void linear_second_shell(AxesContext& cx, const Connectivity& t, int iat, int z_atom, int x_atom,
                         std::string& symlabel, float tol_dist, float tol_angle);
void ident2bond2(AxesContext& cx, int iat, const int* nb, std::string& axtype, std::string& symlabel, int& found,
                 int* order, float tol_dist, float tol_angle);
void ident0bond2(AxesContext& cx, int iat, const int* nb, std::string& axtype, std::string& symlabel, int* order,
                 float tol_angle);
void ident3bond3(AxesContext& cx, int iat, const int* nb, std::string& axtype, std::string& symlabel, int& found,
                 int* order, float tol_dist, float tol_angle, float tol_vol);
void ident2bond3(AxesContext& cx, int iat, const int* nb, std::string& axtype, std::string& symlabel, int& found,
                 int* order, float tol_dist, float tol_angle, float tol_vol);
void ident0bond3(AxesContext& cx, int iat, const int* nb, std::string& axtype, std::string& symlabel, int* order,
                 float tol_vol);

// Four to six partners: the staged site-symmetry search.
using IdentMember = void(AxesContext& cx, int iat, const int* nb, std::string& axtype, std::string& symlabel,
                         int& found, int* order, float tol_dist, float tol_angle, float tol_vol);
IdentMember ident4bond4;  // "4"
IdentMember ident3bond4;  // "31"
IdentMember ident2bond4;  // "22", "211"
IdentMember ident1bond4;  // "1111"
IdentMember ident5bond5;  // "5"
IdentMember ident4bond5;  // "41"
IdentMember ident3bond5;  // "32", "311"
IdentMember ident2bond5;  // "221", "2111"
IdentMember ident6bond6;  // "6"
IdentMember ident5bond6;  // "51"
IdentMember ident4bond6;  // "42", "411"
IdentMember ident3bond6;  // "33", "321", "3111"
IdentMember ident2bond6;  // "222", "2211", "21111"

}  // namespace zerna
