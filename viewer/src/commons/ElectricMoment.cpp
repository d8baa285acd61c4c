/*
 * Keeps the control panel and the OpenGL drawing of one electric moment, either a dipole arrow or
 * a quadrupole shown as axes and a wire ellipsoid. The constructor builds the widgets, loads the
 * start values and then connects the signals. The change slots store the new setting and emit
 * momentChanged(); they draw nothing themselves. draw() reads the stored settings and two of the
 * check boxes directly, and needs a current GL context.
 */
#include "commons/ElectricMoment.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <QGLViewer/qglviewer.h>

#include "commons/UsefullFunctions.h"

void Ui::ElectricMoment::setupUi(QWidget* form) {
  form->setObjectName("ElectricMoment");
  auto* g = new QGridLayout(form);
  colorbutton = new QPushButton("Color", form);
  colorbutton->setObjectName("colorbutton");
  checkShow = new QCheckBox("Show", form);
  checkShow->setObjectName("checkShow");
  checkShow->setChecked(true);
  label = new QLabel("Scale", form);
  scalespin = new QDoubleSpinBox(form);
  scalespin->setObjectName("scalespin");
  // This is also the start scale of a quadrupole. A higher minimum would clamp the box to a value
  // the drawing does not use.
  scalespin->setMinimum(0.1);
  scalespin->setSingleStep(0.05);
  scalespin->setDecimals(2);
  label_2 = new QLabel("A / eA", form);
  label_3 = new QLabel("Radius", form);
  radiusspin = new QDoubleSpinBox(form);
  radiusspin->setObjectName("radiusspin");
  radiusspin->setRange(0.01, 1.0);
  radiusspin->setSingleStep(0.01);
  radiusspin->setDecimals(2);
  label_4 = new QLabel("A", form);
  quadlabel = new QLabel("Quadripoles :", form);
  quadlabel->setObjectName("quadlabel");
  checkTensor = new QCheckBox("Tensor Ellipsoid", form);
  checkTensor->setObjectName("checkTensor");
  checkTensor->setChecked(true);
  checkeigenvectors = new QCheckBox("Princ. Axis", form);
  checkeigenvectors->setObjectName("checkeigenvectors");
  checkeigenvectors->setChecked(true);
  delButton = new QPushButton("Delete moment", form);
  delButton->setObjectName("delButton");
  g->addWidget(colorbutton, 0, 0);
  g->addWidget(checkShow, 0, 1);
  g->addWidget(label, 1, 0);
  g->addWidget(scalespin, 1, 1);
  g->addWidget(label_2, 1, 2);
  g->addWidget(label_3, 2, 0);
  g->addWidget(radiusspin, 2, 1);
  g->addWidget(label_4, 2, 2);
  g->addWidget(quadlabel, 3, 0);
  g->addWidget(checkTensor, 3, 1);
  g->addWidget(checkeigenvectors, 3, 2);
  g->addWidget(delButton, 4, 0, 1, 3);
}

// The QWidget argument is ignored: the panel starts without a parent, so no parent deletes it
// unless it is reparented later.
ElectricMoment::ElectricMoment(QString t, QString l, float m, float e1, float e2, float e3, qglviewer::Vec o,
                               qglviewer::Vec p1, qglviewer::Vec p2, qglviewer::Vec p3, QWidget*)
    : QWidget(nullptr), type(t), label(l), magnitude(m), ev1(e1), ev2(e2), ev3(e3), origin(o), end1(p1), end2(p2),
      end3(p3) {
  ui.setupUi(this);
  // Any unknown type becomes a dipole; the test ignores case, but an accepted type keeps its
  // spelling.
  if (type.toLower() != "dipo" && type.toLower() != "quad") type = "dipo";
  ui.label_4->setText("Angs.");
  ui.label_2->setText("A/eA");
  const bool dipole = type.toLower() == "dipo";
  ui.quadlabel->setEnabled(!dipole);
  ui.checkeigenvectors->setEnabled(!dipole);
  ui.checkTensor->setEnabled(!dipole);
  scale = dipole ? 1.0f : 0.1f;
  setButtonStyle(ui.colorbutton, color);
  ui.radiusspin->setValue(radius);
  ui.scalespin->setValue(scale);
  // Connected only after the start values are set, so that filling the spin boxes neither emits
  // momentChanged() nor writes rounded values back.
  connect(ui.colorbutton, &QPushButton::clicked, this, &ElectricMoment::changeColor);
  connect(ui.radiusspin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &ElectricMoment::changeRadius);
  connect(ui.scalespin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &ElectricMoment::changeScale);
  connect(ui.checkShow, &QCheckBox::toggled, this, &ElectricMoment::changeShow);
  connect(ui.delButton, &QPushButton::clicked, this, &ElectricMoment::momentClosed);
  // clicked() reacts to the user only; a setChecked() from code does not emit momentChanged()
  // here, unlike checkShow with toggled().
  connect(ui.checkeigenvectors, &QCheckBox::clicked, this, &ElectricMoment::updateMoment);
  connect(ui.checkTensor, &QCheckBox::clicked, this, &ElectricMoment::updateMoment);
}

