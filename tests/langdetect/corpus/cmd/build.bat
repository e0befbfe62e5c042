@echo off
setlocal enabledelayedexpansion

set BUILD_DIR=%~dp0build
if not exist "%BUILD_DIR%" mkdir "%BUILD_DIR%"

echo Building in %BUILD_DIR%
cd /d "%BUILD_DIR%"
cmake .. -G "Ninja" -DCMAKE_BUILD_TYPE=Release
if errorlevel 1 goto :error
ninja
if errorlevel 1 goto :error
echo Done.
goto :eof

:error
echo Build failed with code %errorlevel%
exit /b 1
