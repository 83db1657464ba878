; The VMISP installer: per machine, a Start-menu entry, an uninstaller, and
; optionally .hex files opened with VMISP. /S installs silently.
; makensis -DVERSION=1.0.1 -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe> installer.nsi
; A 64-bit installer for 64-bit programs: it runs where only 64-bit Windows code can.
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"

!define APP "VMISP"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VMISP"
!define HEX_CLASS "VMISP.hex"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP}"
InstallDirRegKey HKLM "Software\${APP}" "InstallDir"
RequestExecutionLevel admin
BrandingText "${APP} ${VERSION}"
; A file that cannot be written stops the install: no half-updated programs
; under a new version number.
AllowSkipFiles off

!define MUI_ICON "${STAGE}\vmisp.ico"
!define MUI_UNICON "${STAGE}\vmisp.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\vmisp.exe"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\NOTICE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

; Adds NAME to $1 when the install's copy of it is in use.
!macro NoteIfHeld NAME
  IfFileExists "$INSTDIR\${NAME}" 0 +5
    ClearErrors
    FileOpen $0 "$INSTDIR\${NAME}" a
    IfErrors 0 +2
      StrCpy $1 "$1 ${NAME}"
    FileClose $0
!macroend
; A program of the install running from its folder cannot be replaced (nor
; removed): ask to close it; silently (/S), or when the user cancels, stop
; with exit code 2 and change nothing. A running program's file cannot be
; opened for writing.
!macro WaitWhileRunning UN
Function ${UN}WaitWhileRunning
  retry:
  StrCpy $1 ""
  !insertmacro NoteIfHeld "vmisp.exe"
  !insertmacro NoteIfHeld "vmisp-cli.exe"
  !insertmacro NoteIfHeld "vmisp.dll"
  StrCmp $1 "" done
  StrCpy $1 $1 "" 1 ; the leading space
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RUNNING) ($1)" /SD IDCANCEL IDRETRY retry
  SetErrorLevel 2
  Quit
  done:
FunctionEnd
!macroend
!insertmacro WaitWhileRunning ""
!insertmacro WaitWhileRunning "un."

; Per machine: the Start-menu entry is every user's.
Function .onInit
  SetRegView 64
  SetShellVarContext all
  Call WaitWhileRunning
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
  Call un.WaitWhileRunning
FunctionEnd

Section "$(SEC_Main)" SecMain
  SectionIn RO
  ; The folder may be another than the one looked at on start.
  Call WaitWhileRunning
  SetOutPath "$INSTDIR"
  File "${STAGE}\vmisp.exe"
  File "${STAGE}\vmisp-cli.exe"
  File "${STAGE}\vmisp.dll"
  File "${STAGE}\vmisp.ico"
  File "${STAGE}\NOTICE.txt"
  File "${STAGE}\README-Windows.txt"
  ; configure.ini is the user's to edit: an update keeps theirs.
  SetOverwrite off
  File "${STAGE}\configure.ini"
  SetOverwrite on
  SetOutPath "$INSTDIR\translations"
  File "${STAGE}\translations\qtbase_zh_CN.qm"
  SetOutPath "$INSTDIR\licenses"
  File /r "${STAGE}\licenses\*.*"
  SetOutPath "$INSTDIR\source"
  File "${STAGE}\source\*.zip"
  SetOutPath "$INSTDIR\sdk"
  File /r "${STAGE}\sdk\*.*"
  SetOutPath "$INSTDIR\python"
  File /r "${STAGE}\python\*.*"
  SetOutPath "$INSTDIR"

  CreateDirectory "$SMPROGRAMS\${APP}"
  CreateShortcut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\vmisp.exe" "" "$INSTDIR\vmisp.ico"
  CreateShortcut "$SMPROGRAMS\${APP}\Uninstall ${APP}.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "Software\${APP}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "VMISP"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vmisp.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  WriteUninstaller "$INSTDIR\uninstall.exe"
SectionEnd

