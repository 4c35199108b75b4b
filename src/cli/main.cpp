// cli/: norvex-cli, a second view of the same job: argument parsing and
// exit status (here) and the job's view on a terminal (cli_view.hpp).
//
// norvex-cli: the conversion job of the NORVEX window, from a terminal.
//
// It builds the same request the window builds from its controls and runs
// the same job; the report goes to stdout (to stderr when stdout holds the
// records), warnings and failures to stderr.

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_view.hpp"
#include "files/input_record.hpp"
#include "files/point_table.hpp"
#include "job/conversion_job.hpp"
#include "posix/room.hpp"
#include "texts/messages.hpp"
#include "texts/shown_text.hpp"

// The version is the project's, given by CMake; a build without it is no
// build of NORVEX.
#ifndef NORVEX_VERSION
#error "NORVEX_VERSION must come from CMake (the project's VERSION)"
#endif

namespace {

namespace text = norvex::text;
using norvex::AngleFormat;
using norvex::ConversionMode;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRejected = 2;
constexpr int kExitReportLost = 3;  // the job is done, its report is not

// The address space the program wants left when it starts.  The C++ runtime
// takes its emergency memory, from which an exception is thrown once memory
// has run out, as the program starts; so short of memory that this much is
// not left, it may have got none, and the first allocation that fails would
// end the program in English (std::terminate) instead of with its message.
constexpr std::size_t kRoomToStart = std::size_t{2} << 20;

// The job's failure for want of memory, before anything is parsed or
// touched: written as it is, with nothing allocated.
int NoRoomToStart() {
  const std::string_view lines[] = {text::kNoMemory, "\n", text::kOutputUnchanged, "\n"};
  iovec parts[std::size(lines)];
  for (std::size_t i = 0; i < std::size(lines); ++i)
    parts[i] = {const_cast<char*>(lines[i].data()), lines[i].size()};
  [[maybe_unused]] const ssize_t written =
      ::writev(2, parts, static_cast<int>(std::size(parts)));
  return kExitFailed;
}

void Complain(const std::string& line) {
  const std::string message = std::string(text::kCliPrefix) + line + "\n";
  std::fputs(message.c_str(), stderr);
}

// A standard descriptor that the caller closed (`>&-`, `<&-`) is taken by
// /dev/null opened the other way, for reading only in place of the standard
// output and error, for writing only in place of the standard input: a write
// or a read on it still fails, as on a closed descriptor (and a standard
// input open for writing only is said to be closed), but the files of the job
// can never land on it and receive the report.
void KeepStandardDescriptorsTaken() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int taken = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (taken >= 0 && taken != fd) {
      ::dup2(taken, fd);
      ::close(taken);
    }
  }
}

// `detail` is what the user wrote: shown, never sent raw to the terminal.
int UsageError(std::string_view what, const std::string& detail = "") {
  Complain(std::string(what) + text::ShownName(detail));
  std::fputs((std::string(text::kCliTryHelp) + "\n").c_str(), stderr);
  return kExitRejected;
}

std::optional<AngleFormat> FormatNamed(std::string_view name) {
  if (name == "GGMMSS.S") return AngleFormat::PackedSexagesimal;
  if (name == "GG.GGG") return AngleFormat::DecimalDegrees;
  return std::nullopt;
}

// The options, declared once: each takes a value (`--name value` or
// `--name=value`) into one field of the request, but a switch, which takes
// none.
enum class Field {
  InputZone,
  OutputZone,
  InputFormat,
  OutputFormat,
  Grid,
  Unlimited,
  Columns,
  Separator,
  NoHeader,
  Datum,
  Factors,
  Heights,
};
struct OptionSpec {
  std::string_view name;
  Field field;
  std::string_view value;  // its value's name in the usage; empty: a switch
};
constexpr OptionSpec kOptions[] = {
    {"--huso-entrada", Field::InputZone, "Z"},
    {"--huso-salida", Field::OutputZone, "Z"},
    {"--formato-entrada", Field::InputFormat, "F"},
    {"--formato-salida", Field::OutputFormat, "F"},
    {"--rejilla", Field::Grid, "R"},
    {"--sin-limite", Field::Unlimited, ""},
    {"--columnas", Field::Columns, "LISTA"},
    {"--separador", Field::Separator, "S"},
    {"--sin-cabecera", Field::NoHeader, ""},
    {"--datum", Field::Datum, "D"},
    {"--factores", Field::Factors, ""},
    {"--alturas", Field::Heights, "A"},
};

