// Where Windows records an installed program in the registry: the uninstall
// entries that installers write (the subkeys of
// Software\Microsoft\Windows\CurrentVersion\Uninstall, under HKLM in both
// registry views and under HKCU), and the program's App Paths entry (HKLM
// and HKCU), which the shell's Run box uses to start it by name. Read only;
// an entry or value that cannot be read, or whose path Shift-JIS cannot
// hold, is passed over.
#ifndef GAME_FOLDER_REGISTRY_RECORDS_H
#define GAME_FOLDER_REGISTRY_RECORDS_H

#include <windows.h>

#include <atomic>

// What a recorded path names.
#define RECORD_FOLDER 0   // a folder that may hold the program (InstallLocation)
#define RECORD_PROGRAM 1  // a program file (DisplayIcon, the App Paths default value)

// Called for each recorded path (Shift-JIS, at most 259 bytes, quotes and
// a DisplayIcon's ",N" icon index removed, environment variables expanded)
// with its kind. Returns 0 to end the reading there, 1 to go on.
typedef int (*RecordVisitor)(void *context, const char *path, int kind);

// Visits every uninstall entry's InstallLocation (RECORD_FOLDER) and
// DisplayIcon (RECORD_PROGRAM), then the default value of
// App Paths\<programName> (RECORD_PROGRAM). On 64-bit Windows HKLM is read
// in its 64-bit view and in the 32-bit one (WOW6432Node), where a 32-bit
// installer writes. stop, when not NULL, is looked at before every entry:
// once it is nonzero the reading ends. A key that cannot be read on (it was
// deleted meanwhile) ends the reading of that key. 0 when the visitor or a
// stop ended the reading, else 1.
int VisitRegistryRecords(const char *programName, RecordVisitor visit, void *context,
                         const std::atomic<LONG> *stop);

#endif
