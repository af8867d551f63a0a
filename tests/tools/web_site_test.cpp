// dialtone-pack web: the folder a sysop uploads (the page's files, the pack, a preview that is
// the show's first picture) and the single HTML file, each written whole after the pack passed
// the player's checks, and nothing written when anything is wrong.
#include "web_site.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "assets/default_pack.h"
#include "frontends/display_image.h"
#include "frontends/show_run.h"
#include "png_io.h"
#include "site_folder.h"
#include "support/built_programs.h"
#include "support/command_output.h"
#include "support/scratch_dir.h"
#include "support/small_disk.h"
#include "vpc/dos/time_of_day.h"
#include "vpc/machine.h"

namespace packtool {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Decodes RFC 4648 base64 (for reading the single file back).
std::string unbase64(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0) break;
        bits = bits << 6 | uint32_t(v);
        if ((count += 6) >= 8) out += char(bits >> (count -= 8) & 0xFF);
    }
    return out;
}

class WebSite : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        // A page folder as the web build makes it, with files of known content.
        fs::create_directories(page());
        for (const std::string& name : kWebPageFiles) {
            std::ofstream(page() / name, std::ios::binary) << "contents of " << name;
        }
        std::ofstream(page() / "index.html")
            << "<html><head>\n<meta name=\"generator\" content=\"dialtone\">\n"
            << "<title>dialtone</title>\n<link rel=\"stylesheet\" href=\"dialtone-page.css\">\n"
            << "</head><body>\n<canvas aria-label=\"dialtone\"></canvas>\n"
            << "<noscript><!--preview--><h1 class=\"show-name\">dialtone</h1></noscript>\n"
            << "<script src=\"dialtone-page.js\"></script>\n</body></html>\n";
        const auto pack = assets::defaultPackFile();
        packFile_ = write("show-source.pack", pack);
    }

  public:
    fs::path page() const { return dir_ / "page"; }
    int run(const fs::path& out, bool single, const fs::path& pack = {}, bool force = false) {
        log_.str("");
        err_.str("");
        WebOptions options;
        options.pageDir = page();
        options.singleFile = single;
        options.force = force;
        return commandWeb(pack.empty() ? packFile_ : pack, out, options, log_, err_);
    }
    fs::path packFile_;
    std::ostringstream log_, err_;
};

TEST_F(WebSite, TheFolderHoldsThePageThePackAndItsPreview) {
    const fs::path out = dir_ / "site";
    ASSERT_EQ(run(out, false), 0) << err_.str();
    for (const std::string& name : kWebPageFiles) {
        if (name == "index.html") continue;
        EXPECT_EQ(readText(out / name), readText(page() / name)) << name;
    }
    EXPECT_EQ(readText(out / "show.pack"), readText(packFile_));
    const std::string html = readText(out / "index.html");
    const std::string title = assets::defaultPack().title;
    EXPECT_NE(html.find("<title>" + htmlEscape(title) + "</title>"), std::string::npos) << html;
    EXPECT_NE(html.find("<meta property=\"og:title\" content=\"" + htmlEscape(title) + "\">"),
              std::string::npos);
    EXPECT_NE(html.find("<meta property=\"og:image\" content=\"preview.png\">"), std::string::npos);
    EXPECT_NE(html.find("<script src=\"dialtone-page.js\"></script>"), std::string::npos);
    // The show's name where the page says it without its script, and on the canvas.
    EXPECT_NE(html.find("<h1 class=\"show-name\">" + htmlEscape(title) + "</h1>"),
              std::string::npos);
    EXPECT_NE(html.find("<img src=\"preview.png\" alt=\"\">"), std::string::npos);
    EXPECT_NE(html.find("aria-label=\"" + htmlEscape(title) + "\""), std::string::npos);
    EXPECT_NE(html.find("<link rel=\"icon\" type=\"image/png\" href=\"favicon.png\">"),
              std::string::npos);
    const PngImage preview = readPngFile(out / "preview.png", 1000);
    EXPECT_EQ(preview.width, 640);
    EXPECT_EQ(preview.height, 480);
    const PngImage icon = readPngFile(out / "favicon.png", 1000);
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    // Only what was written is there: the page, the pack, the two pictures and the list.
    int files = 0;
    for (const auto& e : fs::directory_iterator(out)) files += e.is_regular_file();
    EXPECT_EQ(files, int(kWebPageFiles.size()) + 4);
}

