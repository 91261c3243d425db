; Kivo for Windows: into Program Files, where only administrators can change the programs that
; the service runs as the system. Built by scripts/package-windows, which defines DIST (the
; build's installed folder), VERSION, OUTFILE and, when the packager has it, TUNNEL_DLL.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

Name "Kivo"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Kivo"
BrandingText "Kivo ${VERSION}"
Icon "${DIST}/data/assets/brand/kivo.ico"
UninstallIcon "${DIST}/data/assets/brand/kivo.ico"

!define APPS_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kivo"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define UNINSTALLER "Uninstall Kivo.exe"

Page components
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Owned by administrators; the system and administrators change it, users read and run it;
; nothing inherited from above. Program Files gives this already; a folder chosen with /D or
; a system that does not (Wine) gets it here.
!macro LockForAdministrators PATH
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", i 1, *p .r1, p 0) i .r0'
  ${If} $0 == 0
    Abort "The access list for ${PATH} could not be made."
  ${EndIf}
  System::Call 'advapi32::GetSecurityDescriptorOwner(p r1, *p .r2, *i .r4) i .r0'
  System::Call 'advapi32::GetSecurityDescriptorDacl(p r1, *i .r4, *p .r3, *i .r4) i .r0'
  ; Owner, access list, and the list protected from inheritance.
  System::Call 'advapi32::SetNamedSecurityInfoW(w "${PATH}", i 1, i 0x80000005, p r2, p 0, p r3, p 0) i .r0'
  System::Call 'kernel32::LocalFree(p r1)'
  ${If} $0 != 0
    Abort "Only administrators must be able to change ${PATH}; setting that failed ($0)."
  ${EndIf}
!macroend

Section "Kivo" SecKivo
  SectionIn RO
  SetOutPath "$INSTDIR"
  !insertmacro LockForAdministrators "$INSTDIR"
  ; A tunnel.dll of an earlier build here would be its test double.
  File /r /x ".debug" /x "tunnel.dll" "${DIST}/*"
!ifdef TUNNEL_DLL
  File "${TUNNEL_DLL}"
!else
  DetailPrint "This package holds no tunnel library (tunnel.dll)."
  MessageBox MB_OK|MB_ICONEXCLAMATION "This package holds no tunnel library (tunnel.dll). Kivo is installed, but it cannot connect until tunnel.dll is placed in $INSTDIR." /SD IDOK
!endif
  ; The programs the service runs, owned by administrators whoever unpacked them.
  !insertmacro LockForAdministrators "$INSTDIR\kivod.exe"
  !insertmacro LockForAdministrators "$INSTDIR\kivo-tunnel.exe"
  ${If} ${FileExists} "$INSTDIR\tunnel.dll"
    !insertmacro LockForAdministrators "$INSTDIR\tunnel.dll"
  ${EndIf}

  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\Kivo.lnk" "$INSTDIR\kivo.exe"

  WriteRegStr HKLM "${APPS_KEY}" "DisplayName" "Kivo"
  WriteRegStr HKLM "${APPS_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${APPS_KEY}" "Publisher" "Kivo"
  WriteRegStr HKLM "${APPS_KEY}" "DisplayIcon" "$INSTDIR\kivo.exe"
  WriteRegStr HKLM "${APPS_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${APPS_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${APPS_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${APPS_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${APPS_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${APPS_KEY}" "EstimatedSize" $0

  ; The service, installed and started by the daemon itself, which also refuses a folder that
  ; others could change.
  nsExec::ExecToStack '"$INSTDIR\kivod.exe" install'
  Pop $0
  Pop $1
  ${If} $0 != 0
    DetailPrint "The Kivo service could not be installed: $1"
    MessageBox MB_OK|MB_ICONSTOP "The Kivo service could not be installed: $1" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
SectionEnd

; The same Run value the client's own setting writes.
Section /o "Start Kivo with Windows" SecAutostart
  WriteRegStr HKCU "${RUN_KEY}" "Kivo" '"$INSTDIR\kivo.exe" --hidden'
SectionEnd

Function .onInit
  SetRegView 64
  ; /AUTOSTART on the command line starts Kivo with Windows, as the page's box does.
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AUTOSTART" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecAutostart}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Uninstall"
  ; Both services and the data folder, with the device key and the tunnel's configuration.
  nsExec::ExecToStack '"$INSTDIR\kivod.exe" uninstall'
  Pop $0
  Pop $1
  ${If} $0 != 0
    DetailPrint "The Kivo service could not be removed: $1"
  ${EndIf}
  SetShellVarContext all
  Delete "$SMPROGRAMS\Kivo.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "Kivo"
  DeleteRegKey HKLM "${APPS_KEY}"
  RMDir /r /REBOOTOK "$INSTDIR"
SectionEnd
