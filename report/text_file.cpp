#include "report/text_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "data/run_error.h"

void writeTextFile(const std::string& path, const std::string& what, const std::string& text) {
  std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!file) throw RunError("cannot create the " + what + " '" + path + "': " + std::strerror(errno));
  file << text;
  file.close();
  if (!file) throw RunError("the " + what + " '" + path + "' could not be written completely (disk full?)");
}
