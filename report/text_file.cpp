#include "report/text_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "data/run_error.h"

namespace kelvor {

void writeOutputFile(const std::string& path, const std::string& what,
                     const std::function<void(std::ostream&)>& write) {
  std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!file) throw RunError("cannot create the " + what + " '" + path + "': " + std::strerror(errno));
  write(file);
  file.close();
  if (!file) throw RunError("the " + what + " '" + path + "' could not be written completely (disk full?)");
}

}  // namespace kelvor
