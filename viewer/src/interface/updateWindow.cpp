/*
 * Builds the generated form into the dialog and adds nothing else.
 */
#include "interface/updateWindow.h"

updateWindow::updateWindow(QWidget* parent) : QDialog(parent) { setupUi(this); }
