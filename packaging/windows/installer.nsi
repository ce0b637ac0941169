; Kelvane for Windows: installed for the user who runs the installer, without administrator
; rights, into their own programs folder, with a Start menu shortcut and an uninstaller that
; removes everything it installed (the settings in the registry stay, as Windows programs'
; do). makensis is given VERSION, STAGING (the folder of the files to install), SAMPLES (the
; uninstaller's lines for the samples) and OUTFILE. A 64-bit installer for a 64-bit program.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

Name "Kelvane"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kelvane"
BrandingText "Kelvane ${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvane"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Kelvane"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGING}\kelvane.exe"
  File "${STAGING}\kelvane-cli.exe"
  File "${STAGING}\HAND-M.CUR"
  File "${STAGING}\drag.ico"
  File "${STAGING}\README.md"
  File "${STAGING}\LICENSE"
  SetOutPath "$INSTDIR\x"
  File "${STAGING}\x\o.cjs"
  SetOutPath "$INSTDIR\Samples"
  File "${STAGING}\Samples\*.*"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Kelvane.lnk" "$INSTDIR\kelvane.exe"
  ; The entry of the user's own programs list.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kelvane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kelvane.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there goes: a file of the user's in the folder stays, and so
; does the folder then.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Kelvane.lnk"
  Delete "$INSTDIR\kelvane.exe"
  Delete "$INSTDIR\kelvane-cli.exe"
  Delete "$INSTDIR\HAND-M.CUR"
  Delete "$INSTDIR\drag.ico"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE"
  Delete "$INSTDIR\x\o.cjs"
  RMDir "$INSTDIR\x"
  !include "${SAMPLES}"
  RMDir "$INSTDIR\Samples"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
