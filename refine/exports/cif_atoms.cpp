// Atom sites and displacement parameters of the CIF.
#include "exports/cif_atoms.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/numtext.h"
#include "Lib/text.h"
#include "commands/cmd_text.h"
#include "exports/cif_numbers.h"
#include "exports/export_common.h"
#include "exports/export_file.h"
#include "geometry/covariance.h"
#include "model/anharmonic.h"
#include "model/atoms.h"
#include "model/electroneutrality.h"
#include "sitesymmetry/crystal_site.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

constexpr float k8pi2 = static_cast<float>(8.0 * 3.14159265358979323846 * 3.14159265358979323846);

bool is_hydrogen(const AtomRec& a) { return zlib::is_hydrogen_isotope(a.CHEM); }

int variable_of(const ZernaState& st, int p) {
  const auto& k = st.refinement.KIREF;
  return p >= 1 && static_cast<size_t>(p) <= k.size() ? k[static_cast<size_t>(p - 1)] : 0;
}

int position(const std::vector<int32_t>& list, size_t idx) { return idx < list.size() ? list[idx] : 0; }

// A population that a valence or multipole link ties to a reference atom's
// (CONVAL, AVEPVM and their kin) has no variable of its own: it is the
// reference's population times the ratio of their weights, as the shift
// step sets it. The reference's position and that ratio, or 0 (also for a
// reference that is itself linked, which the check pass never leaves).
int tied_population(const ZernaState& st, int p, float& ratio) {
  const Params& pa = st.params;
  const auto& xyz = st.indices.xyz;
  const int npop = st.param_ref.NPOPAT;
  if (xyz.empty() || pa.NATOM <= 0 || npop <= 0) return 0;
  const int stride = npop + 10, off = p - xyz[0];
  if (off < 0 || off >= stride * pa.NATOM || off % stride < 10) return 0;
  const int i = off / stride, k = off % stride - 10;
  const auto& plm = st.indices.ind_plm;
  const size_t at = static_cast<size_t>(i * npop + k);
  if (at >= plm.size() || plm[at] != p || static_cast<size_t>(i) >= pa.ATOME.size()) return 0;
  auto link = [&](const AtomRec& a) { return k < 2 ? a.VLINK : a.MLINK; };
  const int ref = link(pa.ATOME[static_cast<size_t>(i)]);
  if (ref < 1 || ref > pa.NATOM || ref == i + 1 || static_cast<size_t>(ref) > pa.ATOME.size()) return 0;
  if (link(pa.ATOME[static_cast<size_t>(ref - 1)]) != 0) return 0;
  const size_t rat = static_cast<size_t>((ref - 1) * npop + k);
  if (rat >= plm.size()) return 0;
  ratio = riding_population_factor(st, i, ref - 1);
  return plm[rat];
}

// An occupancy that a CONOCC or SUMOCC link ties to a reference atom's has
// no variable of its own: it is the reference's occupancy or one minus it,
// as the shift step sets it. The reference's position, or 0.
int tied_occupancy(const ZernaState& st, int p) {
  const Params& pa = st.params;
  const auto& occ = st.indices.occ;
  const size_t n = std::min({occ.size(), pa.ATOME.size(), static_cast<size_t>(std::max(pa.NATOM, 0))});
  if (p < 1) return 0;
  for (size_t i = 0; i < n; ++i) {
    if (occ[i] != p) continue;
    const int ref = std::abs(pa.ATOME[i].QLINK);
    if (ref < 1 || static_cast<size_t>(ref) > n || static_cast<size_t>(ref) == i + 1) return 0;
    return occ[static_cast<size_t>(ref - 1)];
  }
  return 0;
}

