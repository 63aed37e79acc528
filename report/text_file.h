#pragma once
// Writing an output file whole: the file is replaced, and its close is checked, so a full
// disk or a removed file is noticed.
#include <string>

// Writes text to path. Throws RunError naming `what` (e.g. "BED file") and the path when the
// file cannot be created or is not written completely.
void writeTextFile(const std::string& path, const std::string& what, const std::string& text);
