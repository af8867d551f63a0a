// dialtone-pack: builds a show pack from a folder, checks one, unpacks one into a folder that
// rebuilds it, and draws every picture of a pack on one contact sheet.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "import_error.h"
#include "output/stop_signals.h"
#include "pack_commands.h"
#include "web_site.h"

int main(int argc, char** argv) {
    CLI::App app{"dialtone-pack: build, check and unpack dialtone show packs"};
    app.footer(
        "Examples:\n"
        "  dialtone-pack build my-show -o my-show.pack      build from my-show/manifest.toml\n"
        "  dialtone-pack check my-show.pack                  check a pack as the player does\n"
        "  dialtone-pack unpack my-show.pack my-show-src     pictures, clips, song, bank, screen\n"
        "                                                    and a manifest that rebuilds it\n"
        "  dialtone-pack contact-sheet my-show.pack sheet.png  every picture on one sheet\n"
        "  dialtone-pack exe my-show.pack MYSHOW.EXE         the show for DOS or DOSBox\n"
        "  dialtone-pack web my-show.pack site               a folder to upload: the show in a\n"
        "                                                    web page\n"
        "  dialtone-pack web --single-file my-show.pack show.html   all of it in one file\n"
        "\n"
        "Errors name the file and the problem; the exit status is then 2.");
    app.require_subcommand(1);

    std::string build_dir, build_out;
    auto* build = app.add_subcommand("build", "build a pack from DIR/manifest.toml");
    build->add_option("DIR", build_dir, "the show's source folder (or its manifest file)")
        ->required();
    build->add_option("-o,--output", build_out, "the pack file to write")->required();

    std::string check_pack;
    auto* check = app.add_subcommand("check", "check a pack file: structure and content");
    check->add_option("PACK", check_pack, "the pack file")->required();

    std::string unpack_pack, unpack_dir;
    auto* unpack = app.add_subcommand("unpack", "unpack a pack into a folder that rebuilds it");
    unpack->add_option("PACK", unpack_pack, "the pack file")->required();
    unpack->add_option("DIR", unpack_dir, "the folder to write (created if missing)")->required();

    std::string exe_pack, exe_out;
    auto* exe = app.add_subcommand("exe", "write the show as a DOS executable (386 or later)");
    exe->add_option("PACK", exe_pack, "the pack file")->required();
    exe->add_option("OUT", exe_out, "the .EXE to write")->required();

    std::string sheet_pack, sheet_out;
    auto* sheet = app.add_subcommand("contact-sheet", "draw every picture of a pack on one PNG");
    sheet->add_option("PACK", sheet_pack, "the pack file")->required();
    sheet->add_option("OUT", sheet_out, "the PNG to write")->required();

    std::string web_pack, web_out, web_page = packtool::defaultWebPageDir().string();
    packtool::WebOptions web_options;
    auto* web = app.add_subcommand(
        "web", "write the show as a web page: a folder of static files to upload as it is");
    web->add_option("PACK", web_pack, "the pack file")->required();
    web->add_option("OUT", web_out,
                    "the folder to write (created if missing), or with --single-file the HTML "
                    "file")
        ->required();
    web->add_flag("--single-file", web_options.singleFile,
                  "put the page, its machine and the pack into the one HTML file OUT, which also "
                  "opens from the disk");
    web->add_option("--page", web_page, "the web build's page folder (default: " + web_page + ")")
        ->option_text("DIR");
    web->add_flag("--force", web_options.force,
                  "replace files in OUT that dialtone-pack web did not write (each is named)");
    web->add_option("--url", web_options.url,
                    "the address the folder will have on the web, for link cards' absolute "
                    "addresses")
        ->option_text("URL");
    web->add_option("--allow-pack-from", web_options.packOrigins,
                    "a site (https://host) whose packs ?pack= may play, besides the page's own; "
                    "* for any")
        ->option_text("ORIGIN");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help prints and ends well; a wrong command line is an error like any other.
        return app.exit(e) == 0 ? 0 : 2;
    }
    // Ctrl+C, SIGTERM or SIGHUP: the file being made is dropped, the status says so.
    output::installStopSignals();
    try {
        if (*build) return packtool::commandBuild(build_dir, build_out, std::cout, std::cerr);
        if (*check) return packtool::commandCheck(check_pack, std::cout, std::cerr);
        if (*exe) return packtool::commandExe(exe_pack, exe_out, std::cout, std::cerr);
        if (*unpack) return packtool::commandUnpack(unpack_pack, unpack_dir, std::cout, std::cerr);
        if (*sheet)
            return packtool::commandContactSheet(sheet_pack, sheet_out, std::cout, std::cerr);
        if (*web) {
            web_options.pageDir = web_page;
            return packtool::commandWeb(web_pack, web_out, web_options, std::cout, std::cerr);
        }
    } catch (const output::Stopped& stop) {
        std::cerr << "dialtone-pack: stopped by a signal; nothing was written\n";
        return output::exitStatusFor(stop.signal);
    } catch (const packtool::ImportError& e) {
        std::cerr << "dialtone-pack: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "dialtone-pack: " << e.what() << "\n";
        return 2;
    }
    return 0;
}
