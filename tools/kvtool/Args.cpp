/*
 * Turns decimal text, or hexadecimal text after "0x", into a value no larger than max. It fails on
 * empty text, a bare "0x", any other character, or a value over max, and writes value only on
 * success.
 */
#include "Args.h"

namespace kvtool {

bool ParseUnsigned(const char* text, std::uint64_t max, std::uint64_t* value)
{
    if (text == nullptr || *text == '\0')
        return false;
    unsigned base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
        if (*text == '\0')
            return false;
    }
    std::uint64_t v = 0;
    for (; *text; ++text) {
        unsigned d;
        char c = *text;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        // The bound is checked before multiplying, so nothing wraps. With max 255, "256" fails at
        // its last digit because 25 > (255-6)/10 = 24, while "255" passes because 25 is not above
        // 250/10.
        if (d > max || v > (max - d) / base)
            return false;
        v = v * base + d;
    }
    *value = v;
    return true;
}

}  // namespace kvtool
