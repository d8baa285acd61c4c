// Owner of the precompiled header the test executables share (see the
// top-level CMakeLists.txt); it holds no code of its own.
