; The VMISP installer: per machine, a Start-menu entry, an uninstaller, and
; optionally .hex files opened with VMISP. /S installs silently.
; makensis -DVERSION=1.0.1 -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe> installer.nsi
; A 64-bit installer for 64-bit programs: it runs where only 64-bit Windows code can.
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "x64.nsh"

!define APP "VMISP"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VMISP"
!define HEX_CLASS "VMISP.hex"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP}"
InstallDirRegKey HKLM "Software\${APP}" "InstallDir"
RequestExecutionLevel admin
BrandingText "${APP} ${VERSION}"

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

; Per machine: the Start-menu entry is every user's.
Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "VMISP" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}\vmisp.exe"
  File "${STAGE}\vmisp-cli.exe"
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
  WriteUninstaller "$INSTDIR\uninstall.exe"
SectionEnd

; VMISP is offered for .hex files: listed under "Open with", and the default
; where no program has the type yet.
Section "Open .hex files with VMISP" SecHex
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
  Delete "$INSTDIR\vmisp-cli.log.lock"
  RMDir /r "$INSTDIR\licenses"
  Delete "$INSTDIR\translations\qtbase_zh_CN.qm"
  RMDir "$INSTDIR\translations"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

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

LangString DESC_Main ${LANG_ENGLISH} "The window (vmisp.exe), the command line (vmisp-cli.exe) and configure.ini."
LangString DESC_Main ${LANG_SIMPCHINESE} "窗口程序（vmisp.exe）、命令行（vmisp-cli.exe）和configure.ini。"
LangString DESC_Hex ${LANG_ENGLISH} "Offer VMISP for .hex files in Explorer."
LangString DESC_Hex ${LANG_SIMPCHINESE} "在资源管理器中用VMISP打开.hex文件。"
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} $(DESC_Main)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecHex} $(DESC_Hex)
!insertmacro MUI_FUNCTION_DESCRIPTION_END