const OptionSpec* OptionNamed(std::string_view name) {
  for (const OptionSpec& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

const OptionSpec& OptionFor(Field field) {
  for (const OptionSpec& option : kOptions) {
    if (option.field == field) return option;
  }
  return kOptions[0];
}

// How a command takes an option: not at all, as it likes, or always.  Two
// options of one group name the same side two ways and exclude each other;
// a required group needs one of them.  An option a command does not list it
// does not take.
enum class Use { No, Optional, Required };
struct OptionUse {
  Field field;
  Use use;
  int group;  // 0: none
};

// The options each conversion takes, from what its sides are
// (job/modes.hpp).  A zone is never taken by default on a command line,
// which hides it (a forgotten zone would move every point by hundreds of
// kilometres): each UTM side names its zone, each geographic side its
// format, and a side that may be either names one of the two.  The parser
// refuses any other option, and the usage and the manual page show exactly
// these.
constexpr int kInputSide = 1;
constexpr int kOutputSide = 2;

void AddSide(std::vector<OptionUse>& options, norvex::Side side, Field zone, Field format,
             int group) {
  switch (side) {
    case norvex::Side::Utm:
      options.push_back({zone, Use::Required, 0});
      break;
    case norvex::Side::Geographic:
      options.push_back({format, Use::Required, 0});
      break;
    case norvex::Side::Either:
      options.push_back({zone, Use::Required, group});
      options.push_back({format, Use::Required, group});
      break;
  }
}

std::vector<OptionUse> OptionsOf(const norvex::ModeDescription& mode) {
  std::vector<OptionUse> options;
  AddSide(options, mode.input, Field::InputZone, Field::InputFormat, kInputSide);
  AddSide(options, mode.output, Field::OutputZone, Field::OutputFormat, kOutputSide);
  if (mode.shifts_datum) {
    options.push_back({Field::Grid, Use::Optional, 0});
  } else {
    // The conversions within one datum, in ED50 or ETRS89, where heights
    // on the geoid have a meaning.
    options.push_back({Field::Datum, Use::Optional, 0});
    options.push_back({Field::Heights, Use::Optional, 0});
  }
  // Every conversion with a UTM side gives its factors.
  if (mode.input != norvex::Side::Geographic || mode.output != norvex::Side::Geographic)
    options.push_back({Field::Factors, Use::Optional, 0});
  // Every command takes any number of points when asked to, and a survey's
  // own columns.
  for (const Field f :
       {Field::Unlimited, Field::Columns, Field::Separator, Field::NoHeader})
    options.push_back({f, Use::Optional, 0});
  return options;
}

const norvex::ModeDescription* ModeNamed(std::string_view name) {
  for (const norvex::ModeDescription& m : norvex::kModeTable) {
    if (m.command == name) return &m;
  }
  return nullptr;
}

OptionUse UseOf(const std::vector<OptionUse>& options, Field field) {
  for (const OptionUse& u : options) {
    if (u.field == field && u.use != Use::No) return u;
  }
  return {field, Use::No, 0};
}

// The usage lines of one command, from its options: "[--a V]" for an
// optional one, "--a V" for a required one, "[--a V | --b W]" for a group,
// wrapped to fit 80 columns under the command.
std::string Synopsis(const norvex::ModeDescription& mode) {
  const std::vector<OptionUse> options = OptionsOf(mode);
  std::vector<std::string> parts;
  std::vector<int> groups_done;
  for (const OptionUse& u : options) {
    if (u.use == Use::No) continue;
    const OptionSpec& o = OptionFor(u.field);
    std::string part = std::string(o.name);
    if (!o.value.empty()) part += " " + std::string(o.value);
    if (u.group != 0) {
      if (std::find(groups_done.begin(), groups_done.end(), u.group) != groups_done.end())
        continue;
      groups_done.push_back(u.group);
      for (const OptionUse& other : options) {
        if (other.group == u.group && other.field != u.field && other.use != Use::No) {
          const OptionSpec& p = OptionFor(other.field);
          part += " | " + std::string(p.name) + " " + std::string(p.value);
        }
      }
    }
    if (u.use != Use::Required) {
      part = "[" + part + "]";
    } else if (u.group != 0) {
      part = "(" + part + ")";  // one of the two, and no more
    }
    parts.push_back(part);
  }
  parts.push_back("ENTRADA SALIDA");
  const std::string head = "  norvex-cli " + std::string(mode.command) + " ";
  const std::string indent(head.size(), ' ');
  std::string lines = head;
  std::size_t width = head.size();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 && width + 1 + parts[i].size() > 80) {
      lines += "\n" + indent;
      width = indent.size();
    } else if (i > 0) {
      lines += " ";
      ++width;
    }
    lines += parts[i];
    width += parts[i].size();
  }
  return lines + "\n";
}