ElectricMoment::~ElectricMoment() = default;

void ElectricMoment::changeShow(bool on) {
  shown = on;
  emit momentChanged();
}

void ElectricMoment::changeColor() {
  const QColor c = QColorDialog::getColor(color, this, "");
  // A cancelled dialog returns an invalid colour; the old one stays and nothing is redrawn.
  if (!c.isValid()) return;
  color = c;
  setButtonStyle(ui.colorbutton, color);
  emit momentChanged();
}

void ElectricMoment::changeRadius(double r) {
  radius = static_cast<float>(r);
  emit momentChanged();
}

void ElectricMoment::changeScale(double s) {
  scale = static_cast<float>(s);
  emit momentChanged();
}

// Nothing to store: draw() asks the check boxes for their state.
void ElectricMoment::updateMoment() { emit momentChanged(); }

void ElectricMoment::draw() {
  if (!shown) return;
  if (type == "dipo") {
    const qglviewer::Vec v = end1 - origin;
    const float L = scale * static_cast<float>(v.norm());
    // A vector this short gives no usable direction, and L is a divisor below.
    if (L < 0.0001f) {
      qWarning() << " Dipole vector norm is zero. Nothing to draw! ";
      return;
    }
    glEnable(GL_LIGHTING);
    glColor3f(color.redF(), color.greenF(), color.blueF());
    // h is the head's share of the length, k its base radius in units of the shaft radius. With
    // radius 0.1 and L 2, h = 0.225 and k = 2.875: the head starts at 1.55 and is 0.2875 wide at
    // its base.
    const float h = 2.5f * radius / L + 0.1f;
    const float k = 4.0f - 5.0f * h;
    glPushMatrix();
    // GLU cylinders run along +z, so the frame moves z onto the dipole vector and zero to its
    // origin.
    glMultMatrixd(qglviewer::Frame(origin, qglviewer::Quaternion(qglviewer::Vec(0, 0, 1), v)).matrix());
    GLUquadric* q = gluNewQuadric();
    // The shaft ends inside the cone, where the cone has narrowed to the shaft's radius: at about
    // 1.84 in the example above.
    gluCylinder(q, radius, radius, (1.0f - h / k) * L, 20, 1);
    glTranslatef(0.0f, 0.0f, (1.0f - h) * L);
    gluCylinder(q, k * radius, 0.0, h * L, 20, 1);
    gluDeleteQuadric(q);
    glPopMatrix();
  } else if (type == "quad") {
    glColor3f(color.redF(), color.greenF(), color.blueF());
    if (ui.checkeigenvectors->isChecked()) {
      for (const qglviewer::Vec& e : {end1, end2, end3}) {
        const qglviewer::Vec d = e - origin;
        if (d.norm() <= 0.0) continue;
        // The factor 10 cancels the start scale of 0.1, so arrows first end at the given end
        // points; scale 0.2 doubles them.
        QGLViewer::drawArrow(origin, origin + d.unit() * (10.0 * scale * d.norm()), radius, 20);
      }
    }
    if (ui.checkTensor->isChecked()) {
      // The third axis comes from the cross product, not from end3, which keeps the system
      // right-handed. The matrix is column-major: three axes, then the origin.
      const qglviewer::Vec a = (end1 - origin).unit(), b = (end2 - origin).unit(), c = cross(a, b);
      const GLdouble m[16] = {a.x, a.y, a.z, 0, b.x, b.y, b.z, 0, c.x, c.y, c.z, 0, origin.x, origin.y, origin.z, 1};
      glEnable(GL_LIGHTING);
      glLineWidth(6.0f);
      glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      glColor4f(color.redF(), color.greenF(), color.blueF(), 0.8f);
      glPushMatrix();
      glMultMatrixd(m);
      // Eigenvalues may be negative, and a negative factor would mirror the sphere. With ev1 = -2
      // and scale 0.1 the half-axis along end1 is 0.2; the sign is not visible.
      glScalef(std::fabs(ev1), std::fabs(ev2), std::fabs(ev3));
      GLUquadric* q = gluNewQuadric();
      gluSphere(q, scale, 4, 4);
      gluDeleteQuadric(q);
      glPopMatrix();
      // The polygon mode is global GL state: left at GL_LINE, later objects would be drawn as wire
      // frames too.
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
  }
}
