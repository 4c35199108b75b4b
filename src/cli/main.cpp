// norvex-cli: the conversion job of the NORVEX window, from a terminal.
//
// It builds the same request the window builds from its controls and runs
// the same job; the report goes to stdout, warnings and failures to stderr.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_view.hpp"
#include "job/conversion_job.hpp"

#ifndef NORVEX_VERSION
#define NORVEX_VERSION "1.1"
#endif

namespace {

using norvex::AngleFormat;
using norvex::ConversionMode;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRejected = 2;

constexpr const char* kUsage =
    "Uso:\n"
    "  norvex-cli utm-geo [--huso-entrada Z] --formato-salida F ENTRADA SALIDA\n"
    "  norvex-cli geo-utm [--huso-salida Z] --formato-entrada F ENTRADA SALIDA\n"
    "  norvex-cli husos   [--huso-entrada Z] [--huso-salida Z] ENTRADA SALIDA\n"
    "\n"
    "Convierte el fichero de coordenadas ENTRADA y escribe el resultado en SALIDA.\n"
    "  utm-geo   UTM a geográficas (longitud, latitud)\n"
    "  geo-utm   geográficas a UTM\n"
    "  husos     cambio de huso UTM\n"
    "\n"
    "Opciones:\n"
    "  --huso-entrada Z     huso de entrada, de 1 a 60 (por omisión 29)\n"
    "  --huso-salida Z      huso de salida, de 1 a 60 (por omisión 30)\n"
    "  --formato-entrada F  formato de los ángulos de entrada: GGMMSS.S o GG.GGG\n"
    "  --formato-salida F   formato de los ángulos de salida: GGMMSS.S o GG.GGG\n"
    "  -h, --help           muestra esta ayuda\n"
    "  --version            muestra la versión\n"
    "Las opciones admiten también la forma --opción=valor.\n"
    "\n"
    "El informe sale por la salida estándar; avisos y errores, por la de errores.\n"
    "Estado de salida: 0 terminado, 1 el cálculo falló (SALIDA no se ha\n"
    "modificado), 2 la petición o los argumentos no son válidos.\n";

int UsageError(const std::string& what) {
  std::fprintf(stderr, "norvex-cli: %s\nPruebe «norvex-cli --help».\n", what.c_str());
  return kExitRejected;
}

std::optional<AngleFormat> FormatNamed(std::string_view name) {
  if (name == "GGMMSS.S") return AngleFormat::PackedSexagesimal;
  if (name == "GG.GGG") return AngleFormat::DecimalDegrees;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return kExitDone;
    }
    if (a == "--version") {
      std::printf("norvex-cli %s\n", NORVEX_VERSION);
      return kExitDone;
    }
  }
  if (args.empty()) return UsageError("falta la conversión: utm-geo, geo-utm o husos");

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
    return UsageError("conversión desconocida: " + mode);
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
    if (!known) return UsageError("opción desconocida: " + name);
    if (!value) {
      if (i + 1 >= args.size()) return UsageError("falta el valor de " + name);
      value = args[++i];
    }
    if (name == "--huso-entrada") {
      request.input_zone = *value;
    } else if (name == "--huso-salida") {
      request.output_zone = *value;
    } else {
      const std::optional<AngleFormat> format = FormatNamed(*value);
      if (!format) {
        return UsageError("formato desconocido: " + *value + " (GGMMSS.S o GG.GGG)");
      }
      (name == "--formato-entrada" ? request.input_format : request.output_format) =
          format;
    }
  }
  if (files.size() != 2) return UsageError("se esperan dos ficheros: ENTRADA SALIDA");
  request.input_file = files[0];
  request.output_file = files[1];

  norvex::CliView view;
  switch (norvex::RunConversionJob(request, view)) {
    case norvex::JobOutcome::Completed:
      return kExitDone;
    case norvex::JobOutcome::Failed:
      return kExitFailed;
    case norvex::JobOutcome::Rejected:
      break;
  }
  return kExitRejected;
}
