// Open-file dialog wrapper (see open_file_dialog.h). The selection buffer is
// far larger than one path so that a multi-selection of many files fits; it
// is zero-filled, which both starts the dialog with an empty file-name box
// and ends a single path's text with an empty string. Every walk over it is
// bounded by the buffer's size, whatever the dialog wrote. The dialog itself
// is the UTF-16 one, fed and read through code page 932, so Japanese names
// work whatever the system's code page.
#include "helpers/open_file_dialog.h"

#include <cderr.h>
#include <new>
#include <stddef.h>

#include "win32/sjis_text.h"
#include "win32/window_text.h"

// The structure's size before the Windows 2000 fields: every platform
// version accepts it.
static const DWORD OpenFileNameOldSize = 76;
static_assert(offsetof(OPENFILENAMEW, pvReserved) == 76, "OPENFILENAMEW layout");

static const char DialogErrorCaption[] = "異常発生";
static const char UnusableNameText[] =
    "選択したファイルの名前には、このプログラムでは扱えない文字が含まれています。\n"
    "ファイルの名前を変更してから、もう一度選択してください。";

static GetOpenFileNameFunction getOpenFileNameCall = NULL;
static CommDlgExtendedErrorFunction commDlgExtendedErrorCall = NULL;

void SetOpenFileDialogCalls(GetOpenFileNameFunction getOpenFileName,
                            CommDlgExtendedErrorFunction commDlgExtendedError)
{
    getOpenFileNameCall = getOpenFileName;
    commDlgExtendedErrorCall = commDlgExtendedError;
}

static void ShowDialogError(HWND owner, DWORD code)
{
    char text[128];  // the formatted text is at most 77 bytes
    wsprintfA(text, "GetOpenFileName()\nこの関数の呼び出しが失敗しました。\nエラーコード：0x%04lX",
              code);
    SjisMessageBox(owner, text, DialogErrorCaption, MB_ICONERROR);
}

// Bytes of a list of strings ended by an empty one, both terminators counted.
static int ListLength(const char *list)
{
    int length = 0;
    while (list[length] != '\0')
        length += lstrlenA(list + length) + 1;
    return length + 1;
}

// The dialog's wide texts, each from the process heap and freed by FreeWide.
struct WideArguments {
    wchar_t *title;
    wchar_t *filter;
    wchar_t *initialDir;
    wchar_t *defaultExt;
    wchar_t *file;  // FILE_SELECTION_BUFFER_SIZE characters
};

// 1 when every text given has its wide copy.
static int MakeWide(WideArguments *wide, const char *title, const char *filter, const char *initialDir,
                    const char *defaultExt)
{
    wide->title = SjisToWideAlloc(title, -1);
    wide->filter = filter != NULL ? SjisToWideAlloc(filter, ListLength(filter)) : NULL;
    wide->initialDir = SjisToWideAlloc(initialDir, -1);
    wide->defaultExt = SjisToWideAlloc(defaultExt, -1);
    wide->file = (wchar_t *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY,
                                      FILE_SELECTION_BUFFER_SIZE * sizeof(wchar_t));
    return wide->file != NULL && (title == NULL || wide->title != NULL) &&
           (filter == NULL || wide->filter != NULL) && (initialDir == NULL || wide->initialDir != NULL) &&
           (defaultExt == NULL || wide->defaultExt != NULL);
}

static void FreeWide(WideArguments *wide)
{
    wchar_t *all[] = {wide->title, wide->filter, wide->initialDir, wide->defaultExt, wide->file};
    for (wchar_t *each : all)
        if (each != NULL)
            HeapFree(GetProcessHeap(), 0, each);
}

// Brings what the dialog chose (strings up to an empty one) into buffer as
// Shift-JIS. 0 when it cannot be held there: *code is then
// ERROR_NO_UNICODE_TRANSLATION for a name with a character outside
// Shift-JIS, FNERR_BUFFERTOOSMALL for a list too long.
static int ChosenToSjis(const wchar_t *chosen, char *buffer, DWORD *code)
{
    const int last = FILE_SELECTION_BUFFER_SIZE - 1;  // always NUL
    int length = 0;
    while (length < last && chosen[length] != L'\0')
        length += lstrlenW(chosen + length) + 1;
    if (length > last)
        length = last;
    ++length;  // the empty string that ends the list
    BOOL usedDefault = FALSE;
    int written = WideCharToMultiByte(SJIS_CODE_PAGE, WC_NO_BEST_FIT_CHARS, chosen, length, buffer,
                                      FILE_SELECTION_BUFFER_SIZE, NULL, &usedDefault);
    if (usedDefault) {
        *code = ERROR_NO_UNICODE_TRANSLATION;
        return 0;
    }
    if (written <= 0) {
        *code = FNERR_BUFFERTOOSMALL;
        return 0;
    }
    return 1;
}

