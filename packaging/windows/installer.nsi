; Kelvane for Windows: installed for the user who runs the installer, without administrator
; rights, into their own programs folder, with a Start menu shortcut and an uninstaller that
; removes everything it installed (the settings in the registry stay, as Windows programs'
; do). makensis is given VERSION, PUBLISHER, ICON, STAGING (the folder of the files to
; install), SAMPLES (the uninstaller's lines for the samples) and OUTFILE. A 64-bit installer
; for a 64-bit program; not signed (no certificate here).
Target amd64-unicode
!include "MUI2.nsh"
SetCompressor /SOLID lzma
RequestExecutionLevel user

Name "Kelvane"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kelvane"
BrandingText "Kelvane ${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvane"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\kelvane.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run Kelvane"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the README"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Kelvane"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Kelvane ${VERSION} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "MIT licence"

Section "Kelvane"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGING}\kelvane.exe"
  File "${STAGING}\kelvane-cli.exe"
  File "${STAGING}\HAND-M.CUR"
  File "${STAGING}\drag.ico"
  File "${STAGING}\README.txt"
  File "${STAGING}\LICENSE.txt"
  File "${STAGING}\Windows.txt"
  SetOutPath "$INSTDIR\x"
  File "${STAGING}\x\o.cjs"
  SetOutPath "$INSTDIR\Samples"
  File "${STAGING}\Samples\*.*"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  ; The shortcut starts Kelvane in the user's documents folder, where Add File(s) then opens,
  ; not among the program's own files.
  SetOutPath "$DOCUMENTS"
  CreateShortcut "$SMPROGRAMS\Kelvane.lnk" "$INSTDIR\kelvane.exe"
  SetOutPath "$INSTDIR"
  ; The entry of the user's own programs list.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kelvane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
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
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\Windows.txt"
  Delete "$INSTDIR\x\o.cjs"
  RMDir "$INSTDIR\x"
  !include "${SAMPLES}"
  RMDir "$INSTDIR\Samples"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Kelvane leaves nothing in Qt's own settings; keys left empty there go.
  DeleteRegKey /ifempty HKCU "Software\QtProject\OrganizationDefaults"
  DeleteRegKey /ifempty HKCU "Software\QtProject"
SectionEnd
