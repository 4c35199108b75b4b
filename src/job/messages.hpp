// Every text the job shows the user: warnings, failures, report lines.
#pragma once

#include <string>
#include <string_view>

namespace norvex::text {

// Request checks, in the order they run.
inline constexpr std::string_view kBadInputZone =
    "El número de huso de entrada no existe, por favor indique uno de la lista y pulse "
    "de nuevo calcular";
inline constexpr std::string_view kBadOutputZone =
    "El número de huso de salida no existe, por favor indique uno de la lista y pulse "
    "de nuevo calcular";
inline constexpr std::string_view kNoInputFile =
    "No ha seleccionado fichero de entrada. Seleccione uno, por favor, y vuelva a pulsar "
    "CALCULAR";
inline constexpr std::string_view kNoOutputFile =
    "No ha facilitado un nombre para el fichero de salida. Elija uno, por favor,y vuelva "
    "a pulsar CALCULAR ";
inline constexpr std::string_view kNoOutputFormat =
    "No ha seleccionado el formato de salida de los datos. Hágalo y vuelva a presionar "
    "calcular";
inline constexpr std::string_view kNoInputFormat =
    "No ha seleccionado el formato de entrada de los datos. Hágalo y vuelva a presionar "
    "calcular";

inline constexpr std::string_view kCompleted = "Calculo Finalizado";

// Failures after the checks; the second line follows every one of them.
std::string CannotOpenInput(const std::string& name);
std::string EmptyInput(const std::string& name);
std::string InputEndsInsidePoint(long line);
std::string NotANumber(long line, std::string_view field);
inline constexpr std::string_view kTooManyPoints =
    "El fichero de entrada tiene más de 10000 puntos; el máximo es 10000";
std::string CannotCreateOutput(const std::string& name);
std::string ArithmeticFault(long point, long line);
inline constexpr std::string_view kOutputUnchanged =
    "El fichero de salida no se ha modificado.";

// Report of the UTM-to-geographic run.
inline constexpr std::string_view kReportUtmToGeo =
    "Cambio de coordenadas UTM a Geográficas";
inline constexpr std::string_view kReportOutputPacked = "Formato GGMMSS.S .......";
inline constexpr std::string_view kReportOutputDecimal = "Formato GG.GGG.............";
inline constexpr std::string_view kReportInputZone = "Huso de entrada ";
inline constexpr std::string_view kReportResultsToGeoPacked =
    "Resultados x,y (UTM)=> Longitud, Latitud (GG,MM,SS)....en ";
inline constexpr std::string_view kReportResultsToGeoDecimal =
    "Resultados x,y (UTM)=> Longitud, Latitud (G.GGG) =>....en ";
inline constexpr std::string_view kReportNameTail = "....";
inline constexpr std::string_view kReportDoneToGeo = "Calculo finalizado......";

// Report of the geographic-to-UTM run.
inline constexpr std::string_view kReportGeoToUtm =
    "Cambio de coordenadas Geográficas a UTM";
inline constexpr std::string_view kReportOutputZone = "Huso de salida ";
inline constexpr std::string_view kReportInputPacked =
    "Formato de entrada en GGMMSS.SS....";
inline constexpr std::string_view kReportInputDecimal =
    "Formato de entrada en GG.GGG ....";
inline constexpr std::string_view kReportResultsToUtm =
    "Resultados Longitud, Latitud => x,y (UTM) ....en ";
inline constexpr std::string_view kReportDone = "Calculo finalizado.";

// Report of the zone-change run.
inline constexpr std::string_view kReportZoneChange = "Cambio de huso UTM";
inline constexpr std::string_view kReportZoneFrom = "Cambio del huso ";
inline constexpr std::string_view kReportZoneTo = " al huso ";
inline constexpr std::string_view kReportResultsZone =
    "Resultados x,y (UTM) => x',y'(UTM).... en ";

}  // namespace norvex::text
