#include "cli/commands.h"

namespace quendrova::cli {

void addLibraryCommands(CLI::App&, Commands&) {}

}  // namespace quendrova::cli
