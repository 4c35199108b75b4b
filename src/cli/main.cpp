// norvex-cli: the conversion job of the NORVEX window, from a terminal.
//
// It builds the same request the window builds from its controls and runs
// the same job; the report goes to stdout, warnings and failures to stderr.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_view.hpp"
#include "job/conversion_job.hpp"
#include "texts/messages.hpp"

#ifndef NORVEX_VERSION
#define NORVEX_VERSION "1.1"
#endif

namespace {

namespace text = norvex::text;
using norvex::AngleFormat;
using norvex::ConversionMode;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRejected = 2;
constexpr int kExitReportLost = 3;  // the job is done, its report is not

void Complain(const std::string& line) {
  const std::string message = "norvex-cli: " + line + "\n";
  std::fputs(message.c_str(), stderr);
}

// A standard descriptor that the caller closed (`>&-`) is taken by
// /dev/null opened for reading only: writes to it still fail, as on a closed
// descriptor, but the files of the job can never land on it and receive the
// report.
void KeepStandardDescriptorsTaken() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int taken = ::open("/dev/null", O_RDONLY);
    if (taken >= 0 && taken != fd) {
      ::dup2(taken, fd);
      ::close(taken);
    }
  }
}

int UsageError(std::string_view what, const std::string& detail = "") {
  Complain(std::string(what) + detail);
  std::fputs((std::string(text::kCliTryHelp) + "\n").c_str(), stderr);
  return kExitRejected;
}

std::optional<AngleFormat> FormatNamed(std::string_view name) {
  if (name == "GGMMSS.S") return AngleFormat::PackedSexagesimal;
  if (name == "GG.GGG") return AngleFormat::DecimalDegrees;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  KeepStandardDescriptorsTaken();
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "-h" || a == "--help") {
      std::fwrite(text::kCliUsage.data(), 1, text::kCliUsage.size(), stdout);
      return kExitDone;
    }
    if (a == "--version") {
      std::printf("norvex-cli %s\n", NORVEX_VERSION);
      return kExitDone;
    }
  }
  if (args.empty()) return UsageError(text::kCliNoMode);

  norvex::JobRequest request;
  request.input_zone = "29";  // the window opens with these zones
  request.output_zone = "30";
  const std::string& mode = args[0];
  if (mode == "utm-geo") {
    request.mode = ConversionMode::UtmToGeographic;
  } else if (mode == "geo-utm") {
    request.mode = ConversionMode::GeographicToUtm;
  } else if (mode == "husos") {
    request.mode = ConversionMode::ZoneChange;
  } else {
    return UsageError(text::kCliUnknownMode, mode);
  }

  std::vector<std::string> files;
  bool options_done = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_done || a.size() < 2 || a[0] != '-') {
      files.push_back(a);
      continue;
    }
    if (a == "--") {
      options_done = true;
      continue;
    }
    std::string name = a;
    std::optional<std::string> value;
    if (const std::size_t eq = a.find('='); eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    const bool known = name == "--huso-entrada" || name == "--huso-salida" ||
                       name == "--formato-entrada" || name == "--formato-salida";
    if (!known) return UsageError(text::kCliUnknownOption, name);
    if (!value) {
      if (i + 1 >= args.size()) return UsageError(text::kCliMissingValue, name);
      value = args[++i];
    }
    if (name == "--huso-entrada") {
      request.input_zone = *value;
    } else if (name == "--huso-salida") {
      request.output_zone = *value;
    } else {
      const std::optional<AngleFormat> format = FormatNamed(*value);
      if (!format) {
        return UsageError(text::kCliUnknownFormat,
                          *value + std::string(text::kCliFormatChoices));
      }
      (name == "--formato-entrada" ? request.input_format : request.output_format) =
          format;
    }
  }
  if (files.size() != 2) return UsageError(text::kCliTwoFiles);
  request.input_file = files[0];
  request.output_file = files[1];

  // A reader that goes away must not kill the job half way: writes to it
  // fail instead, and the job runs to its end.
  std::signal(SIGPIPE, SIG_IGN);
  norvex::CliView view;
  const norvex::JobOutcome outcome = norvex::RunConversionJob(request, view);
  const bool report_lost = std::fflush(stdout) != 0 || std::ferror(stdout);
  if (report_lost && outcome == norvex::JobOutcome::Completed) {
    // Status 1 would say that SALIDA is as it was, and it is not.
    Complain(text::CliDoneReportLost(request.output_file));
    return kExitReportLost;
  }
  if (report_lost) Complain(std::string(text::kCliReportLost));
  switch (outcome) {
    case norvex::JobOutcome::Completed:
      return kExitDone;
    case norvex::JobOutcome::Failed:
      return kExitFailed;
    case norvex::JobOutcome::Rejected:
      break;
  }
  return kExitRejected;
}