// Tensors of special positions that the site's own operators do not leave
// alone (U12 on a 2-fold along b): the loop keeps the model's numbers, the
// user learns which atoms a reader may find at odds with their sites.
void notice_off_site_tensors(ZernaState& st) {
  const Params& p = st.params;
  const CifParam& c = st.exports.cifparam;
  std::vector<SpaceOp> ops;
  std::string names;
  for (int i = 0; i < p.NATOM; ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    if (a.UTYPE != 2) continue;
    if (ops.empty()) ops = space_group_ops(st.symmmodule);
    const std::vector<SpaceOp> site = site_operators(ops, st.cellmodule.GDIRECT, {a.XYZ[0], a.XYZ[1], a.XYZ[2]});
    std::array<double, 6> beta{};
    for (size_t k = 0; k < 6; ++k) beta[k] = a.UIJ[k];
    if (tensor_off_site(site, beta, st.cellmodule.UIJFAC))
      names += " " + cmdtext::trim(static_cast<size_t>(i) < c.atom_names.size() ? c.atom_names[static_cast<size_t>(i)] : a.NAME);
  }
  if (names.empty()) return;
  const std::string l = " NOTICE: displacement tensor off the symmetry of its site, written unchanged to the CIF, for atoms:" + names;
  st.io.to_listing(l);
  st.io.to_console(l);
}

}  // namespace

std::vector<int> riding_carriers(const ZernaState& st) {
  const Params& p = st.params;
  std::vector<int> carrier(static_cast<size_t>(std::max(p.NATOM, 0)), 0);
  const auto& ride = st.cycle.NRIDE_ATOM_DIST;
  const auto& ik = st.refvars.IKREF;
  const auto& ka = st.refvars.KIATO;
  auto atom_of_variable = [&](int v) {
    const int q = v >= 1 && static_cast<size_t>(v) <= ik.size() ? ik[static_cast<size_t>(v - 1)] : 0;
    return q >= 1 && static_cast<size_t>(q) <= ka.size() ? ka[static_cast<size_t>(q - 1)] : 0;
  };
  for (size_t i = 0; i < carrier.size(); ++i)
    for (size_t c = 0; c < 3; ++c) {
      const int v = variable_of(st, position(st.indices.xyz, 3 * i + c));
      const int w = v >= 1 && static_cast<size_t>(v) <= ride.size() ? ride[static_cast<size_t>(v - 1)] : 0;
      const int a = atom_of_variable(w);
      if (a >= 1 && a <= p.NATOM && a != static_cast<int>(i) + 1) carrier[i] = a;
    }
  return carrier;
}

bool constrained_pair(const std::vector<int>& carrier, int a, int b) {
  auto rides = [&](int x, int y) { return x >= 1 && static_cast<size_t>(x) <= carrier.size() && carrier[static_cast<size_t>(x - 1)] == y; };
  return rides(a, b) || rides(b, a);
}

std::vector<float> linked_variances(const ZernaState& st) {
  const int nvar = st.refinement.NVAR;
  std::vector<float> var(static_cast<size_t>(std::max(nvar, 0)), 0.0f);
  const auto& diag = st.normal_matrix.DIAG;
  for (size_t v = 0; v < var.size() && v < diag.size(); ++v) var[v] = std::fabs(diag[v]);
  const CycleRecords& cy = st.cycle;
  auto at = [&](const std::vector<int32_t>& links, size_t v) { return v < links.size() ? links[v] : 0; };
  // A coordinate held at its distance to a carrier is the carrier's shift
  // plus its own, or across the bond two other variables': with the whole
  // inverse at hand its variance follows the links with their covariances.
  std::vector<bool> propagated(var.size(), false);
  if (st.options.METHOD == "LS" && st.normal_matrix.index.layout() != PairIndex::Layout::none)
    for (size_t v = 0; v < var.size(); ++v)
      if (at(cy.NRIDE_ATOM_DIST, v) > 0 || at(cy.NRIDEVAR, v) > 0) {
        const double s = propagate_variables(st, {{static_cast<int>(v) + 1, 1.0}});
        var[v] = static_cast<float>(s * s);
        propagated[v] = true;
      }
  // Equal-to links first, then factor links.
  for (size_t v = 0; v < var.size(); ++v) {
    if (propagated[v]) continue;
    const int w = at(cy.NRIDE_ATOM_DIST, v);
    if (w >= 1 && static_cast<size_t>(w) <= var.size() && var[v] == 0.0f) var[v] = var[static_cast<size_t>(w - 1)];
  }
  for (size_t v = 0; v < var.size(); ++v) {
    int w = at(cy.NFILT_PTS, v);
    if (w >= 1 && static_cast<size_t>(w) <= var.size()) {
      const float f = cy.RFILT_PTS[v];
      var[v] = f * f * var[static_cast<size_t>(w - 1)];
    }
    w = at(cy.NRIDEVAR, v);
    if (w >= 1 && static_cast<size_t>(w) <= var.size() && !propagated[v]) {
      const float f = cy.RRIDEVAR[v];
      var[v] = f * f * var[static_cast<size_t>(w - 1)];
    }
  }
  return var;
}

