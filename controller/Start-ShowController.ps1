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
Add-Type -Namespace Slidra -Name NativeMethods -MemberDefinition @'
[DllImport("user32.dll")]
public static extern bool IsWindow(IntPtr window);
[DllImport("user32.dll")]
public static extern IntPtr GetWindow(IntPtr window, uint relation);
[DllImport("user32.dll")]
public static extern bool PostMessage(IntPtr window, uint message, IntPtr wParam, IntPtr lParam);
'@

# MsoTriState and PpSlideShowType values of the automation interface.
$msoTrue = -1
$msoFalse = 0
$ppShowTypeSpeaker = 1

$waitSliceMilliseconds = 250
$relayExitMilliseconds = 3000
$dialogStopCheckMilliseconds = 250
# PowerPoint refuses calls while it starts or shows a menu or a modal box: retried this long.
$busyRetryMilliseconds = 5000
$busyPauseMilliseconds = 100

# HRESULTs as the signed values that .NET exceptions carry.
$busyResults = @(
  -2147418111,  # RPC_E_CALL_REJECTED 0x80010001
  -2147417846   # RPC_E_SERVERCALL_RETRYLATER 0x8001010A
)
$disconnectedResults = @(
  -2147417848,  # RPC_E_DISCONNECTED 0x80010108
  -2147023174,  # RPC_S_SERVER_UNAVAILABLE 0x800706BA
  -2147418105,  # RPC_E_SERVER_DIED 0x80010007
  -2147418094,  # RPC_E_SERVER_DIED_DNE 0x80010012
  -2147221503   # CO_E_OBJNOTCONNECTED 0x800401FD
)

$gwEnabledPopup = 6
$wmCommand = 0x0111
$idCancel = 2

# A hidden top-most form: owner of the dialog and the message boxes, so that they open in front
# of the full-screen show.
function New-OwnerForm {
  $form = New-Object System.Windows.Forms.Form
  $form.TopMost = $true
  $form.ShowInTaskbar = $false
  $null = $form.Handle
  return $form
}

function Show-ControllerError([string]$text) {
  $owner = New-OwnerForm
  try {
    [void][System.Windows.Forms.MessageBox]::Show($owner, $text, 'Slidra slide show controller',
      [System.Windows.Forms.MessageBoxButtons]::OK, [System.Windows.Forms.MessageBoxIcon]::Error)
  } finally {
    $owner.Dispose()
  }
}

# True when the exception, or one it wraps, carries one of the HRESULTs.
function Test-ResultIn($exception, $results) {
  for ($inner = $exception; $null -ne $inner; $inner = $inner.InnerException) {
    if ($results -contains $inner.HResult) { return $true }
  }
  return $false
}

