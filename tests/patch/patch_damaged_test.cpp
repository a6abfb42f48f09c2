// A damaged copy of the installer, as a bad download, a failing disk or a
// scratched disc leaves it: patch.exe with one byte changed inside one
// payload's resource data, found by following the PE resource directory.
// Whichever payload is damaged and whatever the folder holds (an old pair,
// a read-only one, none at all), the damaged installer tells the user so
// and the folder is exactly as it was; the undamaged installer then patches
// the same folder as before.
#include "tests/patch/installer_session.h"

#include <cstring>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"

namespace {

// The file offset and size of the data of resource type/name (string
// identifiers, first language) in a PE image, by the resource directory;
// 0 when the image has no such resource or is malformed.
class ResourceDirectory {
public:
    explicit ResourceDirectory(const std::string &image) : image(image) {}

    int Find(const char *type, const char *name, DWORD *offset, DWORD *size)
    {
        const IMAGE_DOS_HEADER *dos = (const IMAGE_DOS_HEADER *)At(0, sizeof(IMAGE_DOS_HEADER));
        if (dos == NULL || dos->e_magic != IMAGE_DOS_SIGNATURE)
            return 0;
        nt = (const IMAGE_NT_HEADERS32 *)At((DWORD)dos->e_lfanew, sizeof(IMAGE_NT_HEADERS32));
        if (nt == NULL || nt->Signature != IMAGE_NT_SIGNATURE ||
            nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
            return 0;
        const IMAGE_DATA_DIRECTORY &resources = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
        if (!FileOffsetOf(resources.VirtualAddress, &root))
            return 0;
        // Three levels: type, name, language; then the data entry.
        DWORD names, languages, dataEntry;
        if (!Entry(0, type, 1, &names) || !Entry(names, name, 1, &languages) ||
            !Entry(languages, NULL, 0, &dataEntry))
            return 0;
        const IMAGE_RESOURCE_DATA_ENTRY *data =
            (const IMAGE_RESOURCE_DATA_ENTRY *)At(root + dataEntry, sizeof(IMAGE_RESOURCE_DATA_ENTRY));
        if (data == NULL || !FileOffsetOf(data->OffsetToData, offset) || At(*offset, data->Size) == NULL)
            return 0;
        *size = data->Size;
        return 1;
    }

private:
    const void *At(DWORD offset, DWORD length) const
    {
        if (offset > image.size() || length > image.size() - offset)
            return NULL;
        return image.data() + offset;
    }

    int FileOffsetOf(DWORD rva, DWORD *offset) const
    {
        const IMAGE_SECTION_HEADER *sections = IMAGE_FIRST_SECTION(nt);
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER *section =
                (const IMAGE_SECTION_HEADER *)At((DWORD)((const char *)&sections[i] - image.data()),
                                                 sizeof(IMAGE_SECTION_HEADER));
            if (section == NULL)
                return 0;
            if (rva >= section->VirtualAddress && rva - section->VirtualAddress < section->SizeOfRawData) {
                *offset = section->PointerToRawData + (rva - section->VirtualAddress);
                return 1;
            }
        }
        return 0;
    }

    // In the directory at root + directory: the entry named name (NULL: the
    // first entry), whose target (relative to root) must be a directory
    // when wantDirectory is 1 and data when it is 0.
    int Entry(DWORD directory, const char *name, int wantDirectory, DWORD *target) const
    {
        const IMAGE_RESOURCE_DIRECTORY *header =
            (const IMAGE_RESOURCE_DIRECTORY *)At(root + directory, sizeof(IMAGE_RESOURCE_DIRECTORY));
        if (header == NULL)
            return 0;
        DWORD count = (DWORD)header->NumberOfNamedEntries + header->NumberOfIdEntries;
        for (DWORD i = 0; i < count; ++i) {
            const DWORD *entry = (const DWORD *)At(root + directory + sizeof(*header) + i * 8, 8);
            if (entry == NULL)
                return 0;
            if (name != NULL && !NameIs(entry[0], name))
                continue;
            if (((entry[1] & 0x80000000u) != 0) != (wantDirectory != 0))
                return 0;
            *target = entry[1] & 0x7FFFFFFFu;
            return 1;
        }
        return 0;
    }

    // A string identifier: a counted UTF-16 string; the resource compiler
    // stores names in capitals, as they are written here.
    int NameIs(DWORD id, const char *name) const
    {
        if ((id & 0x80000000u) == 0)
            return 0;
        DWORD at = root + (id & 0x7FFFFFFFu);
        const WORD *length = (const WORD *)At(at, 2);
        if (length == NULL || *length != strlen(name))
            return 0;
        const WCHAR *text = (const WCHAR *)At(at + 2, *length * 2);
        if (text == NULL)
            return 0;
        for (WORD i = 0; i < *length; ++i)
            if (text[i] != (WCHAR)(unsigned char)name[i])
                return 0;
        return 1;
    }