float parameter_su(const ZernaState& st, const std::vector<float>& var, int p) {
  if (st.options.METHOD != "LS") return 0.0f;
  float tie = 0.0f;
  if (const int r = tied_population(st, p, tie); r > 0) return std::fabs(tie) * parameter_su(st, var, r);
  if (const int r = tied_occupancy(st, p); r > 0 && r != p) return parameter_su(st, var, r);
  // A constraint applied after the last cycle (a hydrogen's U ratio) took
  // the parameter out of the refinement and set its value: no s.u.
  const auto& sel = st.refinement.KIREF01;
  if (p >= 1 && static_cast<size_t>(p) <= sel.size() && sel[static_cast<size_t>(p - 1)] == 0) {
    // A Gram-Charlier term tied to another by the site symmetry rides on it.
    const ParamAnh& h = st.param_anh;
    const auto& idx = st.indices.anhar;
    const auto it = std::find(idx.begin(), idx.end(), p);
    if (it == idx.end() || h.MAXANH <= 0) return 0.0f;
    const int e = static_cast<int>(it - idx.begin());
    float ratio = 0.0f;
    const int ref = gramc_reference(gramc_ties(st), e / h.MAXANH + 1, e % h.MAXANH + 1, ratio);
    const size_t er = static_cast<size_t>(e - e % h.MAXANH + ref - 1);
    if (ref == 0 || er >= idx.size() || idx[er] == p) return 0.0f;
    return std::fabs(ratio) * parameter_su(st, var, idx[er]);
  }
  const int v = variable_of(st, p);
  if (v <= 0 || static_cast<size_t>(v) > var.size()) return 0.0f;
  return st.stats.gof_shift * std::sqrt(var[static_cast<size_t>(v - 1)]);
}

CifAtomSu cif_atom_su(const ZernaState& st) {
  const Params& p = st.params;
  const size_t n = static_cast<size_t>(p.NATOM);
  CifAtomSu s;
  s.sxyz.assign(n, {0, 0, 0});
  s.U.assign(n, {0, 0, 0, 0, 0, 0});
  s.sU.assign(n, {0, 0, 0, 0, 0, 0});
  s.Ueq.assign(n, 0.0f);
  s.sUeq.assign(n, 0.0f);
  s.socc.assign(n, 0.0f);
  const std::vector<float> var = linked_variances(st);
  const auto& g = st.cellmodule.UIJFAC;
  const Indices& ix = st.indices;
  for (size_t i = 0; i < n; ++i) {
    const AtomRec& a = p.ATOME[i];
    for (size_t c = 0; c < 3; ++c) s.sxyz[i][c] = parameter_su(st, var, position(ix.xyz, 3 * i + c));
    for (size_t c = 0; c < 6; ++c) s.U[i][c] = g[c] != 0.0f ? a.UIJ[c] / g[c] : 0.0f;
    s.Ueq[i] = bequiv(st, static_cast<int>(i) + 1) / k8pi2;
    // The CIF's occupancy is the chemical one: the model's scaled to the site.
    const double q = exportx::site_occupancy(st, static_cast<int>(i) + 1);
    if (a.OCC != 0.0f)
      s.socc[i] = static_cast<float>(std::fabs(q / a.OCC)) * parameter_su(st, var, position(ix.occ, i));
    if (a.UTYPE == 1) {
      s.sUeq[i] = parameter_su(st, var, position(ix.uij, 6 * i)) / k8pi2;
    } else {
      for (size_t c = 0; c < 6; ++c)
        s.sU[i][c] = g[c] != 0.0f ? parameter_su(st, var, position(ix.uij, 6 * i + c)) / g[c] : 0.0f;
      s.sUeq[i] = std::sqrt((s.sU[i][0] * s.sU[i][0] + s.sU[i][1] * s.sU[i][1] + s.sU[i][2] * s.sU[i][2]) / 3.0f);
    }
  }
  return s;
}

