@echo off
rem install.cmd <install folder>
rem
rem Installs or upgrades mivo. Run it as administrator from the folder where the mivo archives
rem were unpacked. It copies the programs into the install folder (replacing older ones), the
rem starter kit's settings, notices and pictures only where the install folder has none yet, and
rem then sets the permissions:
rem   - Administrators and SYSTEM may do everything;
rem   - Users may read and run everything, and write only what the programs write at logon, in
rem     data\ (mivo.ini, mivo.bmp and its temporary file, mivoweather.ini, mivo.log);
rem   - Users may neither replace nor delete mivodesk.exe, data\wmivo.exe, data\gg.txt,
rem     data\sf.txt or the picture folders.
setlocal EnableExtensions DisableDelayedExpansion
rem Tools are looked up on PATH only, never in the current folder.
set "NoDefaultCurrentDirectoryInExePath=1"

rem Every step is checked with "if errorlevel" rather than "||", which some cmd versions apply
rem to a builtin command's success too.
if "%~1"=="" goto usage
set "source=%~dp0."
for %%i in ("%source%") do set "source=%%~fi"
set "target=%~f1"

if /i "%source%"=="%target%" goto permissions
call :copy_programs
if errorlevel 1 goto failed
call :copy_starter_kit
if errorlevel 1 goto failed

:permissions
call :set_permissions
if errorlevel 1 goto failed
echo mivo is installed in "%target%".
exit /b 0

:usage
echo Usage: install.cmd ^<install folder^>
echo Run it as administrator, for example: install.cmd C:\mivo
exit /b 2

:failed
echo install.cmd: installing mivo into "%target%" failed; see the message above. 1>&2
exit /b 1

rem What the programs own: always the new ones.
:copy_programs
if not exist "%target%\data\" mkdir "%target%\data"
if not exist "%target%\data\" exit /b 1
for %%f in (mivodesk.exe data\wmivo.exe README.md install.cmd mivo-logon.xml) do (
    call :copy_file "%%f"
    if errorlevel 1 exit /b 1
)
for %%d in (weatherpic help licences) do (
    call :copy_folder "%%d"
    if errorlevel 1 exit /b 1
)
exit /b 0

:copy_file
copy /y "%source%\%~1" "%target%\%~1" >nul
exit /b

:copy_folder
xcopy "%source%\%~1" "%target%\%~1\" /e /i /y /q >nul
exit /b

rem What the operator edits: only what the install folder does not have yet.
:copy_starter_kit
for %%f in (data\mivo.ini data\gg.txt data\sf.txt) do (
    if not exist "%target%\%%f" if exist "%source%\%%f" call :copy_file "%%f"
    if errorlevel 1 exit /b 1
)
for %%d in (desk ico icobig info bj gg mivo) do (
    if not exist "%target%\%%d\" call :starter_folder "%%d"
    if errorlevel 1 exit /b 1
)
exit /b 0

:starter_folder
if exist "%source%\%~1\" goto copy_folder
mkdir "%target%\%~1"
exit /b

:set_permissions
rem The whole folder: nothing inherited from above (a drive's root lets every user write to new
rem folders); Administrators and SYSTEM everything, Users read and run.
icacls "%target%" /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX /q
if errorlevel 1 exit /b 1
rem What sits in data\ beside the files Users write keeps its own read-only permissions.
for %%f in (wmivo.exe gg.txt sf.txt) do (
    if exist "%target%\data\%%f" call :read_only "data\%%f"
    if errorlevel 1 exit /b 1
)
rem data\: Users may add files (mivo.bmp's temporary file, the weather file, the log) and change
rem or replace the files there that do not keep permissions of their own.
icacls "%target%\data" /grant *S-1-5-32-545:(WD) *S-1-5-32-545:(OI)(IO)M /q
exit /b

:read_only
icacls "%target%\%~1" /inheritance:r /grant:r *S-1-5-32-544:F *S-1-5-18:F *S-1-5-32-545:RX /q
exit /b
