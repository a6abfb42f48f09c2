// Failure message texts (see failure_message.h), built with the bounded
// appends of message_text.h; wsprintfA only formats the code.
#include "dialog/failure_message.h"

#include "dialog/message_text.h"

#include "file_steps/file_steps.h"
#include "file_steps/step_folder.h"
#include "payloads/payload_checksum.h"
#include "transaction/folder_lock.h"
#include "win32/sjis_text.h"

static const char CopyFailedLine[] = "コピー失敗";
static const char LineBreak[] = "\r\n";

// Every remedy but the rollback's ends in the same request to try again.
static const char RetryRemedy[] = "、もう一度「修正」を押してください。";
static const char InUseCause[] = "ファイルが他のプログラムで使用中のため、書き込めませんでした。";
static const char InUseRemedy[] =
    "ころもり (vomel.exe) と、このファイルを開いている可能性のあるプログラムをすべて終了してから";
static const char NoRoomCause[] = "ディスクの空き容量が足りないため、書き込めませんでした。";
static const char NoRoomAmountBefore[] = "あと ";
static const char NoRoomAmountAfter[] = " 以上の空き容量が必要です。";
static const char KiloBytes[] = " KB";
static const char MegaBytes[] = " MB";
static const char NoRoomRemedy[] = "不要なファイルを削除するなどして空き容量を増やしてから";
static const char DeniedCause[] = "このフォルダへの書き込みが許可されていないため、書き込めませんでした。";
static const char DeniedRemedy[] = "patch.exe を右クリックして「管理者として実行」を選び";
static const char PathNotFoundCause[] = "書き込み先のフォルダが見つからないため、書き込めませんでした。";
static const char PathNotFoundRemedy[] = "ころもりのインストール先を確かめてから";
static const char TooLongCause[] = "ファイルのパスが長すぎるため、書き込めませんでした。";
static const char TooLongRemedy[] = "ころもりをもっと短いパスのフォルダにインストールし直してから";
static const char WriteProtectCause[] = "ディスクが書き込み禁止になっているため、書き込めませんでした。";
static const char WriteProtectRemedy[] = "ディスクの書き込み禁止を解除してから";
// Pressing 修正 again would meet the same damaged bytes: this remedy is a
// whole sentence of its own, not completed by RetryRemedy.
static const char DamagedCause[] = "patch.exe のデータが壊れているため、書き込みを中止しました。";
static const char DamagedRemedy[] =
    "この patch.exe を終了し、patch.exe をダウンロードし直すか、ディスクからコピーし直してから、もう一度実行してください。";
// The file named is the link itself: removing it is the remedy.
static const char OutsideCause[] =
    "このファイルはインストール先のフォルダの外にあるファイルを指しているため、書き込みを中止しました。";
static const char OutsideRemedy[] = "このファイルを削除してから";
// Running as administrator cannot move a folder out of the way: the player
// can, and is told so.
static const char FolderCause[] = "この名前のフォルダがあるため、書き込めませんでした。";
static const char FolderRemedy[] = "このフォルダを別の場所に移すか名前を変えてから";
static const char BusyCause[] = "別の patch.exe がこのフォルダを修正しているため、書き込めませんでした。";
static const char BusyRemedy[] = "その patch.exe が終わってから";
static const char CodeLabel[] = "エラーコード ";
static const char CodeOpen[] = "（";
static const char CodeClose[] = "）";
static const char OtherRemedy[] = "原因を取り除いてから";
static const char RollbackLine[] =
    "元のファイルを戻せませんでした。元のファイルの内容は次のファイルに残っています。";
// Each file kept is named after the file it belongs in place of, in the
// same folder: one text serves for one file or several.
static const char RollbackRemedy[] =
    "上のファイルは削除せず、名前の末尾の「~old」を取って元の名前に戻してください。";
static const char LeftoverLine[] = "修正のために作ったファイルを削除できませんでした。";
static const char LeftoverRemedy[] =
    "ころもりの動作には影響しません。このファイルは次に「修正」を押したときに削除されます。手で削除してもかまいません。";

// The amount rule of failure_message.h. The units are powers of two, so the
// rounding up is a shift plus one for any bits shifted out; nothing is added
// first, so no shortage near 2^64 can wrap.
static void AppendShortage(TextBuilder *builder, ULONGLONG shortage)
{
    const ULONGLONG mega = (ULONGLONG)1 << 20;
    int shift = shortage < mega ? 10 : 20;
    ULONGLONG amount = shortage >> shift;
    if ((shortage & (((ULONGLONG)1 << shift) - 1)) != 0)
        ++amount;
    Append(builder, NoRoomAmountBefore);
    AppendNumber(builder, amount);
    Append(builder, shift == 10 ? KiloBytes : MegaBytes);
    Append(builder, NoRoomAmountAfter);
}

