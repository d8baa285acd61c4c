// Site-symmetry detection: does an atom with four, five or six bonded
// partners have one requested local symmetry? On success the routines give
// the site-symmetry label (a keyword of the SYMPLM constraint), the axes
// code of the frame that goes with it, a score below 1 (lower is closer)
// and the partners reordered so that the axis atoms lead: nbr(1), nbr(2),
// and nbr(3) for the three-atom codes "3bZ", "3ZB" and "3ZX" (the callers
// compare those without regard to case).
//
// Common contract of symmcheck4/5/6:
// - iat and nbr are entries of the molecule's bond table; `request` is
//   compared after its trailing blanks are removed (leading blanks and case
//   count: " Td" and "td" name nothing).
// - dtol (A), atol (degrees) and ptol (chirality-volume ratio) are the
//   tolerances; the local-axes search passes 0.04, 4.0 and 0.1.
// - label and axes are blanked on entry. On false, score is untouched and
//   nbr is as passed, except for the patterns that write axes, score and
//   nbr before a last check that then fails: the direction-check patterns
//   of symmcheck4 ("m5m1", "m1m1", "2zmz"/"C2h", "m1", "C2") and "m1",
//   "2_1" of symmcheck6. An unknown request gives false with nothing else
//   changed.
// - Nothing is kept between calls.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zerna {

struct AxesContext;
struct AtomRec;

// Four partners. Requests: "Td"|"-43m", "D4h"|"4mmz", "C4v"|"4m",
// "D2d"|"-42m", "C3v"|"3m", "mmm3", "mmm1", "m5m3", "m5m1", "m3m3",
// "m1m1", "2zmz"|"C2h", "m5", "m3", "m1", "C2".
bool symmcheck4(AxesContext& cx, int iat, std::array<int, 4>& nbr, std::string_view request, float dtol,
                float atol, float ptol, std::string& label, std::string& axes, float& score);
// Five partners. Requests: "C4v"|"4m", "3mm"|"-6m2"|"D3h", "3m"|"C3v",
// "m4m4", "m2m2", "mx"|"mz"|"m4", "m2", "C2".
bool symmcheck5(AxesContext& cx, int iat, std::array<int, 5>& nbr, std::string_view request, float dtol,
                float atol, float ptol, std::string& label, std::string& axes, float& score);
// Six partners. Requests: "Oh"|"m3m", "4mmz"|"D4h", "C4v"|"4m",
// "D2d"|"-42m", "3mmz"|"-6m2"|"D3h"|"3min"|"-3m"|"D3d"|"D3", "3m"|"C3v",
// "3z"|"C3", "mmm5"|"D2h5", "mmm3"|"D2h3", "m5m5", "m5m3", "m3m1", "m3x2",
// "m5x2", "m5", "m3", "in", "m1", "2_1", "2_3".
bool symmcheck6(AxesContext& cx, int iat, std::array<int, 6>& nbr, std::string_view request, float dtol,
                float atol, float ptol, std::string& label, std::string& axes, float& score);

// Final decision of the equivalence generators on one candidate atom `iat`
// for reference atom `iref` at equivalence level `level` (1 to 3, the
// column of `reftable`):
// - a candidate not flagged in `candidate`, or one that already has a
//   reference at any level, is left alone;
// - a hydrogen is accepted at once;
// - at levels 1 and 2 the candidate's bond lengths must match `refdist`
//   (the reference's, in its bond-table order) within dtol and its bond
//   angles `refangl` (pairs j1 < j2 in order) within atol, a deviation to a
//   hydrogen partner excepted; a candidate with more partners than those
//   lists cover is not equivalent. With the same frame marker as the
//   reference and the opposite chirality sign it is the mirror image: its
//   frame is inverted (invert_frame) when accepted. Without two chirality
//   signs the atoms within two bonds, seen in each atom's own frame, decide
//   whether it is the mirror image. A hydrogen's frame is never inverted.
// Accepting sets candidate[iat-1] and reftable[iat-1][level-1] = iref.
void stereochem_equivalence(AxesContext& cx, int iref, const std::vector<float>& refdist,
                            const std::vector<float>& refangl, const std::string& refsign, int iat, float dtol,
                            float atol, int level, std::vector<bool>& candidate,
                            std::vector<std::array<int, 3>>& reftable);

// Inverts the handedness of atom iat's frame through the first character
// of its (right-adjusted) axes type: blank <-> "-", "b" <-> "n"; any other
// marker stays.
void interchange_axes(AxesContext& cx, int iat);
// Whether atom iat's surroundings (the atoms within two bonds), seen in its
// own frame, are the mirror image of atom iref's in iref's frame: 1 the
// mirror image and not the same, -1 the same and not the mirror image, 0
// when the frames cannot tell (no frame of two axis atoms, surroundings of
// their own mirror symmetry, no match either way within 0.25 A).
int frame_mirror(AxesContext& cx, int iref, int iat);
// interchange_axes, and the atom's populations odd in the reversed axis
// change sign, so that its density stays the same.
void invert_frame(AxesContext& cx, int iat);
// Changes the sign of the populations (dipoles to 32-poles) odd in local
// axis `axis` (1 x, 2 y, 3 z): the density mirrored through the plane
// normal to that axis.
void reverse_axis_populations(AtomRec& a, int axis);

}  // namespace zerna
