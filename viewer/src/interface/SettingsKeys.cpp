/*
 * Builds one table that ties each settings key to a function reading its current value and, for
 * display keys, to a function putting the stored value back into the view. buildKeys makes the
 * rows with their readers, restorers makes a separate list of named restore functions, and
 * inReadingOrder joins the two by "GROUP/key" and orders the rows. settingsKeys does this once and
 * then hands out the same table. Building only stores functions: the viewer and Global_Config are
 * touched when a row's function is called. A new display key needs an entry in both lists under
 * the same name.
 */
#include "interface/SettingsKeys.h"

#include <QColor>
#include <QFont>
#include <QSettings>

#include "commons/GlobalConfig.h"
#include "commons/UsefullFunctions.h"
#include "interface/Interface.h"
#include "molecule/Atom.h"
#include "viewer/Viewer.h"
#include "maps/mapOps.h"

// The order here is also the order of the groups in the final table, since inReadingOrder walks
// this list. MISC has to stay before FOG: restoring "bgcol" also sets the fog, and the stored fog
// values must come after it to win. A row whose group is not listed here is dropped from the table
// without a message.
const QStringList& settingsGroups() {
  static const QStringList groups = {"GLOBAL", "GEOM",   "RENDER", "LIGHTS", "MISC",      "FOG",     "ATOMS",
                                     "CONFIG", "CPBP",   "LABELS", "MAPOPS", "SECSTRUCT", "TOPOLOGY"};
  return groups;
}

// Both buildKeys and restorers loop over this list, so a symbol added here gets its reader and its
// restorer together. Each symbol may appear only once: two equal symbols would give two rows and
// two restorers that all match each other, and so four rows in the table.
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
// Dereferences the viewer without a null test, so the window must already have its viewer when a
// row's value is read. Building the table does not call this.
const Viewer& view(const Interface& w) { return *w.getViewer(); }

