// The two files of the outside topology program Integrity: the atom list
// (text, on the open grid file) and the binary grid of length-framed
// records (dimensions, origin, step vectors and values in atomic units).
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "properties/core/errors.h"
#include "properties/core/outputs.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// One length-framed record: little-endian 4-byte length, payload, length.
void framed(std::ofstream& f, const void* data, uint32_t n) {
  unsigned char len[4] = {static_cast<unsigned char>(n & 0xff), static_cast<unsigned char>((n >> 8) & 0xff),
                          static_cast<unsigned char>((n >> 16) & 0xff), static_cast<unsigned char>((n >> 24) & 0xff)};
  f.write(reinterpret_cast<const char*>(len), 4);
  f.write(static_cast<const char*>(data), n);
  f.write(reinterpret_cast<const char*>(len), 4);
}

int unit_power(const std::string& calctyp) {
  const std::string k = vt::rtrim(calctyp);
  if (k == "D" || k == "F") return 3;
  if (k == "G") return 4;
  if (k == "L") return 5;
  if (k == "V") return 1;
  return 0;
}

}  // namespace

std::string integrity_grid_name(const std::string& paramfile, const std::string& denstype) {
  std::string base = vt::trim(paramfile);
  const size_t dot = base.find('.');
  if (dot != std::string::npos) base = base.substr(0, std::max<size_t>(dot, 1));
  return base + "-" + vt::lower(vt::trim(denstype)) + ".data";
}

void fill_underscore(std::string& text, size_t length) {
  for (size_t i = 0; i < length && i < text.size(); ++i)
    if (text[i] == ' ') {
      text[i] = '_';
      return;
    }
}

std::string transform_character(int number) {
  // Numbers beyond 999 keep all their digits: the label grows rather than
  // naming two atoms alike.
  std::string s = std::to_string(number);
  if (s.size() < 3) s.resize(3, ' ');
  return s;
}

void writegrid_integrity(VZernaState& st, std::ostream& out, const std::string& calctyp, const std::string& denstype,
                         const std::string& paramfile, const std::string&, const Vec3& steps, const Vec3& origin,
                         int nx, int ny, int nz, const std::vector<double>& values, const std::array<double, 6>& cell,
                         const std::vector<CubAtom>& atoms) {
  chk(st, "writegrid_integrity");
  const Stream screen = st.filemodule.inpexist ? Stream::listing : Stream::console;
  double factor = 1.0;
  const bool fourier_potential = vt::rtrim(calctyp) == "F" && st.datamodule.potential && !st.datamodule.nuclear;
  const int power = fourier_potential ? 1 : unit_power(calctyp);
  for (int p = 0; p < power; ++p) factor *= kGridBohr;
  out << vt::trim(paramfile) << " integrity" << '\n';
  out << "1.00000" << '\n';
  Mat3 S{}, F{};
  get_matrix_header(st, cell, steps, S, F);
  for (size_t n = 0; n < atoms.size(); ++n) {
    const CubAtom& a = atoms[n];
    std::string chem = vt::pad(a.densmol.chemat, 5);
    fill_underscore(chem, 5);
    const std::string label = vt::rtrim(chem.substr(0, 2) + transform_character(static_cast<int>(n + 1)));
    Vec3 p = mat_vec(F, a.xyz);
    for (double& x : p) x *= kGridBohrInv;
    const char c0 = a.densmol.chemat.empty() ? ' ' : a.densmol.chemat[0];
    const float rmin = c0 == 'H' || zlib::is_hydrogen_isotope(a.densmol.chemat) ? 0.09f : c0 == 'O' ? 0.30f : 0.10f;
    out << fio::fmt("(3A,3F12.5,A,F4.2,A,I0,A,F9.6,A)", {"!ATOM  NAME='", label, "'  R=", p[0], p[1], p[2], " RMIN= ",
                                                          static_cast<double>(rmin), " MOL= ", a.densmol.nres,
                                                          " MULT = ", a.densmol.amu, " !END"})
        << '\n';
  }
  out << "!EOB " << '\n';
  out.flush();

  // The binary grid goes in the working directory. Its name does not follow
  // the name given for the atom list, so an existing grid of that name
  // (another run's) is kept and this one takes a dated name.
  std::string name = vt::trim(st.filemodule.dirfile) + integrity_grid_name(paramfile, denstype);
  const uint64_t bytes = static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny) * static_cast<uint64_t>(nz) * 8u;
  if (bytes > 0x7fffffffULL)
    errorw(st, 0, "GRID TOO LARGE FOR THE INTEGRITY BINARY FILE: ", name,
           " one record holds at most 268435455 values");
  refuse_nonfinite_grid(st, values, nx, ny, nz, name);
  std::error_code ec;
  if (std::filesystem::exists(name, ec)) name = dated_output(st, name);
  std::ofstream f;
  if (!open_output(st, f, name))
    errorw(st, 0, "vzerna program cannot create the binary grid file: ", name, output_refusal(st));
  const int32_t dims[3] = {nx, ny, nz};
  framed(f, dims, 12);
  // The origin is given along the cell axes; the file's vectors are
  // orthogonal, so the origin is turned into the same frame.
  const Mat3 Fo = F;
  const Vec3 w{origin[0] / cell[0], origin[1] / cell[1], origin[2] / cell[2]};
  const Vec3 o = mat_vec(Fo, w);
  framed(f, o.data(), 24);
  chk(st, fio::fmt("(A,F12.6)", {"Bohr = ", kGridBohr}));
  const int n[3] = {nx, ny, nz};
  for (int k = 0; k < 3; ++k) {
    const double v[3] = {S[k][0] * kGridBohrInv, S[k][1] * kGridBohrInv, S[k][2] * kGridBohrInv};
    framed(f, v, 24);
    chk(st, fio::fmt("(I5,3F12.6)", {n[k], S[k][0], S[k][1], S[k][2]}));
  }
  std::vector<double> data(static_cast<size_t>(bytes / 8u));
  size_t q = 0;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k)
        data[q++] = values[static_cast<size_t>(i) +
                           static_cast<size_t>(nx) * (static_cast<size_t>(j) + static_cast<size_t>(ny) * static_cast<size_t>(k))] *
                    factor;
  framed(f, data.data(), static_cast<uint32_t>(bytes));
  keep_output(st, f, name);
  stream_of(st, screen) << fio::free_line({"Binary Grid for INtegrity is written: ", name}) << '\n';
  chk(st, "end of writegrid_integrity  " + name);
}

}  // namespace vzerna
