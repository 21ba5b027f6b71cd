@echo off
rem install.cmd <install folder>
rem
rem Installs or upgrades mivo. Run it as administrator from the folder where the mivo archives
rem were unpacked. It copies the programs into the install folder (replacing older ones), the
rem starter kit's settings, notices, pictures and logon task only where the install folder has
rem none yet (an empty picture folder, or a mivo.ini of the programs' stamps alone, counts as
rem none), and then sets the permissions:
rem   - Administrators and SYSTEM may do everything;
rem   - Users may read and run everything, and write only what the programs write at logon, in
rem     data\ (mivo.ini, mivo.bmp and its temporary file, mivoweather.ini, mivo.log);
rem   - Users may neither replace nor delete mivodesk.exe, data\wmivo.exe, data\gg.txt,
rem     data\sf.txt or the picture folders.
rem At the end it lists what the install folder already had and kept, so the operator knows to
rem edit those files there from now on.
rem
rem The release holds this script in the Chinese code page (GBK), which cmd reads on a Chinese
rem Windows; its Chinese texts use only characters whose bytes all lie above ASCII, so that cmd
rem parses the script the same under any other code page (cmake/windows_text.py checks it).
rem Every Chinese line is followed by its English one.
setlocal EnableExtensions DisableDelayedExpansion
rem Tools are looked up on PATH only, never in the current folder.
set "NoDefaultCurrentDirectoryInExePath=1"

rem Every step is checked with "if errorlevel" rather than "||", which some cmd versions apply
rem to a builtin command's success too.
set "source=%~dp0."
for %%i in ("%source%") do set "source=%%~fi"
if "%~1"=="" goto usage
set "target=%~f1"
set "kept="
set "kept_pictures="
rem The version this script installs (filled in by the build), and the one it replaces, as the
rem install folder's mivo-version.txt names it; "?" for programs installed before that file.
set "version=@PROJECT_VERSION@"
set "old_version="
if exist "%target%\mivodesk.exe" set "old_version=?"
if exist "%target%\mivo-version.txt" set /p old_version=<"%target%\mivo-version.txt"

if /i "%source%"=="%target%" goto permissions
rem The starter kit: beside the programs, or where Explorer's "Extract all" put it, a folder
rem "mivo-<version>-starter-kit\mivo" next to the programs' "mivo-<version>-windows\mivo".
set "kit=%source%"
if not exist "%kit%\data\mivo.ini" call :find_kit
rem A first installation without the kit would be an empty café: no settings, no pictures. An
rem install folder whose mivo.ini holds only the programs' stamps has never had the kit either.
if exist "%kit%\data\mivo.ini" goto kit_found
call :operators_settings "%target%\data\mivo.ini"
if errorlevel 1 goto no_kit
:kit_found
call :copy_programs
if errorlevel 1 goto failed
> "%target%\mivo-version.txt" echo %version%
if errorlevel 1 goto failed
call :copy_starter_kit
if errorlevel 1 goto failed

:permissions
call :set_permissions
if errorlevel 1 goto failed
echo mivo 已安装在 "%target%"。
echo mivo is installed in "%target%".
if /i "%source%"=="%target%" goto versions_said
echo 安装的版本：%version% / Version installed: %version%
if "%old_version%"=="?" echo 替换了以前的版本，版本号不详 / It replaced an earlier version, number unknown.
if "%old_version%"=="?" goto versions_said
if defined old_version echo 替换的版本：%old_version% / Version replaced: %old_version%
:versions_said
if defined kept (
    call :report_kept
) else if defined kept_pictures (
    call :report_kept
)
echo.
echo 下一步：在这个管理员命令提示符里设置登录时运行（见 使用说明.txt 第六节）：
echo Next: make mivo run at every logon, in this administrator command prompt (see the guide):
echo     schtasks /create /xml "%target%\mivo-logon.xml" /tn mivo
exit /b 0

