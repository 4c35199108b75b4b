#include "job/messages.hpp"

namespace norvex::text {

std::string CannotOpenInput(const std::string& name) {
  return "No se puede abrir el fichero de entrada: " + name;
}

std::string EmptyInput(const std::string& name) {
  return "El fichero de entrada está vacío: " + name;
}

std::string InputEndsInsidePoint(long line) {
  return "El fichero de entrada termina a mitad de un punto (línea " +
         std::to_string(line) + "): falta la segunda coordenada";
}

std::string NotANumber(long line, std::string_view field) {
  return "Línea " + std::to_string(line) + " del fichero de entrada: «" +
         std::string(field) + "» no es un número";
}

std::string CannotCreateOutput(const std::string& name) {
  return "No se puede crear el fichero de salida: " + name;
}

std::string ArithmeticFault(long point, long line) {
  return "El punto " + std::to_string(point) + " (línea " + std::to_string(line) +
         " del fichero de entrada) no se puede convertir: fallo aritmético";
}

}  // namespace norvex::text
