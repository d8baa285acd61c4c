/*
 * Builds the preferences dialog and routes its two buttons to the three pages. The icon list picks
 * the visible page by row number, so the list and the stack have to keep the same order. Apply
 * leaves the dialog open, while Close first lets the pages drop their edits.
 */
#include "interface/ConfigDialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "interface/Config_Paths.h"
#include "interface/Config_Toolbar.h"
#include "interface/Config_Update.h"

ConfigDialog::ConfigDialog(QWidget* parent) : QDialog(parent) {
  updatePage = new Config_Update(this);
  pathsPage = new Config_Paths(this);
  toolbarPage = new Config_Toolbar(this);
  pageList = new QListWidget;
  pageList->setObjectName("pageList");
  pageList->setViewMode(QListView::IconMode);
  pageList->setIconSize(QSize(96, 84));
  pageList->setMovement(QListView::Static);
  pageList->setMaximumWidth(128);
  pageList->setSpacing(12);
  pageStack = new QStackedWidget;
  // Paths, Update, Toolbar: the order of the table in createIcons(). A page added at another place
  // would open under the wrong icon.
  pageStack->addWidget(pathsPage);
  pageStack->addWidget(updatePage);
  pageStack->addWidget(toolbarPage);
  closeButton = new QPushButton(tr("Close"));
  applyButton = new QPushButton(tr("Apply Changes"));
  QFont font;
  font.setPointSize(8);
  font.setBold(true);
  font.setWeight(75);
  for (QPushButton* b : {closeButton, applyButton}) {
    b->setMinimumSize(120, 30);
    b->setFont(font);
  }
  // The stack has to be filled by now, because createIcons() connects changePage() and the next
  // line triggers it for row 0.
  createIcons();
  pageList->setCurrentRow(0);
  // Slots run in the order of connection, so the three pages are restored before close(), which is
  // connected last.
  connect(closeButton, &QPushButton::clicked, updatePage, &Config_Update::cancelchanges);
  connect(closeButton, &QPushButton::clicked, pathsPage, &Config_Paths::cancelchanges);
  connect(closeButton, &QPushButton::clicked, toolbarPage, &Config_Toolbar::cancelchanges);
  connect(applyButton, &QPushButton::clicked, updatePage, &Config_Update::applychanges);
  connect(applyButton, &QPushButton::clicked, pathsPage, &Config_Paths::applychanges);
  connect(applyButton, &QPushButton::clicked, toolbarPage, &Config_Toolbar::applychanges);
  connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
  auto* horizontal = new QHBoxLayout;
  horizontal->addWidget(pageList);
  horizontal->addWidget(pageStack, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(applyButton);
  buttons->addWidget(closeButton);
  auto* main = new QVBoxLayout;
  main->addLayout(horizontal);
  main->addStretch(1);
  main->addSpacing(12);
  main->addLayout(buttons);
  // The list, the stack and the buttons were created without a parent; installing the layout makes
  // them children of the dialog, which then deletes them.
  setLayout(main);
  setWindowTitle(tr("General Preferences"));
}

void ConfigDialog::createIcons() {
  const struct {
    const char* icon;
    const char* text;
  } pages[] = {{":/images/paths.png", "Paths"}, {":/images/update2.png", "Update"}, {":/images/toolbar.png", "Toolbar"}};
  for (const auto& p : pages) {
    // Constructing the item with the list as parent appends it and gives the list ownership.
    auto* item = new QListWidgetItem(pageList);
    item->setIcon(QIcon(p.icon));
    item->setText(tr(p.text));
    item->setTextAlignment(Qt::AlignHCenter);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  }
  connect(pageList, &QListWidget::currentItemChanged, this, &ConfigDialog::changePage);
}

void ConfigDialog::changePage(QListWidgetItem* current, QListWidgetItem* previous) {
  // The list can report no current item, for which row() has no page; the previous one is then
  // kept.
  if (!current) current = previous;
  pageStack->setCurrentIndex(pageList->row(current));
}

void ConfigDialog::updatePaths() { pathsPage->updatePaths(); }