std::vector<CifSiteState> cif_site_states(const ZernaState& st) {
  const Params& p = st.params;
  const size_t n = static_cast<size_t>(std::max(p.NATOM, 0));
  std::vector<CifSiteState> out(n);
  const std::vector<int> carrier = riding_carriers(st);
  const auto& sel = st.refinement.KIREF01;
  const auto& marks = st.restr.restrained_var;
  auto refined = [&](int q) {
    return variable_of(st, q) > 0 && q >= 1 && static_cast<size_t>(q) <= sel.size() && sel[static_cast<size_t>(q - 1)] != 0;
  };
  auto restrained = [&](int q) {
    const int v = variable_of(st, q);
    return v >= 1 && static_cast<size_t>(v) <= marks.size() && marks[static_cast<size_t>(v - 1)] != 0;
  };
  auto bit = [](const std::vector<uint8_t>& v, size_t i, uint8_t b) { return i < v.size() && (v[i] & b) != 0; };
  const Indices& ix = st.indices;
  for (size_t i = 0; i < n; ++i) {
    CifSiteState& s = out[i];
    s.riding = carrier[i] != 0 || bit(st.cons.h_placed, i, 1);
    s.u_riding = bit(st.cons.u_riding, i, 1);
    s.special_xyz = bit(st.cons.points_site, i, 1);
    s.special_u = bit(st.cons.points_site, i, 2);
    for (size_t c = 0; c < 3; ++c) {
      const int q = position(ix.xyz, 3 * i + c);
      s.xyz_refined = s.xyz_refined || refined(q);
      s.restrained_xyz = s.restrained_xyz || restrained(q);
    }
    const size_t nu = p.ATOME[i].UTYPE == 2 ? 6 : 1;
    for (size_t c = 0; c < nu; ++c) {
      const int q = position(ix.uij, 6 * i + c);
      s.u_refined = s.u_refined || refined(q);
      s.restrained_u = s.restrained_u || restrained(q);
    }
    // A riding coordinate is no variable of its own, nor a riding U.
    if (s.riding) s.xyz_refined = false;
    if (s.u_riding) s.u_refined = false;
  }
  return out;
}

std::string hydrogen_treatment(const ZernaState& st, const std::vector<CifSiteState>& sites) {
  int nh = 0, nx = 0, nu = 0, nc = 0;
  for (size_t i = 0; i < sites.size() && i < st.params.ATOME.size(); ++i) {
    if (!is_hydrogen(st.params.ATOME[i])) continue;
    const CifSiteState& s = sites[i];
    ++nh;
    if (s.xyz_refined) ++nx;
    if (s.u_refined) ++nu;
    if (s.riding || s.u_riding) ++nc;
  }
  if (nh == 0) return "undef ";
  if (nx == nh && nu == nh) return "refall";
  if (nx == nh && nu == 0) return "refxyz";
  if (nx == 0 && nu == nh) return "refU  ";
  if (nx == 0 && nu == 0) return nc > 0 ? "constr" : "noref ";
  return "mixed ";
}

std::string posn_flags(const CifSiteState& s) {
  std::string f;
  if (s.restrained_xyz) f += 'D';
  if (s.riding) f += 'R';
  if (s.special_xyz) f += 'S';
  return f.empty() ? "." : f;
}

std::string adp_flags(const CifSiteState& s) {
  std::string f;
  if (s.special_u) f += 'T';
  if (s.restrained_u) f += 'U';
  return f.empty() ? "." : f;
}

