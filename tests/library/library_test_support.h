#pragma once
// Fixture reading for the library tests; private folders from the shared helper.
#include <filesystem>
#include <string>

#include "temp_folder.h"

inline std::string fixture(const std::string& name) {
  return readBytes(std::filesystem::path(QUENDROVA_FIXTURES) / name);
}
