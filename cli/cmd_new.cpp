#include "cli/commands.h"
#include "document/editor_state.h"
#include "document/writer.h"

namespace quendrova::cli {

void addNewCommand(CLI::App& app, Commands& commands) {
  auto* sub = app.add_subcommand("new", "Write the default material file (79 lines) to FILE");
  auto file = std::make_shared<std::string>();
  sub->add_option("FILE", *file, "The material file to write; an existing file is replaced")->required();
  commands.push_back({sub, [file] {
                        EditorState state;
                        state.lblPfad = *file;
                        Speichern(state);
                        return 0;
                      }});
}

}  // namespace quendrova::cli