:no_kit
rem On standard output, as the usage: what to do, for the operator at the prompt.
echo install.cmd: 这是第一次安装，但程序旁边没有初始套件（设置、图片和登录任务文件）。
echo install.cmd: this is a first installation, and the starter kit (settings, pictures, logon task) is not beside the programs.
echo 请把初始套件 mivo-版本-starter-kit.zip 解压到 "%source%" 里（和程序合在一起），再运行 install.cmd。
echo Unpack the starter kit mivo-version-starter-kit.zip into "%source%" (together with the programs), then run install.cmd again.
exit /b 1

:find_kit
rem A wildcard is looked up from inside the folder, unquoted (Wine's cmd finds nothing in quotes).
pushd "%source%\..\.."
if errorlevel 1 exit /b 0
for /d %%k in (*starter-kit) do (
    if exist "%%~fk\mivo\data\mivo.ini" set "kit=%%~fk\mivo"
)
popd
if /i not "%kit%"=="%source%" echo 初始套件：%kit% / The starter kit: %kit%
exit /b 0

rem Started without a folder, most likely by a double-click: how to run it, then wait for a key
rem so that the window does not vanish unread. pause waits only for a console or an open pipe;
rem a caller that gives no input (NUL, a closed pipe) goes on at once.
:usage
echo 用法：install.cmd ^<安装文件夹^>，例如 install.cmd C:\mivo
echo Usage: install.cmd ^<install folder^>, for example install.cmd C:\mivo
echo.
echo 请以管理员身份在命令提示符中运行：按 Win+R，输入 cmd，再按 Ctrl+Shift+Enter，然后输入：
echo Run it as administrator from a command prompt: press Win+R, type cmd, press Ctrl+Shift+Enter, then type:
echo.
echo     "%source%\install.cmd" C:\mivo
echo.
echo 详见 使用说明.txt。/ See 使用说明.txt (in Chinese) or README.md.
echo 按任意键关闭这个窗口。/ Press any key to close this window.
pause >nul
exit /b 2

:failed
echo install.cmd: 没能把 mivo 安装到 "%target%"，原因见上面的提示。 1>&2
echo install.cmd: installing mivo into "%target%" failed; see the message above. 1>&2
exit /b 1

rem What the install folder already had of the starter kit and kept; the unpacked copies of
rem those were not used.
:report_kept
echo.
echo 安装文件夹里已经有下面这些，保留了原样，没有用 "%kit%" 里的：
echo These were already in the install folder and were kept as they are; the ones in "%kit%" were not used:
for %%k in (%kept%) do echo     %%~k
if defined kept_pictures echo     weatherpic\ 里已有的图片，缺的已补上 / the pictures already in weatherpic\; missing ones were added
echo 以后请直接修改 "%target%" 里的这些文件（用管理员身份）。
echo From now on, edit them in "%target%" (as administrator).
exit /b 0

rem What the programs own: always the new ones.
:copy_programs
if not exist "%target%\data\" mkdir "%target%\data"
if not exist "%target%\data\" exit /b 1
for %%f in (mivodesk.exe data\wmivo.exe README.md install.cmd) do (
    call :copy_file "%%f"
    if errorlevel 1 exit /b 1
)
rem The guide: the one text file at the top of the unpacked folder. A wildcard is looked up from
rem inside the folder, unquoted: in quotes Wine's cmd finds nothing, and a path with a blank
rem would fall apart unquoted.
pushd "%source%"
if errorlevel 1 exit /b 1
for %%f in (*.txt) do (
    call :copy_file "%%~nxf"
    if errorlevel 1 (
        popd
        exit /b 1
    )
)
popd
for %%d in (help licences) do (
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
for %%f in (data\mivo.ini data\gg.txt data\sf.txt mivo-logon.xml) do (
    call :starter_file "%%f"
    if errorlevel 1 exit /b 1
)
for %%d in (desk ico icobig info bj gg mivo) do (
    call :starter_folder "%%d"
    if errorlevel 1 exit /b 1
)
call :starter_pictures
exit /b

:starter_file
if not exist "%kit%\%~1" exit /b 0
if not exist "%target%\%~1" goto copy_starter_file
if /i not "%~1"=="data\mivo.ini" goto keep
rem A mivo.ini of the programs' stamps alone is no work of the operator's: filled from the kit.
call :operators_settings "%target%\%~1"
if not errorlevel 1 goto keep
:copy_starter_file
copy /y "%kit%\%~1" "%target%\%~1" >nul
exit /b

rem errorlevel 0 when the settings file is the operator's: it holds a key other than the stamps
rem mivodesk writes at every start (版权 and BUG; a run before the kit was installed leaves a file
rem of those alone), or no stamp at all; 1 when it is missing or holds only stamps. mivodesk
rem starts the file in UTF-16, which cmd turns into the code page's text in one of two ways,
rem depending on its version: FOR /F reads it itself (Wine), or only through type (Windows). The
rem reading that finds the stamps and nothing else decides; the other one takes the file's
rem byte-order mark for a key. The stamp 版权 is recognised where the code page holds it (a
rem Chinese Windows); elsewhere the file counts as the operator's and is kept.
:operators_settings
if not exist "%~1" exit /b 1
call :only_stamps "%~1" read
if not errorlevel 1 exit /b 1
call :only_stamps "%~1" type
if not errorlevel 1 exit /b 1
exit /b 0

rem errorlevel 0 when the file, read the given way, holds a stamp and no other key. Each key is
rem compared through delayed expansion, so that no character of the operator's can break the
rem comparison (and cmd's IF takes no further IF after an IF /I, under Wine).
:only_stamps
setlocal EnableDelayedExpansion
set "stamps="
set "others="
if "%~2"=="type" goto only_stamps_typed
for /f "usebackq tokens=1 delims==" %%k in ("%~1") do (
    set "key=%%k"
    call :judge_key
)
goto only_stamps_judged
:only_stamps_typed
for /f "usebackq tokens=1 delims==" %%k in (`type "%~1"`) do (
    set "key=%%k"
    call :judge_key
)
:only_stamps_judged
if defined others exit /b 1
if defined stamps exit /b 0
exit /b 1

:judge_key
if "!key!"=="[mivo]" exit /b 0
if "!key!"=="版权" goto stamp_key
if /i "!key!"=="BUG" goto stamp_key
set "others=1"
exit /b 0
:stamp_key
set "stamps=1"
exit /b 0

:starter_folder
rem An empty folder is no work of the operator's (an install without the kit made it): filled.
if exist "%target%\%~1\" call :holds_files "%target%\%~1"
if exist "%target%\%~1\" if not errorlevel 1 (
    if exist "%kit%\%~1\" set "kept=%kept% "%~1\""
    exit /b 0
)
if exist "%kit%\%~1\" (
    xcopy "%kit%\%~1" "%target%\%~1\" /e /i /y /q >nul
    exit /b
)
if exist "%target%\%~1\" exit /b 0
mkdir "%target%\%~1"
exit /b

rem errorlevel 0 when the folder holds a file (hidden ones too), 1 when it holds none. A wildcard is
rem looked up from inside the folder, unquoted.
:holds_files
set "holds="
pushd "%~1"
if errorlevel 1 exit /b 0
for /f "delims=" %%f in ('dir /a-d /b 2^>nul') do set "holds=1"
popd
if defined holds exit /b 0
exit /b 1

:keep
set "kept=%kept% "%~1""
exit /b 0

rem The weather panel's pictures one by one: the operator's own stay, and a picture a newer kit
rem brings is added.
:starter_pictures
if not exist "%kit%\weatherpic\" exit /b 0
if not exist "%target%\weatherpic\" mkdir "%target%\weatherpic"
if not exist "%target%\weatherpic\" exit /b 1
pushd "%kit%\weatherpic"
if errorlevel 1 exit /b 1
for %%p in (*) do (
    call :starter_picture "%%~nxp"
    if errorlevel 1 (
        popd
        exit /b 1
    )
)
popd
exit /b 0

:starter_picture
if exist "%target%\weatherpic\%~1" (
    set "kept_pictures=1"
    exit /b 0
)
copy /y "%kit%\weatherpic\%~1" "%target%\weatherpic\%~1" >nul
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
