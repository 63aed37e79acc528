#pragma once
// Writing an output file whole. A regular file is written to a temporary file beside its
// target (data/output_target.h) and renamed over the target only once complete and closed,
// so an interrupted or failed run leaves the earlier file as it was and no partial file
// behind; a FIFO or a device is written in place. The close is checked, so a full disk is
// noticed.
#include <functional>
#include <ostream>
#include <string>

namespace kelvor {

// Writes to path what `write` puts into the stream it is given. Throws RunError naming
// `what` (e.g. "BED file") and the path when the file cannot be created or is not written
// completely; the target is then as it was.
void writeOutputFile(const std::string& path, const std::string& what,
                     const std::function<void(std::ostream&)>& write);

// Removes the temporary file being written, if any. Safe in a signal handler.
void removePartialOutput() noexcept;

}  // namespace kelvor
