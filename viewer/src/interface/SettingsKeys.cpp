#include "interface/SettingsKeys.h"

#include <QColor>
#include <QFont>

#include "commons/GlobalConfig.h"
#include "interface/Interface.h"
#include "molecule/Atom.h"
#include "viewer/Viewer.h"
#include "stubs/mapOps.h"

const QStringList& settingsGroups() {
  static const QStringList groups = {"GLOBAL", "GEOM",   "RENDER", "LIGHTS", "MISC",      "FOG",     "ATOMS",
                                     "CONFIG", "CPBP",   "LABELS", "MAPOPS", "SECSTRUCT", "TOPOLOGY"};
  return groups;
}

const QStringList& atomColourKeys() {
  static const QStringList keys = {
      "H",  "D",  "Li", "Na", "K",  "Cs", "Rb", "Fr", "Be", "Mg", "Ca", "Sr",  "Ba", "Ra",  "Sc", "Y",  "Ti",
      "Zr", "Hf", "Rf", "V",  "Nb", "Ta", "Db", "Cr", "Mo", "W",  "Sg", "Mn",  "Tc", "Re",  "Bh", "Fe", "Ru",
      "Os", "Hs", "Co", "Rh", "Ir", "Mt", "Ni", "Pd", "Pt", "Ds", "Cu", "Ag",  "Au", "Rg",  "Zn", "Cd", "Hg",
      "B",  "Al", "Ga", "In", "Tl", "C",  "Si", "Ge", "Sn", "Pb", "N",  "P",   "As", "Sb",  "Bi", "O",  "S",
      "Se", "Te", "Po", "F",  "Cl", "Br", "I",  "At", "He", "Ne", "Ar", "Kr",  "Xe", "Rn",  "La", "Ac", "Ce",
      "Th", "Pr", "Pa", "Nd", "U",  "Unk", "Pm", "Np", "Sm", "Pu", "Eu", "Am", "Gd", "Cm",  "Tb", "Bk", "Dy",
      "Cf", "Ho", "Es", "Er", "Fm", "Tm", "Md", "Yb", "No", "Lu", "Lr", "Dum", "Q",  "QLp", "Cp"};
  return keys;
}

