function Get-InactiveUser {
    [CmdletBinding()]
    param(
        [int]$Days = 90
    )
    $limit = (Get-Date).AddDays(-$Days)
    Get-ADUser -Filter * -Properties LastLogonDate |
        Where-Object { $_.LastLogonDate -lt $limit } |
        Select-Object Name, SamAccountName, LastLogonDate
}

Export-ModuleMember -Function Get-InactiveUser