void cif_labels(ZernaState& st) {
  const Params& p = st.params;
  CifParam& c = st.exports.cifparam;
  std::vector<int> nres;
  for (int i = 0; i < p.NATOM; ++i) nres.push_back(p.ATOME[static_cast<size_t>(i)].NRES);
  c.single_residue = 1;
  for (int r : nres)
    if (r != nres.front()) c.single_residue = 0;
  c.nd = zlib::number_digits_nres(nres);
  c.atom_names.assign(static_cast<size_t>(p.NATOM), std::string());
  for (int i = 0; i < p.NATOM; ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    std::string l = c.single_residue ? cmdtext::trim(a.NAME)
                                     : cmdtext::trim(a.NAME) + "_" + cmdtext::trim(fio::fmt_i(a.NRES, 4));
    if (l.size() > 10) l.resize(10);
    c.atom_names[static_cast<size_t>(i)] = l;
  }
  // A dummy atom is a site of the CIF under its own name (D and its number
  // when it has none); a name an atom's label or an earlier dummy already
  // has gets "_D" and the dummy's number, so that every label is one site.
  auto taken = [&](const std::string& l) {
    auto same = [&](const std::string& o) { return cmdtext::upper(o) == cmdtext::upper(l); };
    return std::any_of(c.atom_names.begin(), c.atom_names.end(), same) ||
           std::any_of(c.dummy_names.begin(), c.dummy_names.end(), same);
  };
  c.dummy_names.clear();
  for (int j = 1; j <= p.NDUM; ++j) {
    const std::string name = static_cast<size_t>(j) <= p.DUMATO.size() ? cmdtext::trim(p.DUMATO[static_cast<size_t>(j - 1)]) : "";
    std::string l = name.empty() ? "D" + std::to_string(j) : name;
    if (taken(l)) {
      const std::string base = l;
      while (taken(l)) l += "_D" + std::to_string(j);
      st.io.to_listing(fio::free_line({"CIF: dummy atom ", std::to_string(j), " ", base,
                                       " has the label of another site; written as ", l}));
    }
    c.dummy_names.push_back(l);
  }
}

