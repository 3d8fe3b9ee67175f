@echo off
rem Run once, as an administrator, from the folder that holds Quellant.exe:
rem registers the event source "Quellant" so that Event Viewer reads the
rem text of its events from Quellant.exe.
reg add "HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Quellant" /v EventMessageFile /t REG_EXPAND_SZ /d "%~dp0Quellant.exe" /f