int OpenFileDialog(HWND owner, FileSelection **selection, const char *title, const char *filter,
                   const char *initialDir, const char *defaultExt, int multiSelect)
{
    if (selection == NULL)
        return 0;
    *selection = NULL;

    // Everything is taken before the dialog so that, once the user has
    // chosen, nothing can fail for want of memory.
    WideArguments wide;
    int wideMade = MakeWide(&wide, title, filter, initialDir, defaultExt);
    FileSelection *record = new (std::nothrow) FileSelection;
    char *buffer = (char *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, FILE_SELECTION_BUFFER_SIZE);
    if (!wideMade || record == NULL || buffer == NULL) {
        FreeWide(&wide);
        delete record;
        if (buffer != NULL)
            HeapFree(GetProcessHeap(), 0, buffer);
        ShowDialogError(owner, CDERR_MEMALLOCFAILURE);
        return 0;
    }

    OPENFILENAMEW ofn;
    ZeroMemory(&ofn, sizeof(ofn));
    ofn.lStructSize = OpenFileNameOldSize;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = wide.filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = wide.file;
    ofn.nMaxFile = FILE_SELECTION_BUFFER_SIZE;
    ofn.lpstrInitialDir = wide.initialDir;
    ofn.lpstrTitle = wide.title;
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | (multiSelect ? OFN_ALLOWMULTISELECT : 0);
    ofn.lpstrDefExt = wide.defaultExt;
    ofn.lCustData = (LPARAM)&ofn;

    BOOL chosen = getOpenFileNameCall != NULL ? getOpenFileNameCall(&ofn) : GetOpenFileNameW(&ofn);
    DWORD code = 0;
    if (chosen) {
        // A well-behaved dialog ends its text well inside the buffer; the
        // last character is cleared anyway so that no scan can run off its
        // end.
        wide.file[FILE_SELECTION_BUFFER_SIZE - 1] = L'\0';
        if (!ChosenToSjis(wide.file, buffer, &code))
            chosen = FALSE;
    } else {
        code = commDlgExtendedErrorCall != NULL ? commDlgExtendedErrorCall() : CommDlgExtendedError();
    }
    FreeWide(&wide);
    if (chosen) {
        buffer[FILE_SELECTION_BUFFER_SIZE - 1] = 0;
        record->Buffer = buffer;
        record->Cursor = lstrlenA(buffer) + 1;
        *selection = record;
        return chosen;
    }
    HeapFree(GetProcessHeap(), 0, buffer);
    delete record;
    if (code == 0)
        return 1;
    if (code == ERROR_NO_UNICODE_TRANSLATION)
        SjisMessageBox(owner, UnusableNameText, DialogErrorCaption, MB_ICONERROR);
    else
        ShowDialogError(owner, code);
    return 0;
}

// Length of the string at Buffer + index; an index at or past the end of the
// buffer is an empty string. The buffer's last byte is always NUL.
static int LengthAt(const FileSelection *selection, int index)
{
    if (index < 0 || index >= FILE_SELECTION_BUFFER_SIZE)
        return 0;
    return lstrlenA(selection->Buffer + index);
}

int NextSelectedFile(FileSelection *selection, char *path, int pathSize)
{
    if (selection == NULL || path == NULL)
        return 0;
    int folderLength = LengthAt(selection, 0);
    int nameLength = LengthAt(selection, selection->Cursor);
    // Several files: the first string is their folder and a name follows.
    // One file: the first string is the whole path and nothing follows.
    int needed = nameLength > 0 ? folderLength + 1 + nameLength + 1 : folderLength + 1;
    if (needed > pathSize) {
        if (pathSize > 0)
            path[0] = 0;
        return 0;
    }
    lstrcpynA(path, selection->Buffer, folderLength + 1);
    if (nameLength > 0) {
        path[folderLength] = '\\';
        lstrcpynA(path + folderLength + 1, selection->Buffer + selection->Cursor, nameLength + 1);
    }
    int next = selection->Cursor + nameLength + 1;
    selection->Cursor = next < FILE_SELECTION_BUFFER_SIZE ? next : FILE_SELECTION_BUFFER_SIZE;
    return LengthAt(selection, selection->Cursor) > 0 ? 1 : 0;
}

void FreeFileSelection(FileSelection *selection)
{
    if (selection == NULL)
        return;
    HeapFree(GetProcessHeap(), 0, selection->Buffer);
    delete selection;
}
