// The assembly stage: the imported pictures placed into their blocks, the clips back to back in
// blockVoices, and the tables that find them; what does not fit is told with the bytes to cut.
#include <algorithm>
#include <cstring>
#include <map>

#include "build_stages.h"
#include "import_error.h"
#include "pack/pack_file.h"
#include "pack/picture_slots.h"

namespace packtool {
namespace {

using namespace assets;
using pack::withThousands;

// A block under construction: pictures in slot order, an encoding equal to an earlier one shared.
struct BlockBuilder {
    std::vector<uint8_t> bytes;
    // Keyed by the whole encoding, so two slots share an offset only when their bytes are
    // identical.
    std::map<std::vector<uint8_t>, uint32_t> placed;
    std::vector<const PictureJob*> jobs;  // which slots contributed bytes, for the overflow message

    // Tells how many bytes add() would append, without changing the block, so that frameBlock can
    // try a block before anything is placed in it.
    uint32_t costOf(const PictureJob& job) const {
        return placed.count(job.bytes) ? 0 : static_cast<uint32_t>(job.bytes.size());
    }
    uint32_t add(const PictureJob& job) {
        auto found = placed.find(job.bytes);
        if (found != placed.end()) return found->second;
        const auto at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), job.bytes.begin(), job.bytes.end());
        placed.emplace(job.bytes, at);
        // The pointer refers to the caller's list, which must not be resized while the builder is
        // in use. A picture that shares earlier bytes has returned above and is not listed, as it
        // added nothing.
        jobs.push_back(&job);
        return at;
    }
};
using Blocks = std::array<BlockBuilder, kBlockCount>;

// The list is taken by value, so sorting it leaves the block's own slot order alone. At most eight
// pictures are named.
std::string overflowMessage(const std::string& what, uint64_t total, uint64_t limit,
                            std::vector<const PictureJob*> jobs) {
    std::sort(jobs.begin(), jobs.end(), [](const PictureJob* a, const PictureJob* b) {
        return a->bytes.size() > b->bytes.size();
    });
    std::string text = what + " would hold " + withThousands(total) + " bytes, " +
                       withThousands(total - limit) + " more than the " + withThousands(limit) +
                       " it may hold; shrink these pictures by " + withThousands(total - limit) +
                       " bytes in all (fewer colour changes per row and larger flat areas "
                       "encode shorter), largest first:";
    for (size_t i = 0; i < jobs.size() && i < 8; ++i) {
        text += "\n  " + jobs[i]->name + " (" + jobs[i]->file + ") " +
                withThousands(jobs[i]->bytes.size()) + " bytes";
    }
    return text;
}

[[noreturn]] void framesOverflow(const Manifest& m, const Blocks& blocks,
                                 const std::vector<PictureJob>& jobs, size_t firstAnim,
                                 size_t unplaced) {
    uint64_t total = 0;
    std::vector<const PictureJob*> all;
    for (int k = blockFramesA; k <= blockFramesC; ++k) total += blocks[k].bytes.size();
    for (size_t k = firstAnim; k < jobs.size(); ++k) {
        // Frames before `unplaced` are already counted in the block sizes summed above; adding
        // them again would count them twice.
        if (k >= unplaced) total += jobs[k].bytes.size();
        all.push_back(&jobs[k]);
    }
    throw ImportError(m.file.string(),
                      overflowMessage("the animation frames (blockFramesA, B and C)", total,
                                      3ull * kMaxBlockBytes, all));
}

// The first frames block from `current` on with room for the frame's two halves.
int frameBlock(const Manifest& m, const Blocks& blocks, const std::vector<PictureJob>& jobs,
               size_t firstAnim, size_t i, int current) {
    const PictureJob& left = jobs[i];
    const PictureJob& right = jobs[i + 1];
    for (;; ++current) {
        const BlockBuilder& b = blocks[current];
        // A right half equal to the left costs nothing, although neither is in the block yet. With
        // 60,000 bytes held and two different halves of 3,000, the sum is 66,000 and the frame
        // moves on to the next block; with equal halves it is 63,000 and the frame stays.
        const uint32_t cost = b.costOf(left) + (right.bytes == left.bytes ? 0 : b.costOf(right));
        if (b.bytes.size() + cost <= kMaxBlockBytes) return current;
        // This call does not return, which is what keeps the loop from running past blockFramesC.
        if (current == blockFramesC) framesOverflow(m, blocks, jobs, firstAnim, i);
    }
}

