// The real patch.exe, started as its own process and driven from here the
// way a person would: what the dialog shows when it opens, that the exit
// button and the close box both end it with exit code 1 without writing
// anything, that commands it does not know change nothing, and where its
// controls are and how large its text is at 96 and at 144 DPI.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/support/file_bytes.h"
#include "tests/support/gui_driver.h"
#include "tests/support/png_screenshot.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"

namespace {

const char InstallRoot[] = "C:\\Program Files\\ころもり";
const char InstallDir[] = "C:\\Program Files\\ころもり\\ケルバノ\\ころもり";

// What a person sees of the dialog, in one comparable line.
std::string DialogState(HWND dialog)
{
    int low = -1, high = -1, position = -1;
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS);
    if (!ProgressRange(bar, &low, &high) || !ProgressPosition(bar, &position))
        return "progress bar does not answer";
    char numbers[64];
    wsprintfA(numbers, "bar %d..%d at %d", low, high, position);
    return "status=" + ControlText(dialog, IDC_STATUS) + " file=" + ControlText(dialog, IDC_FILE) +
           " fix=" + ControlText(dialog, IDOK) + (ControlEnabled(dialog, IDOK) == 1 ? "(on)" : "(off)") +
           " exit=" + ControlText(dialog, IDCANCEL) +
           (ControlEnabled(dialog, IDCANCEL) == 1 ? "(on)" : "(off)") + " " + numbers;
}

const char IdleState[] = "status=status file=file fix=修正(on) exit=終了(on) bar 0..100 at 0";

class PatchDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PrepareInstallation());
        ASSERT_NO_FATAL_FAILURE(LaunchPatch());
    }

    // An installation as the user has it: the program and older payloads.
    void PrepareInstallation()
    {
        RemoveTree(InstallRoot);
        installRoot.reset(new TempFolder(TempFolder::At(InstallRoot)));
        ASSERT_TRUE(MakeFolders(InstallDir)) << InstallDir;
        ASSERT_TRUE(WriteFileBytes(std::string(InstallDir) + "\\vomel.exe", "program"));
        ASSERT_TRUE(WriteFileBytes(std::string(InstallDir) + "\\system.xp3", "older archive"));
        ASSERT_TRUE(WriteFileBytes(std::string(InstallDir) + "\\system.xp3.sig", "older signature"));
        installBefore = InstallSnapshot();
        buildBefore = ListFolder(TestBuildDir());
    }

    void LaunchPatch()
    {
        ASSERT_TRUE(patch.Launch(TestPatchExePath(), workFolder.Path()))
            << TestPatchExePath() << " error " << GetLastError();
        dialog = WaitForProcessWindow(patch.Id(), "#32770", "Ozk");
        if (!dialog) {
            DWORD code = 0;
            if (patch.WaitForExit(0, &code))
                FAIL() << "patch.exe ended with exit code 0x" << std::hex << code << " before its dialog showed";
            FAIL() << "no dialog \"Ozk\" of process " << patch.Id();
        }
        ASSERT_TRUE(SyncWithWindow(dialog));
    }

    // The folder's names and every file's bytes.
    static std::string InstallSnapshot()
    {
        std::string snapshot = ListFolder(InstallDir);
        for (const char *name : {"vomel.exe", "system.xp3", "system.xp3.sig"}) {
            std::string bytes;
            snapshot += std::string("|") + name + "=" +
                        (ReadFileBytes(std::string(InstallDir) + "\\" + name, &bytes) ? bytes : "<missing>");
        }
        return snapshot;
    }

    void ExpectExitCode1AndNothingWritten()
    {
        DWORD code = 0;
        ASSERT_TRUE(patch.WaitForExit(GuiWaitMs, &code)) << "patch.exe still runs";
        EXPECT_EQ(1u, code);
        EXPECT_EQ(installBefore, InstallSnapshot()) << "the installation folder changed";
        EXPECT_EQ("", ListFolder(workFolder.Path())) << "files in the working folder";
        EXPECT_EQ(buildBefore, ListFolder(TestBuildDir())) << "files beside patch.exe";
    }

    std::unique_ptr<TempFolder> installRoot;
    TempFolder workFolder{"patchcwd"};
    std::string installBefore, buildBefore;
    DrivenProcess patch;
    HWND dialog = NULL;
};

