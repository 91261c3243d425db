; Kivo for Windows: into Program Files, where only administrators can change the programs that
; the service runs as the system. Built by scripts/package-windows, which defines DIST (the
; build's installed folder), VERSION, OUTFILE and, when the packager has them, TUNNEL_DIR (the
; folder of tunnel.dll and its network adapter's library).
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
!define CLIENT_WINDOW_CLASS "RUNNER_WIN32_WINDOW"

; A file that cannot be replaced fails the install: a skipped one would leave the old build
; running under the new version's name.
AllowSkipFiles off
FileErrorText "" "Kivo could not replace $0: a program still uses it. Close it and run the installer again."

Var ClientsEnded
Var InstallerIsPerson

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

!macro EndClients UN
; Closes every client running from $INSTDIR as its own window's close does: the client quits
; without disconnecting, as the service keeps the person's connection. One that has not ended
; in 10 s is terminated. $ClientsEnded is 1 when there was one.
Function ${UN}EndClients
  StrCpy $ClientsEnded 0
  StrCpy $R1 0
  ${Do}
    FindWindow $R1 "${CLIENT_WINDOW_CLASS}" "" "" $R1
    ${If} $R1 == 0
      ${Break}
    ${EndIf}
    System::Call 'user32::GetWindowThreadProcessId(p R1, *i .R2)'
    ; SYNCHRONIZE, PROCESS_TERMINATE, PROCESS_QUERY_LIMITED_INFORMATION
    System::Call 'kernel32::OpenProcess(i 0x101001, i 0, i R2) p .R3'
    ${If} $R3 P= 0
      ${Continue}
    ${EndIf}
    StrCpy $R4 ""
    System::Call 'kernel32::QueryFullProcessImageNameW(p R3, i 0, w .R4, *i ${NSIS_MAX_STRLEN})'
    ${If} $R4 == "$INSTDIR\kivo.exe"
      DetailPrint "Closing Kivo (process $R2)"
      System::Call 'user32::PostMessageW(p R1, i 0x0010, p 0, p 0)'
      System::Call 'kernel32::WaitForSingleObject(p R3, i 10000) i .R5'
      ${If} $R5 != 0
        System::Call 'kernel32::TerminateProcess(p R3, i 1)'
        System::Call 'kernel32::WaitForSingleObject(p R3, i 5000) i .R5'
      ${EndIf}
      StrCpy $ClientsEnded 1
      ; Its window is gone: look again from the first one.
      ${If} $R5 == 0
        StrCpy $R1 0
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p R3)'
  ${Loop}
FunctionEnd
!macroend
!insertmacro EndClients ""
!insertmacro EndClients "un."

; Stops the service named on the stack and waits for its process to end, so that its files can
; be replaced or removed; aborts when it does not stop. One that is not installed is done.
Function StopService
  Exch $R0
  ; SC_MANAGER_CONNECT; SERVICE_STOP | SERVICE_QUERY_STATUS
  System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i 1) p .R1'
  ${If} $R1 P= 0
    MessageBox MB_OK|MB_ICONSTOP "The service manager could not be opened to stop $R0." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  System::Call 'advapi32::OpenServiceW(p R1, w R0, i 0x24) p .R2'
  ${If} $R2 P<> 0
    System::Alloc 36
    Pop $R3
    ; SERVICE_STATUS_PROCESS: the state is its second field, the process its eighth.
    System::Call 'advapi32::QueryServiceStatusEx(p R2, i 0, p R3, i 36, *i .R4) i'
    System::Call '*$R3(i, i, i, i, i, i, i, i .R4)'
    ; Opened before the stop, so that its end can be waited for.
    System::Call 'kernel32::OpenProcess(i 0x100000, i 0, i R4) p .R4'
    System::Call 'advapi32::ControlService(p R2, i 1, p R3) i'
    StrCpy $R5 0
    ${For} $R6 1 60
      System::Call 'advapi32::QueryServiceStatusEx(p R2, i 0, p R3, i 36, *i .R7) i'
      System::Call '*$R3(i, i .R7)'
      ${If} $R7 == 1
        StrCpy $R5 1
        ${Break}
      ${EndIf}
      Sleep 250
    ${Next}
    ${If} $R4 P<> 0
      ${If} $R5 == 1
        System::Call 'kernel32::WaitForSingleObject(p R4, i 15000) i .R7'
        ${If} $R7 != 0
          StrCpy $R5 0
        ${EndIf}
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p R4)'
    ${EndIf}
    System::Free $R3
    System::Call 'advapi32::CloseServiceHandle(p R2)'
  ${Else}
    StrCpy $R5 1
  ${EndIf}
  System::Call 'advapi32::CloseServiceHandle(p R1)'
  ${If} $R5 != 1
    DetailPrint "The service $R0 did not stop."
    MessageBox MB_OK|MB_ICONSTOP "The service $R0 did not stop. Restart Windows and run this again." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  Pop $R0
FunctionEnd

