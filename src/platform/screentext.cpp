#include "platform/screentext.h"

#include "platform/cp437.h"
#include "platform/framebuffer.h"
#include "platform/graph.h"
#include "platform/textscreen.h"

#include <algorithm>
#include <string_view>

namespace {

std::string (*graphicsNotes)() = nullptr;

// Texts that begin in this band of pixel rows at the top form the picture's read-out line.
constexpr int readoutBand = 16;
constexpr int glyphWidth = 8;

// One line of CP437 text as UTF-8 with '\n', trailing blanks removed (a 0 byte is a blank).
void appendLine(std::string& out, std::string_view line)
{
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\0'))
        --end;
    for (std::size_t i = 0; i < end; ++i) {
        const uint8_t code = static_cast<uint8_t>(line[i]);
        appendUtf8(out, code == 0 ? U' ' : cp437ToUnicode(code));
    }
    out += '\n';
}

// The texts at the top of the picture, each at the column of its first glyph (8 pixels each).
std::string readoutLine()
{
    std::string line(framebufferWidth / glyphWidth, ' ');
    for (const GraphText& text : graphTexts()) {
        if (text.vertical || text.top < 0 || text.top >= readoutBand || text.left < 0)
            continue;
        const std::size_t column = static_cast<std::size_t>(text.left / glyphWidth);
        if (column >= line.size())
            continue;
        line.replace(column, std::min(text.text.size(), line.size() - column), text.text, 0,
                     std::min(text.text.size(), line.size() - column));
    }
    return line;
}

}  // namespace

std::string screenTextUtf8()
{
    std::string out;
    if (graphicsScreenShown()) {
        appendLine(out, readoutLine());
        if (graphicsNotes) {
            const std::string notes = graphicsNotes();
            out += '\n';
            std::size_t start = 0;
            while (start < notes.size()) {
                std::size_t end = notes.find('\n', start);
                if (end == std::string::npos)
                    end = notes.size();
                appendLine(out, std::string_view(notes).substr(start, end - start));
                start = end + 1;
            }
        }
        return out;
    }
    for (int row = 1; row <= screenRows; ++row) {
        std::string line;
        for (int column = 1; column <= screenColumns; ++column)
            line.push_back(static_cast<char>(cellAt(column, row).character));
        appendLine(out, line);
    }
    return out;
}

void setGraphicsScreenNotes(std::string (*notes)()) { graphicsNotes = notes; }
