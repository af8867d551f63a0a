#include "command_table.h"

#include <iostream>
#include <memory>
#include <string>

#include "ans_command.h"
#include "pack_commands.h"
#include "source_containment.h"
#include "web_site.h"

namespace packtool {
namespace {

// A pack file in and one output, the shape of most subcommands.
struct PackAndOut {
    std::string pack, out;
};

Command addBuild(CLI::App& app) {
    auto o = std::make_shared<PackAndOut>();
    auto* c = app.add_subcommand("build", "build a pack from DIR/manifest.toml");
    c->add_option("DIR", o->pack, "the show's source folder (or its manifest file)")->required();
    c->add_option("-o,--output", o->out, "the pack file to write")->required();
    auto outside = std::make_shared<bool>(false);
    c->add_flag("--allow-outside", *outside,
                "read sources the manifest names outside the show's folder (by ../, an absolute "
                "path or a link); without it they are refused");
    return {c, [o, outside] {
                allowSourcesOutside(*outside);
                return commandBuild(o->pack, o->out, std::cout, std::cerr);
            }};
}

Command addCheck(CLI::App& app) {
    auto o = std::make_shared<PackAndOut>();
    auto* c = app.add_subcommand("check", "check a pack file: structure and content");
    c->add_option("PACK", o->pack, "the pack file")->required();
    return {c, [o] { return commandCheck(o->pack, std::cout, std::cerr); }};
}

Command addUnpack(CLI::App& app) {
    auto o = std::make_shared<PackAndOut>();
    auto* c = app.add_subcommand("unpack", "unpack a pack into a folder that rebuilds it");
    c->add_option("PACK", o->pack, "the pack file")->required();
    c->add_option("DIR", o->out, "the folder to write (created if missing)")->required();
    return {c, [o] { return commandUnpack(o->pack, o->out, std::cout, std::cerr); }};
}

Command addExe(CLI::App& app) {
    auto o = std::make_shared<PackAndOut>();
    auto* c = app.add_subcommand("exe", "write the show as a DOS executable (386 or later)");
    c->add_option("PACK", o->pack, "the pack file")->required();
    c->add_option("OUT", o->out, "the .EXE to write")->required();
    return {c, [o] { return commandExe(o->pack, o->out, std::cout, std::cerr); }};
}

Command addContactSheet(CLI::App& app) {
    auto o = std::make_shared<PackAndOut>();
    auto* c = app.add_subcommand("contact-sheet", "draw every picture of a pack on one PNG");
    c->add_option("PACK", o->pack, "the pack file")->required();
    c->add_option("OUT", o->out, "the PNG to write")->required();
    return {c, [o] { return commandContactSheet(o->pack, o->out, std::cout, std::cerr); }};
}

struct WebCommandLine {
    std::string pack, out, page;  // no page given: the one this copy has
    WebOptions options;
};

Command addWeb(CLI::App& app) {
    auto o = std::make_shared<WebCommandLine>();
    auto* c = app.add_subcommand(
        "web", "write the show as a web page: a folder of static files to upload as it is");
    c->add_option("PACK", o->pack, "the pack file")->required();
    c->add_option("OUT", o->out,
                  "the folder to write (created if missing), or with --single-file the HTML "
                  "file")
        ->required();
    c->add_flag("--single-file", o->options.singleFile,
                "put the page, its machine and the pack into the one HTML file OUT, which also "
                "opens from the disk");
    c->add_option("--page", o->page,
                  "the web build's page folder (default: the one this copy has; "
                  "dialtone-pack --version says whether it has one)")
        ->option_text("DIR");
    c->add_flag("--force", o->options.force,
                "replace files in OUT that dialtone-pack web did not write (each is named)");
    c->add_option("--url", o->options.url,
                  "the address the folder will have on the web, for link cards' absolute "
                  "addresses")
        ->option_text("URL");
    c->add_option("--allow-pack-from", o->options.packOrigins,
                  "a site (https://host) whose packs ?pack= may play, besides the page's own; "
                  "* for any")
        ->option_text("ORIGIN");
    return {c, [o] {
                o->options.pageDir = o->page;
                return commandWeb(o->pack, o->out, o->options, std::cout, std::cerr);
            }};
}

}  // namespace

std::vector<Command> addCommands(CLI::App& app) {
    return {addBuild(app),        addCheck(app), addUnpack(app), addExe(app),
            addContactSheet(app), addWeb(app),   addAns(app)};
}

}  // namespace packtool
