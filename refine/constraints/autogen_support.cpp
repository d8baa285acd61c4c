// Shared pieces of the generators that choose optimal local axes.
#include "constraints/autogen_support.h"

#include <algorithm>
#include <locale>
#include <sstream>

#include "Lib/fortran_io.h"
#include "constraints/site_local_symmetry.h"
#include "constraints/symplm_table.h"
#include "core/errors.h"
#include "localaxes/chirality.h"
#include "localaxes/identification.h"
#include "localaxes/local_axes.h"
#include "model/line_tools.h"
#include "modelview/atom_labels.h"
#include "modelview/distances.h"
#include "modelview/model_view.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;

void read_gen_tolerances(const std::string& line, GenTolerances& t) {
  const std::vector<std::string> w = ptext::words(line);
  if (w.size() <= 3) return;
  float v[3] = {t.dist, t.angle, t.third};
  for (size_t k = 0; k < 3 && 3 + k < w.size(); ++k) {
    std::istringstream in(w[3 + k]);
    in.imbue(std::locale::classic());
    double d = 0.0;
    if (!(in >> d)) return;
    v[k] = static_cast<float>(d);
  }
  t.dist = v[0];
  t.angle = v[1];
  t.third = v[2];
}

AxesProposal propose_axes(ZernaState& st, AxesContext& cx, int iat, const GenTolerances& t) {
  AxesProposal p;
  local_axes_calc(cx, iat, p.ax1, p.ax2, p.ax3, p.type, p.sym, t.dist, t.angle, t.third);
  // Two axis atoms in line with the atom (two partners across a site's
  // axis) leave the frame undefined: the import puts such an atom on two
  // neighbours instead, so its present axes are all there is to propose.
  // So it does for an atom of a linear molecule whose partners gave no
  // second axis atom, or only one exactly in line (the import then takes X
  // from a neighbouring molecule).
  if (p.ax1 != 0 && p.ax1 != p.ax2 && p.ax3 == 0) {
    const float t12 = p.ax2 == 0 ? 0.0f : angle_nowarn(cx, p.ax1, iat, p.ax2);
    const bool window = rtrim(p.sym) == "1" && p.ax2 != 0 && (t12 < kAxisLow || t12 > kAxisHigh);
    const bool linear = bond_count(cx.bonds(), iat) <= 2 && (p.ax2 == 0 || t12 < 0.05f || t12 > 179.95f);
    if (window || linear) {
      const AtomRec& a = st.params.ATOME[static_cast<size_t>(iat - 1)];
      // A cylinder about the line holds in any frame whose Z runs along it.
      std::string chem = "1";
      Vec3f x0{}, x1{}, x2{};
      if (!window && rtrim(p.sym) == "cy" && (ptext::trim(a.AXTYPE).rfind("Z", 0) == 0 || ptext::trim(a.AXTYPE).rfind("z", 0) == 0) && entry_position(cx, iat, x0) &&
          entry_position(cx, p.ax1, x1) && atom_position(cx, std::abs(a.AXAT[0]), a.AXSYM[0], x2)) {
        const Vec3f u = {x1[0] - x0[0], x1[1] - x0[1], x1[2] - x0[2]}, v = {x2[0] - x0[0], x2[1] - x0[1], x2[2] - x0[2]};
        const float t = ang_vec(cx.cell.GDIRECT, u, v);
        if (t < 0.05f || t > 179.95f) chem = "cy";
      }
      const SiteLocalSymmetry own = site_local_symmetry_own_axes(st, cx, iat, chem);
      // No keyword holds the site in them (an ion with no bonds between
      // two images of a neighbour): axes on its nearest neighbours.
      SiteNeighbourFrame on_nb;
      if (!own.expressible && site_neighbour_frame(st, cx, iat, chem, on_nb)) {
        p.ax1 = p.ax2 = p.ax3 = 0;
        p.type = ptext::pad(on_nb.type, 3);
        p.sym = ptext::pad(on_nb.site.label, 8);
        p.own_images = on_nb.codes;
        p.image_atoms = on_nb.atoms;
        if (on_nb.site.changed) p.chemical = chem;
        p.extra = on_nb.site.extra;
        p.lost = on_nb.site.lost_names;
        p.stricter = stricter_notice(on_nb.site);
        p.same = 0;
        return p;
      }
      p.type = ptext::pad(a.AXTYPE, 3);
      p.sym = ptext::pad(own.label, 8);
      p.site_expressible = own.expressible;
      p.extra = own.extra;
      p.lost = own.lost_names;
      p.stricter = stricter_notice(own);
      p.same = 1;
      return p;
    }
  }
  // Every label becomes a keyword the SYMPLM table applies.
  const std::string keyword = symplm_keyword(p.sym);
  if (keyword != rtrim(p.sym)) p.untabled = rtrim(p.sym);
  p.sym = keyword;
  SiteLocalSymmetry site = site_local_symmetry(st, cx, iat, p.ax1, p.ax2, p.ax3, p.type, p.sym);
  const bool moved =
      site_exchanged_axes(st, cx, iat, p.ax1, p.ax2, p.ax3, p.type, p.sym, site, t.dist, t.angle, t.third);
  // No frame on the partners holds the site: axes on the atom's own images
  // along the site's symmetry axes, as the import writes them.
  // So also where the keyword fixes what the site and the chemistry allow,
  // when a frame on the images frees it, as the import does.
  SiteAxesFrame on_axes;
  if ((!site.expressible || site.lost > 0) && site_axes_frame(st, cx, iat, p.ax1, p.ax2, p.ax3, p.type, p.sym, on_axes) &&
      (!site.expressible || on_axes.site.lost == 0)) {
    site = on_axes.site;
    p.own_images = on_axes.codes;
    p.ax1 = p.ax2 = p.ax3 = 0;
    p.type = on_axes.type;
  }
  // Nor on the images (a counter-ion with no bonds on a two-fold axis):
  // axes on its nearest neighbours, as the import writes them.
  SiteNeighbourFrame on_nb;
  if (!site.expressible && !p.coded() && site_neighbour_frame(st, cx, iat, p.sym, on_nb)) {
    site = on_nb.site;
    p.own_images = on_nb.codes;
    p.image_atoms = on_nb.atoms;
    p.ax1 = p.ax2 = p.ax3 = 0;
    p.type = on_nb.type;
  }
  if (site.changed) p.chemical = rtrim(p.sym);
  p.site_expressible = site.expressible;
  p.extra = site.extra;
  p.lost = site.lost_names;
  p.stricter = stricter_notice(site);
  p.sym = site.label;
  p.type = ptext::pad(p.type, 3);
  p.sym = ptext::pad(p.sym, 8);
  if (p.coded()) {
    // Any present frame in which the keyword holds the site as it is.
    const SiteLocalSymmetry own = site_local_symmetry_own_axes(st, cx, iat, site.label);
    p.same = own.expressible && !own.changed ? 1 : 0;
    return p;
  }
  local_axes_compare_site(cx, iat, p.ax1, p.ax2, p.ax3, p.type, moved, p.same, t.dist);
  // Axes on an alike pair the site does not exchange pass the comparison,
  // but the keyword is applied in them: they are not the proposed ones.
  if (moved && p.same != 0) {
    const SiteLocalSymmetry own = site_local_symmetry_own_axes(st, cx, iat, p.sym);
    if (own.changed || !own.expressible) p.same = 0;
  }
  return p;
}

