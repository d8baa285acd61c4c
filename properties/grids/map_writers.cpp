// A 3D map record written back as a Gaussian cube or XPLOR file, and the XD
// grid file. The record is read in the XPLOR sense (first grid indices and
// intervals per cell edge, atoms in fractional coordinates), for both the
// origin and the steps, so that an XPLOR map becomes the same grid as a cube.
#include <cmath>
#include <ostream>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/grids/map3d.h"
#include "properties/model/cell.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Values of one record, six fields per line, the last line shorter.
void value_lines(std::ostream& un, const double* v, size_t n, int w, int d, int scale = 0) {
  std::string line;
  for (size_t i = 0; i < n; ++i) {
    fio::append_e(line, v[i], w, d, scale);
    if ((i + 1) % 6 == 0 || i + 1 == n) {
      un << line << '\n';
      line.clear();
    }
  }
}

}  // namespace

void write_3dmap(VZernaState& st, std::ostream& un, Map3d& map, const Molecule& molec, bool prtflag, std::ostream& uout,
                 const std::string& maptype) {
  const std::string t = vt::trim(maptype);
  if (t == "xplo" || t == "XPLO")
    write_xplor_grid(st, un, map);
  else if (t == "cube" || t == "CUBE")
    write_cube_grid(st, un, map, molec, prtflag, uout);
}

void write_cube_grid(VZernaState& st, std::ostream& un, Map3d& map, const Molecule& mol, bool prtflag,
                     std::ostream& uout) {
  const Vec3 mabc{map.mcell[0], map.mcell[1], map.mcell[2]}, mabg{map.mcell[3], map.mcell[4], map.mcell[5]};
  if (prtflag) {
    const double vmol = get_cell_volume(st, mol.cell_abc, mol.cell_abg);
    const double vmap = get_cell_volume(st, mabc, mabg);
    const double disc = std::fabs(vmol - vmap) * 100.0 / vmol;
    uout << "\n" << fio::free_line({" Cell check : "}) << "\n";
    uout << fio::free_line({" Molecule cell =", mol.cell_abc[0], mol.cell_abc[1], mol.cell_abc[2], mol.cell_abg[0],
                            mol.cell_abg[1], mol.cell_abg[2]})
         << "\n";
    uout << fio::free_line({" 3D map   cell =", map.mcell[0], map.mcell[1], map.mcell[2], map.mcell[3], map.mcell[4],
                            map.mcell[5]})
         << "\n";
    uout << fio::free_line({" Cell volumes Discrepancy of ", disc, "%"}) << "\n";
    if (disc > 0.5) errorw(st, 0, " The cells of the 3D map and of the molecule do not conform", "volumes differ by more than 0.5 %");
  }
  // Steps of the cell's own grid: edge / intervals per edge.
  Mat3 f{};
  do_mat_from_cell(st, map, f);
  for (int k = 0; k < 3; ++k) {
    const double scale = map.ncell[static_cast<size_t>(k)] > 1
                             ? double(map.ncell[static_cast<size_t>(k)] - 1) / map.ncell[static_cast<size_t>(k)]
                             : 1.0;
    for (double& x : map.orient[static_cast<size_t>(k)]) x *= scale;
  }
  const double ab = constantes::bohr_inv;
  Vec3 w{}, o{};
  for (int k = 0; k < 3; ++k) w[static_cast<size_t>(k)] = map.originbox[static_cast<size_t>(k)] / map.ncell[static_cast<size_t>(k)];
  for (int i = 0; i < 3; ++i)
    o[static_cast<size_t>(i)] = (f[static_cast<size_t>(i)][0] * w[0] + f[static_cast<size_t>(i)][1] * w[1] + f[static_cast<size_t>(i)][2] * w[2]) * ab;
  un << fio::free_line({"3D grid in Gaussian CUBE format"}) << "\n";
  un << fio::free_line({"Writen by Write_Cube_Map"}) << "\n";
  un << fio::fmt("(I5,3F12.6)", {mol.natm, o[0], o[1], o[2]}) << "\n";
  for (int k = 0; k < 3; ++k) {
    const Vec3& r = map.orient[static_cast<size_t>(k)];
    un << fio::fmt("(I5,3F12.6)", {map.nbox[static_cast<size_t>(k)], r[0] * ab, r[1] * ab, r[2] * ab}) << "\n";
  }
  for (int a = 0; a < mol.natm; ++a) {
    const AtomType& at = mol.atom[static_cast<size_t>(a)];
    Vec3 x = at.xyz;
    for (double& c : x)
      if (std::fabs(c) < 0.0001) c = 0.0;
    Vec3 p{};
    for (int i = 0; i < 3; ++i)
      p[static_cast<size_t>(i)] = (f[static_cast<size_t>(i)][0] * x[0] + f[static_cast<size_t>(i)][1] * x[1] + f[static_cast<size_t>(i)][2] * x[2]) * ab;
    const int z = static_cast<int>(at.pa[0]);
    un << fio::fmt("(I5,4F12.6)", {z, double(z), p[0], p[1], p[2]}) << "\n";
  }
  std::vector<double> row(static_cast<size_t>(map.nbox[2]));
  for (int i1 = 1; i1 <= map.nbox[0]; ++i1)
    for (int i2 = 1; i2 <= map.nbox[1]; ++i2) {
      for (int i3 = 1; i3 <= map.nbox[2]; ++i3) row[static_cast<size_t>(i3 - 1)] = map.at(i1, i2, i3);
      value_lines(un, row.data(), row.size(), 13, 5);
    }
}

