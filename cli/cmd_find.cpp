#include "cli/commands.h"

namespace quendrova::cli {

void addFindCommand(CLI::App&, Commands&) {}

}  // namespace quendrova::cli
