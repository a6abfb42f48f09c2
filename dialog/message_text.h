// A message's text built in a caller's buffer of Shift-JIS bytes, piece by
// piece and bounded by it: wsprintfA stops at 1024 bytes and knows nothing
// of the caller's buffer. Whole characters only are copied, so a text cut
// short never ends in a lone lead byte that would swallow the terminator
// when shown.
#ifndef DIALOG_MESSAGE_TEXT_H
#define DIALOG_MESSAGE_TEXT_H

#include <windows.h>

// A text being built: size bytes at text, length of them used. full is set
// once something did not fit; nothing is appended after that.
struct TextBuilder {
    char *text;
    int size;
    int length;
    int full;
};

// Starts an empty text in text (textSize bytes); 0, writing nothing, when
// text is NULL or textSize below 1.
int StartText(TextBuilder *builder, char *text, int textSize);
// Appends source (NULL: nothing) as far as it fits, whole characters only,
// and keeps the text terminated. A lead byte followed by a trail byte is one
// character; an unpaired lead byte is a character by itself (as in
// dbcs_search).
void Append(TextBuilder *builder, const char *source);
// Appends value in decimal digits.
void AppendNumber(TextBuilder *builder, ULONGLONG value);

#endif
