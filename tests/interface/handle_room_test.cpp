// Room for handles: each handle has room of its own, on a cache line, for as long as it is open,
// whatever the order handles are opened and closed in, on any thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "interface/handle_room.h"
#include "interface/ptz_interface.h"

namespace {

using velandrix::HandleRoom;

// True when the open handles' rooms are aligned and do not overlap.
bool RoomsAreApart(const std::vector<std::unique_ptr<CPTZInterface>>& handles) {
    std::vector<uintptr_t> starts;
    for (const auto& h : handles) {
        starts.push_back(reinterpret_cast<uintptr_t>(h.get()));
    }
    std::sort(starts.begin(), starts.end());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (starts[i] % HandleRoom::kSlotAlignment != 0 ||
            (i > 0 && starts[i] - starts[i - 1] < sizeof(CPTZInterface))) {
            return false;
        }
    }
    return true;
}

void ExpectPanLeft(CPTZInterface& h, int32_t address) {
    uint8_t buffer[128];
    int32_t length = 0;
    ASSERT_TRUE(h.GetCommand(2, address, 3, 0, buffer, &length));
    ASSERT_EQ(length, 7);
    EXPECT_EQ(buffer[1], address);
}

TEST(HandleRoom, KeepsOpenHandlesApartWhateverTheOrderOfOpeningAndClosing) {
    std::mt19937 random(3);
    std::vector<std::unique_ptr<CPTZInterface>> handles;
    for (int round = 0; round < 6; ++round) {
        while (handles.size() < 150) {
            handles.push_back(std::make_unique<CPTZInterface>());
            ASSERT_TRUE(handles.back()->LoadDefinition(CPTZInterface::Source::kBuiltIn, 1,
                                                       "PELCO_PELCO-D"));
        }
        ASSERT_TRUE(RoomsAreApart(handles));
        // Every handle still answers with its own state after the others were built.
        for (std::size_t i = 0; i < handles.size(); ++i) {
            ExpectPanLeft(*handles[i], static_cast<int32_t>(i % 200 + 1));
        }
        std::shuffle(handles.begin(), handles.end(), random);
        handles.resize(random() % 100);
    }
}

TEST(HandleRoom, IgnoresNullAndGivesRoomForAnySize) {
    HandleRoom::Free(nullptr);
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{64}, std::size_t{5000}}) {
        void* room = HandleRoom::Allocate(size);
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(room) % HandleRoom::kSlotAlignment, 0u);
        HandleRoom::Free(room);
    }
}

// Under the thread sanitizer this is the check that opening and closing share nothing unguarded.
TEST(Concurrency, HandlesOpenAndCloseOnManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            std::mt19937 random(static_cast<unsigned>(t));
            std::vector<std::unique_ptr<CPTZInterface>> handles;
            for (int i = 0; i < 2000; ++i) {
                if (handles.size() < 20 && random() % 3 != 0) {
                    handles.push_back(std::make_unique<CPTZInterface>());
                    handles.back()->LoadDefinition(CPTZInterface::Source::kBuiltIn, 1,
                                                   "PELCO_PELCO-D");
                } else if (!handles.empty()) {
                    handles.erase(handles.begin() +
                                  static_cast<std::ptrdiff_t>(random() % handles.size()));
                }
                for (std::size_t h = 0; h < handles.size(); ++h) {
                    ExpectPanLeft(*handles[h], static_cast<int32_t>(h + 1));
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

}  // namespace
