#include "datum/geoid.hpp"

#include <filesystem>
#include <utility>

#include "datum/datum_module_abi.hpp"
#include "datum/datum_shift.hpp"
#include "datum/loader.hpp"
#include "texts/datum_texts.hpp"
#include "texts/job_failure.hpp"
#include "texts/messages.hpp"

namespace norvex {

namespace fs = std::filesystem;

GeoidFiles FindGeoidFiles(const std::string& program_dir) {
  const fs::path dir(program_dir);
  const bool here = dir.is_absolute();
  GeoidFiles files;
  if (here)
    files.module = loader::FindBeside(dir, NORVEX_DATUM_MODULE_DIR, kDatumModuleName);
  for (const shipped::Grid& grid : shipped::kGrids) {
    if (grid.use != shipped::GridUse::Geoid) continue;
    files.grids.push_back(
        {grid.id, here ? loader::FindBeside(dir, NORVEX_DATUM_DATA_DIR, grid.file_name)
                       : std::string()});
  }
  return files;
}

namespace {

// The geoid is all of its grids, in the table's order, each at the path
// `files` gives it; a grid it does not name is missing.
std::vector<GridFile> EveryGrid(const GeoidFiles& files) {
  std::vector<GridFile> every;
  for (const shipped::Grid& grid : shipped::kGrids) {
    if (grid.use != shipped::GridUse::Geoid) continue;
    std::string path;
    for (const GridFile& file : files.grids) {
      if (file.id == grid.id) path = file.path;
    }
    every.push_back({grid.id, path});
  }
  return every;
}

}  // namespace

Geoid::Geoid(const GeoidFiles& files) {
  const datum_abi::Module* module = loader::LoadModule(files.module);
  const std::vector<GridFile> grids = EveryGrid(files);
  std::vector<std::vector<unsigned char>> bytes;
  for (const GridFile& file : grids) {
    bytes.push_back(loader::ReadGrid(file.path, shipped::GridOf(file.id)));
  }
  std::vector<datum_abi::GridBytes> lent;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    lent.push_back({static_cast<int>(grids[i].id), bytes[i].data(),
                    static_cast<unsigned long long>(bytes[i].size())});
  }
  int status = static_cast<int>(DatumStatus::Ok);
  int at_fault = 0;
  datum_abi::Geoid* const geoid = loader::CallKeepingFlags(
      module->open_geoid, lent.data(), static_cast<int>(lent.size()), &status, &at_fault);
  if (geoid == nullptr) {
    const GridFile& file =
        grids[at_fault > 0 && static_cast<std::size_t>(at_fault) < grids.size()
                  ? static_cast<std::size_t>(at_fault)
                  : 0];
    throw loader::OpenFailure(status, shipped::GridOf(file.id), file.path);
  }
  module_ = module;
  geoid_ = geoid;
  first_ = grids.front();
}

Geoid::Geoid(const datum_abi::Module* module, datum_abi::Geoid* geoid, GridFile first)
    : module_(module), geoid_(geoid), first_(std::move(first)) {}

Geoid::~Geoid() { module_->close_geoid(geoid_); }

std::unique_ptr<Geoid> Geoid::Another() const {
  int status = static_cast<int>(DatumStatus::Ok);
  datum_abi::Geoid* const geoid =
      loader::CallKeepingFlags(module_->share_geoid, geoid_, &status);
  if (geoid == nullptr)
    throw loader::OpenFailure(status, shipped::GridOf(first_.id), first_.path);
  try {
    return std::unique_ptr<Geoid>(new Geoid(module_, geoid, first_));
  } catch (...) {
    module_->close_geoid(geoid);
    throw;
  }
}

GeoidHeight Geoid::Height(double lon, double lat) const {
  double n = 0;
  const DatumStatus status = loader::PointStatus(
      loader::CallKeepingFlags(module_->geoid_height, geoid_, lon, lat, &n));
  if (status != DatumStatus::Ok) return {status, 0};
  return {DatumStatus::Ok, n};
}

std::string Geoid::PointFailure(DatumStatus status, long point, long line) const {
  switch (status) {
    case DatumStatus::OutsideGrid:
      return text::OutsideGeoid(point, line);
    case DatumStatus::NoMemory:
      return std::string(text::kNoMemory);
    default:
      return text::GeoidPointNotConverted(point, line);
  }
}

}  // namespace norvex