TEST_F(PatchDialog, OpensWithPlaceholdersAndAnEmptyBar)
{
    EXPECT_EQ(IdleState, DialogState(dialog));
    EXPECT_TRUE(IsWindowVisible(dialog));

    // The template's order is the tab order; the fix button is the default
    // and has the focus (the initialisation returns TRUE).
    std::string order;
    for (HWND child : ChildWindows(dialog))
        order += std::to_string(GetDlgCtrlID(child)) + ":" + ClassNameOf(child) + " ";
    EXPECT_EQ("1:Button 2:Button 1000:Static 1001:Static 1002:msctls_progress32 ", order);
    LRESULT defaultId = 0;
    ASSERT_TRUE(SendWithTimeout(dialog, DM_GETDEFID, 0, 0, &defaultId));
    EXPECT_EQ(MAKELONG(IDOK, DC_HASDEFID), defaultId);
    EXPECT_EQ(GetDlgItem(dialog, IDOK), FocusOfThreadOf(dialog));

    std::string shot = TestScreenshotPath("idle");
    EXPECT_TRUE(SaveWindowPng(dialog, shot)) << shot;
    printf("screenshot: %s\n", shot.c_str());

    ASSERT_TRUE(PressButton(dialog, IDCANCEL));
    ExpectExitCode1AndNothingWritten();
}

// The bar as shown on the screen: how many of the middle row's pixels
// inside its border have the bar's colour, and the row's inside width.
int PaintedBarPixels(HWND bar, int *inside)
{
    int width = 0, height = 0;
    std::string rgb;
    if (!CaptureWindowRgb(bar, &width, &height, &rgb))
        return -1;
    COLORREF colour = GetSysColor(COLOR_HIGHLIGHT);
    const int border = GetSystemMetrics(SM_CXBORDER);
    *inside = width - 2 * border;
    int painted = 0;
    for (int x = border; x < width - border; ++x) {
        const unsigned char *pixel = (const unsigned char *)rgb.data() + ((size_t)(height / 2) * width + x) * 3;
        painted += RGB(pixel[0], pixel[1], pixel[2]) == colour;
    }
    return painted;
}

// A report moves the bar as the copier's worker does, with a send from
// another thread (here another process); the bar takes the position at once
// and shows it on the screen a frame later, every position, the last too.
TEST_F(PatchDialog, BarShowsEachPositionItIsSentOnTheScreen)
{
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS);
    ASSERT_TRUE(bar != NULL);
    static const int positions[] = {37, 38, 100, 99, 0, 64};
    int before = 0;
    for (int percent : positions) {
        SCOPED_TRACE(percent);
        LRESULT previous = -1;
        ASSERT_TRUE(SendWithTimeout(bar, PBM_SETPOS, percent, 0, &previous)) << "the bar does not answer";
        EXPECT_EQ(before, previous) << "PBM_SETPOS answers the previous position";
        int position = -1;
        ASSERT_TRUE(ProgressPosition(bar, &position));
        EXPECT_EQ(percent, position);
        // The paint comes on the bar's timer: watched for until the bound,
        // then the last picture is judged.
        int inside = 0, painted = -1;
        const DWORD start = GetTickCount();
        do {
            ASSERT_TRUE(SyncWithWindow(dialog));
            painted = PaintedBarPixels(bar, &inside);
            if (abs(painted - inside * percent / 100) <= 1)
                break;
            Sleep(10);
        } while (GetTickCount() - start < GuiWaitMs);
        EXPECT_NEAR(inside * percent / 100, painted, 1) << "of " << inside << " pixels inside the border";
        before = percent;
    }
    ASSERT_TRUE(PressButton(dialog, IDCANCEL));
    ExpectExitCode1AndNothingWritten();
}

// Every way out ends the dialog with 1 and leaves the files alone.
// A row per way out; each runs its own patch.exe.
struct WayOut {
    const char *name;
    UINT message;  // 0: press the exit button
    WPARAM wParam;
};

const WayOut WaysOut[] = {
    {"ExitButton", 0, 0},
    {"CloseMessage", WM_CLOSE, 0},
    // What the close box sends: the system menu's close command.
    {"CloseBoxCommand", WM_SYSCOMMAND, SC_CLOSE},
    // Only the low word names the command.
    {"ExitIdWithNotification1", WM_COMMAND, MAKEWPARAM(IDCANCEL, 1)},
    {"ExitIdWithNotification0xFFFF", WM_COMMAND, MAKEWPARAM(IDCANCEL, 0xFFFF)},
};

void PrintTo(const WayOut &way, std::ostream *out)
{
    *out << way.name;
}

std::string WayOutName(const ::testing::TestParamInfo<WayOut> &info)
{
    return info.param.name;
}

class PatchDialogWayOut : public PatchDialog, public ::testing::WithParamInterface<WayOut> {};

