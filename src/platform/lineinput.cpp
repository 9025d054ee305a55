/*
 * Collects queued key bytes into an edited line while keeping the echo in step with the string,
 * blocking in readKey until Enter arrives.
 */
#include "platform/lineinput.h"

#include "platform/keyboard.h"
#include "platform/textscreen.h"

#include <cstdint>

std::string readLine(int maxLength, FieldStart start)
{
    std::string line;
    bool clear = start == FieldStart::ClearOnFirstKey;
    for (;;) {
        uint8_t key = readKey();
        if (key == 0) {  // extended key: its scan code follows and is ignored
            readKey();
            continue;
        }
        if (key == '\r') {
            writeChar('\r');
            writeChar('\n');
            return line;
        }
        if (key == '\b') {
            if (!line.empty()) {
                line.pop_back();
                eraseCharacterBefore();
            }
            continue;
        }
        // Enter and Backspace are handled above, so a full line still accepts them; other control
        // codes, such as Tab (9) and Esc (27), are dropped here.
        if (key < 32 || static_cast<int>(line.size()) >= maxLength)
            continue;
        if (clear) {
            clearToEndOfLine();
            clear = false;
        }
        line.push_back(static_cast<char>(key));
        writeChar(key);
    }
}
