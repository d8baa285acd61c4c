/*
 * Shows the toolbar flags of Global_Config as check boxes and writes them back on request. boxes()
 * pairs each box with the address of its flag, and both directions loop over that one list, so a
 * new flag needs just one more pair there.
 */
#include "interface/Config_Toolbar.h"

#include <QDebug>

#include "commons/GlobalConfig.h"

Config_Toolbar::Config_Toolbar(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  // setupUi() must come first: it creates the boxes that are filled here.
  cancelchanges();
}

QList<QPair<QCheckBox*, bool*>> Config_Toolbar::boxes() const {
  Configuration* c = Global_Config;
  return {{distances, &c->tb_dist},          {angles, &c->tb_angl},
          {torsionangles, &c->tb_tors},      {rigidbonds, &c->tb_rigb},
          {ellips, &c->tb_ellips},           {defaxis, &c->tb_defaxis},
          {orthaxis, &c->tb_orthaxis},       {labels, &c->tb_labels},
          {sel_distances, &c->tb_sel_dist},  {sel_rigidbonds, &c->tb_sel_rigb},
          {sel_ellips, &c->tb_sel_ellips},   {sel_defaxis, &c->tb_sel_defaxis},
          {sel_orthaxis, &c->tb_sel_orthaxis}, {sel_labels, &c->tb_sel_labels}};
}

void Config_Toolbar::cancelchanges() {
  for (const auto& b : boxes()) b.first->setChecked(*b.second);
}

void Config_Toolbar::applychanges() {
  qDebug() << " Saving Changes in Toolbar_page ";
  for (const auto& b : boxes()) *b.second = b.first->isChecked();
}
