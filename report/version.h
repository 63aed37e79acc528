#pragma once
// The tool's version number, as --version and the JSON file give it.

namespace kelvor {

constexpr const char* kVersionNumber = "1.0.0";

}  // namespace kelvor
