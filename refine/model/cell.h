// The unit cell: CELL and ZERR lines of the parameter file and the derived
// metric, reciprocal cell, volume, (sin theta/lambda)^2 coefficients and
// displacement factors.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// Reads a CELL line (or, when it begins with upper-case "ZERR", the cell
// uncertainties) and derives the whole cell record.
void readcell(ZernaState& st, const std::string& line);

// Stops the run when ROTA has turned the atoms into orthogonal
// coordinates: structure factors of them with the cell read, or with the
// unit cube they are written with, mean nothing. `what` names the command.
void refuse_orthogonal_atoms(ZernaState& st, const std::string& what);

// After ROTA: the unit cube becomes the cell of the run, metric and all, so
// that the geometry of the orthogonal coordinates is that of the file ROTA
// writes; the wavelength and the ZERR values stay.
void set_orthogonal_cell(ZernaState& st);

// Angle in degrees whose cosine is x; |x| > 1 is first clamped to +-1 in
// the caller's variable.
float arccos(float& x);

// (sin theta / lambda)^2 of a reflection from the cell's PRCP coefficients.
float sinthl2(const ZernaState& st, int h, int k, int l);

}  // namespace zerna
