/*
 * Implements the new command, which saves a freshly constructed EditorState under the given path.
 * The default material is thus simply the state's initial content. An existing name is refused
 * before saving unless --force is given, and a backup made while saving is reported on stderr.
 */
#include <filesystem>
#include <iostream>

#include "cli/commands.h"
#include "document/editor_state.h"
#include "document/writer.h"

namespace quendrova::cli {

void addNewCommand(CLI::App& app, Commands& commands) {
  auto* sub = app.add_subcommand("new", "Write the default material file (79 lines) to FILE");
  auto file = std::make_shared<std::string>();
  auto force = std::make_shared<bool>(false);
  sub->add_option("FILE", *file, "The material file to write; an existing file is refused without --force")
      ->required()
      ->check([](const std::string& name) { return name.empty() ? std::string("is empty: name the material file to write") : ""; });
  sub->add_flag("--force", *force,
                "Replace an existing FILE; when it is not in the editor's own layout its old bytes are kept "
                "beside it as FILE.bak");
  sub->footer("Examples:\n"
              "  quendrova-cli new steel.mtl           the editor's default material, 79 lines, CR LF\n"
              "  quendrova-cli new --force steel.mtl   over an existing file, keeping a backup of another layout");
  commands.push_back({sub, [file, force] {
                        // symlink_status looks at the link itself instead of its target. The
                        // error_code overload keeps a file that is not there, the normal case,
                        // from throwing.
                        std::error_code ignored;
                        // A dangling link is a name that is taken too.
                        if (!*force && std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::u8path(*file), ignored)))
                          throw CommandFailure(*file + " exists; use --force to replace it");
                        EditorState state;
                        state.lblPfad = std::filesystem::u8path(*file);
                        // The result is set only when the old content was kept, so a plain save
                        // prints nothing.
                        if (const auto backup = Speichern(state))
                          std::cerr << "quendrova-cli: kept the old " << *file << " as " << backup->string() << '\n';
                        return 0;
                      }});
}

}  // namespace quendrova::cli
