// Text of a VRML file built in a buffer and handed to the file in blocks:
// numbers as %.4f (coordinates, normals), %g (colours) and %d (indices).
#pragma once

#include <QByteArray>
#include <QFile>

#include <cstdio>

class VrmlText {
 public:
  VrmlText& operator<<(const char* s) {
    buf_ += s;
    return *this;
  }
  VrmlText& operator<<(const QString& s) {
    buf_ += s.toUtf8();
    return *this;
  }
  // A number followed by a blank (the `s` forms: without the blank).
  VrmlText& f4(double v) { return put("%.4f ", v); }
  VrmlText& f4s(double v) { return put("%.4f", v); }
  VrmlText& g(double v) { return put("%g ", v); }
  VrmlText& gs(double v) { return put("%g", v); }
  VrmlText& i(int v) {
    char b[16];
    const int n = std::snprintf(b, sizeof b, "%d", v);
    buf_.append(b, n);
    return *this;
  }
  QByteArray& bytes() { return buf_; }
  void flushTo(QFile& f) {
    if (!buf_.isEmpty()) f.write(buf_);
    buf_.clear();
  }
  void flushIfFull(QFile& f) {
    if (buf_.size() > (1 << 16)) flushTo(f);
  }

 private:
  VrmlText& put(const char* fmt, double v) {
    char b[64];
    const int n = std::snprintf(b, sizeof b, fmt, v);
    buf_.append(b, n);
    return *this;
  }
  QByteArray buf_;
};
