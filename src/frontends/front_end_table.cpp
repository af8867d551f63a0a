/*
 * Keeps the front ends in one list, searched by name and added to by registrations.
 */
#include <algorithm>
#include <vector>

#include "frontends/door/door_front_end.h"
#include "frontends/front_end.h"

namespace frontends {
namespace {

// In virtual time with no window and no sound: the run's files are its only output.
class Headless final : public FrontEnd {
  public:
    void attach(RunOptions&, FrameTee&, AudioTee&) override {}
};

std::vector<FrontEndKind>& table() {
    // Built on the first call, so a registration made during another file's static initialisation
    // finds it ready.
    static std::vector<FrontEndKind> kinds = {
        {"headless", "nothing", [] { return true; },
         [](const FrontEndRequest&) { return std::make_unique<Headless>(); }},
        door::doorFrontEnd()};
    return kinds;
}

}  // namespace

void registerFrontEnd(FrontEndKind kind) {
    auto& kinds = table();
    // A later registration under the same name replaces the earlier one.
    kinds.erase(std::remove_if(kinds.begin(), kinds.end(),
                               [&](const FrontEndKind& k) { return k.name == kind.name; }),
                kinds.end());
    kinds.push_back(std::move(kind));
}

const FrontEndKind* findFrontEnd(std::string_view name) {
    for (const FrontEndKind& k : table()) {
        // The pointer holds only until the next registration, which may move the entries.
        if (k.name == name) return &k;
    }
    return nullptr;
}

}  // namespace frontends
