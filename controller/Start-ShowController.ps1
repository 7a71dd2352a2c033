<#
.SYNOPSIS
  Runs one PowerPoint slide show for slideshow-source and steers it from the plug-in's events.

.DESCRIPTION
  Started hidden by the plug-in from its own folder. Lets the operator choose a presentation,
  opens it as an untitled read-only copy (so that nothing the operator has open is touched),
  runs it as a full-screen slide show through PowerPoint's automation interface, finds the slide
  show window and starts SlideRelay.exe (beside this script) with "--hwnd" and "--sender", so
  that the window is published under exactly the plug-in's sender name. Each signal of the next
  or previous event moves one slide; the stop event closes the show, ends the relay and ends
  this process. The show ending on its own (Esc, last slide) or the end of the plug-in's host
  process ends the controller too. A PowerPoint that this script started is quit at the end,
  also after an error. Every step and every error goes to Start-ShowController.log beside it.
#>
param(
  [string]$SenderName = '',
  [string]$StopEventName = '',
  [string]$NextEventName = '',
  [string]$PreviousEventName = ''
)

Set-StrictMode -Version 3
$ErrorActionPreference = 'Stop'

$logPath = Join-Path $PSScriptRoot 'Start-ShowController.log'

# One line of the log: local time with milliseconds and this process's id, as every controller
# writes it. Only cmdlets, so that it works in every language mode; a log that cannot be
# written loses the line, never the show.
function Write-ControllerLog([string]$message) {
  $line = '[{0:yyyy-MM-dd HH:mm:ss.fff}] [{1}] {2}' -f (Get-Date), $PID, $message
  try { Add-Content -LiteralPath $logPath -Value $line -Encoding UTF8 } catch { }
}

# The HRESULT of an error: the innermost COM result it wraps, else its own, as 8 hex digits.
function Get-ResultText($exception) {
  $result = $exception.HResult
  for ($inner = $exception; $null -ne $inner; $inner = $inner.InnerException) {
    if ($inner -is [System.Runtime.InteropServices.COMException]) { $result = $inner.HResult }
  }
  return '0x{0:X8}' -f $result
}

function Write-ControllerError([string]$text, $exception) {
  $message = 'ERROR: ' + $text
  if ($null -ne $exception) {
    $message += ' ' + ($exception.Message -replace '\s+', ' ') + ' HRESULT=' +
      (Get-ResultText $exception)
  }
  Write-ControllerLog $message
}

try {
  Add-Type -AssemblyName System.Windows.Forms
  Add-Type -Namespace Slidra -Name NativeMethods -MemberDefinition @'
[DllImport("user32.dll")]
public static extern bool IsWindow(IntPtr window);
[DllImport("user32.dll")]
public static extern IntPtr GetWindow(IntPtr window, uint relation);
[DllImport("user32.dll")]
public static extern bool PostMessage(IntPtr window, uint message, IntPtr wParam, IntPtr lParam);
'@
} catch {
  Write-ControllerError 'The controller could not load its Windows helpers (Add-Type).' $_.Exception
  exit 1
}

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

# The chosen file, or $null when cancelled, or when the stop event or the host's end closed the
# dialog.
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
      if ($stopEvent.WaitOne(0) -or (Test-HostGone)) {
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
    if (-not $chosen -or $stopEvent.WaitOne(0) -or (Test-HostGone)) { return $null }
    return $dialog.FileName
  } finally {
    $timer.Dispose()
    $dialog.Dispose()
    $owner.Dispose()
  }
}

