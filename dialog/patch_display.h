// What the dialog shows of a patch: the status and file lines, the bar and
// the buttons at each point of it, and the messages that tell its end. Kept
// apart from the patch sequence, which decides when each is shown.
#ifndef DIALOG_PATCH_DISPLAY_H
#define DIALOG_PATCH_DISPLAY_H

#include <windows.h>

#include "transaction/patch_transaction.h"

// A patch starts: both buttons off, the bar empty, "コピー中．．．".
void ShowPatchStarting(HWND dialog);
// Row's payload is being written into the file the line names: the bar
// starts again from empty.
void ShowPayloadStarting(HWND dialog, const char *target);
// The failure message (the rollback's where an old file could not be put
// back), then the dialog ready for another try: "コピー失敗", both buttons on.
void ShowFailure(HWND dialog, const TransactionFailure *failure);
// "修正完了" and the completion message; then only the exit button acts.
void ShowCompletion(HWND dialog);
// The message naming a file of ours that could not be removed, for a patch
// that the close box ended.
void ShowLeftover(HWND dialog, const char *leftover);

#endif
