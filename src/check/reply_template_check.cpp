/*
 * Holds one reply template against the frame layout of its definition and gives a finding for what
 * would keep it from matching or from giving a value. CheckReplyTemplate counts the items first,
 * since that count is the frame length when the layout sets none. CheckItem then judges each item
 * alone and notes what kinds it has seen, and Finish judges the template as a whole from those
 * notes, so it comes last.
 */
#include "check/reply_template_check.h"

#include <array>

#include "position/template_items.h"

namespace velandrix {
namespace {

using Kind = CheckFinding::Kind;

// Sizes an array indexed by the enumerator's value: kOther has to stay the last one, or a
// placeholder after it would index past the end.
constexpr std::size_t kItemKinds = static_cast<std::size_t>(TemplateItem::kOther) + 1;

bool IsZoomNibble(TemplateItem item) {
    return item == TemplateItem::kZoomHigh1 || item == TemplateItem::kZoomHigh2 ||
           item == TemplateItem::kZoomLow1 || item == TemplateItem::kZoomLow2;
}

bool IsZoomByte(TemplateItem item) {
    return item == TemplateItem::kZoomLow || item == TemplateItem::kZoomHigh;
}

// A placeholder that gives (a part of) a pan, tilt or zoom value; the check bytes are not
// verified, and give none.
bool GivesValue(TemplateItem item) {
    return item != TemplateItem::kCheck && item != TemplateItem::kSum &&
           item != TemplateItem::kHexByte && item != TemplateItem::kOther;
}

class ReplyTemplateChecker {
  public:
    // The layout is kept by reference and must outlive the checker.
    ReplyTemplateChecker(const ReplyLayout& layout, std::size_t line, std::size_t count)
        : layout_(layout),
          line_(line),
          frameLength_(layout.frameLength.value_or(static_cast<int64_t>(count))) {
        // Positions count from 1, so -1 can't be mistaken for one.
        firstAt_.fill(-1);
    }

    void CheckItem(std::string_view item, std::size_t index);
    std::vector<CheckFinding> Finish();

  private:
    void CheckPlaceholder(std::string_view item, TemplateItem kind, int64_t position);
    // The reference holds only until the next report, which may move the vector's elements.
    CheckFinding& Report(Kind kind) {
        CheckFinding& finding = findings_.emplace_back();
        finding.kind = kind;
        finding.line = line_;
        return finding;
    }
    CheckFinding& ReportItem(Kind kind, std::string_view item, int64_t position, int64_t bound) {
        CheckFinding& finding = Report(kind);
        finding.text = item;
        finding.number = position;
        finding.bound = bound;
        return finding;
    }

    const ReplyLayout& layout_;
    std::size_t line_;
    int64_t frameLength_;
    std::array<int64_t, kItemKinds> firstAt_;  // the position of each placeholder's first item
    bool headerReported_ = false;
    bool beyondReported_ = false;
    bool value_ = false;
    bool zoomNibbles_ = false;
    bool zoomBytes_ = false;
    std::vector<CheckFinding> findings_;
};

void ReplyTemplateChecker::CheckItem(std::string_view item, std::size_t index) {
    const TemplateItem kind = ClassifyItem(item);
    const auto position = static_cast<int64_t>(index) + 1;
    // Only the first such item is reported. A placeholder here still goes through the checks
    // below, so its value counts.
    if (position <= layout_.headerLength && kind != TemplateItem::kHexByte && !headerReported_) {
        headerReported_ = true;
        ReportItem(Kind::kReplyHeaderNotByte, item, position, layout_.headerLength);
    }
    if (kind == TemplateItem::kOther) {
        // Inside the header the finding above already covers it.
        if (position > layout_.headerLength) {
            ReportItem(Kind::kReplyItemMatchesAny, item, position, 0);
        }
        return;
    }
    // The decoder reads every fixed byte and placeholder inside the frame, or none.
    if (position > frameLength_ && !beyondReported_) {
        // With a frame of 8 bytes and ten placeholders, item 9 is reported and item 10 is not.
        beyondReported_ = true;
        ReportItem(Kind::kReplyItemBeyondFrame, item, position, frameLength_);
    }
    if (kind != TemplateItem::kHexByte) {
        CheckPlaceholder(item, kind, position);
    }
}

// Only the first item of a placeholder is read.
void ReplyTemplateChecker::CheckPlaceholder(std::string_view item, TemplateItem kind,
                                            int64_t position) {
    int64_t& first = firstAt_[static_cast<std::size_t>(kind)];
    if (first >= 0) {
        // A placeholder at items 3, 7 and 9 gives two findings, 7 and 9, both with bound 3, as the
        // first position is kept. Repeated check bytes lose no value and pass.
        if (GivesValue(kind)) {
            ReportItem(Kind::kRepeatedPlaceholder, item, position, first);
        }
        return;
    }
    first = position;
    value_ = value_ || GivesValue(kind);
    zoomNibbles_ = zoomNibbles_ || IsZoomNibble(kind);
    zoomBytes_ = zoomBytes_ || IsZoomByte(kind);
}

std::vector<CheckFinding> ReplyTemplateChecker::Finish() {
    if (layout_.headerLength > frameLength_) {
        CheckFinding& finding = Report(Kind::kReplyHeaderBeyondFrame);
        finding.number = layout_.headerLength;
        finding.bound = frameLength_;
        finding.forTemplates = !layout_.frameLength;
    }
    // Positions run from 1 to the frame length: in a frame of 8 bytes, 0 and 9 are reported, 8 is
    // not.
    if (layout_.addressPosition &&
        (*layout_.addressPosition < 1 || *layout_.addressPosition > frameLength_)) {
        CheckFinding& finding = Report(Kind::kReplyAddressOutsideFrame);
        finding.number = *layout_.addressPosition;
        finding.bound = frameLength_;
    }
    if (!value_) {
        Report(Kind::kReplyWithoutValue);
    }
    if (zoomNibbles_ && zoomBytes_) {
        Report(Kind::kZoomBytesBesideNibbles);
    }
    // A member is not moved on return by itself; the move empties the findings, so this is called
    // once.
    return std::move(findings_);
}

}  // namespace

std::vector<CheckFinding> CheckReplyTemplate(std::string_view text, const ReplyLayout& layout,
                                             std::size_t line) {
    ReplyTemplateChecker checker(layout, line, CountItems(text));
    ForEachItem(text,
                [&](std::string_view item, std::size_t index) { checker.CheckItem(item, index); });
    return checker.Finish();
}

}  // namespace velandrix
