#include "graphics/paraxialmarks.h"

#include "bench/model.h"
#include "bench/paraxial.h"
#include "graphics/drawing.h"
#include "graphics/symbols.h"
#include "platform/graph.h"
#include "platform/resets.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr int markColour = 13;
constexpr int imageColour = 10;
constexpr double axisY = 175.0;
constexpr double dashHalf = 6.0;     // picture units above and below the axis
constexpr double labelAbove = 167.0; // bottom of a label over the axis
constexpr double labelBelow = 192.0; // bottom of a label under the axis
constexpr double labelLeft = -10.0;  // one glyph and a gap left of the dash
constexpr double labelRight = 3.0;
constexpr double shortImage = 8.0;   // an image height closer to the axis has no line of its own
constexpr double glyphWidth = 8.2;   // picture units of one 8-pixel glyph (650 units on 639 pixels)

// Where a label stands by the dash: unprimed points to the left, primed ones to the right,
// focal points over the axis, principal planes under it, so that no two labels meet.
struct Mark {
    double x = 0.0;  // picture units
    const char* label = "";
    double dx = 0.0, y = 0.0;
};

struct ImageMark {
    double x = 0.0;
    double tipY = 0.0;  // picture y of the image height of ray 1, kept to the picture
    bool tipInside = false;
};

struct MarkSet {
    std::vector<Mark> marks;
    std::optional<ImageMark> image;
};

bool marksOn = false;
MarkSet drawnMarks;

// A bench position inside the picture's width, as a picture x.
std::optional<double> pictureColumn(double position)
{
    const double x = pictureX(position);
    if (!std::isfinite(x) || x < 0.0 || x > 640.0)
        return std::nullopt;
    return x;
}

void addMark(MarkSet& set, const std::optional<AxisPoint>& point, const char* label, double dx, double y)
{
    if (!point)
        return;
    if (std::optional<double> x = pictureColumn(point->position))
        set.marks.push_back({*x, label, dx, y});
}

MarkSet marksOfTheBench()
{
    MarkSet set;
    const ParaxialData d = currentParaxialData();
    if (d.outcome != PathOutcome::Ends || d.passages == 0)
        return set;
    addMark(set, d.frontFocalPoint, "F", labelLeft, labelAbove);
    addMark(set, d.backFocalPoint, "F'", labelRight, labelAbove);
    addMark(set, d.frontPrincipalPlane, "H", labelLeft, labelBelow);
    addMark(set, d.backPrincipalPlane, "H'", labelRight, labelBelow);
    if (d.image && !d.image->atInfinity) {
        if (std::optional<double> x = pictureColumn(d.image->point.position)) {
            ImageMark image;
            image.x = *x;
            const double tip = pictureY(d.image->magnification * initialVectors()[0].height);
            image.tipInside = std::isfinite(tip) && tip >= 0.0 && tip <= 350.0;
            image.tipY = image.tipInside ? tip : (tip < 0.0 ? 0.0 : 350.0);
            set.image = image;
        }
    }
    return set;
}

// The screen column of a picture x on the axis: dashes in the same column are drawn once,
// since a second one would take the first away.
int screenColumnOf(double x)
{
    double y = axisY;
    worldToScreen(x, y);
    return roundHalfEven(x);
}

void drawDashes(const MarkSet& set)
{
    std::vector<int> columns;
    auto dash = [&](double x, int colour) {
        const int column = screenColumnOf(x);
        for (int c : columns)
            if (c == column)
                return;
        columns.push_back(column);
        drawLine(x, axisY - dashHalf, x, axisY + dashHalf, colour);
    };
    for (const Mark& m : set.marks)
        dash(m.x, markColour);
    if (set.image)
        dash(set.image->x, imageColour);
}

// The image: its dash, a line from the dash's end to the image height with a tick there, and
// "B" beside the tick (beside the dash, under the labels there, when the height is small).
void drawImage(const ImageMark& image)
{
    const double rise = image.tipY - axisY;
    if (std::fabs(rise) > shortImage) {
        const double from = axisY + (rise < 0.0 ? -dashHalf - 1.0 : dashHalf + 1.0);
        drawLine(image.x, from, image.x, image.tipY, imageColour);
        if (image.tipInside) {
            drawLine(image.x - 3.0, image.tipY, image.x + 3.0, image.tipY, imageColour);
            drawTextExclusiveOr(image.x + 5.0, image.tipY + 4.0, "B", imageColour);
            return;
        }
    }
    drawTextExclusiveOr(image.x + labelRight, labelBelow + 12.0, "B", imageColour);
}

// A label that would leave the picture at a side stays at its edge, as a text that starts
// beyond the screen is not drawn at all.
double labelX(double x, std::string_view label)
{
    const double width = glyphWidth * static_cast<double>(label.size());
    return std::clamp(x, 0.0, 640.0 - width);
}

void drawMarkSet(const MarkSet& set)
{
    const int mode = getWriteMode();
    setWriteMode(WriteMode::Xor);
    drawDashes(set);
    for (const Mark& m : set.marks)
        drawTextExclusiveOr(labelX(m.x + m.dx, m.label), m.y, m.label, markColour);
    if (set.image)
        drawImage(*set.image);
    setWriteMode(mode);
}

const ResetRegistration registration{ResetLayer::Graphics, "paraxialmarks", resetParaxialMarks};

} // namespace

bool paraxialMarksOn() { return marksOn; }

void setParaxialMarksOn(bool on) { marksOn = on; }

void drawParaxialMarks()
{
    drawnMarks = MarkSet{};
    if (!marksOn)
        return;
    drawnMarks = marksOfTheBench();
    drawMarkSet(drawnMarks);
}

void eraseParaxialMarks()
{
    drawMarkSet(drawnMarks);
    drawnMarks = MarkSet{};
}

void resetParaxialMarks()
{
    marksOn = false;
    drawnMarks = MarkSet{};
}