namespace {

std::string atom_name(const Params& p, int n) {
  n = std::abs(n);
  if (n > p.NATOM && static_cast<size_t>(n - p.NATOM - 1) < p.DUMATO.size()) return p.DUMATO[static_cast<size_t>(n - p.NATOM - 1)];
  if (n >= 1 && static_cast<size_t>(n) <= p.ATOME.size()) return p.ATOME[static_cast<size_t>(n - 1)].NAME;
  return "";
}

std::string chem4(const Params& p, int n) {
  n = std::abs(n);
  if (n < 1 || static_cast<size_t>(n) > p.ATOME.size()) return "    ";
  return ptext::pad(p.ATOME[static_cast<size_t>(n - 1)].CHEM, 4);
}

}  // namespace

std::string axes_description(AxesContext& cx, int iat, const AxesProposal& pr, const std::string& calc_text) {
  const Params& p = cx.params;
  const AtomRec& a = p.ATOME[static_cast<size_t>(iat - 1)];
  std::vector<std::string> items;
  items.push_back(ptext::pad(a.AXTYPE, 3));
  for (int k = 0; k < 3; ++k) {
    const int n = a.AXAT[static_cast<size_t>(k)];
    std::string code = rtrim(a.AXSYM[static_cast<size_t>(k)]);
    if (ptext::trim(code) == "55501") code.clear();
    if (k == 2 && n == 0) {
      items.push_back("");
      items.push_back("");
      continue;
    }
    items.push_back(rtrim(atom_name(p, n)));
    items.push_back(rtrim(ptext::trim(code)));
  }
  items.push_back(calc_text);
  items.push_back(ptext::pad(pr.type, 3));
  for (int k = 0; k < 3 && pr.coded(); ++k) {
    const size_t j = static_cast<size_t>(std::min(k, 1));
    const std::string code = k < 2 ? pr.own_images[j] : "";
    items.push_back(k < 2 ? rtrim(pr.image_atoms[j] != 0 ? atom_name(p, pr.image_atoms[j]) : a.NAME) : "");
    items.push_back(code.empty() ? "" : "SYM_" + code);
  }
  for (int e : {pr.ax1, pr.ax2, pr.ax3}) {
    if (pr.coded()) break;
    if (e == 0) {
      items.push_back("");
      items.push_back("");
      continue;
    }
    items.push_back(rtrim(atom_name(p, unique_atom(cx, e))));
    const std::string code = ptext::trim(ibcent_sym(cx, e));
    items.push_back(code.empty() || code == "55501" ? std::string() : "SYM_" + code);
  }
  std::string d;
  for (const std::string& s : items) d += " " + rtrim(s);
  d = rtrim(d);
  // The shortest of two alike bonds belongs in first position.
  const std::string c1 = chem4(p, unique_atom(cx, pr.ax1)), c2 = chem4(p, unique_atom(cx, pr.ax2));
  const std::string o1 = chem4(p, a.AXAT[0]), o2 = chem4(p, a.AXAT[1]);
  if (c1 == c2 && o1 == o2 && c1 == o1)
    d += "  shortest " + rtrim(a.CHEM) + "-" + o1 + " bond should be in first position";
  return d;
}