TEST_P(PatchDialogWayOut, EndsWithCode1AndWritesNothing)
{
    const WayOut &way = GetParam();
    if (way.message == 0)
        ASSERT_TRUE(PressButton(dialog, IDCANCEL));
    else
        ASSERT_TRUE(PostMessageA(dialog, way.message, way.wParam, 0)) << "error " << GetLastError();
    ExpectExitCode1AndNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(Ways, PatchDialogWayOut, ::testing::ValuesIn(WaysOut), WayOutName);

TEST_F(PatchDialog, UnknownCommandsChangeNothing)
{
    static const struct { const char *name; WPARAM wParam; } rows[] = {
        {"1234", MAKEWPARAM(1234, 0)},
        {"0", MAKEWPARAM(0, 0)},
        {"1234 with notification 1", MAKEWPARAM(1234, 1)},
        {"status line id 1001", MAKEWPARAM(IDC_FILE, 0)},
        {"progress bar id 1002", MAKEWPARAM(IDC_PROGRESS, 0)},
        {"0xFFFF", MAKEWPARAM(0xFFFF, 0)},
        {"0 with the exit id as notification", MAKEWPARAM(0, IDCANCEL)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(SendWithTimeout(dialog, WM_COMMAND, row.wParam, 0)) << "dialog does not answer";
        ASSERT_TRUE(SyncWithWindow(dialog));
        EXPECT_TRUE(patch.Running()) << "patch.exe ended";
        ASSERT_TRUE(IsWindow(dialog));
        EXPECT_TRUE(IsWindowVisible(dialog));
        EXPECT_EQ(IdleState, DialogState(dialog));
        EXPECT_TRUE(OwnedWindows(dialog).empty()) << "a window opened";
    }
    ASSERT_TRUE(PressButton(dialog, IDCANCEL));
    ExpectExitCode1AndNothingWritten();
}

// The layout on screens of other DPI. The dialog manager turns dialog units
// into pixels through the base units of the dialog's font, which is sized in
// points: a control's position and its size each as MapDialogRect maps them.
// At 144 DPI (150 per cent) every control is where its dialog units say,
// with base units 1.5 times those at 96 (to the nearest whole pixel), and
// the text is 1.5 times as large. Each row starts its own patch.exe with
// LogPixels set, which Wine and Windows read when a program starts.

// HKCU\Control Panel\Desktop\LogPixels, the DPI a program gets at its start,
// for the life of this object; then put back as it was, absent included.
// Wine reads it before the machine-wide value under Hardware
// Profiles\Current\Software\Fonts, and a program started after a change
// gets the new value without the prefix's restart.
class LogPixelsSetting {
public:
    LogPixelsSetting()
    {
        DWORD size = sizeof(saved);
        LONG error = RegGetValueA(HKEY_CURRENT_USER, DesktopKey, "LogPixels", RRF_RT_REG_DWORD, NULL, &saved, &size);
        hadValue = error == ERROR_SUCCESS;
        readError = hadValue || error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    }
    ~LogPixelsSetting()
    {
        if (!changed)
            return;
        HKEY key;
        LONG error = RegOpenKeyExA(HKEY_CURRENT_USER, DesktopKey, 0, KEY_SET_VALUE, &key);
        if (error == ERROR_SUCCESS) {
            error = hadValue ? RegSetValueExA(key, "LogPixels", 0, REG_DWORD, (const BYTE *)&saved, sizeof(saved))
                             : RegDeleteValueA(key, "LogPixels");
            RegCloseKey(key);
        }
        EXPECT_EQ(ERROR_SUCCESS, error) << "LogPixels not put back; it stays changed for the prefix";
    }
    // ERROR_SUCCESS or the registry's error.
    LONG ReadError() const { return readError; }
    LONG Set(DWORD dpi)
    {
        HKEY key;
        LONG error = RegCreateKeyExA(HKEY_CURRENT_USER, DesktopKey, 0, NULL, 0, KEY_SET_VALUE, NULL, &key, NULL);
        if (error != ERROR_SUCCESS)
            return error;
        changed = 1;
        error = RegSetValueExA(key, "LogPixels", 0, REG_DWORD, (const BYTE *)&dpi, sizeof(dpi));
        RegCloseKey(key);
        return error;
    }

private:
    static constexpr const char *DesktopKey = "Control Panel\\Desktop";
    DWORD saved = 0;
    int hadValue = 0;
    int changed = 0;
    LONG readError = ERROR_SUCCESS;
};

// Each control of template 101 and its place in dialog units.
struct Placement {
    const char *name;
    int id;
    int x, y, cx, cy;
};

const Placement Frame = {"the frame's inside", 0, 0, 0, 187, 101};
const Placement Placements[] = {
    {"fix button", IDOK, 36, 80, 50, 14},
    {"exit button", IDCANCEL, 101, 80, 50, 14},
    {"status line", IDC_STATUS, 7, 7, 174, 10},
    {"file line", IDC_FILE, 7, 20, 174, 18},
    {"progress bar", IDC_PROGRESS, 7, 46, 174, 11},
};

// "x,y widthxheight".
std::string PlaceText(LONG x, LONG y, LONG cx, LONG cy)
{
    char text[64];
    wsprintfA(text, "%ld,%ld %ldx%ld", x, y, cx, cy);
    return text;
}

// Where the dialog manager puts a control for a font with these base units:
// MapDialogRect's arithmetic (x by baseX/4, y by baseY/8, each rounded) on
// the position and on the size.
std::string Placed(const Placement &placement, int baseX, int baseY)
{
    return PlaceText(MulDiv(placement.x, baseX, 4), MulDiv(placement.y, baseY, 8), MulDiv(placement.cx, baseX, 4),
                     MulDiv(placement.cy, baseY, 8));
}

INT_PTR CALLBACK PlainDialogProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// The base units of the specified font, 9 point "ＭＳ ゴシック", at this
// process's DPI, from MapDialogRect on a hidden dialog of that font and
// nothing else (so a change of the installer's font shows too). Fails the
// test where Placed does not agree with MapDialogRect.
void SpecifiedBaseUnits(int *baseX, int *baseY)
{
    // DLGTEMPLATE, then no menu, the default class, no caption, the point
    // size and the face; DWORD-aligned.
    static const wchar_t Face[] = L"ＭＳ ゴシック";
    DWORD buffer[64] = {};
    DLGTEMPLATE *dialogTemplate = (DLGTEMPLATE *)buffer;
    dialogTemplate->style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
    dialogTemplate->cx = 187;
    dialogTemplate->cy = 101;
    WORD *after = (WORD *)(dialogTemplate + 1);
    after[3] = 9;
    memcpy(after + 4, Face, sizeof(Face));
    HWND reference = CreateDialogIndirectParamW(GetModuleHandleA(NULL), dialogTemplate, NULL, PlainDialogProc, 0);
    ASSERT_TRUE(reference != NULL) << "error " << GetLastError();
    RECT units = {0, 0, 4, 8};
    BOOL mapped = MapDialogRect(reference, &units);
    std::string disagreement;
    for (const Placement &placement : Placements) {
        RECT own = {placement.x, placement.y, placement.cx, placement.cy};
        MapDialogRect(reference, &own);
        std::string ownText = PlaceText(own.left, own.top, own.right, own.bottom);
        if (ownText != Placed(placement, units.right, units.bottom))
            disagreement = std::string(placement.name) + " " + ownText;
    }
    DestroyWindow(reference);
    ASSERT_TRUE(mapped) << "error " << GetLastError();
    ASSERT_EQ("", disagreement) << "MapDialogRect maps otherwise";
    *baseX = units.right;
    *baseY = units.bottom;
}

// The bounding box of what is drawn in a window in other than its most
// common colour (the text on a static line); 0 when nothing is.
int InkBox(HWND window, RECT *box)
{
    int width = 0, height = 0;
    std::string rgb;
    if (!CaptureWindowRgb(window, &width, &height, &rgb) || width <= 0 || height <= 0)
        return 0;
    std::map<std::string, int> counts;
    for (size_t at = 0; at + 3 <= rgb.size(); at += 3)
        ++counts[rgb.substr(at, 3)];
    std::string background;
    int most = 0;
    for (const auto &count : counts)
        if (count.second > most) {
            most = count.second;
            background = count.first;
        }
    RECT ink = {width, height, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (rgb.compare(((size_t)y * width + x) * 3, 3, background) != 0) {
                ink.left = std::min<LONG>(ink.left, x);
                ink.top = std::min<LONG>(ink.top, y);
                ink.right = std::max<LONG>(ink.right, x + 1);
                ink.bottom = std::max<LONG>(ink.bottom, y + 1);
            }
    *box = ink;
    return ink.right > ink.left;
}

struct DpiRow {
    const char *name;
    DWORD dpi;
};

const DpiRow DpiRows[] = {
    {"96 DPI (100 per cent)", 96},
    {"144 DPI (150 per cent)", 144},
};

class PatchDialogDpi : public PatchDialog {
protected:
    // Each row launches its own patch.exe.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(PrepareInstallation()); }
};

TEST_F(PatchDialogDpi, ControlsKeepTheirLayoutAndGrowWithTheDpi)
{
    // The reference is taken at this process's DPI, the prefix's when it
    // started.
    HDC screen = GetDC(NULL);
    ASSERT_TRUE(screen != NULL);
    int ownDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(NULL, screen);
    ASSERT_EQ(96, ownDpi) << "the prefix is not at 96 DPI; is HKCU\\Control Panel\\Desktop\\LogPixels "
                             "left over from a run that was killed?";
    int baseX = 0, baseY = 0;
    ASSERT_NO_FATAL_FAILURE(SpecifiedBaseUnits(&baseX, &baseY));

    LogPixelsSetting logPixels;
    ASSERT_EQ(ERROR_SUCCESS, logPixels.ReadError());
    RECT statusInk[ARRAYSIZE(DpiRows)] = {};
    for (size_t i = 0; i < ARRAYSIZE(DpiRows); ++i) {
        const DpiRow &row = DpiRows[i];
        SCOPED_TRACE(row.name);
        ASSERT_EQ(ERROR_SUCCESS, logPixels.Set(row.dpi));
        ASSERT_NO_FATAL_FAILURE(LaunchPatch());

        char shotName[32];
        wsprintfA(shotName, "dpi%lu", (unsigned long)row.dpi);
        std::string shot = TestScreenshotPath(shotName);
        EXPECT_TRUE(SaveWindowPng(dialog, shot)) << shot;
        printf("screenshot: %s\n", shot.c_str());

        // The base units the dialog got, read off its inside (a unit more
        // is 46 pixels more across, 12 down), must be the reference's
        // scaled by the DPI, within half a unit.
        RECT client = {};
        ASSERT_TRUE(GetClientRect(dialog, &client)) << "error " << GetLastError();
        int rowBaseX = (int)((client.right * 4 + Frame.cx / 2) / Frame.cx);
        int rowBaseY = (int)((client.bottom * 8 + Frame.cy / 2) / Frame.cy);
        printf("%s: base units %d x %d\n", row.name, rowBaseX, rowBaseY);
        EXPECT_LE(std::abs(rowBaseX * 96 - baseX * (int)row.dpi), 48)
            << "across: " << rowBaseX << ", expected " << baseX * row.dpi / 96.0;
        EXPECT_LE(std::abs(rowBaseY * 96 - baseY * (int)row.dpi), 48)
            << "down: " << rowBaseY << ", expected " << baseY * row.dpi / 96.0;
        EXPECT_EQ(Placed(Frame, rowBaseX, rowBaseY), PlaceText(0, 0, client.right, client.bottom)) << Frame.name;
        for (const Placement &placement : Placements) {
            HWND control = GetDlgItem(dialog, placement.id);
            RECT actual = {};
            ASSERT_TRUE(control != NULL && GetWindowRect(control, &actual)) << placement.name;
            ASSERT_TRUE(ScreenToClient(dialog, (POINT *)&actual.left) &&
                        ScreenToClient(dialog, (POINT *)&actual.right))
                << placement.name << " error " << GetLastError();
            EXPECT_EQ(Placed(placement, rowBaseX, rowBaseY),
                      PlaceText(actual.left, actual.top, actual.right - actual.left, actual.bottom - actual.top))
                << placement.name;
        }
        EXPECT_TRUE(InkBox(GetDlgItem(dialog, IDC_STATUS), &statusInk[i])) << "no text on the status line";
        printf("%s: \"status\" drawn %ld x %ld\n", row.name, statusInk[i].right - statusInk[i].left,
               statusInk[i].bottom - statusInk[i].top);

        ASSERT_TRUE(PressButton(dialog, IDCANCEL));
        ASSERT_NO_FATAL_FAILURE(ExpectExitCode1AndNothingWritten());
    }
    // The font grows with the layout: the status line's text is as much
    // wider and taller than at the first row's DPI as the DPI is higher,
    // give or take a pixel of rounding and of the rasteriser's hinting on
    // each side.
    LONG width0 = statusInk[0].right - statusInk[0].left, height0 = statusInk[0].bottom - statusInk[0].top;
    for (size_t i = 1; i < ARRAYSIZE(DpiRows); ++i) {
        SCOPED_TRACE(DpiRows[i].name);
        double scale = (double)DpiRows[i].dpi / DpiRows[0].dpi;
        EXPECT_NEAR(width0 * scale, statusInk[i].right - statusInk[i].left, 2)
            << "\"status\" " << width0 << " pixels wide at " << DpiRows[0].name;
        EXPECT_NEAR(height0 * scale, statusInk[i].bottom - statusInk[i].top, 2)
            << "\"status\" " << height0 << " pixels tall at " << DpiRows[0].name;
    }
}

}  // namespace
