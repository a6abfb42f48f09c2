// The message text builder (see message_text.h).
#include "dialog/message_text.h"

#include "helpers/dbcs_search.h"

int StartText(TextBuilder *builder, char *text, int textSize)
{
    if (text == NULL || textSize < 1)
        return 0;
    builder->text = text;
    builder->size = textSize;
    builder->length = 0;
    builder->full = 0;
    text[0] = 0;
    return 1;
}

// Appends source as far as it fits, whole characters only, and keeps the
// text terminated. A lead byte followed by a trail byte is one character;
// an unpaired lead byte is a character by itself (as in dbcs_search).
void Append(TextBuilder *builder, const char *source)
{
    if (source == NULL || builder->full)
        return;
    const unsigned char *p = (const unsigned char *)source;
    while (*p != 0) {
        int width = IsShiftJisLeadByte(p[0]) && IsShiftJisTrailByte(p[1]) ? 2 : 1;
        // One byte stays for the terminator.
        if (builder->length + width > builder->size - 1) {
            builder->full = 1;
            break;
        }
        for (int i = 0; i < width; ++i)
            builder->text[builder->length++] = (char)p[i];
        p += width;
    }
    builder->text[builder->length] = 0;
}

// Decimal digits of value; 20 digits hold any 64-bit number. The remainder
// comes from the quotient, so only one 64-bit division is linked.
void AppendNumber(TextBuilder *builder, ULONGLONG value)
{
    char digits[21];
    int at = (int)sizeof(digits) - 1;
    digits[at] = 0;
    do {
        ULONGLONG quotient = value / 10;
        digits[--at] = (char)('0' + (int)(value - quotient * 10));
        value = quotient;
    } while (value != 0 && at > 0);
    Append(builder, digits + at);
}
