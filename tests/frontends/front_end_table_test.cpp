// The table of front ends: the headless run always there, a new front end found by its name once
// it registers itself, made by its own maker with what the command line asked.
#include "frontends/front_end.h"

#include <gtest/gtest.h>

namespace frontends {
namespace {

class Recorded final : public FrontEnd {
  public:
    explicit Recorded(const FrontEndRequest& r) : title(r.title) {}
    void attach(RunOptions& options, FrameTee&, AudioTee&) override { options.timeLimit = 0; }
    std::string title;
};

TEST(FrontEndTable, TheHeadlessRunIsAlwaysThereAndAddsNothingToTheRun) {
    const FrontEndKind* headless = findFrontEnd("headless");
    ASSERT_NE(headless, nullptr);
    EXPECT_TRUE(headless->available());
    auto frontEnd = headless->make(FrontEndRequest{});
    RunOptions options;
    options.timeLimit = 42;
    FrameTee frames;
    AudioTee sound;
    frontEnd->attach(options, frames, sound);
    EXPECT_EQ(options.timeLimit, 42u);
    EXPECT_EQ(frames.single(), nullptr);
    EXPECT_EQ(sound.single(), nullptr);
    EXPECT_EQ(frontEnd->viewer(), nullptr);
    EXPECT_FALSE(frontEnd->writesFile());
}

TEST(FrontEndTable, AFrontEndThatRegistersItselfIsFoundByItsNameAndMadeWithTheRequest) {
    EXPECT_EQ(findFrontEnd("recorded-test"), nullptr);
    registerFrontEnd({"recorded-test", "nothing", [] { return false; },
                      [](const FrontEndRequest& r) { return std::make_unique<Recorded>(r); }});
    const FrontEndKind* kind = findFrontEnd("recorded-test");
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->needs, "nothing");
    FrontEndRequest request;
    request.title = "BBS";
    auto made = kind->make(request);
    EXPECT_EQ(static_cast<Recorded&>(*made).title, "BBS");
    // The same name again replaces the entry rather than adding a second.
    registerFrontEnd({"recorded-test", "something else", [] { return true; },
                      [](const FrontEndRequest& r) { return std::make_unique<Recorded>(r); }});
    EXPECT_EQ(findFrontEnd("recorded-test")->needs, "something else");
    EXPECT_EQ(findFrontEnd("nobody"), nullptr);
}

}  // namespace
}  // namespace frontends