; VMISP is offered for .hex files: listed under "Open with", and the default
; where no program has the type yet.
Section "$(SEC_Hex)" SecHex
  WriteRegStr HKLM "Software\Classes\${HEX_CLASS}" "" "Intel HEX firmware"
  WriteRegStr HKLM "Software\Classes\${HEX_CLASS}\DefaultIcon" "" "$INSTDIR\vmisp.ico"
  WriteRegStr HKLM "Software\Classes\${HEX_CLASS}\shell\open\command" "" '"$INSTDIR\vmisp.exe" "%1"'
  WriteRegStr HKLM "Software\Classes\.hex\OpenWithProgids" "${HEX_CLASS}" ""
  ReadRegStr $0 HKCR ".hex" ""
  StrCmp $0 "" 0 +3
    WriteRegStr HKLM "Software\Classes\.hex" "" "${HEX_CLASS}"
    WriteRegStr HKLM "Software\${APP}" "HexDefault" "1"
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\vmisp.exe"
  Delete "$INSTDIR\vmisp-cli.exe"
  Delete "$INSTDIR\vmisp.dll"
  RMDir /r "$INSTDIR\sdk"
  RMDir /r "$INSTDIR\python"
  Delete "$INSTDIR\vmisp.ico"
  Delete "$INSTDIR\NOTICE.txt"
  Delete "$INSTDIR\README-Windows.txt"
  Delete "$INSTDIR\configure.ini"
  ; What a run leaves beside the programs when their folder is writable.
  Delete "$INSTDIR\state.ini"
  Delete "$INSTDIR\vmisp.log"
  Delete "$INSTDIR\vmisp.*.log"
  Delete "$INSTDIR\vmisp-cli.log"
  Delete "$INSTDIR\vmisp-cli.*.log"
  Delete "$INSTDIR\*.lock"
  RMDir /r "$INSTDIR\licenses"
  RMDir /r "$INSTDIR\source"
  Delete "$INSTDIR\translations\qtbase_zh_CN.qm"
  RMDir "$INSTDIR\translations"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  ; What this user's runs left in their own folder (the install folder is
  ; not theirs to write): the logs, their lock and the remembered state.
  SetShellVarContext current
  Delete "$LOCALAPPDATA\${APP}\vmisp.log"
  Delete "$LOCALAPPDATA\${APP}\vmisp.*.log"
  Delete "$LOCALAPPDATA\${APP}\vmisp-cli.log"
  Delete "$LOCALAPPDATA\${APP}\vmisp-cli.*.log"
  Delete "$LOCALAPPDATA\${APP}\*.lock"
  Delete "$LOCALAPPDATA\${APP}\state.ini"
  RMDir "$LOCALAPPDATA\${APP}"
  SetShellVarContext all

  Delete "$SMPROGRAMS\${APP}\${APP}.lnk"
  Delete "$SMPROGRAMS\${APP}\Uninstall ${APP}.lnk"
  RMDir "$SMPROGRAMS\${APP}"

  ReadRegStr $0 HKLM "Software\${APP}" "HexDefault"
  StrCmp $0 "1" 0 +2
    DeleteRegValue HKLM "Software\Classes\.hex" ""
  DeleteRegValue HKLM "Software\Classes\.hex\OpenWithProgids" "${HEX_CLASS}"
  DeleteRegKey /ifempty HKLM "Software\Classes\.hex\OpenWithProgids"
  DeleteRegKey /ifempty HKLM "Software\Classes\.hex"
  DeleteRegKey HKLM "Software\Classes\${HEX_CLASS}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\${APP}"
SectionEnd

LangString SEC_Main ${LANG_ENGLISH} "VMISP (required)"
LangString SEC_Main ${LANG_SIMPCHINESE} "VMISP（必需）"
LangString SEC_Hex ${LANG_ENGLISH} "Open .hex files"
LangString SEC_Hex ${LANG_SIMPCHINESE} "打开.hex文件"
LangString RUNNING ${LANG_ENGLISH} "VMISP is running from this folder. Close it, then choose Retry."
LangString RUNNING ${LANG_SIMPCHINESE} "VMISP正在从此文件夹运行。请先关闭它，再选择“重试”。"
LangString DESC_Main ${LANG_ENGLISH} "The window (vmisp.exe), the command line (vmisp-cli.exe) and configure.ini."
LangString DESC_Main ${LANG_SIMPCHINESE} "窗口程序（vmisp.exe）、命令行（vmisp-cli.exe）和configure.ini。"
LangString DESC_Hex ${LANG_ENGLISH} "Offer VMISP for .hex files in Explorer."
LangString DESC_Hex ${LANG_SIMPCHINESE} "在资源管理器中用VMISP打开.hex文件。"
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} $(DESC_Main)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecHex} $(DESC_Hex)
!insertmacro MUI_FUNCTION_DESCRIPTION_END