# Runs an automation call, retrying while PowerPoint says it is busy; other errors, and a busy
# PowerPoint after the retry time, are thrown.
function Invoke-Automation([scriptblock]$call) {
  $deadline = [DateTime]::UtcNow.AddMilliseconds($busyRetryMilliseconds)
  while ($true) {
    try {
      return & $call
    } catch {
      if (-not (Test-ResultIn $_.Exception $busyResults) -or [DateTime]::UtcNow -ge $deadline) {
        throw
      }
      Start-Sleep -Milliseconds $busyPauseMilliseconds
    }
  }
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

# The chosen file, or $null when cancelled or when the stop event closed the dialog.
function Select-Presentation {
  $owner = New-OwnerForm
  $dialog = New-Object System.Windows.Forms.OpenFileDialog
  $timer = New-Object System.Windows.Forms.Timer
  try {
    $dialog.Title = 'Choose a presentation for Slidra'
    $dialog.Filter = 'PowerPoint presentations (*.pptx;*.pptm;*.ppt;*.ppsx;*.ppsm;*.pps)|' +
      '*.pptx;*.pptm;*.ppt;*.ppsx;*.ppsm;*.pps|All files (*.*)|*.*'
    $dialog.Multiselect = $false
    $dialog.CheckFileExists = $true
    # The dialog's modal loop runs this timer: on stop, cancel the dialog as the operator would.
    $ownerHandle = $owner.Handle
    $timer.Interval = $dialogStopCheckMilliseconds
    $timer.add_Tick({
      if ($stopEvent.WaitOne(0)) {
        $open = [Slidra.NativeMethods]::GetWindow($ownerHandle, $gwEnabledPopup)
        if ($open -ne [IntPtr]::Zero -and $open -ne $ownerHandle) {
          [void][Slidra.NativeMethods]::PostMessage($open, $wmCommand, [IntPtr]$idCancel,
            [IntPtr]::Zero)
        }
      }
    })
    $timer.Start()
    $chosen = $dialog.ShowDialog($owner) -eq [System.Windows.Forms.DialogResult]::OK
    $timer.Stop()
    if (-not $chosen -or $stopEvent.WaitOne(0)) { return $null }
    return $dialog.FileName
  } finally {
    $timer.Dispose()
    $dialog.Dispose()
    $owner.Dispose()
  }
}

# The show runs while its window exists and its object answers; a busy PowerPoint still runs.
function Test-ShowRunning($window, [IntPtr]$windowHandle) {
  if (-not [Slidra.NativeMethods]::IsWindow($windowHandle)) { return $false }
  try {
    $null = $window.View.State
  } catch {
    return -not (Test-ResultIn $_.Exception $disconnectedResults)
  }
  return $true
}

# One slide step. A step that still fails after the retries is dropped; false once the show's
# object is gone.
function Invoke-ShowStep([scriptblock]$step) {
  try {
    $null = Invoke-Automation $step
  } catch {
    return -not (Test-ResultIn $_.Exception $disconnectedResults)
  }
  return $true
}

# SlideRelay without a console window of its own: a hidden console started through the shell is
# not honoured by every console host, and a visible one would take the focus from the host.
function Start-Relay([string]$arguments) {
  $start = New-Object System.Diagnostics.ProcessStartInfo
  $start.FileName = $relayPath
  $start.Arguments = $arguments
  $start.WorkingDirectory = $PSScriptRoot
  $start.UseShellExecute = $false
  $start.CreateNoWindow = $true
  try {
    return [System.Diagnostics.Process]::Start($start)
  } catch {
    throw "SlideRelay.exe could not be started: $($_.Exception.Message)"
  }
}

function Stop-Relay($process) {
  if ($null -eq $process) { return }
  if (-not $process.WaitForExit($relayExitMilliseconds)) {
    try { $process.Kill() } catch { }
  }
  $process.Dispose()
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
$sessionId = [System.Diagnostics.Process]::GetCurrentProcess().SessionId
$application = $null
$presentation = $null
$window = $null
$windowHandle = [IntPtr]::Zero
$relay = $null
$startedPowerPoint = $false
# Shown once everything is closed, so that the box holds up neither the stop nor the show.
$failure = $null

try {
  $path = Select-Presentation
  if ($null -ne $path) {
    # Only a PowerPoint of this session is the one automation connects to.
    $sessionPowerPoint = @(Get-Process -Name POWERPNT -ErrorAction SilentlyContinue |
      Where-Object { $_.SessionId -eq $sessionId })
    $startedPowerPoint = $sessionPowerPoint.Count -eq 0
    try {
      $application = New-Object -ComObject PowerPoint.Application
    } catch {
      $failure = "PowerPoint could not be started: $($_.Exception.Message)"
      throw
    }

    try {
      # Read-only, not untitled, without a document window: only the show appears.
      $presentation = Invoke-Automation {
        $application.Presentations.Open($path, $msoTrue, $msoFalse, $msoFalse)
      }
    } catch {
      $failure = "The presentation could not be opened: $path`n$($_.Exception.Message)"
      throw
    }

    $window = Invoke-Automation {
      $settings = $presentation.SlideShowSettings
      $settings.ShowType = $ppShowTypeSpeaker
      $settings.LoopUntilStopped = $msoFalse
      # Presenter view would put a second window on another screen; not every version has it.
      try { $settings.ShowPresenterView = $msoFalse } catch { }
      $settings.Run()
    }
    # HWND is a signed 32-bit value: sign-extended for this process's calls, unsigned
    # hexadecimal for the relay.
    $handleBits = [int32](Invoke-Automation { $window.HWND })
    $windowHandle = [IntPtr][int64]$handleBits
    $relayArguments = '--hwnd 0x' + $handleBits.ToString('X8') + ' --sender ' +
      (ConvertTo-CommandLineArgument $SenderName)
    $relay = Start-Relay $relayArguments
    $relayRestarted = $false

    # The stop event comes first in the list, so it wins over a slide signal at the same time.
    $handles = [System.Threading.WaitHandle[]]@($stopEvent, $nextEvent, $previousEvent)
    while ($true) {
      $signalled = [System.Threading.WaitHandle]::WaitAny($handles, $waitSliceMilliseconds)
      if ($signalled -eq 0) { break }
      if (-not (Test-ShowRunning $window $windowHandle)) { break }
      if ($relay.HasExited) {
        $relayCode = $relay.ExitCode
        $relay.Dispose()
        $relay = $null
        if ($relayRestarted) {
          $failure = "SlideRelay ended again (exit code $relayCode), so the slide show was " +
            'closed. SlideRelay.log beside the plug-in tells why.'
          break
        }
        $relayRestarted = $true
        $relay = Start-Relay $relayArguments
      }
      $running = $true
      if ($signalled -eq 1) {
        $running = Invoke-ShowStep { $window.View.Next() }
      } elseif ($signalled -eq 2) {
        $running = Invoke-ShowStep { $window.View.Previous() }
      }
      if (-not $running) { break }
    }
  }
} catch {
  if ($null -eq $failure) { $failure = "The slide show stopped: $($_.Exception.Message)" }
} finally {
  # Closing the show closes its window, which ends the relay by itself.
  if ($null -ne $window -and (Test-ShowRunning $window $windowHandle)) {
    try { Invoke-Automation { $window.View.Exit() } } catch { }
  }
  if ($null -ne $presentation) {
    try { Invoke-Automation { $presentation.Close() } } catch { }
  }
  Stop-Relay $relay
  if ($startedPowerPoint -and $null -ne $application) {
    try {
      if ((Invoke-Automation { $application.Presentations.Count }) -eq 0) { $application.Quit() }
    } catch { }
  }
  Release-ComObject $window
  Release-ComObject $presentation
  Release-ComObject $application
  $stopEvent.Dispose()
  $nextEvent.Dispose()
  $previousEvent.Dispose()
}
if ($null -ne $failure) {
  Show-ControllerError $failure
  exit 1
}
exit 0
