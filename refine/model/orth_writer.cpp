/*
 * Writes a copy of the model expressed in an artificial cell with 90 degree angles, leaving the
 * model in memory as it is. The command line gives the new edges, the orthogonalisation matrix of
 * the present cell turns fractional coordinates into orthogonal ones, and division by the new
 * edges makes them fractional again. The converted atoms then go to save_parameter_file under a
 * name derived from PARNEXT.
 */
#include "model/orth_writer.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "Lib/fortran_io.h"
#include "Lib/matrix3.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "model/param_writer.h"
#include "state/zerna_state.h"

namespace zerna {

// Everything from the first ".par" on is replaced: "model12.par" gives "model12_orth.par". A name
// without ".par" just gets the suffix.
std::string orth_file_name(const std::string& next_version) {
  const std::string name(zlib::trim_right(next_version));
  const size_t p = name.find(".par");
  std::string out = p != std::string::npos ? name.substr(0, p) + "_orth.par" : name + "_orth.par";
  if (out.size() > 299) out.resize(299);
  return out;
}

void writeparorth(ZernaState& st, const std::string& line) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRITEPARORTH"}));
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  const CellModule& cell = st.cellmodule;
  const Params& p = st.params;

  float a = 0.0f, b = 0.0f, c = 0.0f;
  const int nw = zlib::nbwords(line);
  std::string w1, w2;
  // Three words give a cubic cell with one edge, five give three separate edges. Any other count
  // leaves a at 0, which selects the default below.
  if (nw == 3) {
    fio::read_list(line, w1, w2, a);
    b = c = a;
  } else if (nw == 5) {
    fio::read_list(line, w1, w2, a, b, c);
  }
  // The default is a cube on the longest present edge: a cell of 10, 12, 15 gives 15, 15, 15. A
  // first edge of zero or less also replaces b and c.
  if (a <= 0.0f) a = b = c = std::max({cell.ABC[0], cell.ABC[1], cell.ABC[2]});
  // Every edge, old and new, must be positive: coordinates are divided by
  // the new edges and scaled by the old ones.
  if (b <= 0.0f || c <= 0.0f || cell.ABC[0] <= 0.0f || cell.ABC[1] <= 0.0f || cell.ABC[2] <= 0.0f)
    errorw(st, 0, "WRIT ORTH : CELL EDGES MUST BE POSITIVE", line,
           fio::fmt("(A,3F10.4)", {"new cell edges: ", a, b, c}));
  const std::array<float, 6> newcell{a, b, c, 90.0f, 90.0f, 90.0f};
  const std::array<float, 6> zeros{};
  const float nl[3] = {a, b, c};

  // General orthogonalisation matrix: orthogonal (A) = M . fractional.
  double abc[3] = {cell.ABC[0], cell.ABC[1], cell.ABC[2]};
  double cosines[3] = {cell.COSABG[0], cell.COSABG[1], cell.COSABG[2]};
  double m[9];
  zlib::orth_matr(abc, cosines, m, st.io.check.is_open() ? &st.io.check : nullptr);
  // Row i, column j is m[j * 3 + i], so M(0, 2) reads m[6].
  auto M = [&m](int i, int j) { return m[j * 3 + i]; };  // stored by columns

  st.io.to_listing("");
  st.io.to_listing("Orthogonalisation matrix : ");
  for (int i = 0; i < 3; ++i)  // unit vectors of the cell axes as columns
    st.io.to_listing(fio::fmt("(3F9.4)", {M(i, 0) / abc[0], M(i, 1) / abc[1], M(i, 2) / abc[2]}));
  st.io.to_listing("");
  st.io.to_listing("transformation matrix : ");
  st.io.to_listing(fio::fmt("(A,3F8.3,3F6.2)", {"from unit cell", cell.ABC[0], cell.ABC[1], cell.ABC[2],
                                                 cell.COSABG[0], cell.COSABG[1], cell.COSABG[2]}));
  st.io.to_listing(fio::fmt("(A,3F9.4)", {"to artificial orthogonal unit cell  abc=", a, b, c}));
  // Here row i is divided by new edge i, unlike the listing above, which divides column j by old
  // edge j. The result takes old fractional coordinates straight to new ones.
  for (int i = 0; i < 3; ++i)
    st.io.to_listing(fio::fmt("(3F9.4)", {M(i, 0) / nl[i], M(i, 1) / nl[i], M(i, 2) / nl[i]}));
  st.io.to_listing("");

  // A copy of the atom table with the new coordinates; dummies included.
  std::vector<AtomRec> atoms = p.ATOME;
  for (AtomRec& r : atoms) {
    // The old coordinates are copied first because each new component needs all three, while r.XYZ
    // is overwritten one by one. In a cell already orthogonal with a = 10, x = 0.5 is 5 along the
    // axis, and a new edge of 20 makes it 0.25.
    const std::array<float, 3> x = r.XYZ;
    for (int i = 0; i < 3; ++i)
      r.XYZ[static_cast<size_t>(i)] =
          static_cast<float>((M(i, 0) * x[0] + M(i, 1) * x[1] + M(i, 2) * x[2]) / nl[i]);
  }

  const std::string name = orth_file_name(st.filenames.PARNEXT);
  st.io.to_listing(fio::fmt("(3A)", {"Writing Orthogonalized Zerna ", " parameters file :  ", name}));
  save_parameter_file(st, name, 67, p.NATOM, atoms, newcell, zeros);
  st.io.to_check(fio::free_line({"Done  Subroutine WRITEPARORTH"}));
}

}  // namespace zerna