void nonstandard_axes_warning(ZernaState& st, int count, const std::string& advice) {
  if (count <= 0) return;
  warning(st, UNIT_LISTING, fio::fmt("(A,I4,3X,A)", {"Local Axes for ", count, "atoms are not standard/optimal"}),
          " in molecular parameters file", advice);
}

void chirality_once(AxesContext& cx) {
  if (cx.rec.chirality_set == 0) set_chirality(cx, cx.params.NATOM);
}

std::vector<std::string> class_lines(const ZernaState& st, const std::string& start, const std::vector<int>& members,
                                     const std::string& tail) {
  std::vector<std::string> out;
  std::string line = start;
  for (size_t m = 0; m < members.size(); ++m) {
    const AtomRec& a = st.params.ATOME[static_cast<size_t>(members[m] - 1)];
    line = rtrim(line) + fio::fmt("(A,A,I5)", {"  ", ptext::pad(a.NAME, 5), a.NRES});
    if ((m + 1) % 6 == 0 || m + 1 == members.size()) {
      out.push_back(rtrim(line) + tail);
      line = start;
    }
  }
  return out;
}

std::vector<int> class_members(const ZernaState& st, const KindTable& ref_of, int r, int kind, bool same_chem) {
  std::vector<int> m;
  const Params& p = st.params;
  // H and D share populations and radial functions: one class.
  const std::string rc = chemistry_type(p, r);
  for (int j = 1; j <= p.NATOM && static_cast<size_t>(j) <= ref_of.size(); ++j) {
    if (ref_of[static_cast<size_t>(j - 1)][static_cast<size_t>(kind - 1)] != r) continue;
    if (same_chem && chemistry_type(p, j) != rc) continue;
    m.push_back(j);
  }
  return m;
}

int class_count(const KindTable& class_size, int kind) {
  int n = 0;
  for (const auto& r : class_size) n += r[static_cast<size_t>(kind - 1)];
  return n;
}

int store_symmetries(ZernaState& st, AxesContext& cx, const GenTolerances& t) {
  int nonstd = 0;
  for (int i = 1; i <= st.params.NATOM; ++i) {
    const AxesProposal p = propose_axes(st, cx, i, t);
    st.params.ATOME[static_cast<size_t>(i - 1)].SITESYM = p.sym;
    if (p.same == 0) ++nonstd;
  }
  return nonstd;
}

}  // namespace zerna
