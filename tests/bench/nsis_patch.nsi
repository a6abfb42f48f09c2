; make bench: the installer a patch maker would build instead of patch.exe,
; with Debian's nsis: the same two files, stored (not compressed), only the
; progress page, closing itself when done. Everything else is NSIS's
; default, its check of its own data at start included. The bench passes
; the game's folder with /D=; once both files are written, an empty file
; bench-written beside them tells the bench so.
;   makensis -DARCHIVE=system.xp3 -DSIGNATURE=system.xp3.sig -DOUT=nsis_patch.exe nsis_patch.nsi
Unicode true
SetCompress off
Name "Ozk"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES\Ozk"
RequestExecutionLevel user
AutoCloseWindow true
Page instfiles

Section
  SetOutPath "$INSTDIR"
  File "/oname=system.xp3" "${ARCHIVE}"
  File "/oname=system.xp3.sig" "${SIGNATURE}"
  FileOpen $0 "$INSTDIR\bench-written" w
  FileClose $0
SectionEnd
