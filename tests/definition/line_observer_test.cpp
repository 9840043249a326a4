// The reading that the checker watches: every line seen, the reading going on after a refused
// line, and the same first failure as a reading that stops there.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "definition/limits.h"
#include "definition/protocol.h"

namespace velandrix {
namespace {

using namespace std::string_literals;
using Reason = ParseFailure::Reason;

struct SeenLine {
    std::size_t number;
    std::string cleaned;
    Reason refusal;

    bool operator==(const SeenLine& other) const {
        return number == other.number && cleaned == other.cleaned && refusal == other.refusal;
    }
};

void PrintTo(const SeenLine& line, std::ostream* out) {
    *out << line.number << ":" << line.cleaned << ":" << static_cast<int>(line.refusal);
}

class Recorder final : public LineObserver {
  public:
    void LineBytes(std::string_view bytes) override { bytes_.append(bytes); }
    void LineRead(std::size_t number, std::string_view cleaned, Reason refusal) override {
        lines_.push_back(SeenLine{number, std::string(cleaned), refusal});
    }

    std::string bytes_;
    std::vector<SeenLine> lines_;
};

TEST(LineObserver, SeesEveryLineAndTheReadingGoesOnAfterARefusedOne) {
    const std::string text = "# c\nx;1\n[A]\n\nB ; 1\n]A[\nC;2";
    CProtocol watched;
    Recorder recorder;
    EXPECT_FALSE(watched.ParseText(text, &recorder));
    EXPECT_EQ(recorder.bytes_, text);
    const std::vector<SeenLine> expected = {
        {1, "#", Reason::kNone},   {2, "x;1", Reason::kDataBeforeSection},
        {3, "[A]", Reason::kNone}, {4, "", Reason::kNone},
        {5, "B;1", Reason::kNone}, {6, "]A[", Reason::kHeaderNotClosed},
        {7, "C;2", Reason::kNone},
    };
    EXPECT_EQ(recorder.lines_, expected);
    EXPECT_EQ(watched.LineCount(), 2u);  // B and C: the lines after a refusal are taken too

    // The failure is the one a reading that stops at it records.
    CProtocol stopped;
    EXPECT_FALSE(stopped.ParseText(text));
    EXPECT_EQ(stopped.LineCount(), 0u);
    for (const CProtocol* p : {&watched, &stopped}) {
        EXPECT_EQ(p->Failure().reason, Reason::kDataBeforeSection);
        EXPECT_EQ(p->Failure().line, 2u);
        EXPECT_EQ(p->Failure().text, "x;1");
    }
}

// Nothing after an over-long line is read, with an observer or without: what follows it cannot be
// told apart into lines.
TEST(LineObserver, AnOverLongLineEndsTheReading) {
    const std::string longLine(kMaxLineLength + 1, 'A');
    for (const std::string& before : {""s, "x\n"s}) {
        SCOPED_TRACE(before);
        const std::string text = before + longLine + "\n[A]\nB;1\n";
        CProtocol watched;
        Recorder recorder;
        EXPECT_FALSE(watched.ParseText(text, &recorder));
        ASSERT_FALSE(recorder.lines_.empty());
        EXPECT_EQ(recorder.lines_.back().refusal, Reason::kLineTooLong);
        EXPECT_EQ(recorder.lines_.back().number, before.empty() ? 1u : 2u);
        EXPECT_LT(recorder.bytes_.size(), text.size());
        EXPECT_TRUE(watched.Sections().empty());
        // The first refusal stays the failure.
        EXPECT_EQ(watched.Failure().line, 1u);
    }
}

}  // namespace
}  // namespace velandrix
