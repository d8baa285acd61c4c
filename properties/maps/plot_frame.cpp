// What a contour plot shows besides its lines: the bonds between the atoms
// of the section (clipped to the drawing), the frame, a mark per atom or
// critical point and a label placed where it hides no mark and no earlier
// label.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "Lib/elements.h"
#include "properties/core/vtext.h"
#include "properties/maps/contour.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

std::string element_of(const std::string& name) {
  std::string s = vt::pad(name, 2).substr(0, 2);
  s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  s[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[1])));
  static const char* const kTwo[] = {"Cl", "Cu", "Cs", "Br", "Be", "Bi", "Fe", "Si", "Se", "Pt", "Pb"};
  for (const char* t : kTwo)
    if (s == t) return s;
  if (std::string("CHNOIBFSP").find(s[0]) != std::string::npos) return s.substr(0, 1);
  return s;
}

// The closed 12-gon of radius r around (x, y), from the bottom,
// counter-clockwise; the first point is reached with a draw when `join`.
void circle(VZernaState& st, double x, double y, double r, bool join) {
  static const double kC[12] = {0.0, 0.5, 0.86602, 1.0, 0.86602, 0.5, 0.0, -0.5, -0.86602, -1.0, -0.86602, -0.5};
  static const double kS[12] = {-1.0, -0.86602, -0.5, 0.0, 0.5, 0.86602, 1.0, 0.86602, 0.5, 0.0, -0.5, -0.86602};
  for (int k = 0; k <= 12; ++k) plot(st, x + r * kC[k % 12], y + r * kS[k % 12], (k == 0 && !join) ? 3 : 2);
}

struct Box {
  double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0;
  // Boxes closer than `gap` meet: two labels never touch.
  bool meets(const Box& o, double gap) const {
    return left < o.right + gap && o.left < right + gap && bottom < o.top + gap && o.bottom < top + gap;
  }
  // Whether the box comes within `r` of (x, y): a mark of radius r there.
  bool meets_mark(double x, double y, double r) const {
    const double dx = std::max({left - x, 0.0, x - right}), dy = std::max({bottom - y, 0.0, y - top});
    return dx * dx + dy * dy < r * r;
  }
};

// Width of a label in Times-Roman, in ems (the font's widths, rounded up).
double text_ems(const std::string& t) {
  double w = 0.0;
  for (char ch : t) {
    const unsigned char u = static_cast<unsigned char>(ch);
    if (ch == 'M' || ch == 'W')
      w += 0.95;
    else if (std::isupper(u))
      w += 0.73;
    else if (ch == 'm' || ch == 'w')
      w += 0.78;
    else if (ch == 'i' || ch == 'j' || ch == 'l' || ch == '.' || ch == ',')
      w += 0.28;
    else
      w += 0.5;
  }
  return w;
}

}  // namespace

int bond_select(const std::string& name1, const std::string& name2, const std::array<double, 3>& p1,
                const std::array<double, 3>& p2, double xdim, double ydim) {
  for (const std::string* n : {&name1, &name2}) {
    const std::string s = vt::pad(*n, 2);
    const std::string two = vt::lower(s.substr(0, 2));
    if (s[0] == 'D' || s[0] == 'Q' || two == "cp" || two == "lp") return 0;
  }
  const double d = std::sqrt(std::pow((p2[0] - p1[0]) * xdim, 2) + std::pow((p2[1] - p1[1]) * ydim, 2) +
                             std::pow(p2[2] - p1[2], 2));
  if (d < 0.7 || d > 3.5) return 0;
  const double e = d + zlib::distdelta_dp(element_of(name1)) + zlib::distdelta_dp(element_of(name2));
  if (e >= 0.3 && e < 1.8) return 1;
  if (e >= 1.8 && e < 3.0) return 2;
  return 0;
}

void bplot(VZernaState& st, const std::vector<std::pair<int, int>>& bonds, const std::vector<PagePoint>& pos, double W,
           double H) {
  for (const auto& b : bonds) {
    if (b.first < 1) break;
    PagePoint a = pos[static_cast<size_t>(b.first - 1)], c = pos[static_cast<size_t>(b.second - 1)];
    // Clip against x = 0, x = W, y = 0, y = H.
    bool skip = false;
    for (int side = 0; side < 4 && !skip; ++side) {
      auto coord = [&](const PagePoint& p) { return side < 2 ? p.x : p.y; };
      const double lim = side % 2 == 0 ? 0.0 : (side < 2 ? W : H);
      auto outside = [&](const PagePoint& p) { return side % 2 == 0 ? coord(p) < lim : coord(p) > lim; };
      const bool oa = outside(a), oc = outside(c);
      if (oa && oc) {
        skip = true;
        break;
      }
      if (!oa && !oc) continue;
      PagePoint& o = oa ? a : c;
      const PagePoint& in = oa ? c : a;
      const double t = (lim - coord(in)) / (coord(o) - coord(in));
      o = {in.x + t * (o.x - in.x), in.y + t * (o.y - in.y)};
      if (side < 2)
        o.x = lim;
      else
        o.y = lim;
    }
    if (skip) continue;
    plot(st, a.x, a.y, 3);
    plot(st, c.x, c.y, 2);
  }
  plot(st, 0.0, 0.0, 3);
}

