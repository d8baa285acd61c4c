// The contour plots of plane grids: the contour settings and pen-plotter
// record, the CONT command and its levels, the PostScript pen layer, the
// tracing of one level, the frame, atoms and bonds of a plot, the plot
// driver and the PLOT command with its viewer start.
#pragma once

#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace vzerna {

struct VZernaState;

// `contourmodule`: the CONT settings (kept until the next CONT), the level
// groups completed for each plot, the pen plotter of the open plot file and
// the section being drawn. Group 0 positive, 1 negative, 2 zero.
struct ContourModule {
  static constexpr int maxlev = 90;
  // Settings. The line kind `contgrad` lives in the calculation options,
  // which the map commands consult too.
  std::string contauto = "A";      // A automatic, L ~logarithmic, R square root, P Laplacian, M manual
  double contincr = 0.0, contmax = 0.0, contmin = 0.0;
  double minbound = 0.0;           // lower bound of the L-mode question (1e-7 after an M)
  std::array<std::array<double, maxlev>, 3> level{};
  std::array<int, 3> nbcont{};     // levels drawn per group
  std::array<int, 3> nreport{};    // levels reported per group
  std::array<int, 10> ipen{};
  std::array<int, 3> impr{};       // -1 solid, -5 dashed
  std::array<double, 3> h{};       // dash length per group, cm
  std::array<double, 3> ds{};      // arc step per group, cm
  double gm = 0.0;
  int ndec = 1;
  std::string contyp = "EQUI";
  std::string contlegend;          // 40 characters on the plot

  // Pen plotter (centimetres on the sheet, points in the file).
  double xorg = 2.0, yorg = 2.0;
  double scale = 1.0 / 2.52;       // inches per centimetre of the sheet
  double xfudge = 18.0, yfudge = 18.0;
  double lastx = 0.0, lasty = 0.0; // last pen position, inches
  std::string plotname;
  std::ofstream plotfile;          // unit 91
  // Extent of everything drawn, points (the declared bounding box).
  std::streampos bbox_at = 0;     // where the box line stands in the file
  double bx0 = 1e30, by0 = 1e30, bx1 = -1e30, by1 = -1e30;

  // The section being drawn.
  double dimax = 16.0;
  std::vector<std::string> names;  // 5 characters
  std::vector<double> xa, ya, za;  // fractions of the section; za in A
  std::vector<int> sgn;            // critical-point signature, 0 for an atom
  std::vector<double> ddd;         // values in file order
  double dz = 0.0;                 // DZ of the grid file
};

// ---- pen layer (PostScript) ----------------------------------------------------
void plots(VZernaState& st);
void plot(VZernaState& st, double x, double y, int ipen);
void newpen(VZernaState& st, int ipen);
void plinew(VZernaState& st, double w);
void pscomment(VZernaState& st, const std::string& text, int n);
void pswrite(VZernaState& st, double x, double y, const std::string& text, int n, double height, double angle);
void number(VZernaState& st, double x, double y, double height, double value, double angle, int ndec);
void plinit(VZernaState& st);
// A text as a PostScript string body: "(", ")" and "\" escaped.
std::string ps_escape(const std::string& text);

// ---- settings and levels ------------------------------------------------------
void sel_cont(VZernaState& st);
void contdefault(VZernaState& st);
// A number in `n` characters, fixed point or integer as it fits.
std::string charealn(int n, double x);

// ---- drawing ------------------------------------------------------------------
// Every line of one level through nx * ny values (x fastest, bottom row
// first), nodes dx, dy apart on the page.
void isoval(VZernaState& st, int style, double level, double ds, double h, const std::vector<double>& values,
            int nx, int ny, double dx, double dy);
// 0 no bond, 1 bond, 2 contact; p = in-plane fractions and distance from the plane (A).
int bond_select(const std::string& name1, const std::string& name2, const std::array<double, 3>& p1,
                const std::array<double, 3>& p2, double xdim, double ydim);
struct PagePoint {
  double x = 0.0, y = 0.0;
};
void bplot(VZernaState& st, const std::vector<std::pair<int, int>>& bonds, const std::vector<PagePoint>& pos, double W,
           double H);
void tplot(VZernaState& st, double W, double H, double height, std::vector<PagePoint> pos,
           std::vector<std::string> names, std::vector<int> sgn);

// ---- driver and commands ---------------------------------------------------------
void contourv(VZernaState& st);
void display(VZernaState& st);
// The PLOT command: a plane grid file chosen and plotted.
void plot_command(VZernaState& st);
// The plot of a plane grid file read back, its kind taken from its title.
void plot_grid_file(VZernaState& st, const std::string& name);
// Dimensions of a plane grid file into the grid record (fatal when unreadable).
void get_dimap2d(VZernaState& st, const std::string& name);

}  // namespace vzerna