    const std::string &image;
    const IMAGE_NT_HEADERS32 *nt = NULL;
    DWORD root = 0;
};

const char *const PayloadNames[2] = {"ID_SYSTEM_XP3", "ID_SYSTEM_SIG"};
const char *const PayloadFiles[2] = {"system.xp3", "system.xp3.sig"};

enum OldPair { OLD_PAIR, READ_ONLY_OLD_PAIR, NO_OLD_PAIR };

class PatchDamagedTest : public InstallerSession {
protected:
    void TearDown() override
    {
        for (const char *name : PayloadFiles)
            SetFileAttributesA(JoinedPath(DefaultFolder, name).c_str(), FILE_ATTRIBUTE_NORMAL);
        InstallerSession::TearDown();
    }

    // A copy of patch.exe in its own folder with the byte in the middle of
    // one payload's resource data changed.
    void MakeDamagedCopy(int row, std::string *exe)
    {
        std::string image, payload;
        ASSERT_TRUE(ReadFileBytes(TestPatchExePath(), &image)) << TestPatchExePath();
        ASSERT_TRUE(ReadFileBytes(TestPayloadPath(PayloadFiles[row]), &payload));
        DWORD offset = 0, size = 0;
        ASSERT_TRUE(ResourceDirectory(image).Find("BINARY", PayloadNames[row], &offset, &size))
            << "no resource BINARY/" << PayloadNames[row] << " in " << TestPatchExePath();
        // The directory led to the payload itself, not to some other bytes.
        ASSERT_EQ(payload.size(), size);
        ASSERT_TRUE(image.compare(offset, size, payload) == 0) << "the resource data at " << offset
                                                               << " is not " << PayloadFiles[row];
        image[offset + size / 2] ^= 0x20;
        *exe = damagedFolder.Child("patch.exe");
        ASSERT_TRUE(WriteFileBytes(*exe, image)) << *exe;
    }

    void MakeFolder(OldPair old)
    {
        if (old == NO_OLD_PAIR) {
            ASSERT_TRUE(MakeFolders(DefaultFolder)) << DefaultFolder;
            return;
        }
        ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
        if (old == READ_ONLY_OLD_PAIR)
            for (const char *name : PayloadFiles) {
                std::string path = JoinedPath(DefaultFolder, name);
                ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY)) << path << " " << GetLastError();
            }
    }

    void ExpectFolderAsItWas(OldPair old)
    {
        if (old == NO_OLD_PAIR) {
            EXPECT_EQ("", ListFolder(DefaultFolder)) << "files were left in a folder that had none";
            return;
        }
        ExpectOlderFilesKept();
        for (const char *name : PayloadFiles) {
            DWORD attributes = GetFileAttributesA(JoinedPath(DefaultFolder, name).c_str());
            EXPECT_EQ(old == READ_ONLY_OLD_PAIR, (attributes & FILE_ATTRIBUTE_READONLY) != 0)
                << name << " attributes 0x" << std::hex << attributes;
        }
    }

    TempFolder damagedFolder{"damaged"};
};

TEST_F(PatchDamagedTest, DamagedPayloadIsToldAndTheFolderStaysAsItWas)
{
    const struct {
        const char *name;
        int row;  // the damaged payload
        OldPair old;
    } rows[] = {
        {"archive damaged, old pair", 0, OLD_PAIR},
        {"signature damaged, old pair", 1, OLD_PAIR},
        {"archive damaged, read-only old pair", 0, READ_ONLY_OLD_PAIR},
        {"signature damaged, read-only old pair", 1, READ_ONLY_OLD_PAIR},
        {"archive damaged, first install", 0, NO_OLD_PAIR},
        {"signature damaged, first install", 1, NO_OLD_PAIR},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::string exe;
        ASSERT_NO_FATAL_FAILURE(MakeDamagedCopy(row.row, &exe));
        ASSERT_NO_FATAL_FAILURE(MakeFolder(row.old));
        ASSERT_NO_FATAL_FAILURE(Launch(exe));
        ASSERT_TRUE(PressButton(dialog, IDOK));
        HWND box = NextOwned();
        std::string target = JoinedPath(DefaultFolder, PayloadFiles[row.row]);
        ASSERT_NO_FATAL_FAILURE(ExpectFailureBox(box, target, {"壊れて", "ダウンロードし直", "コピーし直"}));
        if (row.row == 0 && row.old == OLD_PAIR)
            Screenshot(box, "patch-failure-damaged");
        ASSERT_NO_FATAL_FAILURE(Answer(box, IDOK));
        ExpectViewSoon(View("コピー失敗", target, 1, 1, Current().bar));
        EXPECT_TRUE(OwnedWindows(dialog).empty()) << "told more than once";
        ExpectFolderAsItWas(row.old);
        ExitWithCode1();
        ASSERT_TRUE(RemoveTree(DefaultRoot));
    }

    // The same folder, patched by the undamaged installer.
    ASSERT_NO_FATAL_FAILURE(MakeFolder(READ_ONLY_OLD_PAIR));
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(DefaultFolder, "patch-after-damaged"));
    ExpectPayloadsIn(DefaultFolder, "system.xp3,system.xp3.sig");
    ExitWithCode1();
}

}  // namespace
