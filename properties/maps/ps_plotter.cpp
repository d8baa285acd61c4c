// The pen plotter of the contour plots: a sheet in centimetres with a
// movable origin written as one Encapsulated PostScript page, its prolog,
// page header and trailer. The bounding box is the extent actually drawn
// (filled in when the page ends), so tall titles and the header lie inside it.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "Lib/fortran_io.h"
#include "properties/core/outputs.h"
#include "properties/core/errors.h"
#include "properties/core/vtext.h"
#include "properties/maps/contour.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Writes a contour plot as a stream of PostScript operators, with the pen state (origin, last
// position, scale, drawn extent) held in the ContourModule. plinit calls plots, which opens the
// file and writes the prolog, and then adds the map header; later calls append strokes and text.
// Strokes and visible text widen the extent through ink. A plot call with a pen code above 20 ends
// the page, writes the extent into the line reserved near the top and closes the file, so it has
// to come last.
constexpr size_t kBoxWidth = 32;

// The words have five characters and must match the procedures that plots defines, such as /yello.
// A word's index is the last pen digit minus one.
const char* const kColour[8] = {"black", "red  ", "green", "blue ", "yello", "viole", "turqu", "grey "};

double page_x(const ContourModule& c, double x) { return 72.0 * c.scale * (c.xorg + x) + c.xfudge; }
double page_y(const ContourModule& c, double y) { return 72.0 * c.scale * (c.yorg + y) + c.yfudge; }

// The box starts inside out at 1e30 and -1e30, so the first point sets both corners, and a page
// without ink is recognised by bx1 < bx0.
void ink(ContourModule& c, double px, double py) {
  c.bx0 = std::min(c.bx0, px);
  c.by0 = std::min(c.by0, py);
  c.bx1 = std::max(c.bx1, px);
  c.by1 = std::max(c.by1, py);
}

void line(ContourModule& c, const std::string& text) { c.plotfile << text << '\n'; }

// An extreme of the map in 14 characters: fixed point while it fits (a
// Laplacian at a nucleus does not), else in exponent form.
std::string header_value(double v) {
  const std::string f = fio::fmt("(F14.4)", {v});
  // A number too wide for the field comes back as asterisks.
  if (f.find('*') == std::string::npos) return f;
  return fio::fmt("(1PE14.6)", {v});
}

}  // namespace

// A bare parenthesis or backslash would change where the PostScript string ends or what it shows:
// a(b) becomes a\(b\).
std::string ps_escape(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '(' || ch == ')' || ch == '\\') out += '\\';
    out += ch;
  }
  return out;
}