std::string Usage() {
  std::string usage(text::kCliUsageHead);
  for (const norvex::ModeDescription& m : norvex::kModeTable) usage += Synopsis(m);
  return usage + std::string(text::kCliUsageBody);
}

// The separators as --separador names them.
std::optional<norvex::FieldSeparator> SeparatorNamed(std::string_view name) {
  if (name == ",") return norvex::FieldSeparator::Comma;
  if (name == ";") return norvex::FieldSeparator::Semicolon;
  if (name == "tab") return norvex::FieldSeparator::Tab;
  if (name == "blanco") return norvex::FieldSeparator::Blanks;
  return std::nullopt;
}

std::optional<norvex::Datum> DatumNamed(std::string_view name) {
  if (name == "ED50") return norvex::Datum::Ed50;
  if (name == "ETRS89") return norvex::Datum::Etrs89;
  if (name == "REGCAN95") return norvex::Datum::Regcan95;
  return std::nullopt;
}

std::optional<norvex::HeightConversion> HeightsNamed(std::string_view name) {
  // The word as it is written, or as a keyboard without accents types it.
  if (name == "ortometricas" || name == "ortométricas")
    return norvex::HeightConversion::ToOrthometric;
  if (name == "elipsoidales") return norvex::HeightConversion::ToEllipsoidal;
  return std::nullopt;
}

std::optional<norvex::shipped::GridId> GridNamed(std::string_view name) {
  if (name == "ign") return norvex::shipped::GridId::Ign;
  if (name == "icgc") return norvex::shipped::GridId::Icgc;
  return std::nullopt;
}

// What the arguments ask for: the request of a job to run, or the status to
// end with at once (help and version printed, or a usage error reported).
struct Arguments {
  std::optional<norvex::JobRequest> request;
  int status = kExitDone;
};

Arguments EndWith(int status) { return {std::nullopt, status}; }