void placePictures(const Manifest& m, ImportedShow& show, pack::ShowPack& pack) {
    Blocks blocks;
    std::vector<PictureJob>& jobs = show.pictures;
    ShowLayout& l = pack.stored.layout;
    // The first animation entry decides for all of them: a negative block there has the blocks
    // chosen here, otherwise each job keeps the block it came with.
    const bool autoAnim = m.anim[0].block < 0;
    int current = blockFramesA;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (i >= show.firstAnim && autoAnim && (i - show.firstAnim) % 2 == 0) {
            // Animation jobs come in pairs, left then right, so the choice is made on the left one
            // and covers both halves. Passing `current` back in means the search never returns to
            // an earlier block, even if a later frame would fit there.
            current = frameBlock(m, blocks, jobs, show.firstAnim, i, current);
            jobs[i].block = jobs[i + 1].block = current;
        }
        // The layout holds 16-bit offsets. A non-empty picture placed past 65,535 has its offset
        // cut here, but its block is then over the limit and the check below throws before the
        // pack is returned.
        pack::slotOffset(l, jobs[i].ref) =
            static_cast<uint16_t>(blocks[jobs[i].block].add(jobs[i]));
    }
    // One block number serves the whole frame, so it is read from the left half, at every second
    // job from firstAnim.
    for (int i = 0; i < kAnimFrames; ++i)
        l.anim[i].block = static_cast<uint8_t>(jobs[show.firstAnim + 2 * i].block);
    for (int b = blockBackdrop; b < kBlockCount; ++b) {
        if (blocks[b].bytes.size() > kMaxBlockBytes) {
            throw ImportError(m.file.string(),
                              overflowMessage(pack::blockName(b), blocks[b].bytes.size(),
                                              kMaxBlockBytes, blocks[b].jobs));
        }
        pack.blocks[b] = std::move(blocks[b].bytes);
    }
}

// The clips, back to back, then 10 zero bytes.
void placeClips(const Manifest& m, const ImportedShow& show, pack::ShowPack& pack) {
    // The sum starts with the closing zeros, so they are paid for before any clip is placed. Clips
    // of 30,000, 20,000 and 16,000 bytes give 66,010, which is 474 too many.
    uint64_t voiceBytes = 10;
    for (const auto& c : show.clips) voiceBytes += c.size();
    if (voiceBytes > kMaxBlockBytes) {
        const uint64_t over = voiceBytes - kMaxBlockBytes;
        std::string text = "the three clips and the 10 closing zero bytes take " +
                           withThousands(voiceBytes) + " bytes, " + withThousands(over) +
                           " more than the 65,536 of blockVoices; shorten the clips by " +
                           withThousands(over) + " samples in all (or store them at a lower rate):";
        for (int i = 0; i < kVoiceClips; ++i) {
            text += "\n  voiceClip" + std::to_string(i + 1) + " (" + show.clipNames[i] + ") " +
                    withThousands(show.clips[i].size()) + " bytes";
        }
        throw ImportError(m.file.string(), text);
    }
    std::vector<uint8_t>& voices = pack.blocks[blockVoices];
    for (int i = 0; i < kVoiceClips; ++i) {
        // The offset is the block's size before the clip is appended. The check above leaves room
        // for the 10 closing bytes, so it is at most 65,526 and fits in 16 bits.
        pack.stored.layout.clips[i] = static_cast<uint16_t>(voices.size());
        voices.insert(voices.end(), show.clips[i].begin(), show.clips[i].end());
    }
    voices.resize(voices.size() + 10, 0);
}

}  // namespace

// The show is taken by value because its bank, song and texts are moved into the pack; the
// pictures and clips are copied.
pack::ShowPack assemblePack(const Manifest& m, ImportedShow show) {
    pack::ShowPack pack;
    ShowLayout& l = pack.stored.layout;
    for (int i = 0; i < kWalkerPoses; ++i) l.walker[i].row = m.walker[i].row;
    // The length comes from the source, so masterPalette must have room for show.palette.size()
    // bytes; the exit screen below relies on the same rule.
    std::memcpy(pack.stored.masterPalette, show.palette.data(), show.palette.size());
    placePictures(m, show, pack);
    placeClips(m, show, pack);
    pack.blocks[blockBank] = std::move(show.bank);
    pack.blocks[blockSong] = std::move(show.song);
    std::memcpy(pack.stored.exitScreen, show.screen.data(), show.screen.size());
    for (int i = 0; i < kSpritePathSteps; ++i) l.spritePath[i] = m.spritePath[i];
    pack.title = std::move(show.title);
    pack.author = std::move(show.author);
    pack.group = std::move(show.group);
    return pack;
}

}  // namespace packtool
