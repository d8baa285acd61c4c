#!/usr/bin/env bash
# Installs what the suite needs to build and test, and only what is missing.
# Idempotent: a second run installs nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build lld
  clang libclang-rt-14-dev llvm
  googletest libgtest-dev libbenchmark-dev
  libopenblas-dev
  # FFTW: the reference transform of the FFT tests and benchmark, and the
  # viewer's Fourier maps; VZerna has its own and links none.
  libfftw3-dev
  # The viewer: Qt 5, libQGLViewer, Armadillo; its tests run under a virtual
  # X server with software GL.
  qtbase5-dev libqt5opengl5-dev libqglviewer-dev-qt5 libarmadillo-dev libglu1-mesa-dev
  xvfb xauth libgl1-mesa-dri fonts-liberation python3-pil
  # Screenshots of the viewer's window in its tests (import), the clicks
  # and keys that drive the program in them (xdotool) and the window's
  # properties (xprop).
  imagemagick xdotool x11-utils
  python3 python3-numpy python3-scipy python3-gemmi python3-xraylib
  python3-sympy python3-spglib python3-networkx python3-ase python3-openbabel python3-rdkit
  # Iso-surface and contour checks: marching cubes and contours of scikit-image.
  python3-skimage
  # Plot checks: ghostscript renders and bounds the PostScript plots (PIL above reads the pixels).
  ghostscript
  # The viewer's update check is tested against a loopback FTP server.
  python3-pyftpdlib
  # The viewer's VRML files are read back by VTK's importer in their tests.
  python3-vtk9
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
