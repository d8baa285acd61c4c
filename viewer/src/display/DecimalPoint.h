// The tabs' number boxes read and write a decimal point whatever the
// system's locale.
#pragma once

#include <QDoubleSpinBox>
#include <QLocale>
#include <QWidget>

inline void useDecimalPoint(QWidget* panel) {
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  for (QDoubleSpinBox* b : panel->findChildren<QDoubleSpinBox*>()) b->setLocale(english);
}