; Ends what runs from $INSTDIR before its files change: the clients, the manager (first, or it
; brings the tunnel back) and the tunnel service. An upgrade keeps the data folder: the new
; manager takes up the person's connection from there.
Function StopKivo
  Call EndClients
  Push "KivoManager"
  Call StopService
  Push "WireGuardTunnel$$kivo"
  Call StopService
FunctionEnd

; $InstallerIsPerson is 1 when this runs as the account signed in to the session, not as an
; administrator who elevated it over the person's shoulder: the Run value and the client are
; the person's.
Function FindPerson
  StrCpy $InstallerIsPerson 0
  ; WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSUserName
  System::Call 'wtsapi32::WTSQuerySessionInformationW(p 0, i -1, i 5, *p .R1, *i .R2) i .R0'
  ${If} $R0 != 0
    System::Call '*$R1(&w${NSIS_MAX_STRLEN} .R3)'
    System::Call 'wtsapi32::WTSFreeMemory(p R1)'
    System::Call 'advapi32::GetUserNameW(w .R4, *i ${NSIS_MAX_STRLEN}) i .R0'
    ${If} $R0 != 0
    ${AndIf} $R3 != ""
    ${AndIf} $R3 == $R4
      StrCpy $InstallerIsPerson 1
    ${EndIf}
  ${EndIf}
FunctionEnd
Section "Kivo" SecKivo
  SectionIn RO
  SetOutPath "$INSTDIR"
  !insertmacro LockForAdministrators "$INSTDIR"
  Call StopKivo
  ; A tunnel.dll of an earlier build here would be its test double.
  File /r /x ".debug" /x "tunnel.dll" "${DIST}/*"
!ifdef TUNNEL_DIR
  File "${TUNNEL_DIR}/*.dll"
!else
  DetailPrint "This package holds no tunnel library (tunnel.dll)."
  MessageBox MB_OK|MB_ICONEXCLAMATION "This package holds no tunnel library (tunnel.dll). Kivo is installed, but it cannot connect until tunnel.dll is placed in $INSTDIR." /SD IDOK
!endif
  ; The programs the service runs, owned by administrators whoever unpacked them, and every
  ; library beside them, which the loader takes from their folder first.
  !insertmacro LockForAdministrators "$INSTDIR\kivod.exe"
  !insertmacro LockForAdministrators "$INSTDIR\kivo-tunnel.exe"
  FindFirst $R6 $R7 "$INSTDIR\*.dll"
  ${DoWhile} $R7 != ""
    !insertmacro LockForAdministrators "$INSTDIR\$R7"
    FindNext $R6 $R7
  ${Loop}
  FindClose $R6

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

; The same Run value the client's own setting writes, in the person's hive only.
Section /o "Start Kivo with Windows" SecAutostart
  ${If} $InstallerIsPerson == 1
    WriteRegStr HKCU "${RUN_KEY}" "Kivo" '"$INSTDIR\kivo.exe" --hidden'
  ${Else}
    DetailPrint "Kivo starts with Windows once you turn it on in its Settings."
  ${EndIf}
SectionEnd

; The clients it ended start again, as the person, from the new files.
Section "-Restart" SecRestart
  ${If} $ClientsEnded == 1
  ${AndIf} $InstallerIsPerson == 1
    ; Through the shell: a client must not hold on to handles the installer was given.
    ExecShell "open" "$INSTDIR\kivo.exe" "--hidden"
  ${EndIf}
SectionEnd

Function .onInit
  SetRegView 64
  Call FindPerson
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

; The Run value of everyone signed in whose value starts this Kivo.
Function un.DeleteRunValues
  StrCpy $R0 0
  ${Do}
    EnumRegKey $R1 HKU "" $R0
    ${If} $R1 == ""
      ${Break}
    ${EndIf}
    ReadRegStr $R2 HKU "$R1\${RUN_KEY}" "Kivo"
    ${If} $R2 == '"$INSTDIR\kivo.exe" --hidden'
      DeleteRegValue HKU "$R1\${RUN_KEY}" "Kivo"
    ${EndIf}
    IntOp $R0 $R0 + 1
  ${Loop}
FunctionEnd

Section "Uninstall"
  Call un.EndClients
  ; Both services, the firewall and the data folder, with the device key and the tunnel's
  ; configuration. Going on without them would leave an automatic service on a deleted file.
  nsExec::ExecToStack '"$INSTDIR\kivod.exe" uninstall'
  Pop $0
  Pop $1
  ${If} $0 != 0
    DetailPrint "The Kivo service could not be removed: $1"
    MessageBox MB_OK|MB_ICONSTOP "The Kivo service could not be removed: $1 Kivo stays installed." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  SetShellVarContext all
  Delete "$SMPROGRAMS\Kivo.lnk"
  Call un.DeleteRunValues
  DeleteRegKey HKLM "${APPS_KEY}"
  RMDir /r /REBOOTOK "$INSTDIR"
SectionEnd
