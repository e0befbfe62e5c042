param(
    [Parameter(Mandatory = $true)]
    [string]$Source,
    [string]$Destination = "D:\Backups"
)

$stamp = Get-Date -Format "yyyyMMdd-HHmm"
$target = Join-Path $Destination "backup-$stamp.zip"

if (-not (Test-Path $Source)) {
    Write-Error "Source $Source does not exist"
    exit 1
}

Compress-Archive -Path "$Source\*" -DestinationPath $target -Force
Get-ChildItem $Destination -Filter *.zip |
    Sort-Object LastWriteTime -Descending |
    Select-Object -Skip 7 |
    Remove-Item -Verbose
Write-Host "Saved $target"