Arguments ParseArguments(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "-h" || a == "--help") {
      const std::string usage = Usage();
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      return EndWith(kExitDone);
    }
    if (a == "--version") {
      std::printf("norvex-cli %s\n", NORVEX_VERSION);
      return EndWith(kExitDone);
    }
  }
  if (args.empty()) return EndWith(UsageError(text::kCliNoMode));

  norvex::JobRequest request;
  const norvex::ModeDescription* mode = ModeNamed(args[0]);
  if (mode == nullptr) return EndWith(UsageError(text::kCliUnknownMode, args[0]));
  const std::vector<OptionUse> options = OptionsOf(*mode);
  request.mode = mode->mode;
  request.front = norvex::text::Front::CommandLine;
  // A zone the command does not use is never named; the request checks
  // both, so the unused one holds a valid zone.
  request.input_zone = norvex::kDefaultInputZone;
  request.output_zone = norvex::kDefaultOutputZone;
  norvex::shipped::GridId grid = norvex::shipped::GridId::Ign;
  std::optional<norvex::FieldSeparator> separator;
  bool no_header = false;

  std::vector<std::string> files;
  std::vector<const OptionSpec*> given;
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
    const OptionSpec* option = OptionNamed(name);
    if (option == nullptr) return EndWith(UsageError(text::kCliUnknownOption, name));
    if (UseOf(options, option->field).use == Use::No) {
      return EndWith(UsageError(text::CliOptionUnused(mode->command, option->name)));
    }
    for (const OptionSpec* earlier : given) {
      const int group = UseOf(options, earlier->field).group;
      if (group != 0 && earlier->field != option->field &&
          group == UseOf(options, option->field).group) {
        return EndWith(UsageError(text::CliOptionsExclude(earlier->name, option->name)));
      }
    }
    given.push_back(option);
    if (option->value.empty()) {
      if (value) return EndWith(UsageError(text::kCliNoValueTaken, name));
      if (option->field == Field::Unlimited) request.unlimited = true;
      if (option->field == Field::NoHeader) no_header = true;
      if (option->field == Field::Factors) request.factors = true;
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) return EndWith(UsageError(text::kCliMissingValue, name));
      value = args[++i];
    }
    switch (option->field) {
      case Field::InputZone:
        request.input_zone = *value;
        break;
      case Field::OutputZone:
        request.output_zone = *value;
        break;
      case Field::InputFormat:
      case Field::OutputFormat: {
        const std::optional<AngleFormat> format = FormatNamed(*value);
        if (!format) {
          return EndWith(UsageError(text::kCliUnknownFormat,
                                    *value + std::string(text::kCliFormatChoices)));
        }
        (option->field == Field::InputFormat ? request.input_format
                                             : request.output_format) = format;
        break;
      }
      case Field::Unlimited:
      case Field::NoHeader:
      case Field::Factors:
        break;  // switches, taken above
      case Field::Datum: {
        const std::optional<norvex::Datum> datum = DatumNamed(*value);
        if (!datum) {
          return EndWith(UsageError(text::kCliUnknownDatum,
                                    *value + std::string(text::kCliDatumChoices)));
        }
        request.datum = *datum;
        break;
      }
      case Field::Heights: {
        const std::optional<norvex::HeightConversion> heights = HeightsNamed(*value);
        if (!heights) {
          return EndWith(UsageError(text::kCliUnknownHeights,
                                    *value + std::string(text::kCliHeightsChoices)));
        }
        request.heights = *heights;
        break;
      }
      case Field::Columns: {
        const std::optional<std::vector<norvex::ColumnRole>> roles =
            norvex::ParseColumnRoles(*value);
        if (!roles) {
          return EndWith(UsageError(text::kCliBadColumns,
                                    *value + std::string(text::kCliColumnsChoices)));
        }
        request.columns =
            norvex::ColumnLayout{.roles = *roles, .separator = std::nullopt};
        break;
      }
      case Field::Separator: {
        separator = SeparatorNamed(*value);
        if (!separator) {
          return EndWith(UsageError(text::kCliUnknownSeparator,
                                    *value + std::string(text::kCliSeparatorChoices)));
        }
        break;
      }
      case Field::Grid: {
        const std::optional<norvex::shipped::GridId> named = GridNamed(*value);
        if (!named) {
          return EndWith(UsageError(text::kCliUnknownGrid,
                                    *value + std::string(text::kCliGridChoices)));
        }
        grid = *named;
        break;
      }
    }
  }
  // Every option the command requires, or one of each required group.
  std::vector<int> groups_done;
  for (const OptionUse& u : options) {
    if (u.use != Use::Required) continue;
    const auto was_given = [&](Field field) {
      return std::any_of(given.begin(), given.end(),
                         [&](const OptionSpec* g) { return g->field == field; });
    };
    if (u.group == 0) {
      if (!was_given(u.field))
        return EndWith(UsageError(text::CliOptionMissing(OptionFor(u.field).name)));
      continue;
    }
    if (std::find(groups_done.begin(), groups_done.end(), u.group) != groups_done.end())
      continue;
    groups_done.push_back(u.group);
    std::vector<std::string_view> names;
    bool one = false;
    for (const OptionUse& other : options) {
      if (other.group != u.group) continue;
      names.push_back(OptionFor(other.field).name);
      one = one || was_given(other.field);
    }
    if (!one) {
      return EndWith(
          UsageError(text::CliSideMissing(names[0], names[1], u.group == kInputSide)));
    }
  }
  // The separator and the header belong to a survey's own columns.
  for (const OptionSpec* g : given) {
    if ((g->field == Field::Separator || g->field == Field::NoHeader) && !request.columns)
      return EndWith(UsageError(text::CliOptionNeedsColumns(g->name)));
  }
  if (request.columns) {
    request.columns->separator = separator;
    request.columns->header = !no_header;
  }
  // The factors are those of a UTM side.
  if (request.factors && request.input_format && request.output_format)
    return EndWith(UsageError(text::kCliFactorsNeedUtm));
  // Heights on the geoid: ETRS89 (or REGCAN95) ellipsoidal heights and
  // orthometric ones, in a height column.
  if (request.heights != norvex::HeightConversion::None) {
    if (request.datum == norvex::Datum::Ed50)
      return EndWith(UsageError(text::kCliHeightsNeedEtrs89));
    if (!norvex::HasHeightColumn(request.columns))
      return EndWith(UsageError(text::kCliHeightsNeedColumn));
  }
  if (files.size() != 2) return EndWith(UsageError(text::kCliTwoFiles));
  request.input_file = files[0];
  request.output_file = files[1];
  // "-" is the standard input or output; "./-" names a file called "-".
  request.input_is_stdin = files[0] == norvex::kStandardStreamName;
  request.output_is_stdout = files[1] == norvex::kStandardStreamName;
  // The grid and its module are looked for from this program's own folder
  // only, and only by the conversions that use them.
  if (mode->shifts_datum) {
    request.datum_files = norvex::FindDatumFiles(norvex::RunningProgramDirectory(), grid);
  }
  if (request.heights != norvex::HeightConversion::None) {
    request.geoid_files = norvex::FindGeoidFiles(norvex::RunningProgramDirectory());
  }
  return {request, kExitDone};
}

