<#
.SYNOPSIS
  Runs one PowerPoint slide show for slideshow-source and steers it from the plug-in's events.

.DESCRIPTION
  Started hidden by the plug-in from its own folder. Lets the operator choose a presentation,
  runs it as a full-screen slide show through PowerPoint's automation interface, finds the slide
  show window and starts SlideRelay.exe (beside this script) with "--hwnd" and "--sender", so
  that the window is published under exactly the plug-in's sender name. Each signal of the next
  or previous event moves one slide; the stop event closes the show, ends the relay and ends
  this process. The show ending on its own (Esc, last slide) ends the controller too.
#>
param(
  [string]$SenderName = '',
  [string]$StopEventName = '',
  [string]$NextEventName = '',
  [string]$PreviousEventName = ''
)

Set-StrictMode -Version 3
$ErrorActionPreference = 'Stop'

Add-Type -AssemblyName System.Windows.Forms

# MsoTriState and PpSlideShowType values of the automation interface.
$msoTrue = -1
$msoFalse = 0
$ppShowTypeSpeaker = 1

$waitSliceMilliseconds = 250
$relayExitMilliseconds = 3000

function Show-ControllerError([string]$text) {
  [void][System.Windows.Forms.MessageBox]::Show($text, 'Slidra slide show controller',
    [System.Windows.Forms.MessageBoxButtons]::OK, [System.Windows.Forms.MessageBoxIcon]::Error)
}

# One argument for a Windows command line, quoted by the rules CommandLineToArgvW reads back:
# backslashes before a quote are doubled and the quote escaped.
function ConvertTo-CommandLineArgument([string]$value) {
  $quoted = [regex]::Replace($value, '(\\*)"', { param($m) $m.Groups[1].Value * 2 + '\"' })
  $quoted = [regex]::Replace($quoted, '(\\+)$', { param($m) $m.Groups[1].Value * 2 })
  return '"' + $quoted + '"'
}

function Open-ControllerEvent([string]$name) {
  return [System.Threading.EventWaitHandle]::OpenExisting($name)
}

function Select-Presentation {
  $owner = New-Object System.Windows.Forms.Form
  $owner.TopMost = $true
  $owner.ShowInTaskbar = $false
  $dialog = New-Object System.Windows.Forms.OpenFileDialog
  try {
    $dialog.Title = 'Choose a presentation for Slidra'
    $dialog.Filter = 'PowerPoint presentations (*.pptx;*.pptm;*.ppt;*.ppsx;*.ppsm;*.pps)|' +
      '*.pptx;*.pptm;*.ppt;*.ppsx;*.ppsm;*.pps|All files (*.*)|*.*'
    $dialog.Multiselect = $false
    $dialog.CheckFileExists = $true
    if ($dialog.ShowDialog($owner) -ne [System.Windows.Forms.DialogResult]::OK) { return $null }
    return $dialog.FileName
  } finally {
    $dialog.Dispose()
    $owner.Dispose()
  }
}

# True while the slide show window still answers; it throws once the show has ended.
function Test-ShowRunning($window) {
  try {
    $null = $window.View.State
    return $true
  } catch {
    return $false
  }
}

function Release-ComObject($object) {
  if ($null -ne $object) {
    [void][System.Runtime.InteropServices.Marshal]::ReleaseComObject($object)
  }
}

if ([string]::IsNullOrEmpty($SenderName) -or [string]::IsNullOrEmpty($StopEventName) -or
    [string]::IsNullOrEmpty($NextEventName) -or [string]::IsNullOrEmpty($PreviousEventName)) {
  exit 2
}

try {
  $stopEvent = Open-ControllerEvent $StopEventName
  $nextEvent = Open-ControllerEvent $NextEventName
  $previousEvent = Open-ControllerEvent $PreviousEventName
} catch {
  exit 2
}

$relayPath = Join-Path $PSScriptRoot 'SlideRelay.exe'
$application = $null
$presentation = $null
$window = $null
$relay = $null
$startedPowerPoint = $false

try {
  $path = Select-Presentation
  # Cancelled, or the plug-in asked for the end while the dialog was open.
  if ($null -eq $path -or $stopEvent.WaitOne(0)) { exit 0 }

  $startedPowerPoint = $null -eq (Get-Process -Name POWERPNT -ErrorAction SilentlyContinue)
  try {
    $application = New-Object -ComObject PowerPoint.Application
  } catch {
    Show-ControllerError "PowerPoint could not be started: $($_.Exception.Message)"
    exit 1
  }

  try {
    # Read-only, not untitled, without a document window: only the show appears.
    $presentation = $application.Presentations.Open($path, $msoTrue, $msoFalse, $msoFalse)
  } catch {
    Show-ControllerError "The presentation could not be opened: $path`n$($_.Exception.Message)"
    exit 1
  }

  $settings = $presentation.SlideShowSettings
  $settings.ShowType = $ppShowTypeSpeaker
  $settings.LoopUntilStopped = $msoFalse
  # Presenter view would put a second window on another screen; not every version has it.
  try { $settings.ShowPresenterView = $msoFalse } catch { }
  $window = $settings.Run()
  $windowHandle = [int64]$window.HWND

  $relayArguments = '--hwnd ' + $windowHandle + ' --sender ' +
    (ConvertTo-CommandLineArgument $SenderName)
  $relay = Start-Process -FilePath $relayPath -ArgumentList $relayArguments `
    -WorkingDirectory $PSScriptRoot -WindowStyle Hidden -PassThru

  # The stop event comes first in the list, so it wins over a slide signal at the same time.
  $handles = [System.Threading.WaitHandle[]]@($stopEvent, $nextEvent, $previousEvent)
  while ($true) {
    $signalled = [System.Threading.WaitHandle]::WaitAny($handles, $waitSliceMilliseconds)
    if ($signalled -eq 0) { break }
    if (-not (Test-ShowRunning $window)) { break }
    if ($signalled -eq 1) {
      $window.View.Next()
    } elseif ($signalled -eq 2) {
      $window.View.Previous()
    }
  }
} catch {
  Show-ControllerError "The slide show stopped: $($_.Exception.Message)"
} finally {
  # Closing the show closes its window, which ends the relay by itself.
  if ($null -ne $window -and (Test-ShowRunning $window)) {
    try { $window.View.Exit() } catch { }
  }
  if ($null -ne $presentation) {
    try { $presentation.Close() } catch { }
  }
  if ($null -ne $relay) {
    if (-not $relay.WaitForExit($relayExitMilliseconds)) {
      try { Stop-Process -Id $relay.Id -Force } catch { }
    }
    $relay.Dispose()
  }
  if ($startedPowerPoint -and $null -ne $application) {
    try {
      if ($application.Presentations.Count -eq 0) { $application.Quit() }
    } catch { }
  }
  Release-ComObject $window
  Release-ComObject $presentation
  Release-ComObject $application
  $stopEvent.Dispose()
  $nextEvent.Dispose()
  $previousEvent.Dispose()
}
exit 0
