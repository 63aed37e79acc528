#pragma once
// Writing an output file whole: the file is replaced, and its close is checked, so a full
// disk or a removed file is noticed.
#include <functional>
#include <ostream>
#include <string>

namespace kelvor {

// Writes to path what `write` puts into the stream it is given. Throws RunError naming
// `what` (e.g. "BED file") and the path when the file cannot be created or is not written
// completely.
void writeOutputFile(const std::string& path, const std::string& what,
                     const std::function<void(std::ostream&)>& write);

}  // namespace kelvor
