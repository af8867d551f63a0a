// dialtone-pack web: the folder a sysop uploads (the page's files, the pack, a preview that is
// the show's first picture) and the single HTML file, each written whole after the pack passed
// the player's checks, and nothing written when anything is wrong.
#include "web_site.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "assets/default_pack.h"
#include "frontends/display_image.h"
#include "frontends/show_run.h"
#include "png_io.h"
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
            << "<html><head>\n<title>dialtone</title>\n</head><body>\n"
            << "<script src=\"dialtone-page.js\"></script>\n</body></html>\n";
        const auto pack = assets::defaultPackFile();
        packFile_ = write("show-source.pack", pack);
    }
    fs::path page() const { return dir_ / "page"; }
    int run(const fs::path& out, bool single, const fs::path& pack = {}) {
        log_.str("");
        err_.str("");
        return commandWeb(pack.empty() ? packFile_ : pack, out, page(), single, log_, err_);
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
    const PngImage preview = readPngFile(out / "preview.png", 1000);
    EXPECT_EQ(preview.width, 640);
    EXPECT_EQ(preview.height, 480);
    // Only what was written is there.
    int files = 0;
    for (const auto& e : fs::directory_iterator(out)) files += e.is_regular_file();
    EXPECT_EQ(files, int(kWebPageFiles.size()) + 2);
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
    testing_support::SmallDisk disk(dir_ / "site");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    std::ofstream(disk.path() / "index.html") << "the page before";
    std::ofstream(disk.path() / "about.html") << "the sysop's own";
    EXPECT_EQ(run(disk.path(), false), 2);
    EXPECT_NE(err_.str().find("No space left on device"), std::string::npos) << err_.str();
    EXPECT_EQ(readText(disk.path() / "index.html"), "the page before");
    EXPECT_EQ(readText(disk.path() / "about.html"), "the sysop's own");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(disk.path())) {
        left.push_back(e.path().filename());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"about.html", "index.html"}));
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
