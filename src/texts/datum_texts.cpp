#include "texts/datum_texts.hpp"

#include "texts/messages.hpp"

namespace norvex::text {

std::string OutsideDatumGrid(long point, long line) {
  return PointAndLine(point, line) +
         " está fuera de la rejilla ED50-ETRS89 del IGN (península y Baleares)";
}

std::string DatumPointNotConverted(long point, long line) {
  return PointAndLine(point, line) +
         " no se puede convertir: la proyección UTM de ETRS89 no da resultado para él";
}

std::string DatumModuleNotLoaded(const std::string& path, std::string_view cause) {
  return "No se puede cargar el módulo de cambio de datum ED50-ETRS89: " + path + " (" +
         std::string(cause) + "). Vuelva a instalar NORVEX.";
}

std::string DatumGridUnreadable(const std::string& path) {
  return "No se puede leer la rejilla ED50-ETRS89 del IGN: " + path;
}

std::string DatumGridDamaged(const std::string& path) {
  return "La rejilla ED50-ETRS89 del IGN está dañada (no es la que acompaña a NORVEX): " +
         path + ". Vuelva a instalar NORVEX.";
}

}  // namespace norvex::text