TEST_F(WebSite, ThePreviewIsTheFirstPictureTheShowPutsOnTheScreen) {
    // The picture on display when the show's second pass begins: the first pass's.
    struct FirstPass : vpc::Trace, vpc::FrameSink {
        bool secondPass = false;
        frontends::RgbImage image;
        void event(vpc::Time, const char* ev, std::initializer_list<Field> fields) override {
            if (std::string(ev) != "mark") return;
            bool pass = false, two = false;
            for (const Field& f : fields) {
                if (f.text && std::string(f.text) == "pass") pass = true;
                if (!f.text && std::string(f.name) == "value" && f.number == 2) two = true;
            }
            secondPass = secondPass || (pass && two);
        }
        void present(vpc::Machine& m, uint64_t frame, vpc::Time, bool changed) override {
            if (changed && !secondPass) frontends::renderDisplay(m, frame, image);
        }
    } first;
    frontends::RunOptions options;
    options.startTicks = vpc::ticksForTimeOfDay(4320030);
    options.timeLimit = vpc::fromSeconds(3);
    options.frameSink = &first;
    options.trace = &first;
    frontends::runShowOnce(assets::defaultPack(), options);
    ASSERT_TRUE(first.secondPass);
    ASSERT_EQ(first.image.width, 320);

    const RgbImage preview = previewPicture(assets::defaultPack());
    int differ = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const uint8_t* want = &first.image.rgb[(size_t(y * 200 / 480) * 320 + x / 2) * 3];
            const uint8_t* got = &preview.rgb[(size_t(y) * 640 + x) * 3];
            differ += want[0] != got[0] || want[1] != got[1] || want[2] != got[2];
        }
    }
    EXPECT_EQ(differ, 0);
}

TEST_F(WebSite, TheSingleFileCarriesEveryFileAndThePack) {
    const fs::path out = dir_ / "show.html";
    ASSERT_EQ(run(out, true), 0) << err_.str();
    const std::string html = readText(out);
    EXPECT_EQ(html.find("<script src="), std::string::npos) << "a script is still fetched";
    EXPECT_NE(html.find("<script>\ncontents of dialtone-page.js</script>"), std::string::npos);
    EXPECT_NE(html.find("<style>\ncontents of dialtone-page.css</style>"), std::string::npos);
    EXPECT_EQ(html.find("href=\"dialtone-page.css\""), std::string::npos);
    const std::string marker = "<script type=\"application/json\" id=\"dialtone-files\">";
    const size_t at = html.find(marker);
    ASSERT_NE(at, std::string::npos);
    const std::string json = html.substr(at + marker.size(), html.find("</script>", at) - at);
    auto member = [&](const std::string& name) {
        const size_t k = json.find("\"" + name + "\":\"");
        if (k == std::string::npos) return std::string("(missing)");
        return unbase64(std::string_view(json).substr(k + name.size() + 4));
    };
    for (const char* name :
         {"dialtone-worker.js", "dialtone-audio.js", "dialtone.js", "dialtone.wasm"}) {
        EXPECT_EQ(member(name), readText(page() / name)) << name;
    }
    EXPECT_EQ(member("show.pack"), readText(packFile_));
    EXPECT_FALSE(fs::exists(dir_ / "preview.png"));
}