namespace {

using V = QVariant;
const Viewer& view(const Interface& w) { return *w.getViewer(); }

std::vector<SettingsKey> buildKeys() {
  std::vector<SettingsKey> k;
  auto add = [&k](const char* group, QString key, std::function<QVariant(const Interface&)> f) {
    k.push_back({group, std::move(key), std::move(f)});
  };
  add("GLOBAL", "workdir", [](const Interface& w) { return V(view(w).getWorkdir()); });
  add("GLOBAL", "colormode", [](const Interface& w) { return V(view(w).getAtomColorMode()); });
  add("GLOBAL", "allcolor", [](const Interface& w) { return V(view(w).getAllAtomsColor()); });
  add("GEOM", "position", [](const Interface& w) { return V(w.pos()); });
  add("GEOM", "size", [](const Interface& w) { return V(w.size()); });
  add("GEOM", "globalstate", [](const Interface& w) { return V(w.saveState(1)); });
  add("RENDER", "viewmode", [](const Interface& w) { return V(view(w).getViewMode_i() == 1 ? 1 : 0); });
  add("RENDER", "sphrad", [](const Interface& w) { return V(view(w).getSpheresRadius()); });
  add("RENDER", "sphres", [](const Interface& w) { return V(view(w).getSpheresRes()); });
  add("RENDER", "tubrad", [](const Interface& w) { return V(view(w).getTubesRadius()); });
  add("RENDER", "tubres", [](const Interface& w) { return V(view(w).getTubesRes()); });
  add("RENDER", "linew", [](const Interface& w) { return V(view(w).getLineswidth()); });
  add("RENDER", "smooth", [](const Interface& w) { return V(view(w).getSmoothCheck()); });
  add("RENDER", "ellproba", [](const Interface& w) { return V(view(w).getEllipsProba()); });
  add("RENDER", "ellres", [](const Interface& w) { return V(static_cast<float>(view(w).getEllipsRes())); });
  add("RENDER", "ellaxisdrawn", [](const Interface& w) { return V(view(w).getEllipsAxisdrawn()); });
  add("RENDER", "isoatomsdrawn", [](const Interface& w) { return V(view(w).getIsoAtomsdrawn()); });
  add("RENDER", "ellaxiscolor", [](const Interface& w) { return V(view(w).getEllipsAxiscolor()); });
  add("RENDER", "scalevdw", [](const Interface& w) { return V(view(w).getVdwScale()); });
  add("LIGHTS", "ambcol", [](const Interface& w) { return V(view(w).getAmbient()); });
  add("LIGHTS", "specol", [](const Interface& w) { return V(view(w).getSpecular()); });
  add("LIGHTS", "glligh1", [](const Interface& w) { return V(view(w).getLight1enabled()); });
  add("LIGHTS", "ambcol1", [](const Interface& w) { return V(view(w).getLight1ambiant()); });
  add("LIGHTS", "difcol1", [](const Interface& w) { return V(view(w).getLight1diffuse()); });
  add("LIGHTS", "light1x", [](const Interface& w) { return V(view(w).getLight1pos()(0)); });
  add("LIGHTS", "light1y", [](const Interface& w) { return V(view(w).getLight1pos()(1)); });
  add("LIGHTS", "light1z", [](const Interface& w) { return V(view(w).getLight1pos()(2)); });
  add("LIGHTS", "glligh2", [](const Interface& w) { return V(view(w).getLight2enabled()); });
  add("LIGHTS", "ambcol2", [](const Interface& w) { return V(view(w).getLight2ambiant()); });
  add("LIGHTS", "difcol2", [](const Interface& w) { return V(view(w).getLight2diffuse()); });
  add("LIGHTS", "light2x", [](const Interface& w) { return V(view(w).getLight2pos()(0)); });
  add("LIGHTS", "light2y", [](const Interface& w) { return V(view(w).getLight2pos()(1)); });
  add("LIGHTS", "light2z", [](const Interface& w) { return V(view(w).getLight2pos()(2)); });
  add("LIGHTS", "shin", [](const Interface& w) { return V(view(w).getShininess()); });
  add("MISC", "bgcol", [](const Interface& w) { return V(view(w).getBackgroundColor()); });
  add("MISC", "toolcol", [](const Interface& w) { return V(view(w).getToolscolor()); });
  add("MISC", "selcol", [](const Interface& w) { return V(view(w).getSelectcolor()); });
  add("MISC", "gocol", [](const Interface& w) { return V(view(w).getCaptioncolor()); });
  add("MISC", "daxiscol", [](const Interface& w) { return V(view(w).getDefaxiscolor(0)); });
  add("MISC", "daxiscol1", [](const Interface& w) { return V(view(w).getDefaxiscolor(1)); });
  add("MISC", "oaxiscol", [](const Interface& w) { return V(view(w).getOrthaxiscolor(0)); });
  add("MISC", "oaxiscol1", [](const Interface& w) { return V(view(w).getOrthaxiscolor(1)); });
  add("MISC", "oaxiscol2", [](const Interface& w) { return V(view(w).getOrthaxiscolor(2)); });
  add("MISC", "daxislabels", [](const Interface& w) { return V(view(w).getDefaxisLabels()); });
  add("MISC", "oaxislabels", [](const Interface& w) { return V(view(w).getOrthaxisLabels()); });
  add("MISC", "oaxisradius", [](const Interface& w) { return V(view(w).getOrthaxisradius()); });
  add("MISC", "oaxislength", [](const Interface& w) { return V(view(w).getOrthaxislenght()); });
  add("MISC", "daxisradius", [](const Interface& w) { return V(view(w).getDefaxisradius()); });
  add("MISC", "vz2dcolor", [](const Interface& w) { return V(view(w).getVz2dColor()); });
  add("MISC", "vz2dtransp", [](const Interface& w) { return V(view(w).getVz2dTransp()); });
  add("FOG", "fogenabled", [](const Interface& w) { return V(view(w).isFogEnabled()); });
  add("FOG", "fogcolor", [](const Interface& w) { return V(view(w).getFogColor()); });
  for (const QString& symbol : atomColourKeys()) {
    const QString entry = symbol == "Cp" ? "cp" : symbol;
    add("ATOMS", symbol, [entry](const Interface&) {
      const atomProperties* p = Atom::properties.value(entry, nullptr);
      return V(p ? p->color : QColor(Qt::gray));
    });
  }
  auto cfgText = [&add](const char* key, QString Configuration::*m) {
    add("CONFIG", key, [m](const Interface&) { return V(Global_Config->*m); });
  };
  auto cfgFlag = [&add](const char* key, bool Configuration::*m) {
    add("CONFIG", key, [m](const Interface&) { return V(Global_Config->*m); });
  };
  cfgText("updateurl", &Configuration::updateUrl);
  cfgFlag("autoupdate", &Configuration::autoUpdate);
  cfgText("vzernapath", &Configuration::vzernaPath);
  cfgText("izernapath", &Configuration::izernaPath);
  cfgText("zernapath", &Configuration::zernaPath);
  cfgText("tandrelpath", &Configuration::tandrelPath);
  cfgText("vzernatab", &Configuration::tablePath);
  cfgText("vzernawav", &Configuration::wavePath);
  cfgText("vzernavdw", &Configuration::vdwPath);
  cfgFlag("tb_dist", &Configuration::tb_dist);
  cfgFlag("tb_angl", &Configuration::tb_angl);
  cfgFlag("tb_tors", &Configuration::tb_tors);
  cfgFlag("tb_rigb", &Configuration::tb_rigb);
  cfgFlag("tb_ellips", &Configuration::tb_ellips);
  cfgFlag("tb_defaxis", &Configuration::tb_defaxis);
  cfgFlag("tb_orthaxis", &Configuration::tb_orthaxis);
  cfgFlag("tb_labels", &Configuration::tb_labels);
  cfgFlag("tb_sel_dist", &Configuration::tb_sel_dist);
  cfgFlag("tb_sel_rigb", &Configuration::tb_sel_rigb);
  cfgFlag("tb_sel_ellips", &Configuration::tb_sel_ellips);
  cfgFlag("tb_sel_defaxis", &Configuration::tb_sel_defaxis);
  cfgFlag("tb_sel_orthaxis", &Configuration::tb_sel_orthaxis);
  cfgFlag("tb_sel_labels", &Configuration::tb_sel_labels);
  for (int i = 0; i < 10; ++i) {
    add("CPBP", "cpbpcolor" + QString::number(i), [i](const Interface& w) { return V(view(w).getCpBpColor(i)); });
    add("CPBP", "cpbpshow" + QString::number(i), [i](const Interface& w) { return V(view(w).getCpBpShow(i)); });
  }
  add("CPBP", "cpsize", [](const Interface& w) { return V(view(w).getCpSize()); });
  add("CPBP", "bpthickness", [](const Interface& w) { return V(view(w).getBpThickness()); });
  add("CPBP", "ellipsoidsCps", [](const Interface& w) { return V(view(w).getEllipsoidCps()); });
  add("CPBP", "axisCps", [](const Interface& w) { return V(view(w).getAxisCps()); });
  add("LABELS", "fgcol", [](const Interface& w) { return V(view(w).getForegroundColor()); });
  add("LABELS", "labelcol", [](const Interface& w) { return V(view(w).getLabelcolor()); });
  add("LABELS", "cpslabelcol", [](const Interface& w) { return V(view(w).getCpsLabelcolor()); });
  add("LABELS", "captlabelcol", [](const Interface& w) { return V(view(w).getCaptionTextscolor()); });
  add("LABELS", "showselec", [](const Interface& w) { return V(view(w).getShowselection()); });
  add("LABELS", "labelfonts", [](const Interface& w) { return V(view(w).getFontAtms()); });
  add("LABELS", "captionsfonts", [](const Interface& w) { return V(view(w).getFontMeas()); });
  add("LABELS", "cpsfonts", [](const Interface& w) { return V(view(w).getFontCps()); });
  add("LABELS", "textsfonts", [](const Interface& w) { return V(view(w).getFontTxts()); });
  add("LABELS", "labscompo", [](const Interface& w) { return V(view(w).getAtmLabelsCompo()); });
  add("LABELS", "cpscompo", [](const Interface& w) { return V(view(w).getCpsLabelsCompo()); });
  for (int i : {2, 3, 4})
    add("MAPOPS", "op" + QString::number(i), [i](const Interface& w) { return V(w.getMapOps()->getOp(i)); });
  for (int i : {1, 2, 3, 4})
    add("MAPOPS", "scal" + QString::number(i), [i](const Interface& w) { return V(w.getMapOps()->getScal(i)); });
  add("SECSTRUCT", "helixSR", [](const Interface& w) { return V(view(w).getHelixSmallRad()); });
  add("SECSTRUCT", "helixBR", [](const Interface& w) { return V(view(w).getHelixBigRad()); });
  add("SECSTRUCT", "helixmarg", [](const Interface& w) { return V(view(w).getHelixMargin()); });
  add("SECSTRUCT", "helixcol", [](const Interface& w) { return V(view(w).getHelixColor()); });
  add("SECSTRUCT", "sheetSR", [](const Interface& w) { return V(view(w).getSheetSmallRad()); });
  add("SECSTRUCT", "sheetBR", [](const Interface& w) { return V(view(w).getSheetBigRad()); });
  add("SECSTRUCT", "sheetmarg", [](const Interface& w) { return V(view(w).getSheetMargin()); });
  add("SECSTRUCT", "sheetcol", [](const Interface& w) { return V(view(w).getSheetColor()); });
  add("SECSTRUCT", "turnSR", [](const Interface& w) { return V(view(w).getTurnSmallRad()); });
  add("SECSTRUCT", "turnBR", [](const Interface& w) { return V(view(w).getTurnBigRad()); });
  add("SECSTRUCT", "turncol", [](const Interface& w) { return V(view(w).getTurnColor()); });
  add("SECSTRUCT", "loopSR", [](const Interface& w) { return V(view(w).getLoopSmallRad()); });
  add("SECSTRUCT", "loopBR", [](const Interface& w) { return V(view(w).getLoopBigRad()); });
  add("SECSTRUCT", "loopcol", [](const Interface& w) { return V(view(w).getLoopColor()); });
  add("SECSTRUCT", "sssmooth", [](const Interface& w) { return V(view(w).getSsSmoothing()); });
  add("TOPOLOGY", "tpiacolormode", [](const Interface& w) { return V(view(w).getTopoIaColorMode()); });
  add("TOPOLOGY", "tpiacolor", [](const Interface& w) { return V(view(w).getTopoIaColor()); });
  add("TOPOLOGY", "tpiatrans", [](const Interface& w) { return V(view(w).getTopoIaTransparency()); });
  add("TOPOLOGY", "tpptsS", [](const Interface& w) { return V(view(w).getTopoPtsSize()); });
  add("TOPOLOGY", "tplinesD", [](const Interface& w) { return V(view(w).getTopoLinesDensity()); });
  add("TOPOLOGY", "tplinesW", [](const Interface& w) { return V(view(w).getTopoLinesWidth()); });
  add("TOPOLOGY", "tpradcolormode", [](const Interface& w) { return V(view(w).getTopoRadColorMode()); });
  add("TOPOLOGY", "tpradcolor", [](const Interface& w) { return V(view(w).getTopoRadColor()); });
  add("TOPOLOGY", "tpradtrans", [](const Interface& w) { return V(view(w).getTopoRadTransparency()); });
  add("TOPOLOGY", "tpradshad", [](const Interface& w) { return V(view(w).getTopoRadShading()); });
  add("TOPOLOGY", "tpradstyle", [](const Interface& w) { return V(view(w).getTopoRadStyle()); });
  add("TOPOLOGY", "tpshowNormals", [](const Interface& w) { return V(view(w).getTopoShowNormals()); });
  add("TOPOLOGY", "tpnormalscolor", [](const Interface& w) { return V(view(w).getTopoNormalsColor()); });
  return k;
}

}  // namespace

const std::vector<SettingsKey>& settingsKeys() {
  static const std::vector<SettingsKey> keys = buildKeys();
  return keys;
}
