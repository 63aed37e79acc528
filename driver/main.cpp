// KELVOR: finds the tandem repeat shared by a set of sequences by Bayesian sampling.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "data/run_error.h"
#include "driver/command_line.h"
#include "driver/escaped_messages.h"
#include "driver/kelvor.h"
#include "driver/named_form.h"
#include "report/text_file.h"

namespace {

// Descriptors 0, 1 and 2 that are closed get /dev/null, so that no file the run opens takes
// their place and receives what is meant for standard output or standard error. True when
// standard output was closed.
bool reserveStandardDescriptors() {
  bool outputClosed = false;
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    outputClosed = outputClosed || descriptor == 1;
    const int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != descriptor) {
      ::dup2(opened, descriptor);
      ::close(opened);
    }
  }
  return outputClosed;
}

// An interrupted run leaves no temporary output file behind; it still ends by its signal.
extern "C" void removePartialOutputAndStop(int signal) {
  kelvor::removePartialOutput();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void removePartialOutputOnInterrupt() {
  for (int signal : kelvor::kStoppingSignals) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;  // kept ignored (nohup)
    std::signal(signal, removePartialOutputAndStop);
  }
}

// Until the end of main, standard error writes through the escaping buffer, so that no
// control byte of a record name or a path reaches the terminal raw.
struct EscapedStandardError {
  kelvor::EscapingBuffer buffer{std::cerr.rdbuf()};
  EscapedStandardError() { std::cerr.rdbuf(&buffer); }
  ~EscapedStandardError() { std::cerr.rdbuf(buffer.target); }
  EscapedStandardError(const EscapedStandardError&) = delete;
  EscapedStandardError& operator=(const EscapedStandardError&) = delete;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace kelvor;
  const bool outputClosed = reserveStandardDescriptors();
  const EscapedStandardError escaped;
  removePartialOutputOnInterrupt();
  // A closed standard output (KELVOR ... | head) must not kill the run before its report
  // file is written: the failed writes are noticed at the end instead.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file grown beyond the size limit (ulimit -f): the failed write is reported
  // and the earlier file kept, rather than the run killed.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
      case CommandAction::usage:
        std::cout << "Invalid format!" << std::endl << kUsageLine << std::endl;
        std::cerr << "KELVOR: " << line.positionalCount
                  << " arguments given besides the options; the positional form takes 11, the named form 1 or 2: "
                  << kNamedUsageLine << std::endl;
        return 1;
      case CommandAction::help:
        std::cout << helpText();
        return 0;
      case CommandAction::version:
        std::cout << versionText();
        return 0;
      case CommandAction::run:
        break;
    }
    // A report meant for standard output alone cannot reach a closed one: the run fails as
    // when standard output fails during it.
    if (outputClosed && line.named.used && !line.named.reportGiven) std::cout.setstate(std::ios::badbit);
    SequenceFile input = readRunInput(line);
    completeNamedForm(line, input, std::cerr);
    const int status = KELVOR(line.parameters, line.options, std::move(input), std::cout, std::cerr);
    if (!std::cout) {
      if (line.named.used && !line.named.reportGiven)
        std::cerr << "KELVOR: standard output was closed before the report was written to it; give a report path "
                     "to keep it in a file"
                  << std::endl;
      else
        std::cerr << "KELVOR: standard output was closed before the report was written to it; the report is in '"
                  << line.parameters.OutputFilePath << "'" << std::endl;
      return 1;
    }
    return status;
  } catch (const InputOpenError& error) {
    std::cout << "Unable to open the file!" << std::flush;
    std::cerr << "\nKELVOR: " << error.what() << std::endl;
    return error.status;
  } catch (const RunError& error) {
    std::cout << std::flush;
    std::cerr << "KELVOR: " << error.what() << std::endl;
    return error.status;
  } catch (const std::bad_alloc&) {
    std::cerr << "KELVOR: out of memory" << std::endl;
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "KELVOR: internal error: " << error.what() << std::endl;
    return 1;
  } catch (...) {
    std::cerr << "KELVOR: internal error" << std::endl;
    return 1;
  }
}