# The show runs while its window exists and its object answers; a busy PowerPoint still runs.
function Test-ShowRunning($view, [IntPtr]$windowHandle) {
  if (-not [Slidra.NativeMethods]::IsWindow($windowHandle)) { return $false }
  try {
    $null = $view.State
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
  if ($null -ne $object -and [System.Runtime.InteropServices.Marshal]::IsComObject($object)) {
    [void][System.Runtime.InteropServices.Marshal]::FinalReleaseComObject($object)
  }
}

# The plug-in's host, this process's parent; $null when it cannot be watched.
function Get-HostProcess {
  try {
    $self = Get-CimInstance Win32_Process -Filter "ProcessId = $PID"
    $parent = [System.Diagnostics.Process]::GetProcessById([int]$self.ParentProcessId)
    # A process younger than this one only took over the id of a parent that has gone.
    if ($parent.StartTime -gt [System.Diagnostics.Process]::GetCurrentProcess().StartTime) {
      $parent.Dispose()
      return $null
    }
    return $parent
  } catch {
    return $null
  }
}

function Test-HostGone {
  if ($null -eq $hostProcess) { return $false }
  try { return $hostProcess.HasExited } catch { return $false }
}

if ([string]::IsNullOrEmpty($SenderName) -or [string]::IsNullOrEmpty($StopEventName) -or
    [string]::IsNullOrEmpty($NextEventName) -or [string]::IsNullOrEmpty($PreviousEventName)) {
  Write-ControllerLog ('ERROR: Usage: Start-ShowController.ps1 -SenderName <name> ' +
    '-StopEventName <stop> -NextEventName <next> -PreviousEventName <previous>')
  exit 2
}

try {
  $stopEvent = Open-ControllerEvent $StopEventName
  $nextEvent = Open-ControllerEvent $NextEventName
  $previousEvent = Open-ControllerEvent $PreviousEventName
} catch {
  Write-ControllerError 'The slide show events of the plug-in do not exist.' $_.Exception
  exit 2
}

Write-ControllerLog "Slide show controller starting. Sender: $SenderName"
$hostProcess = Get-HostProcess
$relayPath = Join-Path $PSScriptRoot 'SlideRelay.exe'
$sessionId = [System.Diagnostics.Process]::GetCurrentProcess().SessionId
$application = $null
$presentations = $null
$presentation = $null
$settings = $null
$window = $null
$view = $null
$windowHandle = [IntPtr]::Zero
$relay = $null
$startedPowerPoint = $false
# Shown once everything is closed, so that the box holds up neither the stop nor the show.
$failure = $null

try {
  $path = Select-Presentation
  if ($null -eq $path) {
    if ($stopEvent.WaitOne(0)) {
      Write-ControllerLog 'Stop requested before a presentation was chosen.'
    } elseif (Test-HostGone) {
      Write-ControllerLog 'The plug-in''s process has ended before a presentation was chosen.'
    } else {
      Write-ControllerLog 'No presentation was chosen.'
    }
  } else {
    # Only a PowerPoint of this session is the one automation connects to.
    $sessionPowerPoint = @(Get-Process -Name POWERPNT -ErrorAction SilentlyContinue |
      Where-Object { $_.SessionId -eq $sessionId })
    $startedPowerPoint = $sessionPowerPoint.Count -eq 0
    try {
      $application = New-Object -ComObject PowerPoint.Application
    } catch {
      $failure = "PowerPoint could not be started: $($_.Exception.Message)"
      Write-ControllerError 'PowerPoint could not be started.' $_.Exception
      throw
    }
    if ($startedPowerPoint) {
      Write-ControllerLog 'PowerPoint started.'
    } else {
      Write-ControllerLog 'PowerPoint was already running; it is used and left running.'
    }

    try {
      # An untitled read-only copy without a document window: closing it can never close, or
      # lose the changes of, a copy of the deck that the operator has open.
      # The comma keeps PowerShell from unrolling the collection into its (maybe no) items.
      $presentations = Invoke-Automation { , $application.Presentations }
      $presentation = Invoke-Automation {
        $presentations.Open($path, $msoTrue, $msoTrue, $msoFalse)
      }
    } catch {
      $failure = "The presentation could not be opened: $path`n$($_.Exception.Message)"
      Write-ControllerError "The presentation could not be opened: $path." $_.Exception
      throw
    }
    Write-ControllerLog "Presentation opened as an untitled read-only copy: $path"
    $slides = Invoke-Automation { , $presentation.Slides }
    $slideCount = Invoke-Automation { $slides.Count }
    Release-ComObject $slides
    $slides = $null

    $settings = Invoke-Automation { , $presentation.SlideShowSettings }
    $window = Invoke-Automation {
      $settings.ShowType = $ppShowTypeSpeaker
      $settings.LoopUntilStopped = $msoFalse
      # Presenter view would put a second window on another screen; not every version has it.
      try { $settings.ShowPresenterView = $msoFalse } catch { }
      $settings.Run()
    }
    $view = Invoke-Automation { , $window.View }
    # HWND is a signed 32-bit value: sign-extended for this process's calls, unsigned
    # hexadecimal for the relay.
    $handleBits = [int32](Invoke-Automation { $window.HWND })
    $windowHandle = [IntPtr][int64]$handleBits
    $handleText = '0x' + $handleBits.ToString('X8')
    Write-ControllerLog "Slide show window $handleText."
    $relayArguments = '--hwnd ' + $handleText + ' --sender ' +
      (ConvertTo-CommandLineArgument $SenderName)
    $relay = Start-Relay $relayArguments
    Write-ControllerLog "SlideRelay started (PID=$($relay.Id)) for sender $SenderName."
    $relayRestarted = $false

    # The stop event comes first in the list, so it wins over a slide signal at the same time.
    $handles = [System.Threading.WaitHandle[]]@($stopEvent, $nextEvent, $previousEvent)
    while ($true) {
      $signalled = [System.Threading.WaitHandle]::WaitAny($handles, $waitSliceMilliseconds)
      if ($signalled -eq 0) {
        Write-ControllerLog 'Stop requested; ending the slide show.'
        break
      }
      if (Test-HostGone) {
        Write-ControllerLog 'The plug-in''s process has ended; ending the slide show.'
        break
      }
      if (-not (Test-ShowRunning $view $windowHandle)) {
        Write-ControllerLog 'The slide show has ended.'
        break
      }
      if ($relay.HasExited) {
        $relayCode = $relay.ExitCode
        $relay.Dispose()
        $relay = $null
        if ($relayRestarted) {
          $failure = "SlideRelay ended again (exit code $relayCode), so the slide show was " +
            'closed. SlideRelay.log beside the plug-in tells why.'
          Write-ControllerLog ("ERROR: SlideRelay ended again (exit code $relayCode); the " +
            'slide show is closed; see SlideRelay.log.')
          break
        }
        $relayRestarted = $true
        Write-ControllerLog "SlideRelay ended (exit code $relayCode); starting it once more."
        $relay = Start-Relay $relayArguments
        Write-ControllerLog "SlideRelay restarted (PID=$($relay.Id)) for sender $SenderName."
      }
      $running = $true
      if ($signalled -eq 1) {
        Write-ControllerLog 'Next step.'
        $running = Invoke-ShowStep { $view.Next() }
      } elseif ($signalled -eq 2) {
        Write-ControllerLog 'Previous step.'
        $running = Invoke-ShowStep { $view.Previous() }
      }
      if (-not $running) {
        Write-ControllerLog 'The slide show has ended.'
        break
      }
      if ($signalled -eq 1 -or $signalled -eq 2) {
        # Only for the log: a show that cannot say where it is goes on all the same.
        try {
          $position = Invoke-Automation { $view.CurrentShowPosition }
          Write-ControllerLog "Slide $position of $slideCount."
        } catch { }
      }
    }
  }
} catch {
  if ($null -eq $failure) {
    $failure = "The slide show stopped: $($_.Exception.Message)"
    Write-ControllerError 'The slide show stopped.' $_.Exception
  }
} finally {
  # Closing the show closes its window, which ends the relay by itself.
  if ($null -ne $view -and (Test-ShowRunning $view $windowHandle)) {
    try { Invoke-Automation { $view.Exit() } } catch { }
  }
  # Our own untitled copy: closing it asks nothing and touches nothing of the operator's.
  if ($null -ne $presentation) {
    try {
      Invoke-Automation {
        $presentation.Saved = $msoTrue
        $presentation.Close()
      }
    } catch {
      Write-ControllerError 'The presentation copy could not be closed.' $_.Exception
    }
  }
  Stop-Relay $relay
  if ($startedPowerPoint -and $null -ne $application) {
    try {
      if ((Invoke-Automation { $presentations.Count }) -eq 0) {
        Invoke-Automation { $application.Quit() }
        Write-ControllerLog 'PowerPoint quit.'
      } else {
        Write-ControllerLog 'PowerPoint is left running: other presentations are open in it.'
      }
    } catch {
      Write-ControllerError 'PowerPoint could not be quit.' $_.Exception
    }
  }
  foreach ($object in @($view, $window, $settings, $presentation, $presentations, $application)) {
    Release-ComObject $object
  }
  $view = $window = $settings = $presentation = $presentations = $application = $null
  # Wrappers of intermediate automation results go with the collection.
  [System.GC]::Collect()
  [System.GC]::WaitForPendingFinalizers()
  if ($null -ne $hostProcess) { $hostProcess.Dispose() }
  $stopEvent.Dispose()
  $nextEvent.Dispose()
  $previousEvent.Dispose()
  Write-ControllerLog 'Slide show controller ended.'
}
if ($null -ne $failure -and -not (Test-HostGone)) {
  Show-ControllerError $failure
  exit 1
}
if ($null -ne $failure) { exit 1 }
exit 0