void write_xplor_grid(VZernaState&, std::ostream& un, const Map3d& map) {
  const std::array<int, 3> first{static_cast<int>(map.originbox[0]), static_cast<int>(map.originbox[1]),
                                 static_cast<int>(map.originbox[2])};
  un << "\n";
  un << "       2\n";
  un << "REMARKS : Map Created by VZerna\n";
  un << "REMARKS\n";
  un << fio::fmt("(9I8)", {map.ncell[0], first[0], first[0] + map.nbox[0] - 1, map.ncell[1], first[1],
                           first[1] + map.nbox[1] - 1, map.ncell[2], first[2], first[2] + map.nbox[2] - 1})
     << "\n";
  un << fio::fmt("(6E12.5)", {map.mcell[0], map.mcell[1], map.mcell[2], map.mcell[3], map.mcell[4], map.mcell[5]}) << "\n";
  un << "ZYX\n";
  const size_t m = static_cast<size_t>(map.nbox[0]) * static_cast<size_t>(map.nbox[1]);
  for (int s = 0; s < map.nbox[2]; ++s) {
    un << fio::free_line({s}) << "\n";
    value_lines(un, map.grid.data() + static_cast<size_t>(s) * m, m, 12, 5);
  }
}

void writgrid_xd(VZernaState& st, std::ostream& un, const std::string& kind, const std::string& label,
                 const std::string& fourier_label, const std::array<int, 3>& origin, const std::array<int, 3>& extent,
                 int nx, int ny, int nz, const std::vector<double>& values) {
  chk_free(st, {"start writegrid_xd"});
  const std::string k = vt::trim(kind);
  const std::string lab = vt::trim(label);
  const GridKindTitle t = grid_kind_title(kind, st.datamodule.nuclear, st.calcul_option.denstype,
                                          st.datamodule.potential);
  // The XD file names the static density in full and ends only a Fourier
  // map's title with its label.
  std::string title = k == "D" ? "-- Static Electron Density of : " : t.text;
  if (t.tail == GridKindTitle::Other)
    title = lab;
  else if (k == "F")
    title += vt::trim(fourier_label);
  title = vt::head(title, 80);
  const std::string subtitle = vt::head("  Map written by VZerna ---- " + zlib::printdatim(), 80);
  un << "3DGRDFIL  0  \n";
  un << vt::rtrim(title) + vt::rtrim(subtitle) << "\n";
  un << lab << "\n";
  un << "! Gridpoints, Origin, Physical Dimension\n";
  un << fio::fmt("(3I16)", {nx, ny, nz}) << "\n";
  auto over_nx = [&](int v) { return static_cast<double>(static_cast<float>(v) / static_cast<float>(nx)); };
  un << fio::fmt("(3F11.5)", {over_nx(origin[0]), over_nx(origin[1]), over_nx(origin[2])}) << "\n";
  un << fio::fmt("(3F11.5)", {over_nx(extent[0]), over_nx(extent[1]), over_nx(extent[2])}) << "\n";
  un << "! Objects \n" << fio::fmt_i(0, 10) << "\n! Connections \n" << fio::fmt_i(0, 10) << "\n! Values  X-fast  \n";
  const size_t sx = static_cast<size_t>(nx);
  for (int kk = 0; kk < nz; ++kk)
    for (int j = 0; j < ny; ++j) {
      const double* row = values.data() + sx * (static_cast<size_t>(j) + static_cast<size_t>(ny) * static_cast<size_t>(kk));
      value_lines(un, row, sx, 18, 10, 1);
      if (nx > 0 && nx % 6 == 0) un << "\n";
    }
  chk_free(st, {"done writegrid_xd"});
}

}  // namespace vzerna