void tplot(VZernaState& st, double W, double H, double height, std::vector<PagePoint> pos,
           std::vector<std::string> names, std::vector<int> sgn) {
  const double r = height / 2.0;
  pscomment(st, " --- Frame ---", 14);
  plot(st, -0.03, -0.03, 3);
  plot(st, W + 0.03, -0.03, 2);
  plot(st, W + 0.03, H + 0.03, 2);
  plot(st, -0.03, H + 0.03, 2);
  plot(st, -0.03, -0.03, 2);
  pscomment(st, " --- Frame Finished ---", 23);
  pscomment(st, " --- Atoms ---", 14);
  const size_t n = pos.size();
  // Selection sort by x; stops after the first atom right of the area.
  for (size_t i = 0; i < n; ++i) {
    size_t m = i;
    for (size_t j = i + 1; j < n; ++j)
      if (pos[j].x < pos[m].x) m = j;
    if (m != i) {
      std::swap(pos[i], pos[m]);
      std::swap(names[i], names[m]);
      std::swap(sgn[i], sgn[m]);
    }
    if (pos[i].x > W) break;
  }
  std::vector<Box> placed;
  const double scale = st.contourmodule.scale;
  for (size_t i = 0; i < n; ++i) {
    const double x = pos[i].x, y = pos[i].y;
    if (x < 0.0 || x > W || y < 0.0 || y > H) continue;
    pscomment(st, std::string(38, '-'), 38);
    const int s = sgn[i];
    if (s == 1) {
      plot(st, x + r / 2, y + r / 2, 3);
      plot(st, x - r / 2, y - r / 2, 2);
      plot(st, x - r / 2, y + r / 2, 3);
      plot(st, x + r / 2, y - r / 2, 2);
    } else if (s == -1) {
      pscomment(st, "saddle CP (3,-1)", 16);
      plot(st, x - r, y, 3);
      plot(st, x + r, y, 2);
      plot(st, x, y - r, 3);
      plot(st, x, y + r, 2);
    } else if (s == -3) {
      plot(st, x, y - r, 3);
      circle(st, x, y, r / 2, true);
      circle(st, x, y, r / 4, true);
      circle(st, x, y, r / 8, true);
    } else if (s == 3) {
      plot(st, x, y + r, 3);
      circle(st, x, y, r / 2, true);
    } else {
      plot(st, x - r, y, 3);
      plot(st, x + r, y, 2);
      plot(st, x, y + r, 3);
    }
    const std::string lower = vt::lower(vt::pad(names[i], 2));
    if (lower.compare(0, 2, "cp") != 0) circle(st, x, y, r, s == 0);
    // Label: the box the text really covers (the font size pswrite sets, in
    // sheet centimetres), tried below, above, left, right and at the four
    // corners of the mark; it may cover no mark and no earlier label.
    const std::string label = vt::trim(names[i]);
    if (height < 0.001 || label.empty()) continue;
    const double em = height * 1.2 + 5.0 / (72.0 * scale);
    const double w = text_ems(label) * em, asc = 0.68 * em, desc = 0.22 * em, gap = 0.05;
    const double below = y - r - gap - asc, above = y + r + gap + desc, mid = y - 0.5 * (asc - desc);
    const double centre = x - w / 2.0, leftx = x - r - gap - w, rightx = x + r + gap;
    const double lx[8] = {centre, centre, leftx, rightx, leftx, rightx, rightx, leftx};
    const double ly[8] = {below, above, mid, mid, below, below, above, above};
    for (int c = 0; c < 8; ++c) {
      const Box b{lx[c], lx[c] + w, ly[c] - desc, ly[c] + asc};
      bool hit = false;
      for (size_t k = 0; k < n && !hit; ++k)
        hit = pos[k].x >= 0.0 && pos[k].x <= W && pos[k].y >= 0.0 && pos[k].y <= H && b.meets_mark(pos[k].x, pos[k].y, r);
      for (size_t k = 0; k < placed.size() && !hit; ++k) hit = b.meets(placed[k], gap);
      if (hit) continue;
      placed.push_back(b);
      pswrite(st, lx[c], ly[c], label, static_cast<int>(label.size()), height, 0.0);
      break;
    }
  }
  plot(st, 0.0, 0.0, 3);
}

}  // namespace vzerna
