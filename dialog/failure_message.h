// The texts of the message box that tells the user a patch failed: which file,
// why, and what to do about it. Kept apart from the dialog so that the words
// and the bounds of every buffer can be checked without any window. The dialog
// shows the text with the caption "報告", MB_OK | MB_ICONERROR.
//
// Every text is Shift-JIS, lines separated by "\r\n":
//   1. "コピー失敗" (the short form users already know, also the status line);
//   2. the full path of the user's file (the target, never a temporary name;
//      only a link found at one of the installer's own names is named as
//      itself, since that is the file to remove);
//   3. the cause: the program's own words for the common causes,
//      otherwise the system's text (FormatMessageA, trailing line breaks and
//      spaces removed) followed by "（エラーコード 0x%08lX）", or
//      "エラーコード 0x%08lX" alone when the system has no text for it;
//   4. what to do, ending in "、もう一度「修正」を押してください。" (for a
//      damaged installer: get patch.exe again and run it again).
// The amount of space still needed is given in KB below 1 MB (1,048,576
// bytes), rounded up, at least 1 KB (1 KB = 1024 bytes); from 1 MB on in MB,
// rounded up: "あと 1024 KB 以上の空き容量が必要です。" for 1,048,575 bytes,
// "あと 2 MB 以上の空き容量が必要です。" for 1,048,577.
//
// The buffer rules: text receives at most textSize - 1 bytes and a NUL; the
// result is the text's length. Should the text not fit (it always does in
// FAILURE_TEXT_SIZE bytes with paths of at most 259 bytes, but for the
// rollback text with the longest system texts), it is cut short at a
// character boundary, never between the two bytes of a character, and nothing
// is appended after the cut. A NULL text or a textSize below 1 writes nothing
// and gives 0; a NULL path counts as the empty string.
#ifndef DIALOG_FAILURE_MESSAGE_H
#define DIALOG_FAILURE_MESSAGE_H

#include <windows.h>

// Room for the longest message: a rollback's with five paths, and the system's text.
#define FAILURE_TEXT_SIZE 2048

// The text of the failure box for a patch that failed on path (the user's
// file, at most 259 bytes) with the Win32 error code error. shortage: for the
// no-room causes, the bytes still needed (0 when unknown: then the amount is
// left out). The causes:
//   ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION   the file is in use;
//   ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL         no room (the check before
//                                                   copying reports its
//                                                   shortage as ERROR_DISK_FULL);
//   ERROR_ACCESS_DENIED                             the folder cannot be written;
//   ERROR_PATH_NOT_FOUND                            the folder is gone;
//   ERROR_FILENAME_EXCED_RANGE                      the path is too long;
//   ERROR_WRITE_PROTECT                             the medium is write-protected;
//   ERROR_PAYLOAD_DAMAGED                           the installer's own data is
//                                                   damaged: its remedy asks for
//                                                   a new copy of patch.exe, not
//                                                   for another press of 修正;
//   ERROR_OUTSIDE_FOLDER                            path is a link to a file
//                                                   outside the folder (line
//                                                   2 names the link itself):
//                                                   remove it and try again;
//   ERROR_FOLDER_BUSY                               another patch.exe is
//                                                   patching the folder;
//   ERROR_FOLDER_IN_WAY                             path is a folder (or a
//                                                   junction) at one of the
//                                                   installer's names: move
//                                                   or rename it;
//   anything else                                   the system's text and the code.
// shortage is ignored for every cause but no room.
int FormatFailureText(char *text, int textSize, const char *path, DWORD error, ULONGLONG shortage);

// The text when a rollback could not put old files back: line 1 "コピー失敗",
// line 2 path (where the first of them belongs), then that the old files
// could not be put back and that their data is still in the count files
// named by backups (at least one), one a line, what to do (keep those files
// and rename or move them back by hand), and last the cause of error in the
// words of FormatFailureText (last, so that only the system's text would
// ever be cut). Same buffer rules; FAILURE_TEXT_SIZE holds it with up to
// four backups of 259 bytes but for the longest system texts.
int FormatRollbackFailureText(char *text, int textSize, const char *path, const char (*backups)[MAX_PATH], int count,
                              DWORD error);

// The text when a file of the installer's own could not be removed after
// the close box turned a patch back or let it finish: that a file made for
// the patch could not be removed, the file's path (leftover), and that it
// does the game no harm and goes at the next patch or by hand. Same buffer
// rules.
int FormatLeftoverText(char *text, int textSize, const char *leftover);

#endif
