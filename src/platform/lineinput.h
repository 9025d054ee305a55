// Line input on the text screen: the keyboard's keys collected into one line, echoed at the
// cursor. Output stays in the text screen; this is the one place that turns keys into a line.
#pragma once

#include <string>

// What stands at the cursor when the entry starts: left there (Keep, typed characters are
// written over it), or cleared to the end of the line with the first typed character.
enum class FieldStart { Keep, ClearOnFirstKey };
// Reads one line from the keyboard with echo; Backspace edits, Enter ends (and moves the
// cursor to the next line). At most maxLength characters are taken; extended keys are ignored.
std::string readLine(int maxLength = 255, FieldStart start = FieldStart::Keep);