// The system's text for error with its trailing line breaks and spaces
// removed, then the code; the code alone when the system has no text (or
// none that fits the local buffer).
static void AppendSystemCause(TextBuilder *builder, DWORD error)
{
    // The system's text is in its own language, taken in UTF-16 and brought
    // into Shift-JIS for reading (a letter that has no code there becomes a
    // look-alike): through the ANSI call a Japanese text on a system with
    // another code page would come out garbled.
    wchar_t wide[512];
    char message[2 * ARRAYSIZE(wide)];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                                  error, 0, wide, ARRAYSIZE(wide), NULL);
    if (length == 0 || length >= ARRAYSIZE(wide))
        wide[0] = L'\0';
    WideToSjisLossy(wide, message, sizeof(message));
    length = (DWORD)lstrlenA(message);
    if (length >= sizeof(message) / 2)
        length = 0;  // as long as that it would crowd out the rest
    // None of these bytes can be the trail byte of a two-byte character.
    while (length > 0 && (message[length - 1] == '\r' || message[length - 1] == '\n' ||
                          message[length - 1] == ' '))
        --length;
    message[length] = 0;
    char code[16];  // "0x" and eight digits
    wsprintfA(code, "0x%08lX", error);
    if (length == 0) {
        Append(builder, CodeLabel);
        Append(builder, code);
        return;
    }
    Append(builder, message);
    Append(builder, CodeOpen);
    Append(builder, CodeLabel);
    Append(builder, code);
    Append(builder, CodeClose);
}

// The causes told in the program's own words; every other code gets the
// system's text. A table rather than a switch: it is the smaller code.
struct KnownCause {
    DWORD error;
    const char *cause;
    const char *remedy;  // completed by RetryRemedy (all but DamagedRemedy)
};
static const KnownCause KnownCauses[] = {
    {ERROR_SHARING_VIOLATION, InUseCause, InUseRemedy},
    {ERROR_LOCK_VIOLATION, InUseCause, InUseRemedy},
    {ERROR_DISK_FULL, NoRoomCause, NoRoomRemedy},
    {ERROR_HANDLE_DISK_FULL, NoRoomCause, NoRoomRemedy},
    {ERROR_ACCESS_DENIED, DeniedCause, DeniedRemedy},
    {ERROR_PATH_NOT_FOUND, PathNotFoundCause, PathNotFoundRemedy},
    {ERROR_FILENAME_EXCED_RANGE, TooLongCause, TooLongRemedy},
    {ERROR_WRITE_PROTECT, WriteProtectCause, WriteProtectRemedy},
    {ERROR_PAYLOAD_DAMAGED, DamagedCause, DamagedRemedy},
    {ERROR_OUTSIDE_FOLDER, OutsideCause, OutsideRemedy},
    {ERROR_FOLDER_BUSY, BusyCause, BusyRemedy},
    {ERROR_FOLDER_IN_WAY, FolderCause, FolderRemedy},
};

// Appends the cause of error (line 3 of the failure text) and returns the
// start of the remedy that goes with it.
static const char *AppendCause(TextBuilder *builder, DWORD error, ULONGLONG shortage)
{
    for (int i = 0; i < (int)(sizeof(KnownCauses) / sizeof(KnownCauses[0])); ++i) {
        const KnownCause *known = &KnownCauses[i];
        if (known->error != error)
            continue;
        Append(builder, known->cause);
        if (known->cause == NoRoomCause && shortage != 0)
            AppendShortage(builder, shortage);
        return known->remedy;
    }
    AppendSystemCause(builder, error);
    return OtherRemedy;
}

// Starts a text with its first two lines, first and the path; 0 when there
// is no room at all.
static int BeginText(TextBuilder *builder, char *text, int textSize, const char *first, const char *path)
{
    if (!StartText(builder, text, textSize))
        return 0;
    Append(builder, first);
    Append(builder, LineBreak);
    Append(builder, path);
    Append(builder, LineBreak);
    return 1;
}

int FormatFailureText(char *text, int textSize, const char *path, DWORD error, ULONGLONG shortage)
{
    TextBuilder builder;
    if (!BeginText(&builder, text, textSize, CopyFailedLine, path))
        return 0;
    const char *remedy = AppendCause(&builder, error, shortage);
    Append(&builder, LineBreak);
    Append(&builder, remedy);
    if (remedy != DamagedRemedy)
        Append(&builder, RetryRemedy);
    return builder.length;
}

int FormatRollbackFailureText(char *text, int textSize, const char *path, const char (*backups)[MAX_PATH], int count,
                              DWORD error)
{
    TextBuilder builder;
    if (!BeginText(&builder, text, textSize, CopyFailedLine, path))
        return 0;
    Append(&builder, RollbackLine);
    Append(&builder, LineBreak);
    for (int i = 0; i < count; ++i) {
        Append(&builder, backups[i]);
        Append(&builder, LineBreak);
    }
    Append(&builder, RollbackRemedy);
    Append(&builder, LineBreak);
    AppendCause(&builder, error, 0);
    return builder.length;
}

int FormatLeftoverText(char *text, int textSize, const char *leftover)
{
    TextBuilder builder;
    if (!BeginText(&builder, text, textSize, LeftoverLine, leftover))
        return 0;
    Append(&builder, LeftoverRemedy);
    return builder.length;
}
