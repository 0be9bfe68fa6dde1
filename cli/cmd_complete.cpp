// The hidden verb that the bash completion asks, so that the completion always
// knows the verbs and options of the program it completes for.
#include <iostream>

#include "cli/commands.h"
#include "format/vocabulary.h"
#include "textfiles/codepage.h"

namespace quendrova::cli {

namespace {

const char* const kHiddenVerb = "__complete";

void printVerbs(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands({}))
    if (!sub->get_group().empty()) std::cout << sub->get_name() << '\n';
}

// The words an option takes, as its type name lists them ("TEXT:{a,b}" for a
// CLI::IsMember check); empty when it takes any.
std::string choices(const CLI::Option& option) {
  const std::string type = option.get_type_name();
  const std::size_t open = type.find(":{");
  if (open == std::string::npos || type.back() != '}') return {};
  return type.substr(open + 2, type.size() - open - 3);
}

// One line per option: its short and long names, then "flag" when it takes no
// argument, "choice:A,B,..." when it takes one of those words, else "value".
void printOptions(const CLI::App& app) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_positional()) continue;
    for (const std::string& name : option->get_snames()) std::cout << '-' << name << ' ';
    for (const std::string& name : option->get_lnames()) std::cout << "--" << name << ' ';
    if (option->get_expected_min() == 0) {
      std::cout << "flag\n";
    } else {
      const std::string words = choices(*option);
      std::cout << (words.empty() ? "value" : "choice:" + words) << '\n';
    }
  }
}

template <typename Parameters>
void printParameters(const Parameters& parameters) {
  for (const format::KnownParameter& known : parameters) std::cout << toUtf8(known.name) << '\n';
}

}  // namespace

void addCompleteCommand(CLI::App& app, Commands& commands) {
  auto* sub = app.add_subcommand(kHiddenVerb, "Words for the shell completion");
  sub->group("");  // not in --help
  auto what = std::make_shared<std::string>();
  auto verb = std::make_shared<std::string>();
  sub->add_option("WHAT", *what, "verbs, options or parameters")
      ->required()
      ->check(CLI::IsMember({"verbs", "options", "parameters"}));
  sub->add_option("VERB", *verb, "The verb whose options to print; none for the program's own");
  commands.push_back({sub, [&app, what, verb] {
                        if (*what == "verbs") {
                          printVerbs(app);
                        } else if (*what == "options") {
                          const CLI::App* of = &app;
                          if (!verb->empty()) {
                            of = nullptr;
                            for (const CLI::App* sub : app.get_subcommands({}))
                              if (sub->get_name() == *verb && !sub->get_group().empty()) of = sub;
                            if (!of)
                              throw CommandFailure("__complete: unknown command '" + *verb + "'", 2);
                          }
                          printOptions(*of);
                        } else {
                          printParameters(format::kEditorParameters);
                          printParameters(format::kOtherParameters);
                        }
                        return std::cout.flush() ? 0 : 1;
                      }});
}

}  // namespace quendrova::cli
