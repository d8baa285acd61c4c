// The GL state that the display panels change, kept by the view and put
// into GL at the start of every paint pass.
#include "viewer/Viewer.h"

namespace {
void rgba(const QColor& c, GLfloat out[4]) {
  out[0] = static_cast<GLfloat>(c.redF());
  out[1] = static_cast<GLfloat>(c.greenF());
  out[2] = static_cast<GLfloat>(c.blueF());
  out[3] = static_cast<GLfloat>(c.alphaF());
}
}  // namespace

// A text drawn with the toolkit's painter ends by switching the depth test
// and blending off (depth function back to less): the scene's own settings
// go in again before every frame, or every frame after the first draws
// bonds over the atoms that hide them.
void Viewer::applyDepthAndBlend() {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void Viewer::applyDisplayGlState() {
  applyDepthAndBlend();
  GLfloat v[4];
  // Light positions are in eye coordinates: they follow the camera.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const arma::fvec3* pos[2] = {&light1Pos, &light2Pos};
  const QColor* amb[2] = {&light1Ambient, &light2Ambient};
  const QColor* dif[2] = {&light1Diffuse, &light2Diffuse};
  const bool on[2] = {light1Enabled, light2Enabled};
  for (int i = 0; i < 2; ++i) {
    const GLenum light = i == 0 ? GL_LIGHT0 : GL_LIGHT1;
    const GLfloat p[4] = {(*pos[i])(0), (*pos[i])(1), (*pos[i])(2), 0.0f};
    glLightfv(light, GL_POSITION, p);
    rgba(*amb[i], v);
    glLightfv(light, GL_AMBIENT, v);
    rgba(*dif[i], v);
    glLightfv(light, GL_DIFFUSE, v);
    if (on[i])
      glEnable(light);
    else
      glDisable(light);
  }
  glPopMatrix();
  rgba(ambient, v);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, v);
  rgba(specular, v);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, v);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess < 0.0f ? 0.0f : (shininess > 128.0f ? 128.0f : shininess));
  if (smoothLines)
    glEnable(GL_LINE_SMOOTH);
  else
    glDisable(GL_LINE_SMOOTH);
  // The view's own background, whatever the library's copy holds: that
  // one is set only while a context is current.
  glClearColor(static_cast<GLfloat>(bgColor.redF()), static_cast<GLfloat>(bgColor.greenF()),
               static_cast<GLfloat>(bgColor.blueF()), static_cast<GLfloat>(bgColor.alphaF()));
  rgba(fogColor, v);
  glFogfv(GL_FOG_COLOR, v);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  const float d = static_cast<float>(camera()->distanceToSceneCenter());
  glFogf(GL_FOG_START, d);
  glFogf(GL_FOG_END, d + fogDensity);
  if (fogEnabled)
    glEnable(GL_FOG);
  else
    glDisable(GL_FOG);
}