void cif_atom_loops(ZernaState& st, ExportFile& f, const CifAtomSu& su, const Mat3f& R,
                    const std::array<float, 3>& t, bool axis_dummies) {
  const Params& p = st.params;
  const CifParam& c = st.exports.cifparam;
  bool mult = false, aniso = false;
  for (int i = 0; i < p.NATOM; ++i) {
    if (p.ATOME[static_cast<size_t>(i)].MULT >= 2.0f) mult = true;
    if (p.ATOME[static_cast<size_t>(i)].UTYPE == 2) aniso = true;
  }
  f.line("");
  f.line("loop_");
  f.lines({"_atom_site_type_symbol      ", "_atom_site_label            ", "_atom_site_fract_x          ",
           "_atom_site_fract_y          ", "_atom_site_fract_z          ", "_atom_site_U_iso_or_equiv   ",
           "_atom_site_adp_type         ", "_atom_site_occupancy        "});
  if (mult) f.line("_atom_site_site_symmetry_multiplicity ");  // per cell: the distinct positions of the site
  f.lines({"_atom_site_calc_flag        ", "_atom_site_refinement_flags_posn  ", "_atom_site_refinement_flags_adp  ",
           "_atom_site_disorder_assembly", "_atom_site_disorder_group   "});
  const float sfull = std::max(0.2f, st.exports.s_full);
  const std::vector<CifSiteState> sites = cif_site_states(st);
  auto append = [](std::string& line, const std::string& text) { line = cmdtext::rtrim(line) + " " + cmdtext::rtrim(text); };
  for (int i = 0; i < p.NATOM; ++i) {
    const size_t k = static_cast<size_t>(i);
    const AtomRec& a = p.ATOME[k];
    const std::string sym = k < st.chem.FORMUAT.size() ? cmdtext::pad(st.chem.FORMUAT[k].SYMBOL, 2) : cmdtext::pad(a.CHEM, 2);
    const std::string label = c.atom_names[k];
    if (static_cast<int>(cmdtext::trim(label).size()) > c.nd + 5)
      f.cut("atom label", "'" + label + "' in a column of " + std::to_string(c.nd + 5));
    std::string line = sym + " " + cmdtext::pad(label, static_cast<size_t>(c.nd + 5)) + " ";
    std::array<float, 3> x;
    for (int r = 0; r < 3; ++r)
      x[static_cast<size_t>(r)] = R[r][0] * a.XYZ[0] + R[r][1] * a.XYZ[1] + R[r][2] * a.XYZ[2] + t[static_cast<size_t>(r)];
    static const char* const kFract[3] = {"fract_x", "fract_y", "fract_z"};
    for (size_t q = 0; q < 3; ++q) {
      int nn2 = 5;
      append(line, f.num(sig_cif_nn12(x[q], su.sxyz[k][q], 3, nn2), kFract[q], x[q]));
    }
    int nn2 = 5;
    append(line, f.num(sig_cif_nn12(su.Ueq[k], su.sUeq[k], 3, nn2), "U_iso_or_equiv", su.Ueq[k]));
    line = cmdtext::rtrim(line) + (a.UTYPE == 2 ? " Uani" : " Uiso");
    // The chemical occupancy and the sites in the cell, as a reader expands
    // them: a model whose occupancy carries the site-symmetry factor (0.5 on
    // an inversion centre, multiplicity 1) holds a whole atom there.
    // A refined occupancy goes with its s.u.; a fixed one as held (0.5,
    // 0.6017), so that a reader gets back the model's value.
    const double occ = exportx::site_occupancy(st, i + 1);
    const float socc = k < su.socc.size() ? su.socc[k] : 0.0f;
    if (socc > 0.0f) {
      int nn2 = 4;
      append(line, f.num(sig_cif_nn12(static_cast<float>(occ), socc, 3, nn2), "occupancy", occ));
    } else if (std::fabs(occ - 1.0) < 5e-5) {
      line += " 1";
    } else {
      std::string t = cmdtext::trim(f.F(occ, 7, 4, "occupancy"));
      while (t.size() > 1 && t.back() == '0') t.pop_back();
      append(line, t);
    }
    if (mult) line += f.I(static_cast<long long>(exportx::cell_copies(st, i + 1).size()), 3, "multiplicity");
    const bool hyd = sym == "H " || sym == "D ";
    line += " ";
    line += hyd && su.Ueq[k] / sfull > 0.1f ? " calc" : " d   ";
    line += " " + posn_flags(sites[k]) + " " + adp_flags(sites[k]);
    const int group = k < st.disorder.IDISOR.size() ? st.disorder.IDISOR[k] : 0;
    line += " ." + (group > 0 ? f.I(group, 2, "disorder group") : std::string(" ."));
    if (line.size() > 78) zlib::multiblanks_remove(line);
    f.line(cmdtext::rtrim(line));
  }
  // Dummy atoms named as axis atoms: the local-axes loop names them by
  // their own names, and a reader must find them among the sites.
  for (int j = 1; axis_dummies && j <= p.NDUM && static_cast<size_t>(j) <= p.DUMXYZ.size(); ++j) {
    bool named = false;
    for (int i = 0; i < p.NATOM && !named; ++i)
      for (int k = 0; k < 2; ++k)
        if (std::abs(p.ATOME[static_cast<size_t>(i)].AXAT[static_cast<size_t>(k)]) == p.NATOM + j) named = true;
    if (!named) continue;
    const std::array<float, 3>& d = p.DUMXYZ[static_cast<size_t>(j - 1)];
    std::string line = ". " + c.dummy_names[static_cast<size_t>(j - 1)];
    for (int r = 0; r < 3; ++r)
      line += " " + cmdtext::trim(f.F(R[r][0] * d[0] + R[r][1] * d[1] + R[r][2] * d[2] + t[static_cast<size_t>(r)], 10, 6,
                                      "dummy coordinate"));
    line += " . . 0";
    if (mult) line += " .";
    line += " dum . . . .";
    f.line(line);
  }
  if (!aniso) return;
  f.line("");
  f.lines({"loop_ ", "_atom_site_aniso_label ", "_atom_site_aniso_U_11 ", "_atom_site_aniso_U_22 ",
           "_atom_site_aniso_U_33 ", "_atom_site_aniso_U_12 ", "_atom_site_aniso_U_13 ", "_atom_site_aniso_U_23 "});
  for (int i = 0; i < p.NATOM; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (p.ATOME[k].UTYPE != 2) continue;
    std::string line = c.atom_names[k];
    for (size_t q = 0; q < 6; ++q) {
      int nn2 = 5;
      const std::string v = sig_cif_nn12(su.U[k][q], su.sU[k][q], 3, nn2);
      line = cmdtext::rtrim(line) + " " + v.substr(0, std::min(v.size(), static_cast<size_t>(std::max(nn2, 0))));
    }
    if (line.size() > 79) zlib::multiblanks_remove(line);
    f.line(cmdtext::rtrim(line));
  }
  notice_off_site_tensors(st);
}

}  // namespace zerna