TEST_F(WebSite, NothingIsWrittenWhenThePackOrThePlaceIsWrong) {
    // A pack that fails the player's checks.
    std::string broken = readText(packFile_);
    broken.resize(broken.size() / 2);
    const fs::path brokenPack = write("broken.pack", broken);
    EXPECT_EQ(run(dir_ / "site", false, brokenPack), 2);
    EXPECT_NE(err_.str().find(brokenPack.string() + ": "), std::string::npos) << err_.str();
    EXPECT_FALSE(fs::exists(dir_ / "site"));
    EXPECT_EQ(run(dir_ / "one.html", true, brokenPack), 2);
    EXPECT_FALSE(fs::exists(dir_ / "one.html"));

    // The folder's name taken by a file.
    write("taken", std::string("mine"));
    EXPECT_EQ(run(dir_ / "taken", false), 2);
    EXPECT_EQ(readText(dir_ / "taken"), "mine");

    // A link where the pack would go: refused before anything is written, the link kept.
    fs::create_directories(dir_ / "linked");
    write("elsewhere.pack", std::string("theirs"));
    fs::create_symlink(dir_ / "elsewhere.pack", dir_ / "linked" / "show.pack");
    EXPECT_EQ(run(dir_ / "linked", false), 2);
    EXPECT_NE(err_.str().find("not a plain file"), std::string::npos) << err_.str();
    EXPECT_TRUE(fs::is_symlink(dir_ / "linked" / "show.pack"));
    EXPECT_EQ(readText(dir_ / "elsewhere.pack"), "theirs");
    EXPECT_FALSE(fs::exists(dir_ / "linked" / "index.html"));

    // The page not built.
    fs::remove(page() / "dialtone.wasm");
    EXPECT_EQ(run(dir_ / "site", false), 2);
    EXPECT_NE(err_.str().find("dialtone.wasm: no such file"), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("--page"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "site"));
}

// A sysop's site folder on a disk that fills up while the files are written: the folder is
// left as it was, the page before it and the sysop's own files, with nothing half-made beside.
TEST_F(WebSite, AFullDiskLeavesTheFolderAsItWas) {
    testing_support::SmallDisk disk(dir_ / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    const fs::path site = disk.path() / "site";
    fs::create_directories(site);
    std::ofstream(site / "about.html") << "the sysop's own";
    std::ofstream(site / "links.html") << "the sysop's too";
    const std::vector<std::string> before = {"about.html", "links.html"};
    EXPECT_EQ(run(site, false), 2);
    EXPECT_NE(err_.str().find("No space left on device"), std::string::npos) << err_.str();
    EXPECT_EQ(readText(site / "about.html"), "the sysop's own");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(site)) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, before);
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(disk.path())) beside.push_back(e.path().filename());
    EXPECT_EQ(beside, std::vector<std::string>{"site"});
}

// Every file under `dir` with its contents (links as "-> target"), to see a folder unchanged.
std::map<std::string, std::string> tree(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(e.path(), dir).string();
        if (e.is_symlink())
            out[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            out[name] = readText(e.path());
        else if (e.is_directory())
            out[name + "/"] = "";
    }
    return out;
}
std::vector<std::string> hiddenIn(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string()[0] == '.') out.push_back(e.path().filename());
    }
    return out;
}

