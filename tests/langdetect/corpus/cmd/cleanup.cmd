@echo off
rem Remove old log files
for %%f in (C:\logs\*.log) do (
    echo Deleting %%f
    del /q "%%f"
)
set /p CONFIRM=Empty the temp folder too? [y/n]
if /i "%CONFIRM%"=="y" rd /s /q %TEMP%\notes
pause