// Makes the rows with their readers only; the restore part stays empty until inReadingOrder fills
// it. The order of the rows matters just for keys without a restorer, which keep it within their
// group.
std::vector<SettingsKey> buildKeys() {
  std::vector<SettingsKey> k;
  // The reader is moved into the row and runs long after this function has returned, so the
  // functions passed in must capture by value, never by reference to a local.
  auto add = [&k](const char* group, QString key, std::function<QVariant(const Interface&)> f) {
    k.push_back({group, std::move(key), std::move(f), {}});
  };
  // Has no entry in restorers, so this row ends up behind the three other GLOBAL rows although it
  // is added first.
  add("GLOBAL", "workdir", [](const Interface& w) { return V(view(w).getWorkdir()); });
  add("GLOBAL", "colormode", [](const Interface& w) { return V(view(w).getAtomColorMode()); });
  add("GLOBAL", "allcolor", [](const Interface& w) { return V(view(w).getAllAtomsColor()); });
  add("GLOBAL", "debuglog", [](const Interface&) { return V(Global_Config->debugLog); });
  // The GEOM values come from the window itself rather than from the viewer, and no restorer
  // exists for them.
  add("GEOM", "position", [](const Interface& w) { return V(w.pos()); });
  add("GEOM", "size", [](const Interface& w) { return V(w.size()); });
  // The 1 is the version number stored inside the saved state. QMainWindow::restoreState rejects a
  // state whose version differs from the one it is given, so the reader has to pass 1 as well.
  add("GEOM", "globalstate", [](const Interface& w) { return V(w.saveState(1)); });
  // Only mode 1 is kept as it is; every other mode is written as 0. A view in mode 3, for example,
  // is stored as 0 and comes back in mode 0.
  add("RENDER", "viewmode", [](const Interface& w) { return V(view(w).getViewMode_i() == 1 ? 1 : 0); });
  add("RENDER", "sphrad", [](const Interface& w) { return V(view(w).getSpheresRadius()); });
  add("RENDER", "sphres", [](const Interface& w) { return V(view(w).getSpheresRes()); });
  add("RENDER", "tubrad", [](const Interface& w) { return V(view(w).getTubesRadius()); });
  add("RENDER", "tubres", [](const Interface& w) { return V(view(w).getTubesRes()); });
  add("RENDER", "linew", [](const Interface& w) { return V(view(w).getLineswidth()); });
  add("RENDER", "smooth", [](const Interface& w) { return V(view(w).getSmoothCheck()); });
  add("RENDER", "ellproba", [](const Interface& w) { return V(view(w).getEllipsProba()); });
  // Written as a float although the restorer reads it with toInt; a whole value such as 45
  // survives the round trip unchanged.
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
  // A position is split into three numbers, one key per coordinate, and the restorer puts them
  // together again in a single call registered under the "z" key.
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
  // The first colour of each axis set has no number in its key, so "daxiscol" is index 0 and
  // "daxiscol1" is index 1. The restorers have to use the same indexes.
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
  // The key in the file is the symbol itself, while the lookup uses the entry name; they differ
  // only for "Cp", which is looked up as "cp".
  for (const QString& symbol : atomColourKeys()) {
    const QString entry = symbol == "Cp" ? "cp" : symbol;
    // entry is captured by value because the loop's copy is gone when the reader runs. The lookup
    // is made at that moment too, so a colour changed during the session is the one that gets
    // written.
    add("ATOMS", symbol, [entry](const Interface&) {
      const atomProperties* p = Atom::properties.value(entry, nullptr);
      // A symbol missing from the element table is written as gray, so the file still holds a
      // value for every symbol in the list.
      return V(p ? p->color : QColor(Qt::gray));
    });
  }
  // Takes a pointer to a member of Configuration, so one helper serves all text fields. The stored
  // function captures only that member pointer and goes through Global_Config when called, so it
  // sees the current configuration object and its current value.
  auto cfgText = [&add](const char* key, QString Configuration::*m) {
    add("CONFIG", key, [m](const Interface&) { return V(Global_Config->*m); });
  };
  // The same helper for the yes/no fields; a separate one is needed because the type of the member
  // pointer includes the type of the field.
  auto cfgFlag = [&add](const char* key, bool Configuration::*m) {
    add("CONFIG", key, [m](const Interface&) { return V(Global_Config->*m); });
  };
  cfgText("updateurl", &Configuration::updateUrl);
  cfgText("updateuser", &Configuration::updateUser);
  cfgFlag("autoupdate", &Configuration::autoUpdate);
  cfgText("vzernapath", &Configuration::vzernaPath);
  cfgText("izernapath", &Configuration::izernaPath);
  cfgText("zernapath", &Configuration::zernaPath);
  cfgText("vzernatab", &Configuration::tablePath);
  cfgText("vzernawav", &Configuration::wavePath);
  cfgText("vzernavdw", &Configuration::vdwPath);
  // From here on the file key and the field have exactly the same name. Above, they may differ:
  // "vzernatab" holds tablePath, for instance.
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
  // Gives the keys "cpbpcolor0" to "cpbpcolor9" and "cpbpshow0" to "cpbpshow9". The loop in
  // restorers has the same bound; raising only this one would write keys that are not restored.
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
  // The number in the key is the index given to getOp or getScal. The ops start at 2 and the scals
  // at 1, so the file holds "op2" to "op4" but "scal1" to "scal4". These rows have no restorer and
  // keep this order in the table.
  for (int i : {2, 3, 4})
    add("MAPOPS", "op" + QString::number(i), [i](const Interface& w) { return V(w.getMapOps()->getOp(i)); });
  for (int i : {1, 2, 3, 4})
    add("MAPOPS", "scal" + QString::number(i), [i](const Interface& w) { return V(w.getMapOps()->getScal(i)); });
  add("SECSTRUCT", "helixSR", [](const Interface& w) { return V(view(w).getHelixSmallRad()); });
  add("SECSTRUCT", "helixBR", [](const Interface& w) { return V(view(w).getHelixBigRad()); });
  // The margin is added before the colour here, but restorers lists the colour first, so the final
  // order is "helixSR", "helixBR", "helixcol", "helixmarg". The sheet keys are reordered in the
  // same way.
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
  // The names from here on must match those in restorers letter for letter, capitals included
  // ("tpptsS", "tpshowNormals"), because the two lists are joined by a case-sensitive comparison.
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


using R = std::function<void(Viewer&, QSettings&)>;

// A missing key gives an invalid QColor, which is passed on to the setter as it is.
QColor colour(QSettings& s, const char* key) { return s.value(key).value<QColor>(); }
float real(QSettings& s, const char* key, double byDefault = 0.0) {
  return static_cast<float>(s.value(key, byDefault).toDouble());
}

// The restore of each display key, group by group in reading order (one
// setter may change what another set before it: "bgcol" sets the fog too).
std::vector<std::pair<QString, R>> restorers() {
  std::vector<std::pair<QString, R>> r;
  // The name has the form "GROUP/key" and serves only to find the row from buildKeys. A name that
  // matches no row is ignored without a message, and its function never runs.
  auto add = [&r](const QString& name, R f) { r.emplace_back(name, std::move(f)); };
  add("GLOBAL/colormode", [](Viewer& v, QSettings& s) { v.setAtomColorMode_i(s.value("colormode", 0).toInt()); });
  add("GLOBAL/allcolor", [](Viewer& v, QSettings& s) { v.setAllAtomsColor(colour(s, "allcolor")); });
  // Goes straight into the global configuration, so the viewer argument is not used.
  add("GLOBAL/debuglog", [](Viewer&, QSettings& s) { Global_Config->debugLog = s.value("debuglog").toBool(); });
  add("RENDER/viewmode", [](Viewer& v, QSettings& s) { v.changeViewMode(s.value("viewmode", 0).toInt()); });
  // This default and the others in the RENDER entries apply when an older or partial file lacks
  // the key; stored values take precedence.
  add("RENDER/sphrad", [](Viewer& v, QSettings& s) { v.changeSpheresRadius_d(s.value("sphrad", 0.3).toDouble()); });
  add("RENDER/sphres", [](Viewer& v, QSettings& s) { v.changeSpheresRes(s.value("sphres", 12).toInt()); });
  add("RENDER/tubrad", [](Viewer& v, QSettings& s) { v.changeTubesRadius_d(s.value("tubrad", 0.15).toDouble()); });
  add("RENDER/tubres", [](Viewer& v, QSettings& s) { v.changeTubesRes(s.value("tubres", 10).toInt()); });
  add("RENDER/linew", [](Viewer& v, QSettings& s) { v.changeLinesWidth_d(real(s, "linew", 1.5)); });
  // The setter is given a Qt check state, so the stored flag is turned into Checked (2) or
  // Unchecked (0). A bare true would convert to 1, which is Qt::PartiallyChecked.
  add("RENDER/smooth", [](Viewer& v, QSettings& s) {
    v.changeLinesSmooth(s.value("smooth", true).toBool() ? Qt::Checked : Qt::Unchecked);
  });
  add("RENDER/ellproba", [](Viewer& v, QSettings& s) { v.changeEllipsProba(s.value("ellproba", 50).toInt()); });
  add("RENDER/ellres", [](Viewer& v, QSettings& s) { v.changeEllipsRes(s.value("ellres", 45).toInt()); });
  add("RENDER/ellaxisdrawn",
      [](Viewer& v, QSettings& s) { v.changeEllipsAxisdrawn(s.value("ellaxisdrawn", true).toBool()); });
  add("RENDER/isoatomsdrawn",
      [](Viewer& v, QSettings& s) { v.changeIsoAtomsdrawn(s.value("isoatomsdrawn", false).toBool()); });
  add("RENDER/ellaxiscolor", [](Viewer& v, QSettings& s) { v.changeEllipsAxiscolor(colour(s, "ellaxiscolor")); });
  add("RENDER/scalevdw", [](Viewer& v, QSettings& s) { v.changeSpheresVdw(s.value("scalevdw", false).toBool()); });
  add("LIGHTS/ambcol", [](Viewer& v, QSettings& s) { v.changeAmbient(colour(s, "ambcol")); });
  add("LIGHTS/glligh1", [](Viewer& v, QSettings& s) { v.changeLight1enabled(s.value("glligh1").toBool()); });
  add("LIGHTS/ambcol1", [](Viewer& v, QSettings& s) { v.changeLight1ambiant(colour(s, "ambcol1")); });
  add("LIGHTS/difcol1", [](Viewer& v, QSettings& s) { v.changeLight1diffuse(colour(s, "difcol1")); });
  // One call sets all three coordinates, reading the "x" and "y" keys from the settings itself.
  // Those two rows therefore have no restorer of their own and move to the end of LIGHTS. A
  // missing coordinate counts as 0.
  add("LIGHTS/light1z", [](Viewer& v, QSettings& s) {
    v.changeLight1pos(newfvec3(real(s, "light1x"), real(s, "light1y"), real(s, "light1z")));
  });
  add("LIGHTS/glligh2", [](Viewer& v, QSettings& s) { v.changeLight2enabled(s.value("glligh2").toBool()); });
  add("LIGHTS/ambcol2", [](Viewer& v, QSettings& s) { v.changeLight2ambiant(colour(s, "ambcol2")); });
  add("LIGHTS/difcol2", [](Viewer& v, QSettings& s) { v.changeLight2diffuse(colour(s, "difcol2")); });
  add("LIGHTS/light2z", [](Viewer& v, QSettings& s) {
    v.changeLight2pos(newfvec3(real(s, "light2x"), real(s, "light2y"), real(s, "light2z")));
  });
  // Shininess and then the specular colour come after both lights. buildKeys adds "specol" second
  // in the group, but the order in this list decides.
  add("LIGHTS/shin", [](Viewer& v, QSettings& s) { v.changeShininess(real(s, "shin")); });
  add("LIGHTS/specol", [](Viewer& v, QSettings& s) { v.changeSpecular(colour(s, "specol")); });
  // Has to come before the FOG entries, which then replace the fog settings it changes with the
  // stored ones.
  add("MISC/bgcol", [](Viewer& v, QSettings& s) { v.changeBackgroundColor(colour(s, "bgcol")); });
  add("MISC/toolcol", [](Viewer& v, QSettings& s) { v.changeToolscolor(colour(s, "toolcol")); });
  add("MISC/selcol", [](Viewer& v, QSettings& s) { v.changeSelectcolor(colour(s, "selcol")); });
  add("MISC/gocol", [](Viewer& v, QSettings& s) { v.changeCaptioncolor(colour(s, "gocol")); });
  add("MISC/daxiscol", [](Viewer& v, QSettings& s) { v.changeDefAxiscolor(0, colour(s, "daxiscol")); });
  add("MISC/daxiscol1", [](Viewer& v, QSettings& s) { v.changeDefAxiscolor(1, colour(s, "daxiscol1")); });
  add("MISC/oaxiscol", [](Viewer& v, QSettings& s) { v.changeOrthAxiscolor(0, colour(s, "oaxiscol")); });
  add("MISC/oaxiscol1", [](Viewer& v, QSettings& s) { v.changeOrthAxiscolor(1, colour(s, "oaxiscol1")); });
  add("MISC/oaxiscol2", [](Viewer& v, QSettings& s) { v.changeOrthAxiscolor(2, colour(s, "oaxiscol2")); });
  add("MISC/oaxislength", [](Viewer& v, QSettings& s) { v.changeOrthAxisLength(real(s, "oaxislength")); });
  // Both axis sets share one setter, told apart by its first argument: 1 for the "oaxis" radius
  // and 0 for the "daxis" radius. Swapping them would exchange the two stored radii.
  add("MISC/oaxisradius", [](Viewer& v, QSettings& s) { v.changeAxisRadius(1, real(s, "oaxisradius")); });
  add("MISC/daxisradius", [](Viewer& v, QSettings& s) { v.changeAxisRadius(0, real(s, "daxisradius")); });
  add("MISC/daxislabels", [](Viewer& v, QSettings& s) { v.changeDefaxisLabels(s.value("daxislabels").toBool()); });
  add("MISC/oaxislabels", [](Viewer& v, QSettings& s) { v.changeOrthaxisLabels(s.value("oaxislabels").toBool()); });
  add("MISC/vz2dcolor", [](Viewer& v, QSettings& s) { v.changeVz2dColor(colour(s, "vz2dcolor")); });
  add("MISC/vz2dtransp", [](Viewer& v, QSettings& s) { v.changeVz2dTransp(s.value("vz2dtransp").toDouble()); });
  add("FOG/fogenabled", [](Viewer& v, QSettings& s) { v.setFogEnabled(s.value("fogenabled").toBool()); });
  add("FOG/fogcolor", [](Viewer& v, QSettings& s) { v.setFogColor(colour(s, "fogcolor")); });
  for (const QString& symbol : atomColourKeys()) {
    const QString entry = symbol == "Cp" ? "cp" : symbol;
    // Changes the shared element table rather than the viewer, so anything that reads
    // Atom::properties afterwards gets the new colour. Both strings are captured by value because
    // this runs after the loop has ended.
    add("ATOMS/" + symbol, [symbol, entry](Viewer&, QSettings& s) {
      atomProperties* p = Atom::properties.value(entry, nullptr);
      const QColor c = s.value(symbol).value<QColor>();
      // Only red, green and blue are taken over, so the colour becomes opaque: a stored (200, 30,
      // 30) with alpha 128 becomes (200, 30, 30) with alpha 255. A symbol without an entry is
      // skipped, so the gray written for it has no effect.
      if (p) p->color = QColor(c.red(), c.green(), c.blue());
    });
  }
  // The keys are put together at run time as QString, while the colour helper takes a const char*,
  // so the value is read directly here. These setters take the value first and the index second,
  // the reverse of the axis colour setters above.
  for (int i = 0; i < 10; ++i) {
    const QString n = QString::number(i);
    add("CPBP/cpbpcolor" + n, [i, n](Viewer& v, QSettings& s) {
      v.changeCpBpColor(s.value("cpbpcolor" + n).value<QColor>(), i);
    });
    add("CPBP/cpbpshow" + n, [i, n](Viewer& v, QSettings& s) { v.changeCpBpShow(s.value("cpbpshow" + n).toBool(), i); });
  }
  add("CPBP/cpsize", [](Viewer& v, QSettings& s) { v.changeCpSize(s.value("cpsize").toDouble()); });
  add("CPBP/bpthickness", [](Viewer& v, QSettings& s) { v.changeBpthickness(s.value("bpthickness").toDouble()); });
  add("CPBP/ellipsoidsCps", [](Viewer& v, QSettings& s) { v.setEllipsoidCps(s.value("ellipsoidsCps").toBool()); });
  add("CPBP/axisCps", [](Viewer& v, QSettings& s) { v.setAxisCps(s.value("axisCps").toBool()); });
  add("LABELS/fgcol", [](Viewer& v, QSettings& s) { v.changeForegroundColor(colour(s, "fgcol")); });
  add("LABELS/labelcol", [](Viewer& v, QSettings& s) { v.changeLabelcolor(colour(s, "labelcol")); });
  add("LABELS/cpslabelcol", [](Viewer& v, QSettings& s) { v.changeCpsLabelcolor(colour(s, "cpslabelcol")); });
  add("LABELS/captlabelcol", [](Viewer& v, QSettings& s) { v.changeCaptionTextcolor(colour(s, "captlabelcol")); });
  // A missing font key yields a default-constructed QFont, which is the application's default
  // font.
  add("LABELS/labelfonts", [](Viewer& v, QSettings& s) { v.changeLabelsFont(s.value("labelfonts").value<QFont>()); });
  add("LABELS/cpsfonts", [](Viewer& v, QSettings& s) { v.changeCpsLabelsFont(s.value("cpsfonts").value<QFont>()); });
  add("LABELS/captionsfonts",
      [](Viewer& v, QSettings& s) { v.changeCaptionFont(s.value("captionsfonts").value<QFont>()); });
  add("LABELS/textsfonts", [](Viewer& v, QSettings& s) { v.changeTextsFont(s.value("textsfonts").value<QFont>()); });
  add("LABELS/showselec", [](Viewer& v, QSettings& s) { v.changeshowselectioninfo(s.value("showselec").toBool()); });
  // The label composition is passed on as plain text; a missing key gives an empty string.
  add("LABELS/labscompo", [](Viewer& v, QSettings& s) { v.changeAtmLabelsCompo(s.value("labscompo").toString()); });
  add("LABELS/cpscompo", [](Viewer& v, QSettings& s) { v.changeCpsLabelsCompo(s.value("cpscompo").toString()); });
  // Turns and loops have no margin key, so their groups of entries are one shorter than those of
  // helices and sheets.
  add("SECSTRUCT/helixSR", [](Viewer& v, QSettings& s) { v.changeHelixSmallRad(real(s, "helixSR")); });
  add("SECSTRUCT/helixBR", [](Viewer& v, QSettings& s) { v.changeHelixBigRad(real(s, "helixBR")); });
  add("SECSTRUCT/helixcol", [](Viewer& v, QSettings& s) { v.changeHelixColor(colour(s, "helixcol")); });
  add("SECSTRUCT/helixmarg", [](Viewer& v, QSettings& s) { v.setHelixMargin(real(s, "helixmarg")); });
  add("SECSTRUCT/sheetSR", [](Viewer& v, QSettings& s) { v.changeSheetSmallRad(real(s, "sheetSR")); });
  add("SECSTRUCT/sheetBR", [](Viewer& v, QSettings& s) { v.changeSheetBigRad(real(s, "sheetBR")); });
  add("SECSTRUCT/sheetcol", [](Viewer& v, QSettings& s) { v.changeSheetColor(colour(s, "sheetcol")); });
  add("SECSTRUCT/sheetmarg", [](Viewer& v, QSettings& s) { v.setSheetMargin(real(s, "sheetmarg")); });
  add("SECSTRUCT/turnSR", [](Viewer& v, QSettings& s) { v.changeTurnSmallRad(real(s, "turnSR")); });
  add("SECSTRUCT/turnBR", [](Viewer& v, QSettings& s) { v.changeTurnBigRad(real(s, "turnBR")); });
  add("SECSTRUCT/turncol", [](Viewer& v, QSettings& s) { v.changeTurnColor(colour(s, "turncol")); });
  add("SECSTRUCT/loopSR", [](Viewer& v, QSettings& s) { v.changeLoopSmallRad(real(s, "loopSR")); });
  add("SECSTRUCT/loopBR", [](Viewer& v, QSettings& s) { v.changeLoopBigRad(real(s, "loopBR")); });
  add("SECSTRUCT/loopcol", [](Viewer& v, QSettings& s) { v.changeLoopColor(colour(s, "loopcol")); });
  add("SECSTRUCT/sssmooth", [](Viewer& v, QSettings& s) { v.changeSsSmoothing(s.value("sssmooth").toInt()); });
  // The numbers and flags in this group have no explicit default, so a missing key gives 0 or
  // false.
  add("TOPOLOGY/tpiacolormode", [](Viewer& v, QSettings& s) { v.setTopoIaColorMode(s.value("tpiacolormode").toInt()); });
  add("TOPOLOGY/tpiacolor", [](Viewer& v, QSettings& s) { v.setTopoIaColor(colour(s, "tpiacolor")); });
  add("TOPOLOGY/tpiatrans", [](Viewer& v, QSettings& s) { v.setTopoIaTransparency(s.value("tpiatrans").toInt()); });
  add("TOPOLOGY/tpptsS", [](Viewer& v, QSettings& s) { v.setTopoPtsSize(s.value("tpptsS").toInt()); });
  add("TOPOLOGY/tplinesD", [](Viewer& v, QSettings& s) { v.setTopoLinesDensity(s.value("tplinesD").toInt()); });
  add("TOPOLOGY/tplinesW", [](Viewer& v, QSettings& s) { v.setTopoLinesWidth(s.value("tplinesW").toInt()); });
  add("TOPOLOGY/tpradcolormode",
      [](Viewer& v, QSettings& s) { v.setTopoRadColorMode(s.value("tpradcolormode").toInt()); });
  add("TOPOLOGY/tpradcolor", [](Viewer& v, QSettings& s) { v.setTopoRadColor(colour(s, "tpradcolor")); });
  add("TOPOLOGY/tpradtrans", [](Viewer& v, QSettings& s) { v.setTopoRadTransparency(s.value("tpradtrans").toInt()); });
  add("TOPOLOGY/tpradshad", [](Viewer& v, QSettings& s) { v.setTopoRadShading(s.value("tpradshad").toInt()); });
  add("TOPOLOGY/tpradstyle", [](Viewer& v, QSettings& s) { v.setTopoRadStyle(s.value("tpradstyle").toInt()); });
  add("TOPOLOGY/tpshowNormals",
      [](Viewer& v, QSettings& s) { v.setTopoShowNormals(s.value("tpshowNormals").toBool()); });
  add("TOPOLOGY/tpnormalscolor", [](Viewer& v, QSettings& s) { v.setTopoNormalsColor(colour(s, "tpnormalscolor")); });
  return r;
}

// Each group's keys in reading order (the restored ones first), the other
// keys after them as written.
std::vector<SettingsKey> inReadingOrder(std::vector<SettingsKey> keys) {
  // Works on its own copy of the rows, because it marks them as it goes: a row whose restore
  // function is set has already been placed. For GLOBAL, the first pass places "colormode",
  // "allcolor" and "debuglog", and the second adds "workdir", the only row still unmarked.
  const auto r = restorers();
  std::vector<SettingsKey> out;
  for (const QString& group : settingsGroups()) {
    for (const auto& [name, f] : r) {
      // The slash makes the whole group name count, so a group whose name begins with another
      // group's name would not be mixed up with it.
      if (!name.startsWith(group + "/")) continue;
      for (SettingsKey& k : keys)
        if (k.group + "/" + k.key == name) {
          // Has to be set before the row is copied to the result: the copy needs the function, and
          // the row left in keys needs it as the mark that keeps the second pass from adding it
          // again.
          k.restore = f;
          out.push_back(k);
        }
    }
    // Adds what no restorer claimed, in the order of buildKeys. GEOM, CONFIG and MAPOPS come
    // entirely from this pass; in LIGHTS it adds "light1x", "light1y", "light2x" and "light2y".
    for (const SettingsKey& k : keys)
      if (k.group == group && !k.restore) out.push_back(k);
  }
  return out;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references to its rows
// stay valid. As building it reads neither the viewer nor the configuration, it can be requested
// before either exists; calling a row's functions cannot.
const std::vector<SettingsKey>& settingsKeys() {
  static const std::vector<SettingsKey> keys = inReadingOrder(buildKeys());
  return keys;
}