// `dialtone-pack web` into folders that hold other files: the sysop's own are never replaced
// unless --force says so (and then each is named); the tool's own earlier files are; a refusal
// changes nothing and makes nothing; no temporary file is left in the folder or beside it.
TEST_F(WebSite, FoldersHoldingOtherFiles) {
    using Setup = std::function<void(const fs::path& site, WebSite& t)>;
    auto file = [](const std::string& name, const std::string& text) {
        return [=](const fs::path& site, WebSite&) {
            fs::create_directories((site / name).parent_path());
            std::ofstream(site / name) << text;
        };
    };
    auto earlierRun = [](const fs::path& site, WebSite& t) { ASSERT_EQ(t.run(site, false), 0); };
    auto both = [](Setup a, Setup b) {
        return [=](const fs::path& site, WebSite& t) {
            a(site, t);
            b(site, t);
        };
    };
    struct Case {
        const char* what;
        Setup setup;
        bool force;
        int status;
        const char* says;        // in the error (status 2) or the log (status 0)
        const char* sysopsFile;  // a file that must stay as it was ("" for none)
    };
    const Case cases[] = {
        {"an empty folder", [](const fs::path& s, WebSite&) { fs::create_directories(s); }, false,
         0, "upload the folder", ""},
        {"the sysop's other pages and pictures",
         both(file("about.html", "about"), file("img/logo.gif", "GIF")), false, 0,
         "upload the folder", "img/logo.gif"},
        {"the board's own home page", file("index.html", "<h1>my board</h1>"), false, 2,
         "holds index.html, which dialtone-pack web did not write", "index.html"},
        {"another pack as show.pack", file("show.pack", "someone's pack"), false, 2,
         "holds show.pack", "show.pack"},
        {"the board's home page, with --force", file("index.html", "<h1>my board</h1>"), true, 0,
         "replaced", ""},
        {"an earlier run's site", earlierRun, false, 0, "upload the folder", ""},
        {"an earlier run's site, its script edited since",
         both(earlierRun, file("dialtone-page.js", "edited")), false, 2,
         "holds dialtone-page.js, which dialtone-pack web did not write", "dialtone-page.js"},
        {"an earlier run's site, its list deleted, then a new build of the page",
         both(earlierRun,
              [](const fs::path& s, WebSite& t) {
                  fs::remove(s / kSiteListName);
                  std::ofstream(t.page() / "dialtone.js", std::ios::app) << " (new)";
              }),
         false, 2, "holds dialtone.js, which dialtone-pack web did not write", "dialtone.js"},
        {"a list that is not the tool's", file(kSiteListName, "my notes"), false, 2,
         "holds dialtone-site.txt", kSiteListName},
        {"a link where the page goes, even with --force",
         [](const fs::path& s, WebSite&) {
             fs::create_directories(s);
             fs::create_symlink("/etc/hostname", s / "index.html");
         },
         true, 2, "index.html: exists and is not a plain file", ""},
        {"a folder where the preview goes",
         [](const fs::path& s, WebSite&) { fs::create_directories(s / "preview.png"); }, false, 2,
         "preview.png: exists and is not a plain file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path site = dir_ / "cases" / "site";
        fs::remove_all(dir_ / "cases");
        fs::create_directories(dir_ / "cases");
        c.setup(site, *this);
        const auto before = tree(site);
        const int status = run(site, false, {}, c.force);
        EXPECT_EQ(status, c.status) << err_.str();
        const std::string said = status == 0 ? log_.str() : err_.str();
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        if (status != 0) {
            EXPECT_EQ(tree(site), before) << "a refusal changed the folder";
            EXPECT_NE(said.find("nothing was written"), std::string::npos) << said;
        } else {
            EXPECT_EQ(readText(site / "show.pack"), readText(packFile_));
            for (const std::string& name : kWebPageFiles) EXPECT_TRUE(fs::exists(site / name));
            // The sysop's files are still there, as they were.
            for (const auto& [name, text] : before) {
                const bool ours = std::count(kWebPageFiles.begin(), kWebPageFiles.end(), name) ||
                                  name == "show.pack" || name == "preview.png" ||
                                  name == "favicon.png" || name == kSiteListName;
                if (!ours) {
                    EXPECT_EQ(tree(site)[name], text) << name;
                }
            }
        }
        if (*c.sysopsFile && before.count(c.sysopsFile)) {
            EXPECT_EQ(tree(site)[c.sysopsFile], before.at(c.sysopsFile));
        }
        EXPECT_EQ(hiddenIn(site), std::vector<std::string>{}) << "in the folder";
        EXPECT_EQ(hiddenIn(dir_ / "cases"), std::vector<std::string>{}) << "beside it";
    }

    // A refusal into a folder that is not there makes none.
    const fs::path brokenPack = write("broken.pack", std::string("not a pack"));
    EXPECT_EQ(run(dir_ / "new-site", false, brokenPack), 2);
    EXPECT_FALSE(fs::exists(dir_ / "new-site"));
}

// A run killed at each of its renames in turn leaves the site as it was or as the run makes it,
// never a mix and never a temporary file in it; two runs at once into one folder leave one
// run's site, whole.
TEST_F(WebSite, AKilledRunOrTwoAtOnceLeaveOneWholeSite) {
    using testing_support::commandStatus;
    if (commandStatus("command -v strace >/dev/null") != 0) GTEST_SKIP() << "no strace";
    const fs::path tiny = dir_ / "tiny.pack";
    ASSERT_EQ(
        commandStatus(testing_support::kPackTool + " build " + testing_support::kFixture.string() +
                      " -o " + tiny.string() + " >/dev/null"),
        0);
    auto web = [&](const fs::path& pack, const fs::path& site) {
        return testing_support::kPackTool + " web " + pack.string() + " " + site.string() +
               " --page " + page().string() + " >/dev/null 2>&1";
    };
    // The two sites whole, each with the sysop's own page beside.
    std::map<std::string, std::string> whole[2];
    const fs::path packs[2] = {packFile_, tiny};
    for (int i = 0; i < 2; ++i) {
        const fs::path ref = dir_ / ("ref" + std::to_string(i)) / "site";
        fs::create_directories(ref);
        std::ofstream(ref / "about.html") << "mine";
        ASSERT_EQ(commandStatus(web(packs[i], ref)), 0);
        whole[i] = tree(ref);
    }
    ASSERT_NE(whole[0], whole[1]);
    const fs::path site = dir_ / "k" / "site";
    fs::create_directories(site);
    std::ofstream(site / "about.html") << "mine";
    int kills = 0;
    for (int n = 1; n < 50; ++n) {
        ASSERT_EQ(commandStatus(web(packs[0], site)), 0);
        ASSERT_EQ(tree(site), whole[0]);
        const int status = commandStatus(
            "strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 "
            "-e inject=rename,renameat,renameat2:signal=KILL:when=" +
            std::to_string(n) + " " + web(packs[1], site));
        const auto now = tree(site);
        EXPECT_TRUE(now == whole[0] || now == whole[1]) << "killed at rename " << n;
        EXPECT_EQ(hiddenIn(site), std::vector<std::string>{}) << "killed at rename " << n;
        if (status == 0) break;
        ++kills;
    }
    EXPECT_GT(kills, 3) << "renames seen";
    // What the killed runs left beside the folder goes at the next run.
    ASSERT_EQ(commandStatus(web(packs[0], site)), 0);
    EXPECT_EQ(hiddenIn(dir_ / "k"), std::vector<std::string>{});

    for (int round = 0; round < 12; ++round) {
        const int status =
            commandStatus("(" + web(packs[0], site) + ") & " + web(packs[1], site) + " && wait $!");
        EXPECT_EQ(status, 0);
        const auto now = tree(site);
        EXPECT_TRUE(now == whole[0] || now == whole[1]) << "round " << round;
    }
}

// The single page onto a file: only onto one the tool wrote, as it wrote it, unless --force.
TEST_F(WebSite, TheSingleFileReplacesOnlyItsOwn) {
    const fs::path out = dir_ / "show.html";
    std::ofstream(out) << "<html>the sysop's page</html>";
    EXPECT_EQ(run(out, true), 2);
    EXPECT_NE(err_.str().find("dialtone-pack web did not write it"), std::string::npos);
    EXPECT_EQ(readText(out), "<html>the sysop's page</html>");
    EXPECT_EQ(run(out, true, {}, true), 0) << err_.str();
    EXPECT_NE(log_.str().find("replaced " + out.string()), std::string::npos) << log_.str();
    EXPECT_EQ(run(out, true), 0) << "its own page, written before: " << err_.str();
    EXPECT_EQ(log_.str().find("replaced"), std::string::npos) << log_.str();
    std::ofstream(out, std::ios::app) << "<!-- an edit -->";
    EXPECT_EQ(run(out, true), 2) << "changed since it was written";
}

TEST(WebSiteText, EscapingAndBase64) {
    EXPECT_EQ(htmlEscape("Tom & Jerry's <BBS> \"2400\""),
              "Tom &amp; Jerry&#39;s &lt;BBS&gt; &quot;2400&quot;");
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [in, want] : vectors) {
        const std::string s(in);
        EXPECT_EQ(base64(std::vector<uint8_t>(s.begin(), s.end())), want) << in;
    }
}

}  // namespace
}  // namespace packtool