void plots(VZernaState& st) {
  ContourModule& c = st.contourmodule;
  c.plotname = vt::head(st.filemodule.plotfilename, FileModule::lfile);
  c.xorg = c.yorg = 2.0;
  c.scale = 1.0 / 2.52;
  c.xfudge = c.yfudge = 18.0;
  c.lastx = c.lasty = 0.0;
  c.bx0 = c.by0 = 1e30;
  c.bx1 = c.by1 = -1e30;
  // The stream member is reused from plot to plot, so an earlier file is closed and old error
  // flags are dropped before opening.
  if (c.plotfile.is_open()) c.plotfile.close();
  c.plotfile.clear();
  if (!open_output(st, c.plotfile, vt::trim(c.plotname)))
    errorw(st, 0, " cannot open the plot file : ", vt::trim(c.plotname), output_refusal(st));
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char date[32], tim[32];
  std::snprintf(date, sizeof date, "%04d%02d%02d ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  std::snprintf(tim, sizeof tim, "%02d%02d%02d.000", t.tm_hour, t.tm_min, t.tm_sec);
  line(c, "%!PS-Adobe-2.0 EPSF-1.2");
  line(c, "%%Title: " + vt::trim(c.plotname));
  line(c, "%%Creator: postplt");
  line(c, std::string("%%CreationDate: ") + date + " : " + tim);
  line(c, "%%Pages: 1");
  // The box is known when the page ends: a fixed-width line filled in then.
  c.bbox_at = c.plotfile.tellp();
  line(c, "%%BoundingBox: " + std::string(kBoxWidth, ' '));
  line(c, "%%EndComments ");
  line(c, "%%EndProlog ");
  line(c, "save");
  line(c, " ");
  line(c, "/m {moveto} def");
  line(c, "/l {lineto} def");
  line(c, "/s {stroke} def");
  for (const char* p : {"/black {0.  0.  0.  setrgbcolor} def", "/red   {1.  0.  0.  setrgbcolor} def",
                        "/green {0.  1.  0.  setrgbcolor} def", "/blue  {0.  0.  1.  setrgbcolor} def",
                        "/yello {0.6 0.6 0.  setrgbcolor} def", "/viole {1.  0.  1.  setrgbcolor} def",
                        "/turqu {0.  1.  1.  setrgbcolor} def", "/grey  {0.1 0.3 0.3 setrgbcolor} def"})
    line(c, p);
  line(c, " 0. 0. 0. setrgbcolor");
  line(c, " ");
  // Selects the font once; a blank text leaves no ink.
  const double bx0 = c.bx0, by0 = c.by0, bx1 = c.bx1, by1 = c.by1;
  pswrite(st, 0.0, 0.0, " ", 1, 12.0, 0.0);
  c.bx0 = bx0, c.by0 = by0, c.bx1 = bx1, c.by1 = by1;
  line(c, " ");
}

// The last digit of |ipen| decides the stroke: 2 draws from the last position, other digits just
// move. A negative code also makes the new point the origin, so -3 moves and shifts. lastx and
// lasty are absolute sheet positions in inches and stay valid after a shift.
void plot(VZernaState& st, double x, double y, int ipen) {
  ContourModule& c = st.contourmodule;
  if (ipen > 20) {
    line(c, "restore");
    line(c, "showpage");
    line(c, "%%Trailer ");
    line(c, "%End-of-file");
    std::string box = "0 0 0 0";
    // Rounded outwards with a point to spare: an extent from 75.14 to 100.2 becomes 74 to 102.
    if (c.bx1 >= c.bx0)
      box = std::to_string(static_cast<long>(std::floor(c.bx0)) - 1) + " " +
            std::to_string(static_cast<long>(std::floor(c.by0)) - 1) + " " +
            std::to_string(static_cast<long>(std::ceil(c.bx1)) + 1) + " " +
            std::to_string(static_cast<long>(std::ceil(c.by1)) + 1);
    // Overwrites the reserved line in place. The padded text is as long as the placeholder, so the
    // newline behind it survives; this needs the four numbers and three spaces to fit in
    // kBoxWidth.
    c.plotfile.seekp(c.bbox_at);
    c.plotfile << "%%BoundingBox: " << vt::pad(box, kBoxWidth);
    close_output(st, c.plotfile, vt::trim(c.plotname));
    return;
  }
  const double xi = c.xfudge / 72.0 + (c.xorg + x) * c.scale;
  const double yi = c.yfudge / 72.0 + (c.yorg + y) * c.scale;
  if (std::abs(ipen) % 10 == 2) {
    // (2F8.1,' m ',2F8.1,' l s') field by field: a contour plot writes a
    // line for every segment, and parsing the format each time was most of
    // the plot's cost.
    std::string seg = fio::fmt_f(72.0 * c.lastx, 8, 1);
    seg += fio::fmt_f(72.0 * c.lasty, 8, 1);
    seg += " m ";
    seg += fio::fmt_f(72.0 * xi, 8, 1);
    seg += fio::fmt_f(72.0 * yi, 8, 1);
    seg += " l s";
    line(c, seg);
    // Half the widest line beyond each end.
    for (double d : {-1.2, 1.2}) {
      ink(c, 72.0 * c.lastx + d, 72.0 * c.lasty + d);
      ink(c, 72.0 * xi + d, 72.0 * yi + d);
    }
  }
  c.lastx = xi;
  c.lasty = yi;
  if (ipen < 0) {
    c.xorg += x;
    c.yorg += y;
  }
}

// The last digit is the colour and the digits before it the width: 23 gives green at 0.6 * 1.26^2
// = 0.95, written as 1.0. Last digits 8 and 9 fall back to black, and a code of 0 or less leaves
// the pen as it was.
void newpen(VZernaState& st, int ipen) {
  if (ipen <= 0) return;
  ContourModule& c = st.contourmodule;
  int colour = ipen % 10;
  if (colour > 7) colour = 1;
  // A last digit 0 has no colour of its own: black.
  const char* word = colour >= 1 ? kColour[colour - 1] : kColour[0];
  const double width = ipen < 10 ? 0.6 : 0.6 * std::pow(1.26, ipen / 10);
  line(c, fio::fmt("(1X,A)", {std::string(word)}));
  line(c, fio::fmt("(1X,F3.1,A)", {width, " setlinewidth"}));
}

// Changes the width and keeps the colour, until the next newpen or plinew.
void plinew(VZernaState& st, double w) {
  line(st.contourmodule, fio::fmt("(F4.2,A)", {std::min(w, 1.6), " setlinewidth"}));
}

void pscomment(VZernaState& st, const std::string& text, int n) {
  line(st.contourmodule, "% " + vt::head(text, static_cast<size_t>(std::max(n, 0))));
}

void pswrite(VZernaState& st, double x, double y, const std::string& text, int n, double height, double angle) {
  ContourModule& c = st.contourmodule;
  // Padding before the cut keeps n characters available even for a shorter text; trailing blanks
  // then go, so they do not widen the box.
  std::string t = vt::rtrim(vt::pad(text, static_cast<size_t>(std::max(n, 1))).substr(0, static_cast<size_t>(std::max(n, 1))));
  if (t.empty()) t = " ";
  // Font size in points: a height of 0.3 gives 0.3 * 86.4 / 2.52 + 5 = 15.3.
  const double size = height * 72.0 * 1.2 * c.scale + 5.0;
  line(c, " /Times-Roman findfont");
  line(c, fio::fmt("(F9.1,A)", {size, " scalefont"}));
  line(c, " setfont");
  const double px = page_x(c, x), py = page_y(c, y);
  line(c, fio::fmt("(2F9.1,A)", {px, py, " m"}));
  // Angles up to one degree are written level. The moveto comes before the rotate, so the text
  // turns about its own start, and the opposite rotate afterwards restores the axes for later
  // strokes.
  const bool turn = std::fabs(angle) > 1.0;
  if (turn) line(c, fio::free_line({angle, "  rotate"}));
  line(c, "(" + ps_escape(t) + ") show");
  if (turn) line(c, fio::free_line({-angle, "  rotate"}));
  if (!vt::blank(t)) {
    // The text's box, generous: 0.8 em per character (wider than any Times-Roman text), descenders below.
    const double w = 0.8 * size * static_cast<double>(t.size()), a = angle * 3.14159265358979323846 / 180.0;
    // The four corners are turned about the text's start, so slanted labels widen the box
    // correctly.
    for (double u : {0.0, w})
      for (double v : {-0.3 * size, size}) ink(c, px + u * std::cos(a) - v * std::sin(a), py + u * std::sin(a) + v * std::cos(a));
  }
}

// The field has three columns before the point and ndec after it. The clamp and the padding to 10
// keep the indices below valid.
void number(VZernaState& st, double x, double y, double height, double value, double angle, int ndec) {
  ndec = std::clamp(ndec, 0, 5);
  std::string text = vt::pad(fio::fmt_f(value, ndec + 4, ndec), 10);
  if (std::fabs(value) < 1.0) {
    // Column 2 is the units digit, so a fraction shows its leading zero whatever the formatter
    // does: -0.25 with ndec 2 becomes " -0.25".
    text[2] = '0';
    if (value < 0.0) text[1] = '-';
  }
  if (height >= 0.001) pswrite(st, x, y, text, ndec + 4, height, angle);
}

// Needs the grid extremes, corners and contour settings in place beforehand, since they are
// printed here. The page stays open for the drawing that follows.
void plinit(VZernaState& st) {
  ContourModule& c = st.contourmodule;
  const GridModule& g = st.gridmodule;
  const std::string kind = vt::pad(st.calcul_option.calctyp, 4);
  plots(st);
  newpen(st, 1);
  plot(st, 0.0, 0.0, 3);
  pscomment(st, "Begin Plot-Header", 17);
  // The whole label: a longer version number is not cut into the word.
  const std::string label = "VZerna " + vt::trim(st.filemodule.vzerna_version) + "  plot";
  pswrite(st, 0.0, 22.0, label, static_cast<int>(label.size()), 0.3, 0.0);
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char date[32], tim[32];
  std::snprintf(date, sizeof date, "%04d / %02d / %02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  std::snprintf(tim, sizeof tim, "%02d : %02d", t.tm_hour, t.tm_min);
  // The count passed must cover the formatted text: 14 characters for the date, 7 for the time.
  pswrite(st, 7.0, 22.0, date, 14, 0.3, 0.0);
  pswrite(st, 11.0, 22.0, tim, 7, 0.3, 0.0);
  // Four characters of label and fourteen of value make the 18.
  pswrite(st, 0.0, 21.0, "MIN=" + header_value(g.grmin), 18, 0.3, 0.0);
  pswrite(st, 6.0, 21.0, "MAX=" + header_value(g.grmax), 18, 0.3, 0.0);
  const std::string cg = vt::trim(st.calcul_option.contgrad);
  const std::string& mode = c.contauto;
  // The fixed levels of Laplacian and NCI maps are tested before the general "A" case, which would
  // otherwise take them. A mode or line type not listed leaves contlegend at its earlier value.
  if (cg == "I" || cg.empty()) {
    if (mode == "A" && (kind[0] == 'L' || kind == "NCI "))
      c.contlegend = "contour +/-2 4 8*10^n n=-1,0,1,2";
    else if (mode == "M")
      c.contlegend = fio::fmt("(2(A,F7.3))", {"contour incr:", c.contincr, "  min at:", c.contmin});
    else if (mode == "A")
      c.contlegend = fio::fmt("(A,F8.3)", {"contour", c.contincr});
    else if (mode == "L")
      c.contlegend = vt::trim("contour ~Log(2**0.5)   Min at: " + vt::trim(fio::fmt("(F7.4)", {c.level[0][0]})));
    else if (mode == "R")
      c.contlegend = "contour sq.root";
  } else if (cg == "G") {
    c.contlegend = "gradient line";
  } else if (cg == "B") {
    c.contlegend = "basin line";
  }
  // Stays blank for a map type not matched below, and blank text adds no ink. The nuclear cases
  // come before the general F and G cases, which would also match.
  std::string unit(7, ' ');
  // A Fourier map of neutron data is a nuclear density (fm).
  const bool nuclear = st.datamodule.nuclear &&
                       (kind == "F   " || (kind == "G   " && vt::trim(st.calcul_option.denstype) == "FOU"));
  if (kind[0] == 'V')
    unit = "e/A    ";
  else if (kind == "F   " && nuclear)
    unit = "fm/A3  ";
  else if (kind == "F   " || kind == "D   ")
    unit = "e/A3   ";
  else if (kind == "G   " && nuclear)
    unit = "10fm/A4";
  else if (kind == "G   " && vt::trim(st.calcul_option.denstype) == "ELE")
    unit = "10e/A2 ";
  else if (kind == "G   ")
    unit = "10e/A4 ";
  else if (kind[0] == 'L')
    unit = "e/A5   ";
  pswrite(st, 12.0, 21.0, unit, 7, 0.3, 0.0);
  pswrite(st, 7.0, 17.8, vt::pad(c.contlegend, 40), 40, 0.3, 0.0);
  const std::string at1 = fio::fmt("(A2,2F8.3)", {"at", g.xdmin, g.ydmin});
  const std::string at2 = fio::fmt("(A2,2F8.3)", {"  ", g.xdmax, g.ydmax});
  // Corners that are all zero are not printed.
  if (std::fabs(g.xdmin) + std::fabs(g.ydmin) + std::fabs(g.xdmax) + std::fabs(g.ydmax) > 0.0) {
    pswrite(st, 1.0, 20.0, at1, 18, 0.25, 0.0);
    if (kind != "V   ") pswrite(st, 5.7, 20.0, at2, 18, 0.25, 0.0);
  }
  pscomment(st, "End VZerna-Plot-Header", 22);
}

}  // namespace vzerna
