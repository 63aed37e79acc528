#pragma once
// The tool's version number, as --version and the JSON file give it: the VERSION of
// project() in CMakeLists.txt, which the build passes as KELVOR_VERSION.

#ifndef KELVOR_VERSION
#error "KELVOR_VERSION is set by the build (cmake/build_info.cmake)"
#endif

namespace kelvor {

constexpr const char* kVersionNumber = KELVOR_VERSION;

}  // namespace kelvor
