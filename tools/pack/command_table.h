// dialtone-pack's subcommands as a table: each adds its options to the command line and returns
// what runs it once the line is parsed.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <utility>
#include <vector>

namespace packtool {

using CommandRun = std::function<int()>;
using Command = std::pair<CLI::App*, CommandRun>;  // the subcommand, and how it runs

// Every subcommand, added to `app` in the order --help lists them.
std::vector<Command> addCommands(CLI::App& app);

}  // namespace packtool