// The exit status of a job that has run, once its report has been written:
// `report_lost` when that failed.
int ExitStatus(norvex::JobOutcome outcome, bool report_lost,
               const std::string& output_file) {
  if (report_lost && outcome == norvex::JobOutcome::Completed) {
    // Status 1 would say that SALIDA is as it was, and it is not.
    Complain(text::CliDoneReportLost(output_file));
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

}  // namespace

int main(int argc, char** argv) {
  if (!norvex::RoomInAddressSpace(kRoomToStart)) return NoRoomToStart();
  KeepStandardDescriptorsTaken();
  const Arguments arguments =
      ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!arguments.request) return arguments.status;

  // A reader that goes away must not kill the job half way: writes to it
  // fail instead, and the job runs to its end.
  std::signal(SIGPIPE, SIG_IGN);
  // So must a file-size limit (ulimit -f) met by the standard output: the
  // write fails with EFBIG, and the job says so.
  std::signal(SIGXFSZ, SIG_IGN);
  // With the records on stdout, the report goes to stderr: stdout holds the
  // output file alone.
  std::FILE* report = arguments.request->output_is_stdout ? stderr : stdout;
  norvex::CliView view(report);
  const norvex::JobOutcome outcome = norvex::RunConversionJob(*arguments.request, view);
  const bool report_lost = std::fflush(report) != 0 || std::ferror(report);
  return ExitStatus(outcome, report_lost, arguments.request->output_file);
}
